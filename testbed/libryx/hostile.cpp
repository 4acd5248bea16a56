// Hostile answers, for tests of the host's checks (tb_ryx_set_hostile): draw data, textures
// and frames that declare more than they hold or hold values no drawing can use. Every array
// they point at ends where a page without access begins, so a host that reads one element
// too many faults.
//
// Cases: 1 a list count far beyond the 256 lists there are; 2 lists missing; 3 a list without
// vertices, one without indices, one without commands; 4 a vertex count far beyond the 8
// vertices there are; 5 a command running past the list's indices; 6 index values beyond
// the vertices; 7 a first index past the end; 8 clip rectangles NaN, +-1e30, inverted and
// infinite; 9 textures of 0 by 0, of 2^20 by 2^20 over 64 bytes, without pixels, and one
// whose version changes at every call; 10 a frame with NaN attitude, motor spin and lens;
// 11 index counts of 0, 2 and 7, a vertex offset at the vertex count, and a command count
// far beyond the 256 commands there are; 12 a frame whose video block has a raster of 0 by 0
// and of 1e9 by 1e9 in turn, camera and display aspects that are not numbers, 100000 lines,
// OSD rows of 0 and 99 in turn, a field counter that never changes and characters all 0xFF.

#include "shared.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <limits>

using namespace libryx;

namespace {

constexpr int kDrawCases[] = {1, 2, 3, 4, 5, 6, 7, 8, 11};
constexpr int kDrawCaseCount = sizeof kDrawCases / sizeof kDrawCases[0];
constexpr int kTextureCase = 9;
constexpr int kFrameCase = 10;
constexpr int kVideoCase = 12;
constexpr uint32_t kStuckField = 12345;
constexpr int kEveryCase = -1;
constexpr uint32_t kHuge = 0x7FFFFFFF;
constexpr size_t kRealCount = 256; // the lists of case 1, the commands of case 11
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint64_t kUntextured = 3;
constexpr uint32_t kTextureSide = 64;

// Memory whose arrays end at a guard page: chunks of kChunkPages read-write pages, each
// followed by a page without access. Each answer takes chunks from the first on, so an
// answer stays valid until the next call that builds one from the same arena.
constexpr size_t kChunkPages = 4;
constexpr size_t kChunks = 16;
struct Arena {
    uint8_t* base = nullptr;
    size_t page = 0;
    size_t next = 0;
};
enum ArenaId { kOsdArena, kOverlayArena, kTextureArena, kArenaCount };
Arena g_arenas[kArenaCount];

int g_mode = 0;
unsigned g_calls[kArenaCount]; // calls answered in this mode, by function
unsigned g_video_frames = 0;   // frames whose video block was spoiled in this mode
uint32_t g_texture_version = 1000;
DrawList g_scratch;

Arena& fresh_arena(ArenaId id) {
    Arena& a = g_arenas[id];
    if (!a.base) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        a.page = info.dwPageSize;
        const size_t run = (kChunkPages + 1) * a.page;
        a.base = static_cast<uint8_t*>(
            VirtualAlloc(nullptr, run * kChunks, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        if (!a.base)
            std::abort();
        for (size_t i = 0; i < kChunks; ++i) {
            DWORD old;
            if (!VirtualProtect(a.base + i * run + kChunkPages * a.page, a.page, PAGE_NOACCESS,
                                &old))
                std::abort();
        }
    }
    a.next = 0;
    return a;
}

// Room for count elements that end at the next chunk's guard page.
template <typename T> T* take(Arena& a, size_t count) {
    if (a.next >= kChunks || count * sizeof(T) > kChunkPages * a.page)
        std::abort();
    uint8_t* guard = a.base + a.next++ * (kChunkPages + 1) * a.page + kChunkPages * a.page;
    return reinterpret_cast<T*>(guard - count * sizeof(T));
}

template <typename T> const T* copy(Arena& a, const std::vector<T>& from) {
    T* to = take<T>(a, from.size());
    std::copy(from.begin(), from.end(), to);
    return to;
}

// The list's arrays copied each to the end of a chunk.
ryx_draw_list publish(Arena& a, const DrawList& l) {
    return {copy(a, l.vertices), static_cast<uint32_t>(l.vertices.size()),
            copy(a, l.indices),  static_cast<uint32_t>(l.indices.size()),
            copy(a, l.commands), static_cast<uint32_t>(l.commands.size())};
}

// The OSD's crosshair: two quads of four vertices, twelve indices, a command for each.
DrawList& crosshair(float w, float h) {
    DrawList& l = g_scratch;
    l.clear();
    const Rect target = {0, 0, w, h};
    add_quad(l, {w / 2 - 10, h / 2 - 1, w / 2 + 10, h / 2 + 1}, target, kWhite, kUntextured, false);
    add_quad(l, {w / 2 - 1, h / 2 - 10, w / 2 + 1, h / 2 + 10}, target, kWhite, kUntextured, false);
    return l;
}

// The crosshair's horizontal bar alone: four vertices, six indices, one command.
DrawList& bar(float w, float h) {
    DrawList& l = g_scratch;
    l.clear();
    add_quad(l, {w / 2 - 10, h / 2 - 1, w / 2 + 10, h / 2 + 1}, {0, 0, w, h}, kWhite, kUntextured,
             false);
    return l;
}

const ryx_draw_data* build(Arena& a, int which, float w, float h) {
    auto* data = take<ryx_draw_data>(a, 1);
    *data = {w, h, 0, nullptr};
    switch (which) {
    case 1: {
        auto* lists = take<ryx_draw_list>(a, kRealCount);
        std::fill(lists, lists + kRealCount, ryx_draw_list{});
        lists[0] = publish(a, crosshair(w, h));
        *data = {w, h, kHuge, lists};
        break;
    }
    case 2:
        data->list_count = 3;
        break;
    case 3: {
        auto* lists = take<ryx_draw_list>(a, 3);
        for (int i = 0; i < 3; ++i)
            lists[i] = publish(a, bar(w, h));
        lists[0].vertices = nullptr;
        lists[1].indices = nullptr;
        lists[2].commands = nullptr;
        lists[2].command_count = 2;
        *data = {w, h, 3, lists};
        break;
    }
    case 4:
    case 5:
    case 7: {
        DrawList& l = crosshair(w, h);
        if (which == 5)
            l.commands[1].index_count = 12; // from index 6 of 12
        if (which == 7)
            l.commands[1].first_index = static_cast<uint32_t>(l.indices.size()) + 100;
        auto* list = take<ryx_draw_list>(a, 1);
        *list = publish(a, l);
        if (which == 4)
            list->vertex_count = kHuge; // the commands use vertices 0..7
        *data = {w, h, 1, list};
        break;
    }
    case 6: {
        DrawList& l = bar(w, h);
        const Rect target = {0, 0, w, h};
        for (uint32_t i : {0u, 1u, 1000u, 0xFFFFFFFFu, 2u, 3u})
            l.indices.push_back(i);
        add_command(l, target, kUntextured, 6, 3, 0);
        add_command(l, target, kUntextured, 9, 3, 0);
        auto* list = take<ryx_draw_list>(a, 1);
        *list = publish(a, l);
        *data = {w, h, 1, list};
        break;
    }
    case 8: {
        // Four 10 by 10 quads side by side, each under one of the clip rectangles.
        DrawList& l = g_scratch;
        l.clear();
        constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
        constexpr float kInf = std::numeric_limits<float>::infinity();
        for (int i = 0; i < 4; ++i) {
            const float x = w / 2 - 40 + 20 * static_cast<float>(i);
            const Rect quad = {x, h / 2 - 5, x + 10, h / 2 + 5};
            const Rect clips[4] = {{kNaN, kNaN, kNaN, kNaN},
                                   {-1e30f, -1e30f, 1e30f, 1e30f},
                                   {quad.x1, 0, quad.x0, h},
                                   {-kInf, -kInf, kInf, kInf}};
            add_quad(l, quad, clips[i], kWhite, kUntextured, false);
        }
        auto* list = take<ryx_draw_list>(a, 1);
        *list = publish(a, l);
        *data = {w, h, 1, list};
        break;
    }
    case 11: {
        auto* lists = take<ryx_draw_list>(a, 2);
        // The crosshair's vertices and indices under commands of 0, 2 and 7 indices, one
        // whose vertex offset is the vertex count, and the vertical bar's own.
        DrawList& l = crosshair(w, h);
        const ryx_draw_command across = l.commands[0], down = l.commands[1];
        l.commands.assign(5, across);
        l.commands[0].index_count = 0;
        l.commands[1].index_count = 2;
        l.commands[2].index_count = 7;
        l.commands[3].vertex_offset = static_cast<uint32_t>(l.vertices.size());
        l.commands[4] = down;
        lists[0] = publish(a, l);
        // A command count far beyond the 256 commands there are, the first the bar's.
        DrawList& many = bar(w, h);
        many.commands.resize(kRealCount);
        lists[1] = publish(a, many);
        lists[1].command_count = kHuge;
        *data = {w, h, 2, lists};
        break;
    }
    }
    return data;
}

// The case this call of a draw-data function answers, 0 for none.
int draw_case(ArenaId function) {
    if (g_mode == kEveryCase)
        return kDrawCases[g_calls[function]++ % kDrawCaseCount];
    return std::find(kDrawCases, kDrawCases + kDrawCaseCount, g_mode) != kDrawCases + kDrawCaseCount
               ? g_mode
               : 0;
}

// Draw data of random lists from the seed: up to four lists whose arrays end at guard pages,
// with vertices, indices and commands that may be anything, and counts that are true or
// smaller than the arrays.
const ryx_draw_data* build_random(Arena& a, uint32_t seed, float w, float h) {
    uint32_t x = seed | 1u;
    const auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    const auto real = [&](float scale) {
        switch (next() % 8) {
        case 0:
            return std::numeric_limits<float>::quiet_NaN();
        case 1:
            return (next() & 1 ? 1 : -1) * std::numeric_limits<float>::infinity();
        case 2:
            return (next() & 1 ? 1e30f : -1e30f);
        default:
            return static_cast<float>(next() % 2000) / 1000.0f * scale;
        }
    };
    // A count below the array's (larger ones are cases 1, 4 and 11, whose arrays are as long
    // as any host reads): a host that believes it must still not read beyond it.
    const auto lie = [&](uint32_t truth) {
        switch (next() % 6) {
        case 0:
            return 0u;
        case 1:
            return truth / 2;
        default:
            return truth;
        }
    };
    // An index count of 0 gives none, and the host then takes the commands at their word: so
    // the indices here are never fewer than one, nor their count 0.
    const auto lie_indices = [&](uint32_t truth) {
        const uint32_t n = lie(truth);
        return n != 0 ? n : truth;
    };
    auto* data = take<ryx_draw_data>(a, 1);
    const uint32_t lists = 1 + next() % 4;
    auto* list = take<ryx_draw_list>(a, lists);
    for (uint32_t l = 0; l < lists; ++l) {
        const uint32_t vertices = next() % 64, indices = 1 + next() % 95, commands = next() % 8;
        auto* v = take<ryx_draw_vertex>(a, vertices);
        for (uint32_t i = 0; i < vertices; ++i)
            v[i] = {real(w), real(h), real(1), real(1), next()};
        auto* ix = take<uint32_t>(a, indices);
        for (uint32_t i = 0; i < indices; ++i)
            ix[i] = next() % 4 ? next() % (vertices + 2) : next();
        auto* c = take<ryx_draw_command>(a, commands);
        for (uint32_t i = 0; i < commands; ++i) {
            c[i] = {};
            for (float& f : c[i].clip)
                f = real(w);
            c[i].texture = next() % 4 ? next() % 5 : (uint64_t{next()} << 32 | next());
            c[i].first_index = next() % 4 ? next() % (indices + 4) : next();
            c[i].index_count = next() % 4 ? next() % (indices + 4) : next();
            c[i].vertex_offset = next() % 4 ? next() % (vertices + 2) : next();
        }
        list[l] = {next() % 16 ? v : nullptr,  lie(vertices),
                   next() % 16 ? ix : nullptr, lie_indices(indices),
                   next() % 16 ? c : nullptr,  lie(commands)};
    }
    *data = {next() % 8 ? w : real(w), next() % 8 ? h : real(h), next() % 8 ? lists : lie(lists),
             list};
    return data;
}

} // namespace

namespace libryx {

const ryx_draw_data* hostile_draw_data(Feed feed, float width, float height) {
    const ArenaId id = feed == Feed::osd ? kOsdArena : kOverlayArena;
    const int which = draw_case(id);
    return which ? build(fresh_arena(id), which, width, height) : nullptr;
}

const ryx_draw_data* hostile_draw_case(Feed feed, int which, uint32_t seed, float width,
                                       float height) {
    Arena& a = fresh_arena(feed == Feed::osd ? kOsdArena : kOverlayArena);
    if (which == kRandomDrawCase)
        return build_random(a, seed, width, height);
    return std::find(kDrawCases, kDrawCases + kDrawCaseCount, which) != kDrawCases + kDrawCaseCount
               ? build(a, which, width, height)
               : nullptr;
}

// Each call answers the next of four textures, each under a version of its own.
bool hostile_texture(ryx_texture_info* info) {
    if (g_mode != kEveryCase && g_mode != kTextureCase)
        return false;
    hostile_texture_case(g_calls[kTextureArena]++, ++g_texture_version, info);
    return true;
}

void hostile_texture_case(unsigned which, uint32_t version, ryx_texture_info* info) {
    Arena& a = fresh_arena(kTextureArena);
    switch (which % 4) {
    case 0: // no pixel to read: the pixels begin at the guard page
        *info = {0, 0, take<uint8_t>(a, 0), version};
        break;
    case 1: { // a size whose bytes do not fit in 32 bits, over 64 bytes
        uint8_t* pixels = take<uint8_t>(a, 64);
        std::fill(pixels, pixels + 64, 0xFF);
        *info = {1u << 20, 1u << 20, pixels, version};
        break;
    }
    case 2:
        *info = {kTextureSide, kTextureSide, nullptr, version};
        break;
    default: { // the atlas, red and blue trading places at every call
        uint8_t* pixels = take<uint8_t>(a, kTextureSide * kTextureSide * 4);
        paint_texture(0, kTextureSide, kTextureSide, version % 2 != 0, pixels);
        *info = {kTextureSide, kTextureSide, pixels, version};
        break;
    }
    }
}

void hostile_frame(ryx_frame& f) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    if (g_mode == kEveryCase || g_mode == kFrameCase) {
        for (float& q : f.attitude)
            q = kNaN;
        for (ryx_motor& m : f.motors)
            m.spin = kNaN;
        f.cameras[0].lens_k1 = f.cameras[0].lens_k2 = kNaN;
        f.cameras[0].lens_scale = std::numeric_limits<float>::infinity();
    }
    if (g_mode == kEveryCase || g_mode == kVideoCase) {
        const bool huge = g_video_frames++ % 2 != 0;
        f.video_flags = 0x7;
        f.video_width = f.video_height = huge ? 1000000000u : 0u;
        f.camera_aspect = f.display_aspect = kNaN;
        f.line_count = 100000;
        f.osd_rows = huge ? 99 : 0;
        f.field_counter = kStuckField;
        f.field_parity = kStuckField & 1u;
        std::fill(std::begin(f.osd_chars), std::end(f.osd_chars), uint8_t{0xFF});
    }
}

} // namespace libryx

// Test control: 0 answers normally; k of 1 to 12 answers with hostile case k where it
// concerns the function called; -1 with every case in turn, each function advancing to its
// next case at each call (the frame's cases 10 and 12 both in every frame).
RYX_EXPORT void tb_ryx_set_hostile(int mode) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_mode = mode;
    std::fill(g_calls, g_calls + kArenaCount, 0u);
    g_video_frames = 0;
    log(1, "hostile mode %d", mode);
}
