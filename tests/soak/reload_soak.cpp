// The reload soak: 500 hot reloads of the core in the middle of a full flight. The game keeps
// running, the game's code is as it was before the core came once the last core is gone (the
// loader's two redirects stay), and the process's committed memory, handles and threads stay
// flat. Its figures are printed as "soak reload: ..." lines.

#include "../reload_flight.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace harness;

namespace {

// The least-squares slope of ys over their index.
double slope(const std::vector<double>& ys) {
    const double n = static_cast<double>(ys.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < ys.size(); ++i) {
        const double x = static_cast<double>(i);
        sx += x;
        sy += ys[i];
        sxx += x * x;
        sxy += x * ys[i];
    }
    const double d = n * sxx - sx * sx;
    return d != 0 ? (n * sxy - sx * sy) / d : 0.0;
}

class SoakReload : public ReloadFlightTest {};

TEST_F(SoakReload, FiveHundredReloadsInAFullFlight) {
    const int kReloads =
        std::getenv("TB_SOAK_RELOADS") ? std::atoi(std::getenv("TB_SOAK_RELOADS")) : 500;
    constexpr int kWarmUp = 3;
    ASSERT_GT(kReloads, kWarmUp);
    const DWORD t0 = GetTickCount();
    start_flight();
    std::vector<ProcessFigures> f;
    for (int i = 1; i <= kReloads; ++i) {
        const size_t failures_before = ::testing::UnitTest::GetInstance()->failed_test_count();
        f.push_back(reload());
        if (::testing::Test::HasFailure() || failures_before) {
            ADD_FAILURE() << "reload " << i << " did not fly as the others: stopped";
            break;
        }
        if (i % 50 == 0)
            std::fprintf(stderr, "reload soak: %d reloads, %.0f s\n", i,
                         (GetTickCount() - t0) / 1000.0);
    }
    ASSERT_EQ(static_cast<int>(f.size()), kReloads);
    const double seconds = (GetTickCount() - t0) / 1000.0;

    std::vector<double> commit, handles, threads;
    for (size_t i = kWarmUp - 1; i < f.size(); ++i) {
        commit.push_back(f[i].commit);
        handles.push_back(static_cast<double>(f[i].handles));
        threads.push_back(static_cast<double>(f[i].threads));
    }
    const ProcessFigures &first = f.front(), &warm = f[kWarmUp - 1], &last = f.back();
    std::printf("soak reload: %d reloads of the core in flight (video feed, sound, stand-in, pose, "
                "wind, damage, autotest), %.0f s\n",
                kReloads, seconds);
    std::printf("soak reload: commit first %.0f after-warm-up %.0f last %.0f bytes, slope %.1f "
                "bytes/reload\n",
                first.commit, warm.commit, last.commit, slope(commit));
    std::printf("soak reload: handles first %ld after-warm-up %ld last %ld, slope %.4f/reload\n",
                first.handles, warm.handles, last.handles, slope(handles));
    std::printf("soak reload: threads first %ld after-warm-up %ld last %ld, slope %.4f/reload\n",
                first.threads, warm.threads, last.threads, slope(threads));
    // Flat: no handle or thread per reload (the sound device's events come and go, two
    // either way; one handle a reload would be a slope of 1), and less than a page of memory
    // per reload (the heap grows in steps of 64 KB).
    EXPECT_LE(std::labs(last.handles - warm.handles), 2);
    EXPECT_LT(std::abs(slope(handles)), 0.05);
    EXPECT_EQ(last.threads, warm.threads);
    EXPECT_LT(slope(commit), 4096.0);

    // The last core goes and none follows: every byte it patched is the game's again.
    const auto m = messages();
    EXPECT_EQ(count_messages(m, "core unloaded"), kReloads);
    EXPECT_EQ(count_messages(m, "autotest: aborted"), kReloads);
    ASSERT_TRUE(write_file(dir + "\\Tarnfly.core.dll", "broken"));
    set_write_time(dir + "\\Tarnfly.core.dll", 100000);
    frames("game", 31);
    EXPECT_EQ(count_messages(messages(), "core unloaded"), kReloads + 1);
    const std::string diff = ok_answer(game, "image diff");
    std::printf("soak reload: after the last unload the game's code differs from before the "
                "first core in %s range(s)\n",
                diff.substr(0, diff.find(' ')).c_str());
    EXPECT_EQ(diff, "0") << "ranges that differ: " << diff;
    for (uint32_t site : kLoaderSites)
        EXPECT_NE(call_target(game, site), 0u);
    EXPECT_NE(call_target(game, sa::kGameLoopProcessCall), sa::kGameProcess)
        << "the loader's redirects stay";
    frames("game", 1);
    EXPECT_EQ(trace(), kGameFrame) << "the game runs on";
    std::printf("soak reload: %s\n", ::testing::Test::HasFailure() ? "FAILED" : "passed");
}

} // namespace
