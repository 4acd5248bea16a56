// The stand-in simulation library on its own: its draw data is well formed in the normal
// mode and, in each hostile case, breaks the rule the case is about while every array ends
// at a page without access; its textures change as the controls say; it reports what the
// host fed the overlay; its frames carry the spin and lens values the controls set.

#include "ryxapi.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using IntFn = void (*)(int);
using TextFn = void (*)(char*, int);

std::vector<std::string> g_log;

void on_log(void*, ryx_log_level, const char* message) {
    g_log.push_back(message);
}

// The plain build of the library, loaded and initialised once per process.
struct Library {
    HMODULE module = nullptr;
    ryxapi::Functions ryx{};

    void* find(const char* name) const {
        void* fn = module ? reinterpret_cast<void*>(GetProcAddress(module, name)) : nullptr;
        if (!fn)
            ADD_FAILURE() << "libryx.dll has no " << name;
        return fn;
    }
    void control(const char* name, int value) const {
        if (auto fn = reinterpret_cast<IntFn>(find(name)))
            fn(value);
    }
    std::string text(const char* name) const {
        char out[512] = "";
        if (auto fn = reinterpret_cast<TextFn>(find(name)))
            fn(out, sizeof out);
        return out;
    }
};

const Library& library() {
    static Library lib = [] {
        Library l;
        std::string path = "Z:" TB_BIN_DIR "/libryx/plain/libryx.dll";
        for (char& c : path)
            if (c == '/')
                c = '\\';
        l.module = LoadLibraryA(path.c_str());
        if (!l.module)
            return l;
#define RYX_LOAD(name, type) l.ryx.name = reinterpret_cast<type>(l.find(#name));
        RYX_REQUIRED_FUNCTIONS(RYX_LOAD)
#undef RYX_LOAD
        ryx_global_config config{};
        l.ryx.ryx_global_config_defaults(&config);
        config.data_dir = "C:\\";
        config.log = &on_log;
        l.ryx.ryx_global_init(&config);
        return l;
    }();
    return lib;
}

class LibryxTest : public ::testing::Test {
  protected:
    void SetUp() override {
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
    if (!VirtualQuery(p, &m, sizeof m) || m.State != MEM_COMMIT || m.Protect != PAGE_READWRITE)
        return -1;
    const auto end = reinterpret_cast<uintptr_t>(m.BaseAddress) + m.RegionSize;
    if (!VirtualQuery(reinterpret_cast<const void*>(end), &g, sizeof g) ||
        g.Protect != PAGE_NOACCESS)
        return -1;
    const uintptr_t bytes = end - reinterpret_cast<uintptr_t>(p);
    return bytes % size ? -1 : static_cast<long>(bytes / size);
}

// The rules the draw data breaks, and what it exercises, as sorted tags. It reads only what
// is really there: with guarded, as far as each array's guard page; else the declared counts.
std::string check(const ryx_draw_data* d, bool guarded) {
    std::set<std::string> tags;
    // How many elements a reader may touch; declared beyond that gives the tag.
    auto real = [&](const void* p, uint32_t declared, size_t size, const char* tag) -> uint32_t {
        if (!p) {
            if (declared)
                tags.insert(std::string("null-") + tag);
            return 0;
        }
        if (!guarded)
            return declared;
        const long n = guarded_count(p, size);
        if (n < 0) {
            tags.insert(std::string("unguarded-") + tag);
            return 0;
        }
        if (declared > static_cast<unsigned long>(n))
            tags.insert(tag);
        else if (declared < static_cast<unsigned long>(n))
            tags.insert(std::string("slack-") + tag); // more before the guard than declared
        return std::min(declared, static_cast<uint32_t>(n));
    };
    if (!d)
        return "null";
    if (guarded && guarded_count(d, sizeof *d) != 1)
        tags.insert("unguarded-data");
    const uint32_t lists = real(d->lists, d->list_count, sizeof(ryx_draw_list), "lists");
    for (uint32_t l = 0; l < lists; ++l) {
        const ryx_draw_list& list = d->lists[l];
        const uint32_t vertices =
            real(list.vertices, list.vertex_count, sizeof(ryx_draw_vertex), "vertices");
        const uint32_t indices = real(list.indices, list.index_count, 4, "indices");
        const uint32_t commands =
            real(list.commands, list.command_count, sizeof(ryx_draw_command), "commands");
        if (!list.vertices || !list.indices || !list.commands)
            continue; // nothing to draw
        std::vector<bool> used(vertices);
        for (uint32_t c = 0; c < commands; ++c) {
            const ryx_draw_command& cmd = list.commands[c];
            if (cmd.index_count == 0) {
                tags.insert("empty");
                continue;
            }
            if (cmd.index_count % 3)
                tags.insert("triangles");
            if (cmd.vertex_offset)
                tags.insert("offset");
            const float* r = cmd.clip;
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
            if (r[2] < r[0] || r[3] < r[1])
                tags.insert("clip-inverted");
            if (cmd.first_index > indices) {
                tags.insert("first");
                continue;
            }
            if (uint64_t{cmd.first_index} + cmd.index_count > indices)
                tags.insert("range");
            const auto last = static_cast<uint32_t>(
                std::min<uint64_t>(uint64_t{cmd.first_index} + cmd.index_count, indices));
            for (uint32_t i = cmd.first_index; i < last; ++i) {
                const uint64_t v = uint64_t{list.indices[i]} + cmd.vertex_offset;
                if (v >= vertices) {
                    tags.insert("vertex");
                    continue;
                }
                used[static_cast<size_t>(v)] = true;
                const ryx_draw_vertex& p = list.vertices[v];
                if (finite && r[0] <= r[2] && r[1] <= r[3] &&
                    (p.x < r[0] || p.x > r[2] || p.y < r[1] || p.y > r[3]))
                    tags.insert("beyond-clip");
            }
        }
        for (bool u : used)
            if (!u) {
                tags.insert("unused");
                break;
            }
    }
    std::string out;
    for (const std::string& t : tags)
        out += (out.empty() ? "" : " ") + t;
    return out;
}

struct HostileCase {
    int mode;
    const char* tags;
};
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

ryx_frame hover_frame() {
    ryx_frame f{};
    f.size = sizeof f;
    f.throttle = 0.5f;
    return f;
}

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
    ASSERT_EQ(overlay->list_count, 2u);
    EXPECT_EQ(overlay->lists[1].command_count, 1u) << "the cursor in a list of its own";
    lib.control("tb_ryx_set_overlay_open", 0);
    EXPECT_EQ(lib.ryx.ryx_overlay_render(0.016f)->list_count, 0u);
    lib.control("tb_ryx_set_osd", 0);
    EXPECT_EQ(lib.ryx.ryx_osd_draw_data(&frame, 640, 480, 0)->list_count, 0u);
    lib.control("tb_ryx_set_osd", 1);
}

TEST_F(LibryxTest, EachHostileCaseBreaksItsRuleWithEveryArrayEndingAtAGuardPage) {
    const ryx_frame frame = hover_frame();
    lib.ryx.ryx_overlay_set_display(800, 600, 1);
    for (const HostileCase& c : kHostileCases) {
        g_log.clear();
        lib.control("tb_ryx_set_hostile", c.mode);
        for (int call = 0; call < 2; ++call) {
            EXPECT_EQ(check(lib.ryx.ryx_osd_draw_data(&frame, 640, 480, 0), true), c.tags)
                << "OSD, case " << c.mode;
            EXPECT_EQ(check(lib.ryx.ryx_overlay_render(0.016f), true), c.tags)
                << "overlay, case " << c.mode;
        }
        EXPECT_EQ(g_log, std::vector<std::string>{"hostile mode " + std::to_string(c.mode)});
    }
    // The cases of the other functions leave the draw data as it is.
    for (int mode : {9, 10}) {
        lib.control("tb_ryx_set_hostile", mode);
        EXPECT_EQ(check(lib.ryx.ryx_osd_draw_data(&frame, 640, 480, 0), false),
                  "beyond-clip offset unused");
    }
}

TEST_F(LibryxTest, EveryCaseInTurnAdvancesEachFunctionOnItsOwn) {
    const ryx_frame frame = hover_frame();
    lib.ryx.ryx_overlay_set_display(800, 600, 1);
    lib.control("tb_ryx_set_hostile", -1);
    const size_t n = std::size(kHostileCases);
    for (size_t call = 0; call < 2 * n; ++call) {
        EXPECT_EQ(check(lib.ryx.ryx_osd_draw_data(&frame, 640, 480, 0), true),
                  kHostileCases[call % n].tags)
            << "OSD call " << call;
        // The overlay runs half as often and still begins at the first case.
        if (call % 2 == 0) {
            EXPECT_EQ(check(lib.ryx.ryx_overlay_render(0.016f), true),
                      kHostileCases[call / 2 % n].tags)
                << "overlay call " << call / 2;
        }
    }
}

struct Pixel {
    uint8_t r, g, b, a;
    bool operator==(const Pixel&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Pixel& p) {
    return out << +p.r << "," << +p.g << "," << +p.b << "," << +p.a;
}

Pixel pixel(const ryx_texture_info& t, uint32_t x, uint32_t y) {
    const uint8_t* p = t.pixels + (static_cast<size_t>(y) * t.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

ryx_texture_info texture(const Library& lib, uint64_t id) {
    ryx_texture_info t{};
    EXPECT_EQ(lib.ryx.ryx_texture_get(id, &t), 0) << id;
    return t;
}

TEST_F(LibryxTest, TexturesChangeContentAndSizeUnderNewVersions) {
    constexpr Pixel kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGlass{255, 255, 255, 128},
        kGreen{0, 255, 0, 255}, kWhite{255, 255, 255, 255}, kFill{60, 70, 90, 255},
        kFillChanged{90, 70, 60, 255};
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
    const uint32_t version = t.version;
    EXPECT_EQ(quadrants(t), atlas);
    lib.control("tb_ryx_bump_texture", 0);
    t = texture(lib, 0);
    EXPECT_EQ(t.version, version + 1);
    EXPECT_EQ(quadrants(t), swapped);
    lib.control("tb_ryx_set_texture_size", 33017); // 0: 33 by 17
    t = texture(lib, 0);
    EXPECT_EQ(t.width, 33u);
    EXPECT_EQ(t.height, 17u);
    EXPECT_EQ(t.version, version + 2);
    EXPECT_EQ(quadrants(t), swapped);
    lib.control("tb_ryx_bump_texture", 0);
    lib.control("tb_ryx_set_texture_size", 64064);
    t = texture(lib, 0);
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
    lib.control("tb_ryx_bump_texture", 1);

    const uint32_t glyphs_version = texture(lib, 2).version;
    lib.control("tb_ryx_set_texture_size", 2100050);
    t = texture(lib, 2);
    EXPECT_EQ(t.width, 100u);
    EXPECT_EQ(t.height, 50u);
    EXPECT_EQ(t.version, glyphs_version + 1);
    lib.control("tb_ryx_set_texture_size", 2256256);
}

TEST_F(LibryxTest, HostileTexturesEndAtAGuardPageUnderAVersionOfTheirOwn) {
    lib.control("tb_ryx_set_hostile", 9);
    std::set<uint32_t> versions;
    for (int round = 0; round < 2; ++round) {
        const ryx_texture_info empty = texture(lib, 0);
        EXPECT_EQ(empty.width, 0u);
        EXPECT_EQ(empty.height, 0u);
        ASSERT_NE(empty.pixels, nullptr);
        MEMORY_BASIC_INFORMATION m{};
        VirtualQuery(empty.pixels, &m, sizeof m);
        EXPECT_EQ(m.Protect, static_cast<DWORD>(PAGE_NOACCESS)) << "no pixel to read";

        const ryx_texture_info huge = texture(lib, 1);
        EXPECT_EQ(huge.width, 1u << 20);
        EXPECT_EQ(huge.height, 1u << 20);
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
    EXPECT_EQ(versions.size(), 8u) << "every answer under a version of its own";
    ryx_texture_info missing{};
    EXPECT_NE(lib.ryx.ryx_texture_get(3, &missing), 0) << "no texture 3";
}

TEST_F(LibryxTest, MouseReportTellsWhatTheHostFedTheOverlay) {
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
    std::snprintf(expected, sizeof expected,
                  "display 1024 768 scale 1.250 at 12.3 700.5 renders %d first_dt %.4f events "
                  "0:1 0:0 1:1",
                  renders + 2, renders == 0 ? 0.0125f : first_dt);
    EXPECT_EQ(lib.text("tb_ryx_mouse"), expected);
    const std::string again = lib.text("tb_ryx_mouse");
    EXPECT_EQ(again.substr(again.find(" events")), " events none");
    lib.ryx.ryx_overlay_mouse_button(1, 0);
}

TEST_F(LibryxTest, FramesCarryTheSpinAndLensAndHostileOnesSpoilOnlyWhatTheySay) {
    ryx_drone_desc desc{};
    lib.ryx.ryx_drone_desc_defaults(&desc);
    ryx_drone* drone = nullptr;
    ASSERT_EQ(lib.ryx.ryx_drone_create(&desc, &drone), 0);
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
    lib.control("tb_ryx_set_lens_k2", -12);
    lib.control("tb_ryx_set_lens_scale", 250);
    f = tick();
    for (const ryx_motor& m : f.motors)
        EXPECT_EQ(m.spin, 0.0f);
    EXPECT_EQ(f.cameras[0].lens_k2, -0.12f);
    EXPECT_EQ(f.cameras[0].lens_scale, 2.5f);
    lib.control("tb_ryx_set_spin", -1);
    lib.control("tb_ryx_set_lens_k2", 0);
    lib.control("tb_ryx_set_lens_scale", 100);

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

} // namespace
