// The log's line format, its thread safety, and the mod folder.

#include "harness.h"
#include "paths.h"
#include "ryxlog.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks pure formatting and path helpers directly, and the log itself through the real file in
// the mod folder. That file is shared by the tests, so those that read it note its size first and
// look just at what was added since. The two concurrency tests write from several threads, join
// them, then split the new text at line feeds and match each of their lines whole. Counting the
// lines as well catches losses that a pattern check alone would miss.
TEST(Log, TimePrefixIsZeroPadded) {
    // The prefix takes 13 characters and a terminator, 14 bytes in all.
    char prefix[16];
    ryxlog::format_time_prefix(prefix, 9, 5, 3, 7);
    EXPECT_STREQ(prefix, "09:05:03.007 ");
    ryxlog::format_time_prefix(prefix, 23, 59, 59, 999);
    EXPECT_STREQ(prefix, "23:59:59.999 ");
}

// A recurring kind of line: a burst in each window, the rest counted and told once the next
// window opens with a line of the kind.
TEST(Log, RecurringLinesComeInBurstsAndTheLeftOutAreCounted) {
    const size_t mark = harness::log_size(paths::mod_dir());
    ryxlog::Recurring r{"log-test-recurring", 3};
    const uint32_t t0 = 0xFFFFF000u; // the tick count wraps within the second window
    int allowed = 0;
    // 200 calls one millisecond apart: three pass and 197 are refused.
    for (uint32_t ms = 0; ms < 200; ++ms)
        allowed += ryxlog::may_write(r, t0 + ms);
    EXPECT_EQ(allowed, 3) << "one burst in the first window";
    EXPECT_EQ(harness::log_since(paths::mod_dir(), mark).find("log-test-recurring"),
              std::string::npos)
        << "nothing told before the window ends";
    // The last millisecond of the window still belongs to it, so this refusal raises the count to
    // 198.
    EXPECT_FALSE(ryxlog::may_write(r, t0 + ryxlog::kRecurringWindowMs - 1));
    // The window is measured from t0 across the wrap of the tick count. This call opens the next
    // window and writes the line about the 198 left out.
    EXPECT_TRUE(ryxlog::may_write(r, t0 + ryxlog::kRecurringWindowMs));
    const std::string told = harness::log_since(paths::mod_dir(), mark);
    EXPECT_NE(told.find("log: 198 more \"log-test-recurring\" lines left out\n"), std::string::npos)
        << told;
    // The line that opened the window counts towards its burst of three, so two more pass and the
    // next is refused.
    EXPECT_TRUE(ryxlog::may_write(r, t0 + ryxlog::kRecurringWindowMs + 1));
    EXPECT_TRUE(ryxlog::may_write(r, t0 + ryxlog::kRecurringWindowMs + 2));
    EXPECT_FALSE(ryxlog::may_write(r, t0 + ryxlog::kRecurringWindowMs + 3));
    // A window without any left out tells nothing.
    ryxlog::Recurring quiet{"log-test-quiet", 3};
    const size_t before = harness::log_size(paths::mod_dir());
    EXPECT_TRUE(ryxlog::may_write(quiet, 5));
    // Two windows later a new one opens with nothing left out, so no count may be written.
    EXPECT_TRUE(ryxlog::may_write(quiet, 5 + 2 * ryxlog::kRecurringWindowMs));
    EXPECT_EQ(harness::log_since(paths::mod_dir(), before).find("log-test-quiet"),
              std::string::npos);
}

// Either slash counts, whichever comes last. A name without a separator is returned whole, and a
// drive root loses its slash.
TEST(Paths, DirOfCutsAtTheLastSeparator) {
    const struct {
        const char* name;
        const char* dir;
    } cases[] = {
        {"C:\\Games\\GTA San Andreas\\Tarnfly.asi", "C:\\Games\\GTA San Andreas"},
        {"Z:/work/game/Tarnfly.core.live.dll", "Z:/work/game"},
        {"C:\\mods/sa\\x/Tarnfly.asi", "C:\\mods/sa\\x"},
        {"Tarnfly.asi", "Tarnfly.asi"},
        {"C:\\", "C:"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(paths::dir_of(c.name), c.dir) << c.name;
}

TEST(Paths, ModDirIsTheFolderOfThisModule) {
    EXPECT_EQ(paths::mod_dir(), harness::bin_dir() + "\\unit");
}

// Lines from several threads land whole, each with its prefix and one line feed.
TEST(Log, LongLinesFromManyThreadsStayWhole) {
    const size_t mark = harness::log_size(paths::mod_dir());
    const std::string tag = "log-test-";
    // Long enough that a line cut off by a short buffer would fail the x{300} part of the pattern.
    const std::string filler(300, 'x');
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop changes it while the threads run.
    // The captured references stay valid, as the threads are joined before the locals go.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i)
                ryxlog::write("%s%d-%03d %s", tag.c_str(), t, i, filler.c_str());
        });
    for (auto& th : threads)
        th.join();
    const std::string log = harness::log_since(paths::mod_dir(), mark);
    const std::regex whole("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d " + tag + "[0-3]-\\d{3} x{300}$");
    int found = 0;
    size_t start = 0;
    while (start < log.size()) {
        const size_t end = log.find('\n', start);
        // This must be fatal: npos + 1 is 0, so going on would restart the scan for ever.
        ASSERT_NE(end, std::string::npos) << "every line ends in a line feed";
        const std::string line = log.substr(start, end - start);
        // Lines from other sources may be in the log too, so only tagged ones are judged and
        // counted.
        if (line.find(tag) != std::string::npos) {
            EXPECT_TRUE(std::regex_match(line, whole)) << line;
            ++found;
        }
        start = end + 1;
    }
    EXPECT_EQ(found, 400);
}

// A line is formatted on the stack up to about 1 KB and on the heap beyond: around the edge
// and far beyond it every line lands whole, with its prefix and one line feed.
TEST(Log, LinesOfAnyLengthLandWhole) {
    for (const size_t length : {1000u, 1009u, 1010u, 1011u, 5000u}) {
        const size_t mark = harness::log_size(paths::mod_dir());
        const std::string body = "log-test-length-" + std::string(length - 16, 'z');
        ryxlog::write("%s", body.c_str());
        const std::string log = harness::log_since(paths::mod_dir(), mark);
        ASSERT_EQ(log.size(), 13 + length + 1) << length;
        EXPECT_TRUE(
            std::regex_match(log.substr(0, 13), std::regex("\\d\\d:\\d\\d:\\d\\d\\.\\d{3} ")))
            << log.substr(0, 13);
        EXPECT_TRUE(log.compare(13, std::string::npos, body + "\n") == 0)
            << length << " characters: " << log.substr(13, 40) << "..."
            << log.substr(log.size() - 8);
    }
}

// Another library appending to the same log at the same time through a handle of its own and
// the process's log mutex (as the loader and the core do): every line of both lands whole,
// none overwritten.
TEST(Log, LinesOfTwoWritersAtOnceAllLandWhole) {
    const size_t mark = harness::log_size(paths::mod_dir());
    const std::string path = paths::mod_dir() + "\\Tarnfly.log";
    const std::string filler(120, 'y');
    std::thread other([&] {
        // Append access without general write access makes Windows put each write at the current
        // end of the file, whatever the other handle has written. The sharing flags let both
        // handles be open together.
        HANDLE h = CreateFileA(path.c_str(), FILE_APPEND_DATA,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        // Creating a mutex under a name already in use opens the existing one, so both writers
        // wait on the same object.
        HANDLE m = CreateMutexA(nullptr, FALSE, ryxlog::log_mutex_name().c_str());
        for (int i = 0; i < 500; ++i) {
            const std::string line =
                "00:00:00.000 other-" + std::to_string(i) + " " + filler + "\n";
            DWORD written = 0;
            WaitForSingleObject(m, INFINITE);
            WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
            ReleaseMutex(m);
        }
        CloseHandle(m);
        CloseHandle(h);
    });
    for (int i = 0; i < 500; ++i)
        ryxlog::write("ours-%d %s", i, filler.c_str());
    // The file is read after both writers have finished; otherwise lines could still be missing.
    other.join();
    const std::string log = harness::log_since(paths::mod_dir(), mark);
    const std::regex whole("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d (ours|other)-\\d+ y{120}$");
    int ours = 0, others = 0;
    size_t start = 0;
    while (start < log.size()) {
        const size_t end = log.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = log.substr(start, end - start);
        if (line.find("ours-") != std::string::npos || line.find("other-") != std::string::npos) {
            EXPECT_TRUE(std::regex_match(line, whole)) << line;
            (line.find("ours-") != std::string::npos ? ours : others) += 1;
        }
        start = end + 1;
    }
    // A torn or merged line fails the pattern above, while an overwritten one would show up only
    // in these counts.
    EXPECT_EQ(ours, 500);
    EXPECT_EQ(others, 500);
}

} // namespace
