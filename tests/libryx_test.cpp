// The stand-in simulation library on its own: its draw data is well formed in the normal
// mode and, in each hostile case, breaks the rule the case is about while every array ends
// at a page without access; its textures change as the controls say; it reports what the
// host fed the overlay; its frames carry the spin and lens values the controls set, and the
// video block, OSD characters and record size its video controls set; its font's cells; what
// it records of the host's wind, damage and hubs, the impacts it queues and the motion it
// forces; the sound patterns it reads, exactly, its short reads, the threads that read, the
// listener flag and the line-of-sight camera its frames carry; and the flight the injected
// stick channels give: a scripted climb, hover, cruise and turns, arming, landing on a roof
// and the channels' expiry.

#include "sim/ryxapi.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using IntFn = void (*)(int);
using TextFn = void (*)(char*, int);

// Holds the text of the log messages the library sends through on_log, in order of arrival. It is
// global because the callback is a plain function. The hostile draw test clears it before each
// case and then compares the whole vector, so one more message during a case makes that test fail.
std::vector<std::string> g_log;

// Appends a std::string copy, so an entry does not depend on how long the library keeps its own
// buffer. The level and the first argument are dropped. No lock guards the vector.
void on_log(void*, ryx_log_level, const char* message) {
    g_log.push_back(message);
}

// The plain build of the library, loaded and initialised once per process.
struct Library {
    // Null when LoadLibraryA failed. The fixture's SetUp asserts on it, while find() and the
    // helpers built on it still cope with null, because TearDown runs even after a failed SetUp.
    HMODULE module = nullptr;
    ryxapi::Functions ryx{};

    // Looks an export up by name and records a test failure when it is missing, then returns null.
    // The failure does not stop the caller, so whoever casts the result has to test it before
    // calling, as control() and text() do.
    void* find(const char* name) const {
        void* fn = module ? reinterpret_cast<void*>(GetProcAddress(module, name)) : nullptr;
        if (!fn)
            ADD_FAILURE() << "libryx.dll has no " << name;
        return fn;
    }
    // Calls one of the exports that take a single int. A missing export has already been recorded
    // as a failure by find(), so the call is simply left out.
    void control(const char* name, int value) const {
        if (auto fn = reinterpret_cast<IntFn>(find(name)))
            fn(value);
    }
    // Reads a text export into a stack buffer whose size is passed along, and returns it as a
    // std::string, so the result outlives the buffer. With the export missing, the buffer's
    // initial empty string comes back.
    std::string text(const char* name) const {
        char out[512] = "";
        if (auto fn = reinterpret_cast<TextFn>(find(name)))
            fn(out, sizeof out);
        return out;
    }
};

// Loads on the first call and hands out the same object afterwards; the static's initialiser runs
// once even if threads race for it. Tests in this process therefore share one library with its
// controls, counters and texture versions. That is why tests put back what they change and compare
// counters with a value read beforehand.
const Library& library() {
    static Library lib = [] {
        Library l;
        // The path is pasted together at compile time from literals and the TB_BIN_DIR macro. The
        // loop below turns its forward slashes into backslashes, which LoadLibraryA's path is
        // expected to use.
        std::string path = "Z:" TB_BIN_DIR "/libryx/plain/libryx.dll";
        for (char& c : path)
            if (c == '/')
                c = '\\';
        l.module = LoadLibraryA(path.c_str());
        // On failure the table of functions stays null, and the object is returned all the same,
        // so that SetUp can report the failed load as an assertion instead of a test calling
        // through a null pointer.
        if (!l.module)
            return l;
// The header's list macro applies this to each required function. The one name serves as member of
// the table and, made a string, as the export looked up, so the two cannot drift apart. A missing
// export leaves a null member and a recorded failure.
#define RYX_LOAD(name, type) l.ryx.name = reinterpret_cast<type>(l.find(#name));
        RYX_REQUIRED_FUNCTIONS(RYX_LOAD)
#undef RYX_LOAD
        ryx_global_config config{};
        // The defaults go in first and the two fields this test cares about are set over them. In
        // the other order the call would be free to overwrite data_dir and log.
        l.ryx.ryx_global_config_defaults(&config);
        config.data_dir = "C:\\";
        config.log = &on_log;
        l.ryx.ryx_global_init(&config);
        return l;
    }();
    return lib;
}

// Base of the fixtures here. It puts hostile mode at 0 before and after each test, so a test that
// stops at an assertion cannot leave the shared library spoiling the next one's data. Other
// controls are not reset here; the test or the derived fixture that changes them does it.
class LibryxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes the framework skip the test body, which would otherwise
        // call through null function pointers.
        ASSERT_NE(lib.module, nullptr) << "cannot load the plain libryx.dll";
        lib.control("tb_ryx_set_hostile", 0);
    }
    void TearDown() override { lib.control("tb_ryx_set_hostile", 0); }

    const Library& lib = library();
};

// How many elements of the given size lie from p up to a page without access: -1 when p is
// not followed by one at an element boundary.
long guarded_count(const void* p, size_t size) {
    MEMORY_BASIC_INFORMATION m{}, g{};
    // Just committed, plain read-write memory counts as an array here. Anything else, a read-only
    // table for instance, gives -1, which readable() turns into an "unguarded-" tag.
    if (!VirtualQuery(p, &m, sizeof m) || m.State != MEM_COMMIT || m.Protect != PAGE_READWRITE)
        return -1;
    // VirtualQuery rounds p down to its page and describes the run of pages from there with equal
    // attributes. Base plus size is thus the first address after the run, wherever in a page p
    // itself lies.
    const auto end = reinterpret_cast<uintptr_t>(m.BaseAddress) + m.RegionSize;
    if (!VirtualQuery(reinterpret_cast<const void*>(end), &g, sizeof g) ||
        g.Protect != PAGE_NOACCESS)
        return -1;
    const uintptr_t bytes = end - reinterpret_cast<uintptr_t>(p);
    // A remainder means the array does not end flush with the guard, so an overrun of a few bytes
    // would go unnoticed. For example 16384 bytes at size 4 give 4096 elements, while 1026 bytes
    // at size 4 leave 2 over and give -1.
    return bytes % size ? -1 : static_cast<long>(bytes / size);
}

using Tags = std::set<std::string>;

// How many elements a reader may touch: with guarded, up to the array's guard page, else the
// declared count. A count declared beyond that, an array missing or unguarded, or slack before
// the guard gives its tag.
uint32_t readable(Tags& tags, bool guarded, const void* p, uint32_t declared, size_t size,
                  const char* tag) {
    // A null pointer with a count of 0 is a proper empty array and gets no tag. Null with a count
    // above 0 does get one, and either way nothing may be read.
    if (!p) {
        if (declared)
            tags.insert(std::string("null-") + tag);
        return 0;
    }
    // Without guard pages the real length cannot be measured, so the declared count is taken as it
    // stands. Callers pass guarded false just for data that is expected to be well formed.
    if (!guarded)
        return declared;
    const long n = guarded_count(p, size);
    if (n < 0) {
        tags.insert(std::string("unguarded-") + tag);
        return 0;
    }
    // The bare tag stands for an overrun. With 9 commands before the guard and 12 declared,
    // "commands" is inserted and 9 are read; with 6 declared, "slack-commands" is inserted and 6
    // are read.
    if (declared > static_cast<unsigned long>(n))
        tags.insert(tag);
    else if (declared < static_cast<unsigned long>(n))
        tags.insert(std::string("slack-") + tag); // more before the guard than declared
    // The smaller of the two counts keeps the checker from touching the guard page itself, so a
    // hostile list is reported as tags and does not crash the test.
    return std::min(declared, static_cast<uint32_t>(n));
}

// The clip rectangle's tags; whether all its edges are finite.
bool check_clip(Tags& tags, const float* r) {
    // The loop goes through all four edges without stopping at the first bad one, because one
    // rectangle can earn several tags. Infinity is tested before the size limit, as it would
    // otherwise be tagged as huge as well.
    bool finite = true;
    for (int i = 0; i < 4; ++i) {
        if (std::isnan(r[i]))
            tags.insert("clip-nan");
        else if (std::isinf(r[i]))
            tags.insert("clip-inf");
        else if (std::fabs(r[i]) > 1e7f)
            tags.insert("clip-huge");
        finite = finite && std::isfinite(r[i]);
    }
    // Comparisons with NaN are false, so a NaN edge does not count as inverted. The tag needs two
    // edges that really compare the wrong way round.
    if (r[2] < r[0] || r[3] < r[1])
        tags.insert("clip-inverted");
    return finite;
}

// One command's tags over the list's readable indices and vertices; the vertices it draws
// are marked used.
void check_command(Tags& tags, const ryx_draw_list& list, const ryx_draw_command& cmd,
                   uint32_t indices, std::vector<bool>& used) {
    // The vector was sized in check_list by the readable vertices, so its size is the bound for
    // vertex numbers, not the count the list declares.
    const auto vertices = static_cast<uint32_t>(used.size());
    if (cmd.index_count == 0) {
        // An empty command returns before its clip, offset and range are looked at, so it adds
        // this one tag and marks no vertex as used.
        tags.insert("empty");
        return;
    }
    // Indices come in threes, one triangle each: a count of 7 leaves a remainder of 1 and is
    // tagged, though its indices are still walked below.
    if (cmd.index_count % 3)
        tags.insert("triangles");
    // This is a feature noted, not a rule broken: the normal OSD data has the tag too. Its
    // presence in the expected string proves that the data makes a host add the offset.
    if (cmd.vertex_offset)
        tags.insert("offset");
    const float* r = cmd.clip;
    const bool finite = check_clip(tags, r);
    // A start beyond the readable indices leaves nothing to walk, and no vertex is marked. That is
    // how mode 7 comes to "first unused". A start equal to the count passes this test, gets
    // "range" below and gives an empty loop.
    if (cmd.first_index > indices) {
        tags.insert("first");
        return;
    }
    // The sum is made in 64 bits, since 3 + 0xFFFFFFFF would wrap to 2 in 32 bits and look as if
    // it fitted.
    if (uint64_t{cmd.first_index} + cmd.index_count > indices)
        tags.insert("range");
    // Stops the walk at the last readable index. With 36 indices, a first of 30 and a count of 12,
    // the sum 42 earns "range" and indices 30 to 35 are still checked.
    const auto last = static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t{cmd.first_index} + cmd.index_count, indices));
    for (uint32_t i = cmd.first_index; i < last; ++i) {
        // The addition is 64 bits wide for the same reason as the range: an index of 0xFFFFFFFF
        // with an offset of 2 must come out as too large, not as vertex 1. A bad vertex is skipped
        // before anything is read through it.
        const uint64_t v = uint64_t{list.indices[i]} + cmd.vertex_offset;
        if (v >= vertices) {
            tags.insert("vertex");
            continue;
        }
        used[static_cast<size_t>(v)] = true;
        const ryx_draw_vertex& p = list.vertices[v];
        // Tests vertices against the clip only when it is finite and upright; against an inverted
        // one no point could lie inside and the tag would say nothing. Vertices beyond the clip
        // are allowed, and the normal OSD has some, so that a host has to apply the scissor.
        if (finite && r[0] <= r[2] && r[1] <= r[3] &&
            (p.x < r[0] || p.x > r[2] || p.y < r[1] || p.y > r[3]))
            tags.insert("beyond-clip");
    }
}

// One list's tags: its arrays', its commands', and "unused" for a vertex no command draws.
void check_list(Tags& tags, bool guarded, const ryx_draw_list& list) {
    const uint32_t vertices = readable(tags, guarded, list.vertices, list.vertex_count,
                                       sizeof(ryx_draw_vertex), "vertices");
    const uint32_t indices = readable(tags, guarded, list.indices, list.index_count, 4, "indices");
    const uint32_t commands = readable(tags, guarded, list.commands, list.command_count,
                                       sizeof(ryx_draw_command), "commands");
    // The arrays have earned their tags by now. Leaving here keeps a list without indices or
    // commands from also being called "unused", so mode 3 yields its three null tags alone.
    if (!list.vertices || !list.indices || !list.commands)
        return; // nothing to draw
    // One flag for each vertex that can be read. check_command sets the flags, and a single one
    // left false is enough for the tag, since a set would not hold it twice.
    std::vector<bool> used(vertices);
    for (uint32_t c = 0; c < commands; ++c)
        check_command(tags, list, list.commands[c], indices, used);
    for (bool u : used)
        if (!u) {
            tags.insert("unused");
            break;
        }
}

// The rules the draw data breaks, and what it exercises, as sorted tags. It reads only what
// is really there: with guarded, as far as each array's guard page; else the declared counts.
std::string check(const ryx_draw_data* d, bool guarded) {
    if (!d)
        return "null";
    Tags tags;
    // The top structure has to end at a guard page as well: a count of exactly 1 means that one
    // structure lies between d and the page without access.
    if (guarded && guarded_count(d, sizeof *d) != 1)
        tags.insert("unguarded-data");
    const uint32_t lists =
        readable(tags, guarded, d->lists, d->list_count, sizeof(ryx_draw_list), "lists");
    for (uint32_t l = 0; l < lists; ++l)
        check_list(tags, guarded, d->lists[l]);
    // std::set yields the tags in alphabetical order without repeats, joined by single spaces. The
    // expected strings in this file must be written in that order, and an empty string means that
    // no rule was broken and no feature noted.
    std::string out;
    for (const std::string& t : tags)
        out += (out.empty() ? "" : " ") + t;
    return out;
}

// A value for tb_ryx_set_hostile and the exact text check() must give for the draw data under it.
struct HostileCase {
    int mode;
    const char* tags;
};
// Modes 9, 10 and 12 are left out because they spoil textures, frames and the video block, not the
// draw data; tests further down cover them. The order of the rows counts: the test of mode -1
// expects the library to step through the cases in just this order.
constexpr HostileCase kHostileCases[] = {
    {1, "lists"},
    {2, "null-lists"},
    {3, "null-commands null-indices null-vertices"},
    {4, "vertices"},
    {5, "range"},
    {6, "vertex"},
    {7, "first unused"},
    {8, "clip-huge clip-inf clip-inverted clip-nan"},
    {11, "commands empty offset triangles vertex"},
};

// The smallest frame the OSD call is given here: the size filled in, a half throttle, and zero for
// the rest.
ryx_frame hover_frame() {
    ryx_frame f{};
    f.size = sizeof f;
    f.throttle = 0.5f;
    return f;
}

// The normal mode is checked with guarded false, so the declared counts are believed. The OSD is
// expected to carry three features on purpose, with a frame and without one, and the open overlay
// none at all. Closing the overlay or switching the OSD off gives data with no lists, not a null
// pointer.
TEST_F(LibryxTest, DrawDataIsWellFormedAndExercisesOffsetsClipsAndUnusedVertices) {
    const ryx_frame frame = hover_frame();
    lib.ryx.ryx_overlay_set_display(800, 600, 1);
    lib.ryx.ryx_overlay_set_action(1, "Move CJ here");
    lib.ryx.ryx_overlay_mouse_move(100, 50);
    lib.control("tb_ryx_set_overlay_open", 1);
    EXPECT_EQ(check(lib.ryx.ryx_osd_draw_data(&frame, 640, 480, 0), false),
              "beyond-clip offset unused");
    EXPECT_EQ(check(lib.ryx.ryx_osd_draw_data(nullptr, 1920, 1080, 0), false),
              "beyond-clip offset unused");
    const ryx_draw_data* overlay = lib.ryx.ryx_overlay_render(0.016f);
    EXPECT_EQ(check(overlay, false), "");
    // Fatal, because the next line reads the second list.
    ASSERT_EQ(overlay->list_count, 2u);
    EXPECT_EQ(overlay->lists[1].command_count, 1u) << "the cursor in a list of its own";
    lib.control("tb_ryx_set_overlay_open", 0);
    EXPECT_EQ(lib.ryx.ryx_overlay_render(0.016f)->list_count, 0u);
    lib.control("tb_ryx_set_osd", 0);
    EXPECT_EQ(lib.ryx.ryx_osd_draw_data(&frame, 640, 480, 0)->list_count, 0u);
    // Switched on again for the tests that follow, since TearDown resets nothing but the hostile
    // mode.
    lib.control("tb_ryx_set_osd", 1);
}

// The switch that leaves the lists' index counts at 0 changes nothing else.
TEST_F(LibryxTest, TheIndexCountsCanBeLeftUnset) {
    const ryx_frame frame = hover_frame();
    lib.ryx.ryx_overlay_set_display(800, 600, 1);
    lib.control("tb_ryx_set_overlay_open", 1);
    // Copies the list structures out of both results in one go, OSD first and then overlay. The
    // test compares counts alone and does not follow the pointers inside the copies, which later
    // calls could leave stale.
    const auto lists = [&] {
        std::vector<ryx_draw_list> out;
        for (const ryx_draw_data* d :
             {lib.ryx.ryx_osd_draw_data(&frame, 640, 480, 0), lib.ryx.ryx_overlay_render(0.016f)})
            out.insert(out.end(), d->lists, d->lists + d->list_count);
        return out;
    };
    const std::vector<ryx_draw_list> given = lists();
    lib.control("tb_ryx_set_index_counts", 0);
    const std::vector<ryx_draw_list> unset = lists();
    lib.control("tb_ryx_set_index_counts", 1);
    // Both sizes are asserted before the loop, which indexes the two vectors side by side.
    ASSERT_EQ(given.size(), 4u);
    ASSERT_EQ(unset.size(), given.size());
    for (size_t i = 0; i < given.size(); ++i) {
        EXPECT_GT(given[i].index_count, 0u) << "list " << i;
        EXPECT_EQ(unset[i].index_count, 0u) << "list " << i;
        EXPECT_EQ(unset[i].vertex_count, given[i].vertex_count) << "list " << i;
        EXPECT_EQ(unset[i].command_count, given[i].command_count) << "list " << i;
    }
    // Asks once more after the switch is back on, which shows that the counts return and also
    // leaves the shared library as it was.
    EXPECT_EQ(lists()[0].index_count, given[0].index_count) << "given again";
    lib.control("tb_ryx_set_overlay_open", 0);
}

TEST_F(LibryxTest, EachHostileCaseBreaksItsRuleWithEveryArrayEndingAtAGuardPage) {
    const ryx_frame frame = hover_frame();
    lib.ryx.ryx_overlay_set_display(800, 600, 1);
    for (const HostileCase& c : kHostileCases) {
        // Cleared for each case so that the comparison at the end of the loop sees this case's
        // messages alone: one line when the mode is set, and none from the four draw calls that
        // follow.
        g_log.clear();
        lib.control("tb_ryx_set_hostile", c.mode);
        // Two rounds show that a fixed mode stays in force and that the second answer is built as
        // carefully as the first, guard pages included.
        for (int call = 0; call < 2; ++call) {
            EXPECT_EQ(check(lib.ryx.ryx_osd_draw_data(&frame, 640, 480, 0), true), c.tags)
                << "OSD, case " << c.mode;
            EXPECT_EQ(check(lib.ryx.ryx_overlay_render(0.016f), true), c.tags)
                << "overlay, case " << c.mode;
        }
        EXPECT_EQ(g_log, std::vector<std::string>{"hostile mode " + std::to_string(c.mode)});
    }
    // The cases of the other functions leave the draw data as it is.
    for (int mode : {9, 10, 12}) {
        lib.control("tb_ryx_set_hostile", mode);
        EXPECT_EQ(check(lib.ryx.ryx_osd_draw_data(&frame, 640, 480, 0), false),
                  "beyond-clip offset unused");
    }
}

TEST_F(LibryxTest, EveryCaseInTurnAdvancesEachFunctionOnItsOwn) {
    const ryx_frame frame = hover_frame();
    lib.ryx.ryx_overlay_set_display(800, 600, 1);
    // Mode -1 makes each draw function move on to the next hostile case at every call instead of
    // staying with one.
    lib.control("tb_ryx_set_hostile", -1);
    const size_t n = std::size(kHostileCases);
    // Twice the number of cases, so the cycle is seen to start over: with nine cases, OSD call 9
    // is expected to show the first row again.
    for (size_t call = 0; call < 2 * n; ++call) {
        EXPECT_EQ(check(lib.ryx.ryx_osd_draw_data(&frame, 640, 480, 0), true),
                  kHostileCases[call % n].tags)
            << "OSD call " << call;
        // The overlay runs half as often and still begins at the first case.
        if (call % 2 == 0) {
            // The overlay is rendered at calls 0, 2, 4 and so on, and its expected row is call /
            // 2. At call 2 the OSD is at its third case and the overlay at its second; a counter
            // shared by the two functions would fail here.
            EXPECT_EQ(check(lib.ryx.ryx_overlay_render(0.016f), true),
                      kHostileCases[call / 2 % n].tags)
                << "overlay call " << call / 2;
        }
    }
}

struct Pixel {
    // One texel, its bytes in the order red, green, blue, alpha as they lie in the texture. The
    // defaulted comparison looks at all four, so alpha counts in each check.
    uint8_t r, g, b, a;
    bool operator==(const Pixel&) const = default;
};

// Lets a failed comparison print the colours. The unary plus turns each byte into an int; without
// it the stream would write the bytes as characters.
std::ostream& operator<<(std::ostream& out, const Pixel& p) {
    return out << +p.r << "," << +p.g << "," << +p.b << "," << +p.a;
}

// Rows follow one another without padding, four bytes to a texel. In the 37 by 20 texture, texel
// (36, 19) starts at (19 * 37 + 36) * 4 = 2956, the last four of its 2960 bytes. Nothing is
// checked against the size, so the caller must know that x and y lie inside.
Pixel pixel(const ryx_texture_info& t, uint32_t x, uint32_t y) {
    const uint8_t* p = t.pixels + (static_cast<size_t>(y) * t.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// A failed call is recorded but does not end the test, and the zeroed structure is returned. Tests
// therefore assert the size they expect before they read pixels from a texture for the first time.
ryx_texture_info texture(const Library& lib, uint64_t id) {
    ryx_texture_info t{};
    EXPECT_EQ(lib.ryx.ryx_texture_get(id, &t), 0) << id;
    return t;
}

TEST_F(LibryxTest, TexturesChangeContentAndSizeUnderNewVersions) {
    constexpr Pixel kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGlass{255, 255, 255, 128},
        kGreen{0, 255, 0, 255}, kWhite{255, 255, 255, 255}, kFill{60, 70, 90, 255},
        kFillChanged{90, 70, 60, 255};
    // Gives two texels for each quadrant, in the order top left, top right, bottom left, bottom
    // right. At 33 by 17 the left half ends at column 15 and the right begins at 17, the top ends
    // at row 7 and the bottom begins at 9, so the middle column 16 and row 8 are not judged.
    auto quadrants = [](const ryx_texture_info& t) {
        const uint32_t w = t.width, h = t.height;
        // Each quadrant's outer corner and the corner nearest the centre, which of an odd
        // size is the one just past the middle row or column.
        const uint32_t x1 = (w + 1) / 2, y1 = (h + 1) / 2;
        return std::vector<Pixel>{pixel(t, 0, 0),   pixel(t, w / 2 - 1, h / 2 - 1),
                                  pixel(t, x1, 0),  pixel(t, w - 1, h / 2 - 1),
                                  pixel(t, 0, y1),  pixel(t, w / 2 - 1, h - 1),
                                  pixel(t, x1, y1), pixel(t, w - 1, h - 1)};
    };
    const std::vector<Pixel> atlas = {kRed, kRed, kBlue, kBlue, kGlass, kGlass, kGreen, kGreen};
    const std::vector<Pixel> swapped = {kBlue, kBlue, kRed, kRed, kGlass, kGlass, kGreen, kGreen};

    ryx_texture_info t = texture(lib, 0);
    ASSERT_EQ(t.width, 64u);
    ASSERT_EQ(t.height, 64u);
    // Versions are compared with this starting value and not with fixed numbers, because earlier
    // tests in the same process may have changed the texture already.
    const uint32_t version = t.version;
    EXPECT_EQ(quadrants(t), atlas);
    // Each bump trades the red and the blue quadrant and raises the version by one. An even number
    // of bumps thus restores the picture while the version keeps rising, which is what the atlas
    // check after the second bump relies on.
    lib.control("tb_ryx_bump_texture", 0);
    t = texture(lib, 0);
    EXPECT_EQ(t.version, version + 1);
    EXPECT_EQ(quadrants(t), swapped);
    // The control packs three numbers into one: texture * 1000000 + width * 1000 + height. So
    // 33017 means texture 0 at 33 by 17, and 2100050 further down means texture 2 at 100 by 50.
    lib.control("tb_ryx_set_texture_size", 33017); // 0: 33 by 17
    t = texture(lib, 0);
    EXPECT_EQ(t.width, 33u);
    EXPECT_EQ(t.height, 17u);
    EXPECT_EQ(t.version, version + 2);
    EXPECT_EQ(quadrants(t), swapped);
    lib.control("tb_ryx_bump_texture", 0);
    lib.control("tb_ryx_set_texture_size", 64064);
    t = texture(lib, 0);
    // The bump and the change of size each count, although the state between them was not fetched:
    // two changes since version + 2 make version + 4.
    EXPECT_EQ(t.version, version + 4);
    EXPECT_EQ(quadrants(t), atlas);

    t = texture(lib, 1);
    ASSERT_EQ(t.width, 37u);
    ASSERT_EQ(t.height, 20u);
    EXPECT_EQ(pixel(t, 36, 19), kWhite) << "the border's last pixel, at the end of the rows";
    EXPECT_EQ(pixel(t, 35, 18), kFill);
    EXPECT_EQ(pixel(t, 1, 1), kFill);
    lib.control("tb_ryx_bump_texture", 1);
    const ryx_texture_info bumped = texture(lib, 1);
    EXPECT_EQ(bumped.version, t.version + 1);
    EXPECT_EQ(pixel(bumped, 1, 1), kFillChanged);
    EXPECT_EQ(pixel(bumped, 0, 0), kWhite);
    // A second bump brings the first fill colour back for later tests.
    lib.control("tb_ryx_bump_texture", 1);

    const uint32_t glyphs_version = texture(lib, 2).version;
    lib.control("tb_ryx_set_texture_size", 2100050);
    t = texture(lib, 2);
    EXPECT_EQ(t.width, 100u);
    EXPECT_EQ(t.height, 50u);
    EXPECT_EQ(t.version, glyphs_version + 1);
    // Back to 192 by 288, the size that the font test asserts before it reads any cell.
    lib.control("tb_ryx_set_texture_size", 2192288);
    EXPECT_EQ(texture(lib, 2).width, 192u);
}

TEST_F(LibryxTest, HostileTexturesEndAtAGuardPageUnderAVersionOfTheirOwn) {
    // In this mode the answers depend on the sequence of calls, not on the id alone: texture 0 is
    // first empty and, asked again after 1 and 2, well formed. The four calls of a round must
    // therefore keep their order, and the second round shows that the sequence repeats.
    lib.control("tb_ryx_set_hostile", 9);
    std::set<uint32_t> versions;
    for (int round = 0; round < 2; ++round) {
        const ryx_texture_info empty = texture(lib, 0);
        EXPECT_EQ(empty.width, 0u);
        EXPECT_EQ(empty.height, 0u);
        ASSERT_NE(empty.pixels, nullptr);
        MEMORY_BASIC_INFORMATION m{};
        VirtualQuery(empty.pixels, &m, sizeof m);
        // The pointer is not null but leads straight to a page without access, so a host that
        // reads even one texel of a 0 by 0 texture faults. guarded_count cannot be used here, as
        // it wants readable memory at its start.
        EXPECT_EQ(m.Protect, static_cast<DWORD>(PAGE_NOACCESS)) << "no pixel to read";

        const ryx_texture_info huge = texture(lib, 1);
        EXPECT_EQ(huge.width, 1u << 20);
        EXPECT_EQ(huge.height, 1u << 20);
        // Only 64 bytes, or 16 texels, are really there, while the size claims 2^20 by 2^20. At
        // four bytes each that is 2^42 bytes, a product that comes to 0 in 32-bit arithmetic.
        EXPECT_EQ(guarded_count(huge.pixels, 1), 64);

        const ryx_texture_info none = texture(lib, 2);
        EXPECT_EQ(none.pixels, nullptr);

        const ryx_texture_info good = texture(lib, 0);
        ASSERT_EQ(good.width, 64u);
        ASSERT_EQ(good.height, 64u);
        EXPECT_EQ(guarded_count(good.pixels, 4), 64 * 64);
        for (const ryx_texture_info* t : {&empty, &huge, &none, &good})
            versions.insert(t->version);
    }
    // Two rounds of four answers. Had any two shared a version, the set would be smaller, and a
    // host that uploads on a change of version could miss an answer.
    EXPECT_EQ(versions.size(), 8u) << "every answer under a version of its own";
    ryx_texture_info missing{};
    EXPECT_NE(lib.ryx.ryx_texture_get(3, &missing), 0) << "no texture 3";
}

TEST_F(LibryxTest, MouseReportTellsWhatTheHostFedTheOverlay) {
    // The report belongs to the whole process, so the render count and the first time step left by
    // earlier tests are read here as a baseline. Reading also empties the list of mouse events, so
    // what is compared below comes from this test alone.
    char before[512];
    std::snprintf(before, sizeof before, "%s", lib.text("tb_ryx_mouse").c_str());
    int renders = -1;
    float first_dt = -1;
    const char* at = std::strstr(before, "renders ");
    ASSERT_NE(at, nullptr) << before;
    ASSERT_EQ(std::sscanf(at, "renders %d first_dt %f", &renders, &first_dt), 2) << before;

    lib.ryx.ryx_overlay_set_display(1024, 768, 1.25f);
    lib.ryx.ryx_overlay_mouse_move(12.3f, 700.5f);
    lib.ryx.ryx_overlay_mouse_button(0, 1);
    lib.ryx.ryx_overlay_mouse_button(0, 0);
    lib.ryx.ryx_overlay_mouse_button(1, 1);
    lib.ryx.ryx_overlay_render(0.0125f);
    lib.ryx.ryx_overlay_render(0.5f);
    char expected[512];
    // first_dt keeps the time step of the very first render in the process. If nothing had been
    // rendered before, that is this test's 0.0125; otherwise the earlier value stands. The second
    // render's 0.5 must not show up in either case.
    std::snprintf(expected, sizeof expected,
                  "display 1024 768 scale 1.250 at 12.3 700.5 renders %d first_dt %.4f events "
                  "0:1 0:0 1:1",
                  renders + 2, renders == 0 ? 0.0125f : first_dt);
    EXPECT_EQ(lib.text("tb_ryx_mouse"), expected);
    // A second report straight after the first lists no events, which proves that each event is
    // told once.
    const std::string again = lib.text("tb_ryx_mouse");
    EXPECT_EQ(again.substr(again.find(" events")), " events none");
    // Releases the button pressed above, so that the overlay does not go into the next test with
    // it held down.
    lib.ryx.ryx_overlay_mouse_button(1, 0);
}

TEST_F(LibryxTest, FramesCarryTheSpinAndLensAndHostileOnesSpoilOnlyWhatTheySay) {
    ryx_drone_desc desc{};
    lib.ryx.ryx_drone_desc_defaults(&desc);
    ryx_drone* drone = nullptr;
    ASSERT_EQ(lib.ryx.ryx_drone_create(&desc, &drone), 0);
    // Makes one tick of a hundredth of a second into a fresh zeroed frame. The size has to be
    // filled in first, because the library goes by it when it decides how much to write.
    auto tick = [&] {
        ryx_frame f{};
        f.size = sizeof f;
        EXPECT_EQ(lib.ryx.ryx_drone_tick(drone, 0.01f, &f), 0);
        return f;
    };
    ryx_frame f = tick(); // no key held: the throttle hovers at 0.5
    EXPECT_EQ(f.throttle, 0.5f);
    EXPECT_EQ(f.motors[3].spin, 1150.0f);
    EXPECT_EQ(f.cameras[0].lens_scale, 1.0f);
    lib.control("tb_ryx_set_spin", 0);
    // The lens controls take whole hundredths: -12 becomes -0.12 and 250 becomes 2.5. The spin
    // control takes the value itself.
    lib.control("tb_ryx_set_lens_k2", -12);
    lib.control("tb_ryx_set_lens_scale", 250);
    f = tick();
    for (const ryx_motor& m : f.motors)
        EXPECT_EQ(m.spin, 0.0f);
    EXPECT_EQ(f.cameras[0].lens_k2, -0.12f);
    EXPECT_EQ(f.cameras[0].lens_scale, 2.5f);
    // A spin of -1 gives control back to the library, unlike 0, which stops the motors. With k2 at
    // 0 and the scale at 100, which is 1.0, the lens is plain again.
    lib.control("tb_ryx_set_spin", -1);
    lib.control("tb_ryx_set_lens_k2", 0);
    lib.control("tb_ryx_set_lens_scale", 100);

    // Mode 10 spoils the attitude, the spins and the lens values. The checks below hold it to
    // that: position and camera vectors stay finite, so a host that survives can be seen to have
    // ignored just the spoiled fields.
    lib.control("tb_ryx_set_hostile", 10);
    f = tick();
    for (float q : f.attitude)
        EXPECT_TRUE(std::isnan(q));
    for (const ryx_motor& m : f.motors)
        EXPECT_TRUE(std::isnan(m.spin));
    EXPECT_TRUE(std::isnan(f.cameras[0].lens_k1));
    EXPECT_TRUE(std::isnan(f.cameras[0].lens_k2));
    EXPECT_EQ(f.cameras[0].lens_scale, INFINITY);
    for (const ryx_camera& c : f.cameras)
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(std::isfinite(c.position[i]) && std::isfinite(c.forward[i]) &&
                        std::isfinite(c.up[i]) && std::isfinite(c.right[i]));
    EXPECT_EQ(f.cameras[0].forward[1], 1.0f) << "the true attitude, level and north";
    for (float p : f.position)
        EXPECT_TRUE(std::isfinite(p));
    lib.ryx.ryx_drone_delete(drone);
}

// The pilot settings follow the host's support call and the test control; a flying drone's
// frames carry the pilot's-pose flag unless a control takes it away.
TEST_F(LibryxTest, ThePilotSettingsAndThePoseFlagFollowTheirControls) {
    // These two are looked up by name and not through the table of functions, so both pointers are
    // asserted before use.
    const auto get = reinterpret_cast<int (*)(ryx_pilot_config*)>(lib.find("ryx_pilot_get_config"));
    const auto set =
        reinterpret_cast<int (*)(uint32_t, float, float)>(lib.find("ryx_pilot_set_support"));
    ASSERT_TRUE(get && set);
    // Asks the library afresh each time, with the size set beforehand as for a frame.
    const auto config = [&] {
        ryx_pilot_config c{};
        c.size = sizeof c;
        EXPECT_EQ(get(&c), 0);
        return c;
    };
    // Packed like the texture control: flags * 1000000 + start * 1000 + end. 3020010 is flags 3,
    // start 20, end 10, and 1150005 is flags 1, start 150, end 5. Fractions such as 30.5 can be
    // had only through the host's own call.
    lib.control("tb_ryx_set_pilot", 3020010);
    ryx_pilot_config c = config();
    EXPECT_EQ(c.flags, 3u);
    EXPECT_EQ(c.start_distance, 20.0f);
    EXPECT_EQ(c.end_distance, 10.0f);
    lib.control("tb_ryx_set_pilot", 1150005);
    c = config();
    EXPECT_EQ(c.flags, 1u);
    EXPECT_EQ(c.start_distance, 150.0f);
    EXPECT_EQ(c.end_distance, 5.0f);
    EXPECT_EQ(set(2, 30.5f, 12.25f), 0);
    c = config();
    EXPECT_EQ(c.flags, 2u);
    EXPECT_EQ(c.start_distance, 30.5f);
    EXPECT_EQ(c.end_distance, 12.25f);
    lib.control("tb_ryx_set_pilot", 3020010);

    ryx_drone_desc desc{};
    lib.ryx.ryx_drone_desc_defaults(&desc);
    ryx_drone* drone = nullptr;
    ASSERT_EQ(lib.ryx.ryx_drone_create(&desc, &drone), 0);
    // Ticks once and returns that frame's flags, so each check below sees the control's present
    // setting and not a frame made earlier.
    const auto flags = [&] {
        ryx_frame f{};
        f.size = sizeof f;
        EXPECT_EQ(lib.ryx.ryx_drone_tick(drone, 0.01f, &f), 0);
        return f.flags;
    };
    EXPECT_NE(flags() & RYX_FLAG_PILOT_POSE, 0u);
    lib.control("tb_ryx_set_pilot_pose_flag", 0);
    EXPECT_EQ(flags() & RYX_FLAG_PILOT_POSE, 0u);
    lib.control("tb_ryx_set_pilot_pose_flag", 1);
    EXPECT_NE(flags() & RYX_FLAG_PILOT_POSE, 0u);
    lib.ryx.ryx_drone_delete(drone);
}

// --- The video block, the OSD characters and the font -------------------------------------

using VideoSetFn = int (*)(const char*, float);
using VideoLineFn = int (*)(int, const char*);
using VideoTextFn = int (*)(int, int, const char*);
using VideoCharFn = int (*)(int, int);
using VoidFn = void (*)();

// The answers of the video controls: kInvalid for a value or place that is refused, kNotFound for
// a name that does not exist. The fixture's helpers also return kNotFound when the export itself
// is missing, so that is not mistaken for success.
constexpr int kInvalid = -1, kNotFound = -6;
constexpr uint8_t kBlank = 0x20;

// Six significant digits, so 16 / 9 reads 1.77778 and 1e9 reads 1e+09; expected strings have to be
// written that way. NaN gets a spelling of its own because C runtimes differ in how they print it.
std::string number(float v) {
    if (std::isnan(v))
        return "nan";
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

std::string hex(const ryx_line& l) {
    char text[20];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X%02X%02X", l.grain, l.clicks,
                  l.chroma_gain, l.level, l.shift_high, l.shift_low, l.luma_offset, l.burst_hue);
    return text;
}

// The frame's video block as name=value pairs under the controls' names; the records of the
// first and the last line transmitted and of the line after them as first, last and after.
std::string video_values(const ryx_frame& f) {
    // Leaves out the field counter, parity and seed, since they change from tick to tick and would
    // spoil comparisons of otherwise equal blocks.
    std::ostringstream out;
    out << "flags=" << f.video_flags << " system=" << f.video_system
        << " camera_aspect=" << number(f.camera_aspect)
        << " display_aspect=" << number(f.display_aspect) << " width=" << f.video_width
        << " height=" << f.video_height << " luma=" << number(f.luma_cycles)
        << " chroma=" << number(f.chroma_cycles) << " subcarrier=" << number(f.subcarrier_cycles)
        << " sharpen=" << number(f.sharpen) << " roll=" << number(f.roll);
    for (int i = 0; i < 4; ++i)
        out << " interf" << i << "=" << number(f.interference[i]);
    out << " blocks=" << number(f.block_errors) << " softness=" << number(f.softness)
        << " hold=" << f.hold << " osd_style=" << f.osd_style << " osd_rows=" << f.osd_rows
        << " line_count=" << f.line_count;
    for (int i = 0; i < 4; ++i)
        out << " upset" << i << "=" << number(f.upset[i]);
    out << " first=" << hex(f.lines[0]);
    // A count of 0 has no last line, and a hostile count lies far beyond the array, so the index
    // is used only when it is within 1 to RYX_MAX_LINES. A full record likewise has no line after
    // its last one, and the "after" pair is then missing from the text.
    if (f.line_count >= 1 && f.line_count <= RYX_MAX_LINES)
        out << " last=" << hex(f.lines[f.line_count - 1]);
    if (f.line_count < RYX_MAX_LINES)
        out << " after=" << hex(f.lines[f.line_count]);
    return out.str();
}

// Splits at white space and then at the first equals sign. A word without one is kept under its
// own name with an empty value, and a name that comes twice keeps its last value.
std::map<std::string, std::string> pairs(const std::string& text) {
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        const size_t eq = word.find('=');
        out[word.substr(0, eq)] = eq == std::string::npos ? "" : word.substr(eq + 1);
    }
    return out;
}

// Every pair of expected has its value in values; with only_known, pairs whose name values
// lacks are passed over.
void expect_pairs(const std::string& values, const std::string& expected, bool only_known,
                  const std::string& why) {
    // Values are compared as text, which lets "nan" equal "nan". Only the names in expected are
    // looked at; extra pairs in values do not matter.
    const auto have = pairs(values);
    for (const auto& [name, value] : pairs(expected)) {
        const auto found = have.find(name);
        if (found == have.end()) {
            if (!only_known)
                ADD_FAILURE() << why << ": no " << name << " in " << values;
            continue;
        }
        EXPECT_EQ(found->second, value) << why << ": " << name << " in " << values;
    }
}

constexpr char kDefaultLine[] = "1400FFFF80008080"; // grain 20, no clicks, full gains, no shift
constexpr char kNoLine[] = "0000000000000000";

// Adds a drone to tick and resets the video controls on both sides of each test. The helpers look
// their exports up at every call, and the wrapper set() records a refused value as a failure,
// whereas video() returns the code so that refusals can be tested.
class VideoTest : public LibryxTest {
  protected:
    void SetUp() override {
        LibryxTest::SetUp();
        ASSERT_EQ(video("defaults", 0), 0);
        ryx_drone_desc desc{};
        lib.ryx.ryx_drone_desc_defaults(&desc);
        ASSERT_EQ(lib.ryx.ryx_drone_create(&desc, &drone), 0);
    }
    void TearDown() override {
        // The drone is null when SetUp stopped before creating it, and then there is nothing to
        // delete. The video settings belong to the library, not to the drone, so they are reset
        // separately.
        if (drone)
            lib.ryx.ryx_drone_delete(drone);
        video("defaults", 0);
        LibryxTest::TearDown();
    }

    int video(const char* name, float value) const {
        auto fn = reinterpret_cast<VideoSetFn>(lib.find("tb_ryx_video_set"));
        return fn ? fn(name, value) : kNotFound;
    }
    void set(const char* name, float value) const {
        EXPECT_EQ(video(name, value), 0) << name << " " << value;
    }
    int line(int n, const char* hex_bytes) const {
        auto fn = reinterpret_cast<VideoLineFn>(lib.find("tb_ryx_video_line"));
        return fn ? fn(n, hex_bytes) : kNotFound;
    }
    int text(int row, int column, const char* t) const {
        auto fn = reinterpret_cast<VideoTextFn>(lib.find("tb_ryx_video_text"));
        return fn ? fn(row, column, t) : kNotFound;
    }
    int glyph(int index, int g) const {
        auto fn = reinterpret_cast<VideoCharFn>(lib.find("tb_ryx_video_char"));
        return fn ? fn(index, g) : kNotFound;
    }
    void clear() const {
        if (auto fn = reinterpret_cast<VoidFn>(lib.find("tb_ryx_video_clear")))
            fn();
    }
    // A tick into a caller's record of `size` bytes.
    ryx_frame tick(uint32_t size = sizeof(ryx_frame)) const {
        // The buffer is a whole ryx_frame whatever size is reported in it, and zeroed, so fields
        // beyond a shorter size read as 0.
        ryx_frame f{};
        f.size = size;
        EXPECT_EQ(lib.ryx.ryx_drone_tick(drone, 0.01f, &f), 0);
        return f;
    }
    static std::string row(const ryx_frame& f, int r) {
        // A row is 30 characters at r * 30, so row 11 is characters 330 to 359. The characters
        // have no NUL between rows, hence the explicit length; r must be within the 16 rows
        // stored.
        return std::string(reinterpret_cast<const char*>(f.osd_chars) + r * 30, 30);
    }

    ryx_drone* drone = nullptr;
};

TEST_F(VideoTest, TheBlockHasItsDefaultsAndTheGetControlAnswersThem) {
    set("counter", 0);
    EXPECT_EQ(lib.text("tb_ryx_video_get"),
              "flags=7 system=0 camera_aspect=1.33333 display_aspect=1.33333 width=720 height=480 "
              "luma=220 chroma=60 subcarrier=188.5 sharpen=0.3 field_step=1 counter=0 seed=-1 "
              "roll=0 interf0=0 interf1=0 interf2=0 interf3=0 blocks=0 softness=0 hold=0 "
              "osd_style=0 osd_rows=13 line_count=263 grain=20 clicks=0 chroma_gain=255 "
              "level=255 shift=32768 luma_offset=128 hue=128 upset0=0 upset1=0 upset2=0 "
              "upset3=0 size=0 osd=default");
    const ryx_frame f = tick();
    EXPECT_EQ(f.size, sizeof f);
    EXPECT_EQ(video_values(f),
              std::string("flags=7 system=0 camera_aspect=1.33333 display_aspect=1.33333 "
                          "width=720 height=480 luma=220 chroma=60 subcarrier=188.5 sharpen=0.3 "
                          "roll=0 interf0=0 interf1=0 interf2=0 interf3=0 blocks=0 softness=0 "
                          "hold=0 osd_style=0 osd_rows=13 line_count=263 upset0=0 upset1=0 "
                          "upset2=0 upset3=0 first=") +
                  kDefaultLine + " last=" + kDefaultLine + " after=" + kNoLine);
}

// The controls are applied from first to last, and the order matters: setting a width of 640 and
// then -1 is a different case from the reverse.
struct VideoCase {
    std::vector<std::pair<const char*, float>> controls;
    std::string expected;
};

TEST_F(VideoTest, ControlsSetTheBlockAndTheSystemGivesWhatIsNotSet) {
    // What a 313-line system shows: its last line is a default one and the next is zero. The
    // system with 320 lines fills the record, so its case names no line after the last.
    const std::string pal_line = std::string(" last=") + kDefaultLine + " after=" + kNoLine;
    const VideoCase cases[] = {
        {{{"system", 1}},
         "system=1 width=720 height=576 luma=240 chroma=60 subcarrier=230 osd_rows=16 "
         "line_count=313" +
             pal_line},
        {{{"system", 2}},
         "system=2 width=1280 height=720 luma=640 chroma=320 subcarrier=0 osd_rows=16 "
         "line_count=320"},
        // Set values outlast a change of system; a negative one gives the system's again.
        {{{"width", 640}, {"height", 0}, {"luma", 99.5f}, {"system", 1}},
         "system=1 width=640 height=0 luma=99.5 chroma=60"},
        {{{"width", 640}, {"width", -1}, {"luma", 99.5f}, {"luma", -3}, {"subcarrier", -1}},
         "width=720 luma=220 subcarrier=188.5"},
        {{{"flags", 5}, {"camera_aspect", 16.0f / 9}, {"display_aspect", NAN}, {"sharpen", 0}},
         "flags=5 camera_aspect=1.77778 display_aspect=nan sharpen=0"},
        {{{"chroma", 30},
          {"subcarrier", 227.5f},
          {"roll", 0.25f},
          {"interf0", 0.5f},
          {"interf1", 3},
          {"interf2", -0.125f},
          {"interf3", 1.5f},
          {"blocks", 0.75f},
          {"softness", 1},
          {"hold", 1},
          {"osd_style", 2},
          {"upset0", 1},
          {"upset1", -2},
          {"upset2", 0.5f},
          {"upset3", 1e9f},
          {"width", 1e9f}},
         "chroma=30 subcarrier=227.5 roll=0.25 interf0=0.5 interf1=3 interf2=-0.125 "
         "interf3=1.5 blocks=0.75 softness=1 hold=1 osd_style=2 upset0=1 upset1=-2 upset2=0.5 "
         "upset3=1e+09 width=1000000000"},
        // The line count and the rows stop at what the record holds.
        {{{"line_count", 400}, {"osd_rows", 20}},
         std::string("line_count=320 osd_rows=16 last=") + kDefaultLine},
        {{{"line_count", 0}, {"osd_rows", 0}},
         std::string("line_count=0 osd_rows=0 first=") + kNoLine},
        {{{"line_count", 10},
          {"grain", 7},
          {"clicks", 9},
          {"chroma_gain", 100},
          {"level", 200},
          {"shift", 0x8123},
          {"luma_offset", 120},
          {"hue", 140}},
         std::string("line_count=10 first=070964C88123788C last=070964C88123788C after=") +
             kNoLine},
        // No video feed: the block is left zero.
        {{{"flags", 0}, {"system", 1}},
         std::string("flags=0 system=0 camera_aspect=0 width=0 height=0 luma=0 sharpen=0 "
                     "osd_rows=0 line_count=0 first=") +
             kNoLine},
    };
    for (const VideoCase& c : cases) {
        std::string why;
        for (const auto& [name, value] : c.controls) {
            set(name, value);
            why += std::string(name) + " " + number(value) + "; ";
        }
        // One tick after all controls of the case. The frame is compared strictly, each expected
        // name having to be present.
        const ryx_frame f = tick();
        expect_pairs(video_values(f), c.expected, false, why);
        // With flags 0 the frame is zero while the control still reports the settings kept behind
        // it, so the two would rightly differ. Elsewhere only_known is true, because the control's
        // text lacks the first, last and after records.
        if (f.video_flags != 0)
            expect_pairs(lib.text("tb_ryx_video_get"), c.expected, true, "get after " + why);
        set("defaults", 0);
    }

    // Values a name does not take, and unknown names, change nothing.
    const std::string before = lib.text("tb_ryx_video_get");
    // The refusals cover both ends and the kind of value: grain 256 is one past a byte, shift
    // 65536 one past sixteen bits, 0.5 is no system, and NaN is no number at all. The whole text
    // is compared with the one from before, so a value that is refused but stored would show.
    const std::pair<const char*, float> refused[] = {
        {"system", 3},   {"system", 0.5f},     {"flags", -1},    {"width", 1.5f}, {"grain", 256},
        {"level", -1},   {"shift", 65536},     {"size", 3},      {"size", 4865},  {"hold", NAN},
        {"counter", -1}, {"field_step", 0.5f}, {"osd_rows", NAN}};
    for (const auto& [name, value] : refused)
        EXPECT_EQ(video(name, value), kInvalid) << name << " " << value;
    EXPECT_EQ(video("bogus", 1), kNotFound);
    EXPECT_EQ(video("", 1), kNotFound);
    EXPECT_EQ(lib.text("tb_ryx_video_get"), before);
}

TEST_F(VideoTest, TheFieldCounterAdvancesEveryTickWithItsParityAndSeed) {
    set("counter", 41);
    // Keeps the seeds of fields 41 to 44, so that seeds[1] is the one for counter 42 and can be
    // compared when that counter comes round again.
    std::vector<float> seeds;
    for (uint32_t i = 0; i < 4; ++i) {
        const ryx_frame f = tick();
        // The counter set is the one the next tick shows; it advances after that. The parity is
        // its lowest bit: 41 gives 1 and 42 gives 0.
        EXPECT_EQ(f.field_counter, 41 + i);
        EXPECT_EQ(f.field_parity, (41 + i) & 1);
        EXPECT_GE(f.noise_seed, 0.0f);
        EXPECT_LT(f.noise_seed, 1.0f);
        seeds.push_back(f.noise_seed);
    }
    EXPECT_EQ(std::set<float>(seeds.begin(), seeds.end()).size(), 4u) << "a new seed every field";

    struct Step {
        float step;
        uint32_t counters[2];
    };
    // The run above leaves the counter at 45. A step of 0 shows 45 twice; a step of 3 shows 45,
    // then 48, and leaves 51; a step of -1 then shows 51 and 50. A tick shows the counter first
    // and adds the step afterwards, so a new step is first seen at the second tick.
    for (const Step& s : {Step{0, {45, 45}}, Step{3, {45, 48}}, Step{-1, {51, 50}}}) {
        set("field_step", s.step);
        for (uint32_t counter : s.counters)
            EXPECT_EQ(tick().field_counter, counter) << "step " << s.step;
    }
    set("field_step", 0);
    EXPECT_EQ(tick().noise_seed, tick().noise_seed) << "a frozen field keeps its seed";

    set("field_step", 1);
    set("seed", 0.25f);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(tick().noise_seed, 0.25f);
    set("seed", -1);
    set("counter", 42);
    // The seed depends on the counter alone and not on how many ticks were made, since setting the
    // counter back to 42 gives the very same number.
    EXPECT_EQ(tick().noise_seed, seeds[1]) << "each field's own seed again";

    set("counter", 4294967040.0f); // the largest float below 2^32
    set("field_step", 256);
    // 4294967040 is 2^32 - 256, so a step of 256 lands exactly on 2^32 and the counter wraps to 0.
    // The two ticks run in the order written, each being an initialiser of its own.
    const ryx_frame last = tick(), wrapped = tick();
    EXPECT_EQ(last.field_counter, 4294967040u);
    EXPECT_EQ(wrapped.field_counter, 0u);
    EXPECT_EQ(wrapped.field_parity, 0u);

    // The counter runs on while there is no video feed.
    set("field_step", 1);
    set("counter", 7);
    set("flags", 0);
    // The 0 is the zeroed block, not the counter, which goes from 7 to 8 unseen and appears once
    // the flags are back.
    EXPECT_EQ(tick().field_counter, 0u);
    set("flags", 7);
    EXPECT_EQ(tick().field_counter, 8u);
}

TEST_F(VideoTest, OneLineCanHaveARecordOfItsOwn) {
    // The digits may have spaces between the bytes, and either case will do, as the next call with
    // "fe" shows.
    ASSERT_EQ(line(5, "01 02 03 04 05 06 07 08"), 0);
    ASSERT_EQ(line(319, "FFfe0000000000A0"), 0);
    set("system", 1);
    ryx_frame f = tick();
    EXPECT_EQ(hex(f.lines[4]), kDefaultLine);
    EXPECT_EQ(hex(f.lines[5]), "0102030405060708");
    EXPECT_EQ(hex(f.lines[6]), kDefaultLine);
    EXPECT_EQ(hex(f.lines[312]), kDefaultLine);
    EXPECT_EQ(hex(f.lines[313]), kNoLine);
    EXPECT_EQ(hex(f.lines[319]), kNoLine) << "not transmitted";
    set("line_count", 320);
    EXPECT_EQ(hex(tick().lines[319]), "FFFE0000000000A0");
    set("grain", 9); // a control for every line sets its byte in this one too
    f = tick();
    EXPECT_EQ(hex(f.lines[5]), "0902030405060708");
    EXPECT_EQ(hex(f.lines[0]), "0900FFFF80008080");
    for (const auto& [n, bytes] :
         std::vector<std::pair<int, const char*>>{{320, "0000000000000000"},
                                                  {-1, "0000000000000000"},
                                                  {0, "0102"},
                                                  {0, "010203040506070809"},
                                                  {0, "01020304050607zz"}})
        EXPECT_EQ(line(n, bytes), kInvalid) << n << " " << bytes;
    EXPECT_EQ(hex(tick().lines[0]), "0900FFFF80008080");
}

TEST_F(VideoTest, AShorterReportedSizeIsAllTheLibraryWrites) {
    // control is the size set for the library, where 0 means no limit of its own, and caller is
    // the size in the record handed over. reported is the smaller one. The four flags tell which
    // parts of the frame the header's helpers must then consider present.
    struct Case {
        float control;
        uint32_t caller, reported;
        bool video, upset, aspect, rows;
    };
    // The sizes sit close around the ends of optional parts: at 4619 the OSD rows are still
    // missing and at 4620 they are there. In the fifth row the caller's 4000 wins over the
    // library's 4611, and in the last its 4620 over 4864.
    constexpr Case kCases[] = {
        {0, 4864, 4864, true, true, true, true},
        {4595, 4864, 4595, false, false, false, false},
        {4611, 4864, 4611, true, false, false, false},
        {4619, 4864, 4619, true, true, true, false},
        {4611, 4000, 4000, false, false, false, false},
        {4864, 4620, 4620, true, true, true, true},
    };
    constexpr uint8_t kMark = 0xA5;
    for (const Case& c : kCases) {
        set("size", c.control);
        ryx_frame f;
        // Fills the record with a mark before the tick, so that bytes left alone can be told from
        // bytes written as zero. The size has to be set after the fill, or it would be
        // overwritten.
        std::memset(&f, kMark, sizeof f);
        f.size = c.caller;
        ASSERT_EQ(lib.ryx.ryx_drone_tick(drone, 0.01f, &f), 0);
        EXPECT_EQ(f.size, c.reported) << c.control << " " << c.caller;
        const auto* bytes = reinterpret_cast<const uint8_t*>(&f);
        size_t untouched = 0;
        // Counts the bytes past the reported size that still hold the mark; all of them must. The
        // check after it looks at the last byte within the size, so writing too little fails as
        // well as writing too much.
        for (size_t i = c.reported; i < sizeof f; ++i)
            untouched += bytes[i] == kMark;
        EXPECT_EQ(untouched, sizeof f - c.reported) << "past the size reported";
        EXPECT_NE(bytes[c.reported - 1], kMark) << "the last byte reported is written";
        EXPECT_EQ(f.throttle, 0.5f);
        EXPECT_EQ(ryx::has_video_block(f), c.video) << c.reported;
        EXPECT_EQ(ryx::has_upset(f), c.upset) << c.reported;
        EXPECT_EQ(ryx::has_display_aspect(f), c.aspect) << c.reported;
        EXPECT_EQ(ryx::has_osd_rows(f), c.rows) << c.reported;
        // The line records are read only when the block is there; otherwise they would still hold
        // mark bytes.
        if (c.video) {
            EXPECT_EQ(hex(f.lines[0]), kDefaultLine);
        }
    }
}

TEST_F(VideoTest, TheOsdShowsItsDefaultTextUntilTheControlsWriteTheirOwn) {
    const std::string blank(30, ' ');
    ryx_frame f = tick();
    EXPECT_EQ(row(f, 1), " BAT 16.4V            RSSI 99 ");
    EXPECT_EQ(row(f, 11), " THR  50%                     ") << "the bottom left of 13 rows";
    for (int r : {0, 2, 10, 12, 15})
        EXPECT_EQ(row(f, r), blank) << r;
    for (uint8_t c : f.osd_chars)
        EXPECT_TRUE(c == kBlank || (c >= 0x21 && c <= 0x7E)) << "a glyph of the font: " << +c;

    lib.ryx.ryx_input_key(87, 1); // W: full throttle
    set("system", 1);
    // Key 87 is held during this tick, so the throttle text reads 100. With the second system's 16
    // rows it moves to row 14, two from the bottom, just as row 11 is with 13 rows.
    f = tick();
    EXPECT_EQ(row(f, 14), " THR 100%                     ") << "the bottom left of 16 rows";
    EXPECT_EQ(row(f, 11), blank);
    lib.ryx.ryx_input_key(87, 0);

    // Starting at column 26 of 30 leaves room for four of the five letters. The return value is
    // the number written, and the fifth must not run on into row 4, which is checked below.
    EXPECT_EQ(text(3, 26, "HELLO"), 4) << "to the end of the row";
    // 479 is the last of the 16 * 30 cells, and 30 the first cell of row 1. Values up to 255 are
    // taken, also those for which the font has an empty cell.
    EXPECT_EQ(glyph(479, 0xDB), 0);
    EXPECT_EQ(glyph(30, 0), 0);
    f = tick(); // the throttle at 0.5 again
    EXPECT_EQ(row(f, 3), blank.substr(0, 26) + "HELL");
    EXPECT_EQ(f.osd_chars[479], 0xDB);
    EXPECT_EQ(f.osd_chars[30], 0);
    // From the first write on, the library no longer refreshes its own text: the throttle is back
    // at a half, and the row still says 100.
    EXPECT_EQ(row(f, 14), " THR 100%                     ") << "the controls' text stays";
    EXPECT_EQ(row(f, 4), blank);

    for (const auto& [r, c] : std::vector<std::pair<int, int>>{{16, 0}, {-1, 0}, {0, 30}, {0, -1}})
        EXPECT_EQ(text(r, c, "X"), kInvalid) << r << " " << c;
    EXPECT_EQ(text(0, 0, nullptr), kInvalid);
    for (const auto& [i, g] :
         std::vector<std::pair<int, int>>{{480, 0}, {-1, 0}, {0, 256}, {0, -1}})
        EXPECT_EQ(glyph(i, g), kInvalid) << i << " " << g;

    clear();
    f = tick();
    EXPECT_EQ(std::string(f.osd_chars, f.osd_chars + 480), std::string(480, ' '));
    // Clearing blanks the cells but leaves them under the controls' ownership; only the "defaults"
    // setting hands the OSD back to the library.
    EXPECT_TRUE(lib.text("tb_ryx_video_get").ends_with(" osd=own"));
    set("defaults", 0);
    EXPECT_EQ(row(tick(), 1), " BAT 16.4V            RSSI 99 ");
}

TEST_F(VideoTest, HostileVideoBlocksAlternateTheirRasterAndRowsUnderAStuckCounter) {
    lib.control("tb_ryx_set_hostile", 12);
    set("flags", 0); // the hostile block is there all the same
    std::vector<ryx_frame> frames;
    for (int i = 0; i < 3; ++i)
        frames.push_back(tick());
    for (size_t i = 0; i < frames.size(); ++i) {
        const ryx_frame& f = frames[i];
        // The first and third frame have no size and no rows, the second a billion by a billion
        // and 99 rows. A host thus meets both extremes while the counter claims that the field has
        // not changed.
        const bool huge = i % 2 != 0;
        EXPECT_EQ(f.video_flags, 7u);
        EXPECT_EQ(f.video_width, huge ? 1000000000u : 0u) << i;
        EXPECT_EQ(f.video_height, huge ? 1000000000u : 0u) << i;
        EXPECT_EQ(f.osd_rows, huge ? 99u : 0u) << i;
        EXPECT_TRUE(std::isnan(f.camera_aspect) && std::isnan(f.display_aspect));
        EXPECT_EQ(f.line_count, 100000u);
        EXPECT_EQ(f.field_counter, frames[0].field_counter) << "never changes";
        EXPECT_EQ(std::string(f.osd_chars, f.osd_chars + 480), std::string(480, '\xFF'));
        for (float q : f.attitude)
            EXPECT_FALSE(std::isnan(q)) << "case 10's spoils are not case 12's";
    }
    lib.control("tb_ryx_set_hostile", 0);
    set("flags", 7);
    set("counter", 3);
    // Back in the normal mode the counter that was set takes effect at once, so the stuck one was
    // part of the hostile block alone.
    const ryx_frame f = tick();
    EXPECT_EQ(f.video_width, 720u);
    EXPECT_EQ(f.field_counter, 3u) << "the library's own counter again";
}

TEST_F(LibryxTest, TheFontHasBlankCellsABlockAShadeAndAGlyphForEachPrintableCharacter) {
    constexpr Pixel kWhite{255, 255, 255, 255}, kYellow{255, 255, 0, 255}, kClear{0, 0, 0, 0};
    ryx_texture_info t = texture(lib, 2);
    ASSERT_EQ(t.width, 192u);
    ASSERT_EQ(t.height, 288u);
    // A cell's texels row by row, '#' lit and '.' clear; '?' any other colour.
    auto cell = [&](const ryx_texture_info& font, uint32_t g, Pixel lit) {
        // Glyph g sits in a grid of 16 by 16 cells, each 12 by 18 texels, which makes the 192 by
        // 288 of the texture. The low four bits give the column and the rest the row: 'A', 0x41,
        // is at column 1, row 4, so its cell begins at x 12, y 72.
        std::string out;
        for (uint32_t y = 0; y < 18; ++y)
            for (uint32_t x = 0; x < 12; ++x) {
                const Pixel p = pixel(font, (g & 15) * 12 + x, (g >> 4) * 18 + y);
                out += p == lit ? '#' : p == kClear ? '.' : '?';
            }
        return out;
    };
    EXPECT_EQ(cell(t, 0xDB, kWhite), std::string(12 * 18, '#'));
    // Every other column lit, the same in each row: the pattern expected of the shade glyph 0xB1.
    std::string strokes;
    for (int y = 0; y < 18; ++y)
        strokes += "#.#.#.#.#.#.";
    EXPECT_EQ(cell(t, 0xB1, kWhite), strokes);
    for (uint32_t g : {0x00, 0x20, 0x7F, 0x80, 0xFF})
        EXPECT_EQ(cell(t, g, kWhite), std::string(12 * 18, '.')) << g;
    // Collects the cells as strings. 0x21 to 0x7E are 94 characters, so a set of 94 means that no
    // two look alike.
    std::set<std::string> shapes;
    for (uint32_t g = 0x21; g <= 0x7E; ++g) {
        const std::string c = cell(t, g, kWhite);
        EXPECT_NE(c.find('#'), std::string::npos) << "glyph " << static_cast<char>(g);
        EXPECT_EQ(c.find('?'), std::string::npos) << "glyph " << static_cast<char>(g);
        EXPECT_EQ(c.substr(0, 12), std::string(12, '.')) << "a clear top row: " << char(g);
        shapes.insert(c);
    }
    EXPECT_EQ(shapes.size(), 94u) << "every printable glyph a shape of its own";

    const std::string a = cell(t, 'A', kWhite);
    lib.control("tb_ryx_bump_texture", 2);
    const ryx_texture_info bumped = texture(lib, 2);
    EXPECT_EQ(bumped.version, t.version + 1);
    // The same string although the lit colour is now yellow, because the lambda marks whatever
    // colour it is told to look for. Were the old white still there, the cell would come out as
    // question marks.
    EXPECT_EQ(cell(bumped, 'A', kYellow), a) << "the same shapes, recoloured";
    lib.control("tb_ryx_bump_texture", 2);
    EXPECT_EQ(cell(texture(lib, 2), 'A', kWhite), a);
}

// --- What the host does to the drone: wind, damage, hubs, impacts, forced motion ----------

using ControlFn = int (*)(const char*, char*, int);
using WindFn = void (*)(ryx_wind*);
using WindSetFn = int (*)(const ryx_wind*);
using SourcesFn = int (*)(const ryx_wind_source*, int);
using BlastFn = int (*)(const float*, float);
using DamageFn = void (*)(ryx_drone*, int, float);

// ok is the control's own result, 1 when it accepted its arguments and 0 when it refused; the text
// holds its answer either way.
struct Reply {
    int ok;
    std::string text;
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// Adds the text controls for wind, damage, hubs, impacts and motion to a drone of its own. What
// these controls set lives in the library and outlasts the drone, so TearDown clears each of them;
// without that, a forced velocity would move the next test's drone.
class WorldTest : public LibryxTest {
  protected:
    void SetUp() override {
        LibryxTest::SetUp();
        new_drone();
    }
    void TearDown() override {
        if (drone)
            lib.ryx.ryx_drone_delete(drone);
        ask("tb_ryx_motion", "vel off");
        ask("tb_ryx_motion", "att off");
        ask("tb_ryx_hubs", "default");
        ask("tb_ryx_impact", "clear");
        ask("tb_ryx_wind", "clear");
        ask("tb_ryx_damage", "clear");
        LibryxTest::TearDown();
    }

    void new_drone() {
        if (drone)
            lib.ryx.ryx_drone_delete(drone);
        // Set to null before the new one is made, so that a failed creation does not leave a
        // deleted drone for TearDown to delete again.
        drone = nullptr;
        ryx_drone_desc desc{};
        lib.ryx.ryx_drone_desc_defaults(&desc);
        ASSERT_EQ(lib.ryx.ryx_drone_create(&desc, &drone), 0);
    }
    // A control's answer in a buffer of `size` bytes, which must hold it and its NUL.
    Reply ask(const char* name, const char* args, int size = 8192) const {
        auto fn = reinterpret_cast<ControlFn>(lib.find(name));
        if (!fn)
            return {0, "no export"};
        // The buffer is sixteen bytes longer than the size told to the library, and filled with
        // 0x7F. The NUL has to be found within the size, and the byte just past it must still be
        // 0x7F, so a control that writes one character too many is caught.
        std::vector<char> out(static_cast<size_t>(size) + 16, '\x7F');
        const int ok = fn(args, out.data(), size);
        const auto end = std::find(out.begin(), out.begin() + size, '\0');
        EXPECT_NE(end, out.begin() + size) << name << " " << args << ": no NUL in " << size;
        EXPECT_EQ(out[static_cast<size_t>(size)], '\x7F') << name << " wrote past its buffer";
        return {ok, std::string(out.begin(), end)};
    }
    // Only casts; a missing export is recorded by find() and comes back as null, so tests assert
    // the pointers before they call them.
    template <typename T> T fn(const char* name) const {
        return reinterpret_cast<T>(lib.find(name));
    }
    ryx_frame tick(ryx_drone* d = nullptr, uint32_t size = sizeof(ryx_frame)) const {
        ryx_frame f{};
        f.size = size;
        EXPECT_EQ(lib.ryx.ryx_drone_tick(d ? d : drone, 0.01f, &f), 0);
        return f;
    }

    ryx_drone* drone = nullptr;
};

// The library's bytes of a wind record and flags bit 0 come from the defaults; after a set,
// the answer tells whether the host kept them. Whatever the wind, the drone flies as without.
TEST_F(WorldTest, WindDefaultsAreTheLibrarysAndTheAnswerTellsWhetherTheHostKeptThem) {
    const auto defaults = fn<WindFn>("ryx_wind_defaults");
    const auto set = fn<WindSetFn>("ryx_wind_set");
    ASSERT_TRUE(defaults && set);
    // Filled with another pattern first, so that zeros and marks seen afterwards are known to come
    // from the library and not from the test's own initialisation.
    ryx_wind d;
    std::memset(&d, 0x55, sizeof d);
    defaults(&d);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&d);
    // Samples the first and last byte of each of the three stretches that belong to the library.
    // Byte 23, for example, must be 0xA0 + 23 = 0xB7.
    for (size_t i : {0u, 3u, 12u, 23u, 28u, 31u})
        EXPECT_EQ(bytes[i], 0xA0 + i) << "byte " << i;
    EXPECT_EQ(d.wind_x, 0.0f);
    EXPECT_EQ(d.wind_y, 0.0f);
    EXPECT_EQ(d.flags, 1u);

    struct Case {
        const char* what;
        void (*change)(ryx_wind&);
        const char* line;
    };
    // The host may change the two wind values and flag bit 1, and only the first case stays within
    // that: flags 1 | 2 = 3 counts as kept. Setting the flags to 2 loses bit 0, adding bit 7 gives
    // 0x81, and one altered byte at any end is enough for "kept 0".
    const Case cases[] = {
        {"the host's fields only",
         [](ryx_wind& w) {
             w.wind_x = 1.5f;
             w.wind_y = -2.25f;
             w.flags |= 2;
         },
         "wind 1.500 -2.250 flags 00000003 defaults kept 1"},
        {"flags set whole", [](ryx_wind& w) { w.flags = 2; },
         "wind 0.000 0.000 flags 00000002 defaults kept 0"},
        {"a flag of the library's", [](ryx_wind& w) { w.flags |= 1u << 7; },
         "wind 0.000 0.000 flags 00000081 defaults kept 0"},
        {"the first byte", [](ryx_wind& w) { w.library_0[0] = 0; },
         "wind 0.000 0.000 flags 00000001 defaults kept 0"},
        {"a middle byte", [](ryx_wind& w) { w.library_12[11] = 0; },
         "wind 0.000 0.000 flags 00000001 defaults kept 0"},
        {"the last byte", [](ryx_wind& w) { w.library_28[3] ^= 1; },
         "wind 0.000 0.000 flags 00000001 defaults kept 0"},
        {"a record zeroed", [](ryx_wind& w) { std::memset(&w, 0, sizeof w); },
         "wind 0.000 0.000 flags 00000000 defaults kept 0"},
    };
    for (const Case& c : cases) {
        // Each case starts from the untouched defaults, so a change made by the case before cannot
        // carry over.
        ryx_wind w = d;
        c.change(w);
        EXPECT_EQ(set(&w), 0) << c.what;
        EXPECT_EQ(lines_of(ask("tb_ryx_wind", "").text).at(1), c.line) << c.what;
    }
    EXPECT_EQ(lines_of(ask("tb_ryx_wind", "").text).at(0), "sets 7 sources 0 blasts 0");

    // A gale against a drone without wind: the same flight; the frame reports the wind.
    ryx_drone* windy = drone;
    // Takes the first drone out of the fixture's hands so that new_drone() does not delete it. It
    // flies its 50 ticks before the gale is set, the second one after, and both start from the
    // same description, which is why the results can be compared exactly.
    drone = nullptr;
    ryx_wind gale = d;
    gale.wind_x = 40.0f;
    gale.wind_y = -30.0f;
    ryx_frame with{}, without{};
    for (int i = 0; i < 50; ++i)
        without = tick(windy);
    ASSERT_EQ(set(&gale), 0);
    new_drone();
    for (int i = 0; i < 50; ++i)
        with = tick();
    lib.ryx.ryx_drone_delete(windy);
    EXPECT_EQ(with.wind[0], 40.0f);
    EXPECT_EQ(with.wind[1], -30.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(with.position[i], without.position[i]) << i;
        EXPECT_EQ(with.velocity[i], without.velocity[i]) << i;
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(with.attitude[i], without.attitude[i]) << i;
}

TEST_F(WorldTest, SourcesAndBlastsAreRecordedAndClearForgetsTheCountsAndBlastsOnly) {
    const auto sources = fn<SourcesFn>("ryx_wind_set_sources");
    const auto blast = fn<BlastFn>("ryx_wind_add_blast");
    const auto set = fn<WindSetFn>("ryx_wind_set");
    ASSERT_TRUE(sources && blast && set);
    // A zeroed record without the library's defaults: accepted, and reported below as "defaults
    // kept 0".
    ryx_wind w{};
    w.wind_x = 3;
    ASSERT_EQ(set(&w), 0);
    const ryx_wind_source list[2] = {{{1, 2, 3}, {0, 0, -1}, 5.5f, 0.25f, 0},
                                     {{-10.5f, 20, 0.125f}, {0.5f, 0, -0.5f}, 12, 1, 0.75f}};
    EXPECT_EQ(sources(list, 2), 0);
    // One more than the 32 that are accepted. The refusal must leave the list of two in place, as
    // the answer further down shows.
    const std::vector<ryx_wind_source> long_list(33, list[1]);
    EXPECT_EQ(sources(long_list.data(), 33), kInvalid) << "more than 32 are refused";
    EXPECT_EQ(sources(nullptr, 1), kInvalid);
    EXPECT_EQ(sources(list, -1), kInvalid);
    const float at[3] = {100, -200.5f, 3};
    EXPECT_EQ(blast(at, 4), 0);
    EXPECT_EQ(blast(at, -1), kInvalid) << "refused, and recorded";
    EXPECT_EQ(blast(nullptr, 0.5f), 0);
    const std::string source_lines = "source list 2\n"
                                     "source 0 hub 1.000 2.000 3.000 dir 0.000 0.000 -1.000 "
                                     "speed 5.500 radius 0.250 extra 0.000\n"
                                     "source 1 hub -10.500 20.000 0.125 dir 0.500 0.000 -0.500 "
                                     "speed 12.000 radius 1.000 extra 0.750\n";
    Reply r = ask("tb_ryx_wind", "");
    EXPECT_EQ(r.ok, 1);
    // The counts are of calls, refused ones included: one good list and three refused make
    // "sources 4". For blasts even the refused strength of -1 is in the list, and a null position
    // is recorded as zeros.
    EXPECT_EQ(r.text, "sets 1 sources 4 blasts 3\n"
                      "wind 3.000 0.000 flags 00000000 defaults kept 0\n" +
                          source_lines +
                          "blast list 3\n"
                          "blast 0 at 100.00 -200.50 3.00 strength 4.000\n"
                          "blast 1 at 100.00 -200.50 3.00 strength -1.000\n"
                          "blast 2 at 0.00 0.00 0.00 strength 0.500");

    r = ask("tb_ryx_wind", "clear");
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.text, "cleared");
    // Only the counts and the blasts are gone. The last wind and the last source list describe a
    // state still in force, so they remain.
    EXPECT_EQ(ask("tb_ryx_wind", "").text, "sets 0 sources 0 blasts 0\n"
                                           "wind 3.000 0.000 flags 00000000 defaults kept 0\n" +
                                               source_lines + "blast list 0");
    EXPECT_EQ(sources(nullptr, 0), 0) << "an empty list";
    EXPECT_EQ(lines_of(ask("tb_ryx_wind", "").text).at(2), "source list 0");
    for (const char* bad : {"blasts", "clear now"})
        EXPECT_EQ(ask("tb_ryx_wind", bad).ok, 0) << bad;
}

// An answer longer than the buffer or than 4000 bytes ends with whole lines and "truncated".
TEST_F(WorldTest, ALongWindAnswerKeepsWholeLinesAndSaysItWasTruncated) {
    const auto sources = fn<SourcesFn>("ryx_wind_set_sources");
    const auto blast = fn<BlastFn>("ryx_wind_add_blast");
    ASSERT_TRUE(sources && blast);
    ask("tb_ryx_wind", "clear");
    const std::vector<ryx_wind_source> list(32,
                                            {{-1000.125f, 2000.5f, 30}, {0, 0, -1}, 8, 0.5f, 0});
    ASSERT_EQ(sources(list.data(), 32), 0);
    const float at[3] = {1, 2, 3};
    for (int i = 0; i < 70; ++i)
        blast(at, static_cast<float>(i));
    const std::string first = "sets 0 sources 1 blasts 70";
    // The sizes cover a buffer larger than the 4000-byte limit, one equal to it, two that cut the
    // lists short, and one of 12, too small even for the first line. In that last case 11
    // characters fit beside the NUL: "sets 0 sour".
    for (int size : {8192, 4000, 600, 64, 12}) {
        const Reply r = ask("tb_ryx_wind", "", size);
        EXPECT_EQ(r.ok, 1);
        const size_t limit = static_cast<size_t>(std::min(size, 4000)) - 1;
        EXPECT_LE(r.text.size(), limit) << size;
        if (size < static_cast<int>(first.size())) {
            EXPECT_EQ(r.text, first.substr(0, limit)) << "a first line too long is cut";
            continue;
        }
        const auto got = lines_of(r.text);
        ASSERT_GE(got.size(), 2u) << size;
        EXPECT_EQ(got.front(), first) << size;
        EXPECT_EQ(got.back(), "truncated") << size;
        // Skips the counts, the wind line and the source list's heading, and stops before
        // "truncated". Each line between must be complete: a source has to end in its extra value,
        // and 12 is the length of " extra 0.000".
        for (size_t i = 3; i + 1 < got.size(); ++i) {
            const bool source = got[i].rfind("source ", 0) == 0 &&
                                got[i].find(" extra 0.000") == got[i].size() - 12;
            const bool blast_line =
                got[i] == "blast list 64" ||
                (got[i].rfind("blast ", 0) == 0 && got[i].find(" strength ") != std::string::npos);
            EXPECT_TRUE(source || blast_line) << size << " line " << i << ": " << got[i];
        }
        // A line here is well under 130 characters, so text that falls short of the limit by more
        // than that would have had room for another one.
        EXPECT_GT(r.text.size() + 130, limit) << size << ": no more lines left off than need be";
    }
    // Without the sources all 64 kept blasts fit.
    ASSERT_EQ(sources(nullptr, 0), 0);
    const auto got = lines_of(ask("tb_ryx_wind", "").text);
    // Four lines of counts, wind and headings, then 64 blasts. The last kept one has strength 63,
    // so it is the first 64 of the 70 that stay.
    ASSERT_EQ(got.size(), 4u + 64);
    EXPECT_EQ(got[3], "blast list 64");
    EXPECT_EQ(got.back(), "blast 63 at 1.00 2.00 3.00 strength 63.000");
}

TEST_F(WorldTest, DamageTakesOneMotorOrAllFourStaysWithinZeroAndOneAndIgnoresTheRest) {
    const auto damage = fn<DamageFn>("ryx_drone_damage_props");
    ASSERT_TRUE(damage);
    struct Step {
        int motor;
        float amount;
        const char* after; // the damage control's answer after the call
    };
    // Amounts add up and are held within 0 and 1: motor 2 goes 0.25, 0.75, and then 1 instead of
    // 1.25, while -2 takes motor 0 to 0. Motor -1 means all four. Motors 4 and -2 and amounts that
    // are not finite change nothing, yet count as calls and as ignored.
    const Step steps[] = {
        {-1, 0.25f, "damage 0.250 0.250 0.250 0.250 calls 1 ignored 0 last -1 0.250"},
        {2, 0.5f, "damage 0.250 0.250 0.750 0.250 calls 2 ignored 0 last 2 0.500"},
        {2, 0.5f, "damage 0.250 0.250 1.000 0.250 calls 3 ignored 0 last 2 0.500"},
        {0, -2.0f, "damage 0.000 0.250 1.000 0.250 calls 4 ignored 0 last 0 -2.000"},
        {3, 0.125f, "damage 0.000 0.250 1.000 0.375 calls 5 ignored 0 last 3 0.125"},
        {4, 0.5f, "damage 0.000 0.250 1.000 0.375 calls 6 ignored 1 last 4 0.500"},
        {-2, 0.5f, "damage 0.000 0.250 1.000 0.375 calls 7 ignored 2 last -2 0.500"},
        {1, NAN, "damage 0.000 0.250 1.000 0.375 calls 8 ignored 3 last 1 nan"},
        {-1, INFINITY, "damage 0.000 0.250 1.000 0.375 calls 9 ignored 4 last -1 inf"},
        {-1, -INFINITY, "damage 0.000 0.250 1.000 0.375 calls 10 ignored 5 last -1 -inf"},
        {-1, 0.75f, "damage 0.750 1.000 1.000 1.000 calls 11 ignored 5 last -1 0.750"},
    };
    ask("tb_ryx_damage", "clear");
    ASSERT_EQ(ask("tb_ryx_damage", "").text,
              "damage 0.000 0.000 0.000 0.000 calls 0 ignored 0 last none");
    for (const Step& s : steps) {
        damage(drone, s.motor, s.amount);
        EXPECT_EQ(ask("tb_ryx_damage", "").text, s.after) << s.motor << " " << s.amount;
    }
    // A call without a drone is counted and ignored too, hence 12 calls and 6 ignored in the
    // answers from here on.
    damage(nullptr, 0, 0.5f);
    const std::string calls = " calls 12 ignored 6 last 0 0.500";
    EXPECT_EQ(ask("tb_ryx_damage", "").text, "damage 0.750 1.000 1.000 1.000" + calls);
    const auto expect_frame = [&](const std::array<float, 4>& want, const char* why) {
        const ryx_frame f = tick();
        for (int m = 0; m < 4; ++m)
            EXPECT_EQ(f.motors[m].damage, want[static_cast<size_t>(m)]) << why << ": " << m;
    };
    expect_frame({0.75f, 1, 1, 1}, "the calls'");

    // Unlike the host's call, "set" replaces the values, though it holds them to the same limits:
    // 1.5 becomes 1 and -0.5 becomes 0. It leaves the call counters alone.
    Reply r = ask("tb_ryx_damage", "set 1.5 -0.5 0.3 0.7");
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.text, "damage 1.000 0.000 0.300 0.700" + calls);
    expect_frame({1, 0, 0.3f, 0.7f}, "set");
    for (const char* bad : {"set 1 2 3", "set 1 2 3 x", "set 1 2 3 nan", "fix", "repair now"})
        EXPECT_EQ(ask("tb_ryx_damage", bad).ok, 0) << bad;
    expect_frame({1, 0, 0.3f, 0.7f}, "after refused controls");
    r = ask("tb_ryx_damage", "repair");
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.text, "damage 0.000 0.000 0.000 0.000" + calls);
    expect_frame({0, 0, 0, 0}, "repaired");

    // The counters belong to the library and survive the drone. Without one there is nothing to
    // repair, so that is refused, while "clear" still resets the counters.
    lib.ryx.ryx_drone_delete(drone);
    drone = nullptr;
    EXPECT_EQ(ask("tb_ryx_damage", "").text, "damage none" + calls);
    EXPECT_EQ(ask("tb_ryx_damage", "repair").ok, 0) << "no drone";
    r = ask("tb_ryx_damage", "clear");
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.text, "damage none calls 0 ignored 0 last none");
}

TEST_F(WorldTest, FramesGiveTheHubsTheControlSets) {
    using Hubs = std::array<std::array<float, 3>, 4>;
    // Compares exactly, since both the control's numbers and these literals are rounded to the
    // nearest float in the same way.
    const auto expect_hubs = [&](const Hubs& want, const char* why) {
        const ryx_frame f = tick();
        for (size_t m = 0; m < 4; ++m)
            for (size_t i = 0; i < 3; ++i)
                EXPECT_EQ(f.motors[m].hub[i], want[m][i]) << why << ": motor " << m << " " << i;
    };
    // 0 front left, 1 front right, 2 rear left, 3 rear right; x right, y forward, z up.
    const Hubs kDefault = {{{-0.09f, 0.09f, 0.02f},
                            {0.09f, 0.09f, 0.02f},
                            {-0.09f, -0.09f, 0.02f},
                            {0.09f, -0.09f, 0.02f}}};
    const std::string default_text =
        "hubs -0.090 0.090 0.020 0.090 0.090 0.020 -0.090 -0.090 0.020 0.090 -0.090 0.020";
    expect_hubs(kDefault, "the library's own");
    EXPECT_EQ(ask("tb_ryx_hubs", "").text, default_text);

    Reply r = ask("tb_ryx_hubs", "none");
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.text,
              "hubs 0.000 0.000 0.000 0.000 0.000 0.000 0.000 0.000 0.000 0.000 0.000 0.000");
    expect_hubs({}, "none");

    // The leading blank and the closing newline are deliberate: white space around the twelve
    // numbers does no harm. The refused texts below have eleven numbers, thirteen, one that is
    // infinite, one with a letter after it, and a word.
    r = ask("tb_ryx_hubs", " 0.1 0.2 0.3 -0.4 0.5 0.6 0.7 -0.8 0.9 1 1.25 -1.5\n");
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.text,
              "hubs 0.100 0.200 0.300 -0.400 0.500 0.600 0.700 -0.800 0.900 1.000 1.250 -1.500");
    const Hubs kSet = {
        {{0.1f, 0.2f, 0.3f}, {-0.4f, 0.5f, 0.6f}, {0.7f, -0.8f, 0.9f}, {1, 1.25f, -1.5f}}};
    expect_hubs(kSet, "set");
    for (const char* bad : {"1 2 3 4 5 6 7 8 9 10 11", "1 2 3 4 5 6 7 8 9 10 11 12 13",
                            "1 2 3 4 5 6 7 8 9 10 11 inf", "1 2 3 4 5 6 7 8 9 10 11 1x", "zero"})
        EXPECT_EQ(ask("tb_ryx_hubs", bad).ok, 0) << bad;
    expect_hubs(kSet, "after refused controls");
    EXPECT_EQ(ask("tb_ryx_hubs", "default").text, default_text);
    expect_hubs(kDefault, "the library's own again");
}

// Puts an impact into one line so that a whole one is compared at once, and a failure shows all
// its fields.
std::string describe(const ryx_impact& im) {
    char text[200];
    std::snprintf(text, sizeof text, "%g %g %g n %g %g %g speed %g impulse %g object %08x motor %d",
                  im.point[0], im.point[1], im.point[2], im.normal[0], im.normal[1], im.normal[2],
                  im.speed, im.impulse, im.object, im.motor);
    return text;
}

std::vector<std::string> impacts(const ryx_frame& f) {
    std::vector<std::string> out;
    // The count may exceed the array, as one test below provokes, so the loop stops at the array's
    // end too.
    for (uint32_t i = 0; i < f.impact_count && i < RYX_MAX_IMPACTS; ++i)
        out.push_back(describe(f.impacts[i]));
    return out;
}

TEST_F(WorldTest, AQueuedImpactIsInTheNextFrameOnlyWithItsFields) {
    struct Case {
        const char* args;
        const char* impact; // as describe() gives it; null: refused
    };
    // After point, normal and speed comes the object, and then optionally the motor and the
    // impulse. Without them the motor is -1 and the impulse half the speed: 3 gives 1.5. Object
    // numbers are decimal unless they start with 0x, so 010 is ten, 0xa, and not octal. 4294967296
    // no longer fits 32 bits and is refused.
    const Case cases[] = {
        {"1 2 3 0 0 1 7.5 0x30000012 2 1.25",
         "1 2 3 n 0 0 1 speed 7.5 impulse 1.25 object 30000012 motor 2"},
        {"-4.5 0 10 1 0 0 3 0X2000000A",
         "-4.5 0 10 n 1 0 0 speed 3 impulse 1.5 object 2000000a motor -1"},
        {"0 0 0 0 0 1 1 4294967295 -1",
         "0 0 0 n 0 0 1 speed 1 impulse 0.5 object ffffffff motor -1"},
        {"0 0 0 0 0 1 1 010 3", "0 0 0 n 0 0 1 speed 1 impulse 0.5 object 0000000a motor 3"},
        {"0 0 0 0 0 1 1 4294967296", nullptr},
        {"0 0 0 0 0 1 1 -1", nullptr},
        {"0 0 0 0 0 1 1 0x", nullptr},
        {"0 0 0 0 0 1 1 0x1g", nullptr},
        {"0 0 0 0 0 1 1 12 1.5", nullptr},
        {"0 0 0 0 0 1 1 12 1 2 3", nullptr},
        {"0 0 0 0 0 1 nan 12", nullptr},
        {"0 0 0 0 0 1 12", nullptr},
        {"count", nullptr},
        {"count -1", nullptr},
        {"count 257", nullptr},
    };
    for (const Case& c : cases) {
        const Reply r = ask("tb_ryx_impact", c.args);
        EXPECT_EQ(r.ok, c.impact ? 1 : 0) << c.args << ": " << r.text;
        // The queue is looked at before the tick, which empties it. A refused text must not have
        // queued anything, even if most of it could be read.
        EXPECT_EQ(ask("tb_ryx_impact", "").text.substr(0, 9), c.impact ? "queued 1 " : "queued 0 ")
            << c.args;
        const ryx_frame f = tick();
        EXPECT_EQ(impacts(f),
                  c.impact ? std::vector<std::string>{c.impact} : std::vector<std::string>{})
            << c.args;
        EXPECT_EQ(tick().impact_count, 0u) << c.args << ": gone after its frame";
    }
}

// Impacts that do not fit in a frame, or come while ticks publish none, wait for later frames.
TEST_F(WorldTest, QueuedImpactsWaitForFramesWithRoomForThem) {
    // The number published runs on through the process, so the test takes it once at the start and
    // later checks the difference.
    const auto published = [&] {
        const std::string text = ask("tb_ryx_impact", "").text;
        unsigned queued = 0, count = 0;
        EXPECT_EQ(std::sscanf(text.c_str(), "queued %u published %u", &queued, &count), 2) << text;
        return count;
    };
    const unsigned before = published();
    const auto speeds = [](const ryx_frame& f) {
        std::vector<float> out;
        for (uint32_t i = 0; i < f.impact_count && i < RYX_MAX_IMPACTS; ++i)
            out.push_back(f.impacts[i].speed);
        return out;
    };
    // "count 20" makes impacts with speeds 2 to 21. A frame holds 16, so the first gets 2 to 17
    // and the next one 18 to 21.
    Reply r = ask("tb_ryx_impact", "count 20");
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.text.substr(0, 10), "queued 20 ");
    ryx_frame f = tick();
    ASSERT_EQ(f.impact_count, 16u);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(f.impacts[i].speed, 2.0f + static_cast<float>(i));
        EXPECT_EQ(f.impacts[i].object, 0xAB000000u + i);
    }
    EXPECT_EQ(speeds(tick()), (std::vector<float>{18, 19, 20, 21}));
    EXPECT_EQ(tick().impact_count, 0u);

    // A failed tick publishes nothing; a record that covers two impacts takes two.
    ask("tb_ryx_impact", "1 0 0 0 0 1 5 1");
    ask("tb_ryx_impact", "2 0 0 0 0 1 6 2");
    ask("tb_ryx_impact", "3 0 0 0 0 1 7 3");
    // Makes one tick fail. The three queued impacts must still be there for the tick after it,
    // otherwise a host would lose hits through no doing of its own.
    lib.control("tb_ryx_fail_ticks", 1);
    ryx_frame failed{};
    failed.size = sizeof failed;
    EXPECT_EQ(lib.ryx.ryx_drone_tick(drone, 0.01f, &failed), kInvalid);
    // The record ends 20 bytes into the third impact. Only whole ones count, so two are delivered
    // and the third waits.
    f = tick(nullptr, offsetof(ryx_frame, impacts) + 2 * sizeof(ryx_impact) + 20);
    EXPECT_EQ(speeds(f), (std::vector<float>{5, 6}));
    EXPECT_EQ(speeds(tick()), (std::vector<float>{7}));
    // The 20 from the first part and the 3 from this one; the failed tick adds nothing.
    EXPECT_EQ(published(), before + 23);

    // The library's old control fills the whole frame: the queue waits behind it.
    ask("tb_ryx_impact", "0 0 0 0 0 1 9 9");
    lib.control("tb_ryx_report_impacts", 20);
    f = tick();
    // This control reports a count of 20 although the array holds 16, so a host that trusts the
    // count reads too far. The queued impact finds no room in that frame and comes with the next.
    EXPECT_EQ(f.impact_count, 20u);
    EXPECT_EQ(f.impacts[15].object, 0xAB00000Fu);
    EXPECT_EQ(speeds(tick()), (std::vector<float>{9}));

    // The queue holds 256; clear drops it.
    EXPECT_EQ(ask("tb_ryx_impact", "count 250").ok, 1);
    // 250 and 7 would make 257. The request is refused as a whole and not filled up to 256, since
    // the 6 that follow are accepted and leave the queue exactly full.
    EXPECT_EQ(ask("tb_ryx_impact", "count 7").ok, 0) << "past the queue's room";
    EXPECT_EQ(ask("tb_ryx_impact", "count 6").ok, 1);
    EXPECT_EQ(ask("tb_ryx_impact", "0 0 0 0 0 1 9 9").ok, 0) << "the queue is full";
    r = ask("tb_ryx_impact", "clear");
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.text.substr(0, 9), "queued 0 ");
    EXPECT_EQ(tick().impact_count, 0u);
}

TEST_F(WorldTest, ForcedVelocityMovesTheDroneAndForcedAttitudeIsWhatFramesGive) {
    Reply r = ask("tb_ryx_motion", "");
    EXPECT_EQ(r.text, "vel off att off");
    // Placing happens once and is reported in this answer alone; velocity and attitude stay forced
    // until they are switched off.
    r = ask("tb_ryx_motion", "pos 10 -20 5.5");
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.text, "place 10.000 -20.000 5.500 vel off att off");
    ryx_frame f = tick();
    EXPECT_EQ(f.position[0], 10.0f);
    EXPECT_EQ(f.position[1], -20.0f);
    EXPECT_NEAR(f.position[2], 5.5f, 1e-5f) << "hovering";

    r = ask("tb_ryx_motion", "vel 2 -1 0.5");
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.text, "vel 2.000 -1.000 0.500 att off");
    // The distance is measured from a frame that already had the velocity. A hundred ticks of 0.01
    // s are one second, so the way covered equals the velocity in each axis.
    const ryx_frame start = tick();
    for (int i = 1; i <= 100; ++i)
        f = tick();
    const float want[3] = {2, -1, 0.5f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f.velocity[i], want[i]) << i;
        EXPECT_NEAR(f.position[i] - start.position[i], want[i], 1e-3f) << "one second: " << i;
    }

    // The attitude given, normalised: a quarter turn to the left about z.
    r = ask("tb_ryx_motion", "att 0 0 2 2");
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.text, "vel 2.000 -1.000 0.500 att 0.000 0.000 0.707 0.707");
    f = tick();
    const float s = std::sqrt(0.5f);
    EXPECT_EQ(f.attitude[0], 0.0f);
    EXPECT_EQ(f.attitude[1], 0.0f);
    EXPECT_NEAR(f.attitude[2], s, 1e-6f);
    EXPECT_NEAR(f.attitude[3], s, 1e-6f);
    EXPECT_NEAR(f.cameras[0].forward[0], -1.0f, 1e-5f) << "north turned to west";
    EXPECT_NEAR(f.cameras[0].forward[1], 0.0f, 1e-5f);
    EXPECT_NEAR(f.cameras[0].right[1], 1.0f, 1e-5f) << "east turned to north";

    // Four zeros have no direction and cannot be normalised. The other texts have too few numbers,
    // a NaN, an unknown word or something after "off".
    for (const char* bad : {"vel 1 2", "vel 1 2 nan", "att 0 0 0 0", "att 1 2 3", "pos 1 2",
                            "spin 1", "att off now"}) {
        r = ask("tb_ryx_motion", bad);
        EXPECT_EQ(r.ok, 0) << bad;
    }
    EXPECT_EQ(ask("tb_ryx_motion", "").text, "vel 2.000 -1.000 0.500 att 0.000 0.000 0.707 0.707")
        << "refused controls change nothing";

    EXPECT_EQ(ask("tb_ryx_motion", "att off").text, "vel 2.000 -1.000 0.500 att off");
    f = tick();
    EXPECT_EQ(f.attitude[3], 1.0f) << "the drone's own, level and north";
    EXPECT_EQ(f.cameras[0].forward[1], 1.0f);
    EXPECT_EQ(ask("tb_ryx_motion", "vel off").text, "vel off att off");
    // One tick after the release the velocity has changed a little but not jumped: the drone goes
    // on from the forced motion instead of from the one it had before.
    const ryx_frame released = tick();
    EXPECT_NE(released.velocity[0], 2.0f) << "drag acts again";
    EXPECT_NEAR(released.velocity[0], 2.0f, 0.1f) << "from the velocity it had";
}

// --- Audio -------------------------------------------------------------------------------

// The audio control: the patterns read exactly, short reads, the reading threads, the
// listener flag and the line-of-sight camera the frames carry.
class AudioTest : public WorldTest {
  protected:
    void SetUp() override {
        WorldTest::SetUp();
        // The order matters: the tick has to come after the configuration to give the hum its
        // pitch, and the clearing last, so that neither call is counted in what a test reads.
        ASSERT_EQ(lib.ryx.ryx_audio_configure(44100, 2), 0);
        tick(); // the hum gets its pitch
        ASSERT_EQ(ask("tb_ryx_audio", "clear").text, "cleared");
    }
    void TearDown() override {
        // The stall is lifted here as well, since a later test's read would otherwise wait in the
        // library without end.
        for (const char* reset : {"pattern hum", "short off", "listener off", "stall off", "clear"})
            ask("tb_ryx_audio", reset);
        lib.ryx.ryx_audio_configure(44100, 2);
        WorldTest::TearDown();
    }
    // frames frames read, of `channels` samples each; the buffer starts out as `fill`.
    std::vector<float> read(int frames, int channels = 2, float fill = 7.0f) const {
        // The fill value is one the patterns in these tests do not produce, so floats that the
        // library did not write stand out. The read must answer with the full number of frames
        // even when it fills fewer floats.
        std::vector<float> samples(static_cast<size_t>(frames * channels), fill);
        EXPECT_EQ(lib.ryx.ryx_audio_read(samples.data(), frames), frames);
        return samples;
    }
    // The words after name in the answer to "".
    std::string field(const std::string& name, int words = 1) const {
        // Finds the first word equal to name and joins the words after it. If the name is not
        // there, the text returned says so, which shows up in the failed comparison.
        std::istringstream in(ask("tb_ryx_audio", "").text);
        for (std::string word; in >> word;) {
            if (word != name)
                continue;
            std::string value;
            for (int i = 0; i < words && in >> word; ++i)
                value += (i ? " " : "") + word;
            return value;
        }
        return "no " + name;
    }
};

// Equal, or both NaN.
bool same(float a, float b) {
    // NaN is not equal to itself, so the patterns that contain one need this second test.
    return a == b || (std::isnan(a) && std::isnan(b));
}

std::string describe(const std::vector<float>& samples) {
    std::ostringstream out;
    for (float f : samples)
        out << f << " ";
    return out.str();
}

struct PatternCase {
    const char* args;
    int channels;
    std::vector<float> first; // the first samples of a read from the pattern's start
};

TEST_F(AudioTest, PatternsGiveTheirSamplesExactlyAndGoOnFromOneReadToTheNext) {
    const float nan = std::nanf(""), inf = INFINITY;
    // The full pattern changes sign by frame, so on two channels each value comes twice. Listed
    // values are dealt out by sample and start over at their end: three values on two channels
    // straddle the frames, the fourth sample being the first value again.
    const PatternCase cases[] = {
        {"pattern silence", 2, {0, 0, 0, 0, 0, 0}},
        {"pattern full", 2, {1, 1, -1, -1, 1, 1, -1, -1}},
        {"pattern full", 1, {1, -1, 1, -1}},
        {"pattern values 1.5 -1.5 0.99999 nan inf -inf",
         2,
         {1.5f, -1.5f, 0.99999f, nan, inf, -inf, 1.5f, -1.5f, 0.99999f, nan, inf, -inf, 1.5f}},
        {"pattern values 0.25 -1 3", 2, {0.25f, -1, 3, 0.25f, -1, 3, 0.25f, -1}},
        {"pattern values 0.25 -1 3", 1, {0.25f, -1, 3, 0.25f, -1}},
        {"pattern values 1 2 3 4 5 6 7 8", 2, {1, 2, 3, 4, 5, 6, 7, 8, 1, 2}},
    };
    for (const PatternCase& c : cases) {
        ASSERT_EQ(lib.ryx.ryx_audio_configure(44100, c.channels), 0);
        EXPECT_EQ(ask("tb_ryx_audio", c.args).ok, 1) << c.args;
        // The same samples whether read at once or over reads of three frames and one.
        const int frames = static_cast<int>(c.first.size()) / c.channels + 1;
        // One frame more than the listed samples need: 13 samples on 2 channels give 6 + 1 = 7
        // frames, or 14 samples. The surplus is not compared.
        const std::vector<float> whole = read(frames, c.channels);
        // Naming the pattern again starts it from its first sample, which makes the reading in
        // pieces comparable with the reading in one go.
        ASSERT_EQ(ask("tb_ryx_audio", c.args).ok, 1);
        std::vector<float> pieces = read(3, c.channels);
        for (int i = 3; i < frames; ++i) {
            const std::vector<float> one = read(1, c.channels);
            pieces.insert(pieces.end(), one.begin(), one.end());
        }
        for (size_t i = 0; i < c.first.size(); ++i) {
            EXPECT_TRUE(same(whole[i], c.first[i]))
                << c.args << " on " << c.channels << ": " << describe(whole);
            EXPECT_TRUE(same(pieces[i], c.first[i]))
                << c.args << " in pieces on " << c.channels << ": " << describe(pieces);
        }
    }

    // The hum: at most its level, the same on both channels; split: the right one silent.
    ASSERT_EQ(lib.ryx.ryx_audio_configure(44100, 2), 0);
    for (const char* args : {"pattern hum", "pattern split"}) {
        EXPECT_EQ(ask("tb_ryx_audio", args).ok, 1);
        // 2000 frames at 44100 per second last about 45 ms. Even at 80 Hz, with a period of 12.5
        // ms, that takes in several crests, so the loudest sample must come close to the level.
        const std::vector<float> s = read(2000);
        float loudest = 0;
        for (size_t i = 0; i < s.size(); i += 2) {
            loudest = std::max(loudest, std::abs(s[i]));
            const bool split = std::strcmp(args, "pattern split") == 0;
            EXPECT_EQ(s[i + 1], split ? 0.0f : s[i]) << args << " frame " << i / 2;
        }
        EXPECT_LE(loudest, 0.2f) << args;
        EXPECT_GT(loudest, 0.19f) << args << ": more than 1/80 s holds a crest";
    }
    char pitch[16];
    // The expected pitch is made from the throttle of a fresh tick: at a half throttle 80 + 100 =
    // 180.0.
    std::snprintf(pitch, sizeof pitch, "%.1f", 80.0 + 200.0 * tick().throttle);
    EXPECT_EQ(field("pitch"), pitch) << "80 Hz, and 200 more at full throttle";
    EXPECT_EQ(field("level"), "0.20");
}

TEST_F(AudioTest, TheAnswerNamesTheCallsThePatternAndTheSettings) {
    // Refused because of its three channels, but still counted: the answer below says "configure
    // 2" and keeps the rate and channels of the good call.
    EXPECT_EQ(lib.ryx.ryx_audio_configure(48000, 3), -1);
    ASSERT_EQ(lib.ryx.ryx_audio_configure(44100, 2), 0);
    read(512);
    read(300);
    // This tick comes before the answer is asked for, so that the pitch and the line-of-sight
    // position in the text belong to the same frame as the expected ones.
    const ryx_frame f = tick();
    char rest[128];
    std::snprintf(rest, sizeof rest,
                  "pitch %.1f level 0.20 listener off los %.2f %.2f %.2f stalled 0",
                  80.0 + 200.0 * f.throttle, f.cameras[2].position[0], f.cameras[2].position[1],
                  f.cameras[2].position[2]);
    EXPECT_EQ(ask("tb_ryx_audio", "").text,
              "configure 2 rate 44100 channels 2 reads 2 frames 300 threads 1 tid " +
                  std::to_string(GetCurrentThreadId()) + " main 1 pattern hum short off " +
                  std::string(rest));
    // Checks that values are printed with nine significant digits, enough to tell any two floats
    // apart, and that a negative zero keeps its sign.
    EXPECT_EQ(ask("tb_ryx_audio", "pattern values -0 1e-8 0.99999 -inf").ok, 1);
    EXPECT_EQ(field("pattern", 5), "values -0 9.99999994e-09 0.999989986 -inf");
    ask("tb_ryx_audio", "short 3");
    EXPECT_EQ(field("short"), "3");
    EXPECT_EQ(ask("tb_ryx_audio", "clear").text, "cleared");
    EXPECT_EQ(ask("tb_ryx_audio", "").text,
              "configure 0 rate 0 channels 0 reads 0 frames 0 threads 0 tid 0 main 0 pattern "
              "values -0 "
              "9.99999994e-09 0.999989986 -inf short 3 " +
                  std::string(rest))
        << "clear forgets the calls only";

    // Unknown words, missing or surplus values, a comma for a blank, and nine values where eight
    // are the most used above. Each refusal must explain itself with some text and leave pattern
    // and short count as they were.
    for (const char* bad :
         {"pattern", "pattern loud", "pattern values", "pattern values 1 2 3 4 5 6 7 8 9",
          "pattern values 1 x", "pattern values 1,5", "pattern hum now", "short -1", "short x",
          "short", "listener maybe", "listener", "stall", "stall maybe", "clear now", "louder"}) {
        const Reply r = ask("tb_ryx_audio", bad);
        EXPECT_EQ(r.ok, 0) << bad;
        EXPECT_FALSE(r.text.empty()) << bad;
    }
    EXPECT_EQ(field("pattern", 5), "values -0 9.99999994e-09 0.999989986 -inf")
        << "refused settings change nothing";
    EXPECT_EQ(field("short"), "3");
    // A small buffer gets the start of the answer, ended by its NUL.
    EXPECT_EQ(ask("tb_ryx_audio", "", 10).text, "configure");
}

// A host that does not clear its buffer keeps what was there beyond the floats filled.
TEST_F(AudioTest, AShortReadFillsOnlyItsFloatsAndStillAnswersEveryFrame) {
    ASSERT_EQ(ask("tb_ryx_audio", "pattern values 0.5").ok, 1);
    // The number counts floats, not frames. Of the 8 floats in 4 stereo frames, "short 3" fills 3
    // and leaves 5 at -9; 100 is more than there are and fills them all.
    for (const int n : {0, 3, 8, 100}) {
        ASSERT_EQ(ask("tb_ryx_audio", ("short " + std::to_string(n)).c_str()).ok, 1);
        const std::vector<float> s = read(4, 2, -9.0f);
        for (size_t i = 0; i < s.size(); ++i)
            EXPECT_EQ(s[i], static_cast<int>(i) < n ? 0.5f : -9.0f) << "short " << n << " at " << i;
    }
    ASSERT_EQ(ask("tb_ryx_audio", "short off").ok, 1);
    for (float f : read(4, 2, -9.0f))
        EXPECT_EQ(f, 0.5f);
}

// A reader thread's id; one of them reads once.
DWORD read_on_a_thread(const Library& lib, int frames) {
    // The id is written on the new thread and read after join(), so the two accesses cannot
    // overlap.
    DWORD id = 0;
    std::thread t([&] {
        id = GetCurrentThreadId();
        std::vector<float> s(static_cast<size_t>(frames) * 2);
        lib.ryx.ryx_audio_read(s.data(), frames);
    });
    t.join();
    return id;
}

// A stalled read waits in the library until the stall is lifted, then reads as ever.
TEST_F(AudioTest, AStalledReadWaitsUntilTheStallIsLifted) {
    ASSERT_EQ(ask("tb_ryx_audio", "stall on").ok, 1);
    // Atomic because the reader sets it while this thread looks at it.
    std::atomic<bool> done{false};
    std::thread reader([&] {
        std::vector<float> s(2 * 64);
        lib.ryx.ryx_audio_read(s.data(), 64);
        done = true;
    });
    // Waits up to 2000 sleeps of a millisecond until the library reports a reader inside. Without
    // this the checks below could run before the thread had even reached the read.
    for (int i = 0; i < 2000 && field("stalled") != "1"; ++i)
        Sleep(1);
    EXPECT_EQ(field("stalled"), "1");
    Sleep(50);
    EXPECT_FALSE(done) << "still waiting";
    // A read is counted when it gets through, not when it begins.
    EXPECT_EQ(field("reads"), "0");
    // Has to come before the join, which would otherwise wait for a thread that the library is
    // holding.
    ask("tb_ryx_audio", "stall off");
    reader.join();
    EXPECT_EQ(field("stalled"), "0");
    EXPECT_EQ(field("reads"), "1");
    EXPECT_EQ(field("frames"), "64");
}

TEST_F(AudioTest, ReadsTellTheirThreadsAndWhetherTheMainThreadRead) {
    // This thread ticks; another configures; two more read.
    std::thread([&] { EXPECT_EQ(lib.ryx.ryx_audio_configure(44100, 2), 0); }).join();
    tick();
    ASSERT_EQ(ask("tb_ryx_audio", "clear").text, "cleared");
    read_on_a_thread(lib, 256);
    read_on_a_thread(lib, 128);
    EXPECT_EQ(field("reads"), "2");
    // The frames reported are those of the last read, not a sum.
    EXPECT_EQ(field("frames"), "128");
    EXPECT_EQ(field("threads"), "2");
    EXPECT_EQ(field("main"), "0");
    read(64);
    EXPECT_EQ(field("threads"), "3");
    EXPECT_EQ(field("main"), "1") << "the simulation's thread read";

    // The configuring thread reading, and a thread that reads first and ticks after.
    ask("tb_ryx_audio", "clear");
    DWORD configured = 0;
    std::thread configurer([&] {
        configured = GetCurrentThreadId();
        EXPECT_EQ(lib.ryx.ryx_audio_configure(44100, 2), 0);
        std::vector<float> s(2);
        lib.ryx.ryx_audio_read(s.data(), 1);
    });
    configurer.join();
    EXPECT_EQ(field("main"), "1") << "the configuring thread read";
    // The thread reads before it has made any simulation call, so its read does not count as one
    // on the main thread. Its tick then turns the answer to 1 without another read: the library
    // compares the readers it remembers with the threads that simulate.
    ask("tb_ryx_audio", "clear");
    std::thread([&] {
        std::vector<float> s(2);
        lib.ryx.ryx_audio_read(s.data(), 1);
        EXPECT_EQ(field("main"), "0");
        tick();
    }).join();
    EXPECT_EQ(field("main"), "1") << "a reader that made a simulation call";

    // More than four threads: 5.
    ask("tb_ryx_audio", "clear");
    for (int i = 0; i < 6; ++i)
        read_on_a_thread(lib, 1);
    // The count stops at 5, which stands for "more than four", while the reads themselves are all
    // counted.
    EXPECT_EQ(field("threads"), "5");
    EXPECT_EQ(field("reads"), "6");
}

struct LosCase {
    const char* what;
    std::array<float, 3> pilot;
};

TEST_F(AudioTest, FramesCarryTheListenerFlagAndTheLosCameraLooksFromThePilotAtTheDrone) {
    EXPECT_EQ(tick().flags & RYX_FLAG_LISTENER_AT_PILOT, 0u) << "off at start";
    EXPECT_EQ(ask("tb_ryx_audio", "listener on").ok, 1);
    EXPECT_EQ(field("listener"), "on");
    EXPECT_NE(tick().flags & RYX_FLAG_LISTENER_AT_PILOT, 0u);
    EXPECT_EQ(ask("tb_ryx_audio", "listener off").ok, 1);
    EXPECT_EQ(tick().flags & RYX_FLAG_LISTENER_AT_PILOT, 0u);

    const auto set_pilot = fn<void (*)(ryx_drone*, const float*)>("ryx_drone_set_pilot_position");
    ASSERT_TRUE(set_pilot);
    ASSERT_EQ(ask("tb_ryx_motion", "pos 4 30 12").ok, 1);
    const LosCase cases[] = {
        {"to the south-west, below", {-6.5f, 12.25f, 9.0f}},
        {"to the north, above", {4.0f, 80.0f, 40.0f}},
        {"level, east", {104.0f, 30.0f, 12.3f}},
    };
    for (const LosCase& c : cases) {
        set_pilot(drone, c.pilot.data());
        const ryx_frame f = tick();
        const ryx_camera& los = f.cameras[2];
        const float* eye = f.cameras[0].position; // the drone's centre
        // The expected forward axis is the vector from the pilot to the drone's centre, divided by
        // its length. The three dot products then show that the axes are perpendicular, and the
        // horizontal right axis that the camera does not roll.
        float to[3], length = 0;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(los.position[i], c.pilot[static_cast<size_t>(i)]) << c.what;
            to[i] = eye[i] - c.pilot[static_cast<size_t>(i)];
            length += to[i] * to[i];
        }
        length = std::sqrt(length);
        float dot_up = 0, dot_right = 0, up_right = 0;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(los.forward[i], to[i] / length, 1e-5f) << c.what << " forward " << i;
            dot_up += los.forward[i] * los.up[i];
            dot_right += los.forward[i] * los.right[i];
            up_right += los.up[i] * los.right[i];
        }
        EXPECT_NEAR(dot_up, 0.0f, 1e-5f) << c.what;
        EXPECT_NEAR(dot_right, 0.0f, 1e-5f) << c.what;
        EXPECT_NEAR(up_right, 0.0f, 1e-5f) << c.what;
        EXPECT_EQ(los.right[2], 0.0f) << c.what << ": level";
        EXPECT_GT(los.up[2], 0.0f) << c.what << ": upright";
        // right x forward = up: a right-handed camera.
        EXPECT_NEAR(los.right[1] * los.forward[2] - los.right[2] * los.forward[1], los.up[0],
                    1e-5f);
        EXPECT_NEAR(los.right[0] * los.forward[1] - los.right[1] * los.forward[0], los.up[2],
                    1e-5f);
        char where[64];
        std::snprintf(where, sizeof where, "%.2f %.2f %.2f", c.pilot[0], c.pilot[1], c.pilot[2]);
        EXPECT_EQ(field("los", 3), where) << c.what;
    }

    // Straight above the pilot the camera keeps the drone's axes.
    const ryx_frame last = tick();
    // With the pilot exactly below, the line of sight has no horizontal part from which a level
    // right axis could be had. The library then uses the axes of the first camera, and these must
    // match exactly.
    const float below[3] = {last.cameras[0].position[0], last.cameras[0].position[1], 0.0f};
    set_pilot(drone, below);
    const ryx_frame f = tick();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f.cameras[2].forward[i], f.cameras[0].forward[i]) << i;
        EXPECT_EQ(f.cameras[2].up[i], f.cameras[0].up[i]) << i;
    }
}

// --- Channels ----------------------------------------------------------------------------

constexpr float kTickHz = 60.0f;
constexpr float kRoofZ = 1.2f;
// Global because the callback is registered without user data. ChannelTest's TearDown sets it back
// to false, so that the roof does not stand in later tests.
bool g_roof = false; // a car roof at kRoofZ over |x| <= 1, |y| <= 2

// Flat ground at z 0 and, with g_roof, the roof: the nearest hit along the ray.
int flat_ground(void*, const float* from, const float* dir, float range, ryx_raycast_hit* hit) {
    // Starts one past the range as a mark for "no hit yet"; any hit within the range is smaller.
    float best = range + 1;
    auto plane = [&](float z, bool roof) {
        // Rays that are level or rise are skipped, which also keeps the division below away from
        // zero, and so are planes above the start of the ray.
        if (dir[2] > -1e-6f || from[2] < z)
            return;
        // The height above the plane over the rate of descent. From z 3 straight down, the ground
        // is at 3 and the roof at 3 - 1.2 = 1.8, so over the roof the smaller value wins.
        const float t = (from[2] - z) / -dir[2];
        const float x = from[0] + dir[0] * t, y = from[1] + dir[1] * t;
        if (t <= range && t < best && (!roof || (std::fabs(x) <= 1 && std::fabs(y) <= 2)))
            best = t;
    };
    plane(0, false);
    if (g_roof)
        plane(kRoofZ, true);
    if (best > range)
        return 0;
    *hit = {};
    hit->distance = best;
    hit->normal[2] = 1;
    hit->object = RYX_OBJECT_OTHER;
    return 1;
}

// The sticks of one tick of a programme; the throttle holds hold_z as the autotest's does.
struct Sticks {
    // The members' defaults are sticks at rest: disarmed, centred, the OSD shown and a target
    // height of 2 m, so a test only names what it changes.
    bool armed = false;
    float hold_z = 2.0f;
    float roll = 0, pitch = 0, yaw = 0;
    bool osd_off = false;
};

// The heading (0 north, positive towards west) of a forward axis, in degrees.
float heading(const float* forward) {
    // West is (-1, 0), which gives atan2(1, 0) = 90 degrees, and north (0, 1) gives 0. Only the
    // horizontal part of the axis counts.
    return std::atan2(-forward[0], forward[1]) * 57.29578f;
}
// Takes the short way round: from 170 to -170 the difference is -340, and the remainder by 360
// makes it 20. Results lie between -180 and 180, so turns larger than half a circle cannot be told
// from their counterparts.
float turned(float from, float to) {
    return std::remainder(to - from, 360.0f);
}

// Flies a drone by injected stick channels over the ground of flat_ground. Each fly() works out
// the throttle from the frame before it, so last must hold the newest frame; step() alone does not
// update it, and SetUp fills it once before any test flies.
class ChannelTest : public WorldTest {
  protected:
    void SetUp() override {
        WorldTest::SetUp();
        // The base fixture's drone is replaced, because these tests need one made at a known
        // place, (3, 4, 0), facing west. The rotation is a quarter turn about z.
        lib.ryx.ryx_drone_delete(drone);
        drone = nullptr;
        ryx_drone_desc desc{};
        lib.ryx.ryx_drone_desc_defaults(&desc);
        const float spawn[3] = {3, 4, 0}, west[4] = {0, 0, std::sqrt(0.5f), std::sqrt(0.5f)};
        std::memcpy(desc.spawn_position, spawn, sizeof spawn);
        std::memcpy(desc.spawn_rotation, west, sizeof west);
        ASSERT_EQ(lib.ryx.ryx_drone_create(&desc, &drone), 0);
        lib.ryx.ryx_world_set_raycast_callback(&flat_ground, nullptr);
        ask("tb_ryx_channels", "clear");
        last = step(); // on the keys, hovering where it was made
    }
    void TearDown() override {
        // Takes the callback out of the shared library again, so that tests without a ground do
        // not go on hitting this one.
        lib.ryx.ryx_world_set_raycast_callback(nullptr, nullptr);
        g_roof = false;
        WorldTest::TearDown();
    }
    ryx_frame step(float dt = 1.0f / kTickHz) {
        ryx_frame f{};
        f.size = sizeof f;
        EXPECT_EQ(lib.ryx.ryx_drone_tick(drone, dt, &f), 0);
        return f;
    }
    // Injects the sticks (the throttle from the last frame) and ticks once.
    ryx_frame fly(const Sticks& s) {
        const float base = s.pitch != 0 ? 0.12f * s.pitch - 0.71f : -0.71f;
        // The throttle stick follows the height error and is damped by the climb rate. On the
        // ground with a target of 2 m it is 2 * 0.15 - 0.71 = -0.41; at the target and at rest it
        // is -0.71, the stick that holds the hover. Half a forward pitch raises that base to
        // -0.65, since a tilted drone needs more thrust.
        const float throttle = std::clamp(
            (s.hold_z - last.position[2]) * 0.15f + base - 0.08f * last.velocity[2], -0.9f, 0.3f);
        // The channel order is roll, pitch, throttle, yaw, then the arming switch at 4 and the OSD
        // switch at 9. The others stay at the values they have at rest.
        const float ch[10] = {s.roll, s.pitch, throttle, s.yaw, s.armed ? 1.0f : -1.0f,
                              1.0f,   -1.0f,   -1.0f,    -1.0f, s.osd_off ? 1.0f : -1.0f};
        lib.ryx.ryx_input_set_channels(ch, 10);
        // Counted here to be compared at the end with the library's own count of calls.
        ++calls;
        last = step();
        return last;
    }
    // Flies the sticks for `seconds`, calling check with each frame.
    template <typename Check> void fly_for(float seconds, const Sticks& s, Check check) {
        // The half added before the cast rounds to the nearest tick, so 1.5 s become 90 ticks even
        // if the product falls just short of 90.
        for (int i = 0; i < static_cast<int>(seconds * kTickHz + 0.5f); ++i)
            check(fly(s));
    }
    void fly_for(float seconds, const Sticks& s) {
        fly_for(seconds, s, [](const ryx_frame&) {});
    }
    // The number after name in the channels answer.
    float field(const char* name) const {
        std::istringstream in(ask("tb_ryx_channels", "").text);
        for (std::string word; in >> word;)
            if (word == name && in >> word)
                return std::stof(word);
        ADD_FAILURE() << "no " << name;
        return NAN;
    }

    ryx_frame last{};
    unsigned calls = 0;
};

// The programme the autotest flies: disarmed it rests on the ground; armed, the throttle law
// climbs to 2 m and holds it; pitch 0.5 cruises along the heading, and only then; a yaw
// pulse of 0.6 for 1.5 s turns it right by 108 degrees; roll 0.4 banks and drifts it right.
TEST_F(ChannelTest, AScriptedProgrammeClimbsHoldsCruisesAndTurnsAsWritten) {
    Sticks s;
    fly_for(2.0f, s, [](const ryx_frame& f) {
        EXPECT_TRUE(f.flags & RYX_FLAG_GROUND_CONTACT) << "disarmed at " << f.sim_time;
        EXPECT_NEAR(f.position[2], 0.0f, 1e-4f);
        EXPECT_EQ(f.motors[0].spin, 0.0f) << "motors stopped";
        // Channel values run from -1 to 1 and the frame's throttle from 0 to 1: the stick at -0.41
        // reads 0.295. The stick is reported although the motors stand still.
        EXPECT_NEAR(f.throttle, (2 * 0.15f - 0.71f + 1) / 2, 1e-4f) << "the stick, (t + 1) / 2";
    });
    EXPECT_EQ(field("motors"), 0.0f);
    EXPECT_EQ(field("live"), 1.0f);

    s.armed = true;
    float top = 0;
    fly_for(4.0f, s, [&](const ryx_frame& f) { top = std::max(top, f.position[2]); });
    EXPECT_GT(top, 1.9f) << "it climbed";
    EXPECT_LT(top, 2.4f) << "without overshooting far";
    // A copy of the frame before the cruise, against which the way flown is measured afterwards.
    const ryx_frame hover = last;
    fly_for(3.0f, s, [&](const ryx_frame& f) {
        EXPECT_NEAR(f.position[2], 2.0f, 0.15f) << "holding at " << f.sim_time;
        EXPECT_FALSE(f.flags & RYX_FLAG_GROUND_CONTACT);
        EXPECT_GT(f.motors[0].spin, 300.0f);
        EXPECT_NEAR(std::hypot(f.position[0] - 3, f.position[1] - 4), 0.0f, 0.02f)
            << "no cruise yet, no drift";
    });
    EXPECT_NEAR(last.position[2], 2.0f, 0.03f) << "settled within a few cm";
    EXPECT_NEAR(heading(last.cameras[0].forward), 90.0f, 0.01f) << "still facing west";
    EXPECT_EQ(field("motors"), 1.0f);

    s.pitch = 0.5f;
    fly_for(3.0f, s, [&](const ryx_frame& f) {
        EXPECT_NEAR(f.position[2], 2.0f, 0.35f) << "cruising at " << f.sim_time;
    });
    EXPECT_NEAR(field("pitch"), 15.0f, 0.01f) << "nose down by 0.5 of 30 degrees";
    EXPECT_LT(last.cameras[0].forward[2], -0.25f) << "the camera looks down with the nose";
    // The drone faces west, where x falls, so the sign is turned to make progress positive.
    const float ahead = -(last.position[0] - hover.position[0]); // west
    EXPECT_GT(ahead, 5.0f) << "along the heading";
    EXPECT_NEAR(last.position[1] - hover.position[1], 0.0f, 0.05f) << "and not sideways";
    EXPECT_LT(last.velocity[0], -4.0f);

    s.pitch = 0;
    fly_for(4.0f, s);
    EXPECT_NEAR(last.position[2], 2.0f, 0.05f) << "holding again after the cruise";
    const float before = heading(last.cameras[0].forward);
    s.yaw = 0.6f;
    fly_for(1.5f, s);
    s.yaw = 0;
    fly_for(0.5f, s);
    const float after = heading(last.cameras[0].forward);
    // Full yaw is 120 degrees a second, so 0.6 for 1.5 s is 108 degrees, negative because headings
    // grow towards the west and this is a turn to the right.
    EXPECT_NEAR(turned(before, after), -120.0f * 0.6f * 1.5f, 1.0f) << "a right turn";
    EXPECT_NEAR(field("yaw"), after, 0.01f);
    // Level, the attitude is the turn about z alone, and the camera's axes follow it.
    const float half = after / 2 / 57.29578f;
    // For a turn about z alone the quaternion holds the sine and cosine of half the angle. After
    // turning 108 degrees from 90 the heading is -18, so half is -9: z is about -0.156 and w about
    // 0.988.
    EXPECT_NEAR(last.attitude[2], std::sin(half), 1e-3f);
    EXPECT_NEAR(last.attitude[3], std::cos(half), 1e-3f);
    EXPECT_NEAR(last.cameras[0].up[2], 1.0f, 1e-4f);

    const ryx_frame turnedf = last;
    s.roll = 0.4f;
    fly_for(1.5f, s);
    // The right axis from before the roll, as the bank tilts the camera's present one. The dot
    // product with the way moved then gives the drift to that side in metres.
    const float right[2] = {turnedf.cameras[0].right[0], turnedf.cameras[0].right[1]};
    const float moved[2] = {last.position[0] - turnedf.position[0],
                            last.position[1] - turnedf.position[1]};
    EXPECT_GT(moved[0] * right[0] + moved[1] * right[1], 1.0f) << "drifts to the right";
    EXPECT_NEAR(field("roll"), 12.0f, 0.01f);
    const float bank =
        std::asin(right[0] * last.cameras[0].up[0] + right[1] * last.cameras[0].up[1]);
    EXPECT_NEAR(bank * 57.29578f, 12.0f, 0.5f) << "up leans to the right by the bank";
    EXPECT_EQ(field("calls"), static_cast<float>(calls));
}

// Channels stay in force for 0.25 s of ticks after the last call, then rest and the keys
// fly again; a call before a long tick flies that tick only; reset and recreation drop them.
TEST_F(ChannelTest, ChannelsExpireAQuarterSecondAfterTheLastCall) {
    Sticks s;
    s.armed = true;
    fly_for(3.0f, s);
    ASSERT_GT(last.position[2], 1.0f);
    // The call's own tick and 14 more make a quarter second.
    for (int i = 1; i <= 14; ++i) {
        step();
        // The tick on which the call's own tick and these 14 add up to 15 is the one that ends it:
        // 15 / 60 = 0.25 s. Up to the thirteenth the channels are still live.
        EXPECT_EQ(field("live"), i < 14 ? 1.0f : 0.0f) << i + 1 << " ticks after the last call";
    }
    const ryx_frame keys = step();
    EXPECT_EQ(keys.throttle, 0.5f) << "the keys' hover";
    const std::string rest =
        "channels 0.000 0.000 -1.000 0.000 -1.000 1.000 -1.000 -1.000 -1.000 -1.000 calls ";
    EXPECT_EQ(ask("tb_ryx_channels", "").text.substr(0, rest.size()), rest) << "back at rest";

    const float climb[10] = {0, 0, 0.2f, 0, 1, 1, -1, -1, -1, -1};
    lib.ryx.ryx_input_set_channels(climb, 10);
    // The age is checked after the tick and not before, so even a tick of one second flies by the
    // stick: (0.2 + 1) / 2 = 0.6.
    EXPECT_NEAR(step(1.0f).throttle, 0.6f, 1e-6f) << "a long tick after a call still flies by it";
    EXPECT_EQ(field("live"), 0.0f) << "but the channels are a second old after it";

    // Makes the channels live again, so that the reset has something to drop; the same is done
    // before the drone is replaced.
    fly(s);
    ASSERT_EQ(lib.ryx.ryx_drone_reset(drone, last.position, nullptr), 0);
    EXPECT_EQ(field("live"), 0.0f) << "reset";
    fly(s);
    lib.ryx.ryx_drone_delete(drone);
    ryx_drone_desc desc{};
    lib.ryx.ryx_drone_desc_defaults(&desc);
    ASSERT_EQ(lib.ryx.ryx_drone_create(&desc, &drone), 0);
    EXPECT_EQ(field("live"), 0.0f) << "a new drone";
    EXPECT_EQ(step().throttle, 0.5f);
}

// What a call stores: at most ten channels, held within -1..1, a NaN at its resting value;
// no channels, no call counted. Channel 9 above 0 hides the OSD while in force.
TEST_F(ChannelTest, CallsStoreSanitisedChannelsTheAnswerCountsThemAndChannelNineHidesTheOsd) {
    const float eleven[11] = {2, -3, NAN, 0.25f, 1, 1, -1, -1, -1, 0.5f, 9};
    // Eleven values, of which ten are kept: 2 is held to 1, -3 to -1, and the NaN at the throttle
    // becomes its resting value of -1.
    lib.ryx.ryx_input_set_channels(eleven, 11);
    lib.ryx.ryx_input_set_channels(eleven, 0);
    lib.ryx.ryx_input_set_channels(nullptr, 10);
    const float two[2] = {-0.5f, 0.75f};
    // Just the first two channels are replaced; the rest keep what the first call stored. The
    // calls with no count and with a null pointer are neither stored nor counted, so the answer
    // says "calls 2".
    lib.ryx.ryx_input_set_channels(two, 2);
    Reply r = ask("tb_ryx_channels", "");
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.text, "channels -0.500 0.750 -1.000 0.250 1.000 1.000 -1.000 -1.000 -1.000 0.500 "
                      "calls 2 live 1 motors 1 roll 0.00 pitch 0.00 yaw 90.00 vz 0.000 "
                      "height 0.000");

    const ryx_draw_data* shown = lib.ryx.ryx_osd_draw_data(&last, 640, 480, 0);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->list_count, 0u) << "channel 9 at +1 hides the OSD";
    Sticks s;
    fly(s);
    EXPECT_GT(lib.ryx.ryx_osd_draw_data(&last, 640, 480, 0)->list_count, 0u) << "-1 shows it";
    s.osd_off = true;
    fly(s);
    // Fourteen ticks without a call let the channels expire, so the switch that hid the OSD is no
    // longer in force.
    for (int i = 0; i < 14; ++i)
        step();
    EXPECT_GT(lib.ryx.ryx_osd_draw_data(&last, 640, 480, 0)->list_count, 0u)
        << "expired channels hide nothing";

    r = ask("tb_ryx_channels", "clear");
    EXPECT_NE(r.text.find(" calls 0 live 0 "), std::string::npos) << r.text;
    for (const char* bad : {"clear now", "all", "0 1"}) {
        r = ask("tb_ryx_channels", bad);
        EXPECT_EQ(r.ok, 0) << bad;
        EXPECT_EQ(r.text, "tb_ryx_channels takes nothing or clear");
    }
    lib.ryx.ryx_drone_delete(drone);
    drone = nullptr;
    EXPECT_NE(ask("tb_ryx_channels", "").text.find(" live 0 drone none"), std::string::npos);
}

// Disarmed in the air it falls and comes to rest on a car roof with ground contact, one
// impact on touching down; armed again, the throttle lifts it off the roof.
TEST_F(ChannelTest, ADisarmedDroneLandsOnARoofAndTakesOffAgain) {
    g_roof = true;
    // x 0.5 and y -1 are over the roof, which reaches 1 to each side and 2 to front and back. The
    // step after it puts the drone there before the flight is controlled by height.
    ask("tb_ryx_motion", "pos 0.5 -1 3");
    step();
    Sticks s;
    s.armed = true;
    s.hold_z = 3;
    fly_for(1.0f, s);
    ASSERT_NEAR(last.position[2], 3.0f, 0.1f);
    s.armed = false;
    // Added up over the whole fall and the rest afterwards, so a drone that bounced or reported
    // its resting contact again would give more than one.
    unsigned impacts = 0;
    fly_for(2.0f, s, [&](const ryx_frame& f) { impacts += f.impact_count; });
    EXPECT_TRUE(last.flags & RYX_FLAG_GROUND_CONTACT);
    EXPECT_NEAR(last.position[2], kRoofZ, 1e-4f) << "on the roof, not short of it";
    EXPECT_EQ(last.velocity[2], 0.0f);
    EXPECT_EQ(impacts, 1u) << "one touch-down, no impacts while resting";
    EXPECT_EQ(last.motors[0].spin, 0.0f);

    s.armed = true;
    s.hold_z = kRoofZ + 1;
    fly_for(3.0f, s);
    EXPECT_FALSE(last.flags & RYX_FLAG_GROUND_CONTACT);
    EXPECT_GT(last.position[2], kRoofZ + 0.8f) << "lifted off";
}

// Falling in coarse steps (a tenth of a second each), the drone reports its touch-down as one
// impact with its speed whichever height the last step ends at: also a step that ends just
// above the ground, where the skids settle onto it.
TEST_F(ChannelTest, ATouchDownInCoarseStepsIsOneImpact) {
    for (int i = 0; i < 20; ++i) {
        // Twenty heights from 1 m to 1.703 m. The small, odd increment makes the last step before
        // the ground end at different heights, among them just above it.
        const float from = 1.0f + 0.037f * static_cast<float>(i);
        ask("tb_ryx_motion", ("pos 3 4 " + std::to_string(from)).c_str());
        step();
        unsigned impacts = 0;
        float speed = 0.0f;
        const float disarmed[10] = {0, 0, -1, 0, -1, 1, -1, -1, -1, -1};
        for (int t = 0; t < 30; ++t) {
            // Repeated at every tick because channels last a quarter of a second, and three of
            // these coarse ticks already take longer than that.
            lib.ryx.ryx_input_set_channels(disarmed, 10); // no thrust: it falls
            const ryx_frame f = step(0.1f);
            impacts += f.impact_count;
            if (f.impact_count)
                speed = f.impacts[0].speed;
        }
        EXPECT_EQ(impacts, 1u) << "from " << from << " m";
        // A fall from 1 m without drag ends at about 4.4 m/s, so more than 3 shows that the speed
        // is that of the touch-down and not of a settling motion after it.
        EXPECT_GT(speed, 3.0f) << "from " << from << " m";
    }
}

} // namespace
