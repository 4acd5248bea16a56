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

// One list, its record taken before its arrays, as the whole of the draw data.
ryx_draw_list* one_list(Arena& a, ryx_draw_data& data, const DrawList& l, float w, float h) {
    auto* list = take<ryx_draw_list>(a, 1);
    *list = publish(a, l);
    data = {w, h, 1, list};
    return list;
}

// Case 1: a list count far beyond the 256 lists there are, the first the crosshair.
void too_many_lists(Arena& a, ryx_draw_data& data, float w, float h) {
    auto* lists = take<ryx_draw_list>(a, kRealCount);
    std::fill(lists, lists + kRealCount, ryx_draw_list{});
    lists[0] = publish(a, crosshair(w, h));
    data = {w, h, kHuge, lists};
}

// Case 2: three lists declared and none given.
void lists_missing(Arena&, ryx_draw_data& data, float, float) {
    data.list_count = 3;
}

// Case 3: three bars, the first without vertices, the second without indices, the third
// without commands (and two of them declared).
void arrays_missing(Arena& a, ryx_draw_data& data, float w, float h) {
    auto* lists = take<ryx_draw_list>(a, 3);
    for (int i = 0; i < 3; ++i)
        lists[i] = publish(a, bar(w, h));
    lists[0].vertices = nullptr;
    lists[1].indices = nullptr;
    lists[2].commands = nullptr;
    lists[2].command_count = 2;
    data = {w, h, 3, lists};
}

// Case 4: the crosshair under a vertex count far beyond its 8 vertices.
void too_many_vertices(Arena& a, ryx_draw_data& data, float w, float h) {
    one_list(a, data, crosshair(w, h), w, h)->vertex_count =
        kHuge; // the commands use vertices 0..7
}

// Case 5: the crosshair's second command running past its indices.
void command_past_indices(Arena& a, ryx_draw_data& data, float w, float h) {
    DrawList& l = crosshair(w, h);
    l.commands[1].index_count = 12; // from index 6 of 12
    one_list(a, data, l, w, h);
}

// Case 6: the bar with index values beyond its vertices under commands of their own.
void indices_beyond_vertices(Arena& a, ryx_draw_data& data, float w, float h) {
    DrawList& l = bar(w, h);
    const Rect target = {0, 0, w, h};
    for (uint32_t i : {0u, 1u, 1000u, 0xFFFFFFFFu, 2u, 3u})
        l.indices.push_back(i);
    add_command(l, target, kUntextured, 6, 3, 0);
    add_command(l, target, kUntextured, 9, 3, 0);
    one_list(a, data, l, w, h);
}

// Case 7: the crosshair's second command beginning past the end of its indices.
void first_index_past_end(Arena& a, ryx_draw_data& data, float w, float h) {
    DrawList& l = crosshair(w, h);
    l.commands[1].first_index = static_cast<uint32_t>(l.indices.size()) + 100;
    one_list(a, data, l, w, h);
}

// Case 8: four 10 by 10 quads side by side, each under one of the clip rectangles.
void odd_clips(Arena& a, ryx_draw_data& data, float w, float h) {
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
    one_list(a, data, l, w, h);
}

// Case 11: odd index counts and vertex offset, and a command count far beyond the commands.
void odd_commands(Arena& a, ryx_draw_data& data, float w, float h) {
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
    data = {w, h, 2, lists};
}

// The draw-data cases, in the order every case in turn answers them.
struct DrawCase {
    int which;
    void (*build)(Arena& a, ryx_draw_data& data, float w, float h);
};
constexpr DrawCase kDrawCases[] = {{1, too_many_lists},       {2, lists_missing},
                                   {3, arrays_missing},       {4, too_many_vertices},
                                   {5, command_past_indices}, {6, indices_beyond_vertices},
                                   {7, first_index_past_end}, {8, odd_clips},
                                   {11, odd_commands}};
constexpr int kDrawCaseCount = sizeof kDrawCases / sizeof kDrawCases[0];

// The draw case numbered which, nullptr for none.
const DrawCase* draw_case_numbered(int which) {
    const auto found = std::find_if(kDrawCases, kDrawCases + kDrawCaseCount,
                                    [which](const DrawCase& c) { return c.which == which; });
    return found != kDrawCases + kDrawCaseCount ? found : nullptr;
}

const ryx_draw_data* build(Arena& a, const DrawCase& c, float w, float h) {
    auto* data = take<ryx_draw_data>(a, 1);
    *data = {w, h, 0, nullptr};
    c.build(a, *data, w, h);
    return data;
}

// The case this call of a draw-data function answers, nullptr for none.
const DrawCase* draw_case(ArenaId function) {
    if (g_mode == kEveryCase)
        return &kDrawCases[g_calls[function]++ % kDrawCaseCount];
    return draw_case_numbered(g_mode);
}

// The random numbers of build_random: xorshift from the seed, and the values and counts
// drawn from it.
struct Random {
    uint32_t x;

    uint32_t next() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }

    // A number up to twice the scale, or now and then NaN, an infinity or +-1e30.
    float real(float scale) {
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
    }

    // A count below the array's (larger ones are cases 1, 4 and 11, whose arrays are as long
    // as any host reads): a host that believes it must still not read beyond it.
    uint32_t lie(uint32_t truth) {
        switch (next() % 6) {
        case 0:
            return 0u;
        case 1:
            return truth / 2;
        default:
            return truth;
        }
    }

    // An index count of 0 gives none, and the host then takes the commands at their word: so
    // the indices here are never fewer than one, nor their count 0.
    uint32_t lie_indices(uint32_t truth) {
        const uint32_t n = lie(truth);
        return n != 0 ? n : truth;
    }
};

// Commands that may clip, texture and index anything, over the list's indices and vertices.
ryx_draw_command* random_commands(Arena& a, Random& r, uint32_t commands, uint32_t indices,
                                  uint32_t vertices, float w) {
    auto* c = take<ryx_draw_command>(a, commands);
    for (uint32_t i = 0; i < commands; ++i) {
        c[i] = {};
        for (float& f : c[i].clip)
            f = r.real(w);
        c[i].texture = r.next() % 4 ? r.next() % 5 : (uint64_t{r.next()} << 32 | r.next());
        c[i].first_index = r.next() % 4 ? r.next() % (indices + 4) : r.next();
        c[i].index_count = r.next() % 4 ? r.next() % (indices + 4) : r.next();
        c[i].vertex_offset = r.next() % 4 ? r.next() % (vertices + 2) : r.next();
    }
    return c;
}

// One random list: its vertices, indices and commands, each array now and then missing and
// its count now and then smaller.
ryx_draw_list random_list(Arena& a, Random& r, float w, float h) {
    const uint32_t vertices = r.next() % 64, indices = 1 + r.next() % 95, commands = r.next() % 8;
    auto* v = take<ryx_draw_vertex>(a, vertices);
    for (uint32_t i = 0; i < vertices; ++i)
        v[i] = {r.real(w), r.real(h), r.real(1), r.real(1), r.next()};
    auto* ix = take<uint32_t>(a, indices);
    for (uint32_t i = 0; i < indices; ++i)
        ix[i] = r.next() % 4 ? r.next() % (vertices + 2) : r.next();
    auto* c = random_commands(a, r, commands, indices, vertices, w);
    return {r.next() % 16 ? v : nullptr,  r.lie(vertices),
            r.next() % 16 ? ix : nullptr, r.lie_indices(indices),
            r.next() % 16 ? c : nullptr,  r.lie(commands)};
}

// Draw data of random lists from the seed: up to four lists whose arrays end at guard pages,
// with vertices, indices and commands that may be anything, and counts that are true or
// smaller than the arrays.
const ryx_draw_data* build_random(Arena& a, uint32_t seed, float w, float h) {
    Random r{seed | 1u};
    auto* data = take<ryx_draw_data>(a, 1);
    const uint32_t lists = 1 + r.next() % 4;
    auto* list = take<ryx_draw_list>(a, lists);
    for (uint32_t l = 0; l < lists; ++l)
        list[l] = random_list(a, r, w, h);
    *data = {r.next() % 8 ? w : r.real(w), r.next() % 8 ? h : r.real(h),
             r.next() % 8 ? lists : r.lie(lists), list};
    return data;
}

} // namespace

namespace libryx {

const ryx_draw_data* hostile_draw_data(Feed feed, float width, float height) {
    const ArenaId id = feed == Feed::osd ? kOsdArena : kOverlayArena;
    const DrawCase* c = draw_case(id);
    return c ? build(fresh_arena(id), *c, width, height) : nullptr;
}

const ryx_draw_data* hostile_draw_case(Feed feed, int which, uint32_t seed, float width,
                                       float height) {
    Arena& a = fresh_arena(feed == Feed::osd ? kOsdArena : kOverlayArena);
    if (which == kRandomDrawCase)
        return build_random(a, seed, width, height);
    const DrawCase* c = draw_case_numbered(which);
    return c ? build(a, *c, width, height) : nullptr;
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
