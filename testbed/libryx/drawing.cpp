// The stand-in library's pictures: three textures (the third the OSD chip's font from
// font.cpp), the OSD's draw data over the frame, and the overlay with its panel, action
// button and mouse cursor.

#include "shared.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace libryx;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kOrange = 0xFF0080FFu;  // 255, 128, 0
constexpr uint32_t kMagenta = 0xFFFF00FFu; // 255, 0, 255
constexpr uint32_t kGreen = 0xFF00FF00u;   // 0, 255, 0
constexpr uint32_t kActionTint = 0xFF40A0FFu;
constexpr uint64_t kAtlas = 0, kPanel = 1;
constexpr uint64_t kUntextured = 3, kUntexturedBar = 4;
constexpr Rect kPanelRect = {40, 40, 240, 200};
constexpr Rect kActionRect = {40, 40, 240, 70};
constexpr float kCursor = 6;
constexpr uint32_t kBaseSize[kTextureCount][2] = {{64, 64}, {37, 20}, {kFontWidth, kFontHeight}};
constexpr int kMaxTextureSide = 999;

struct Texture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    uint32_t version = 0;
    bool changed = false; // the content a bump gives
};
Texture g_textures[kTextureCount];

// Draw data of up to two lists, valid until the next call that builds it.
struct DrawData {
    DrawList lists[2];
    ryx_draw_list records[2];
    ryx_draw_data data;
};
DrawData g_osd;
DrawData g_overlay;
bool g_osd_on = true;
bool g_index_counts = true; // the lists give their index counts (byte 12)

float g_display[3]; // width, height, scale
float g_mouse[2];
bool g_buttons[3];
std::string g_button_log; // "button:down" of every button event since last asked
int g_renders = 0;
float g_first_dt = 0;
std::string g_action_label;
int g_action_pending = 0;

void paint(uint32_t id) {
    Texture& t = g_textures[id];
    t.pixels.resize(static_cast<size_t>(t.width) * t.height * 4);
    paint_texture(id, t.width, t.height, t.changed, t.pixels.data());
}

const ryx_draw_data* finish(DrawData& d, uint32_t list_count, float w, float h) {
    for (uint32_t i = 0; i < list_count; ++i) {
        const DrawList& l = d.lists[i];
        d.records[i] = {
            l.vertices.data(), static_cast<uint32_t>(l.vertices.size()),
            l.indices.data(),  g_index_counts ? static_cast<uint32_t>(l.indices.size()) : 0u,
            l.commands.data(), static_cast<uint32_t>(l.commands.size())};
    }
    d.data = {w, h, list_count, list_count ? d.records : nullptr};
    return &d.data;
}

} // namespace

namespace libryx {

void paint_texture(uint32_t id, uint32_t width, uint32_t height, bool changed, uint8_t* out) {
    struct Rgba {
        uint8_t r, g, b, a;
    };
    constexpr Rgba kRed = {255, 0, 0, 255}, kBlue = {0, 0, 255, 255}, kGreen = {0, 255, 0, 255},
                   kGlass = {255, 255, 255, 128}, kLit = {255, 255, 255, 255},
                   kLitChanged = {255, 255, 0, 255}, kFill = {60, 70, 90, 255},
                   kFillChanged = {90, 70, 60, 255}, kClear = {0, 0, 0, 0};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            Rgba c;
            if (id == 0) {
                // Quadrants: red and blue above (swapped once changed), half-transparent
                // white and green below.
                const bool left = x * 2 < width, top = y * 2 < height;
                c = top ? (left != changed ? kRed : kBlue) : left ? kGlass : kGreen;
            } else if (id == 1) {
                // A one-pixel white border around a blue-grey fill (brown once changed).
                const bool border = x == 0 || y == 0 || x == width - 1 || y == height - 1;
                c = border ? kLit : changed ? kFillChanged : kFill;
            } else {
                // The OSD chip's font (font.cpp), drawn at the texture's size: white glyphs
                // on clear texels, yellow once changed.
                const bool lit =
                    font_texel(static_cast<uint32_t>(uint64_t{x} * kFontWidth / width),
                               static_cast<uint32_t>(uint64_t{y} * kFontHeight / height));
                c = !lit ? kClear : changed ? kLitChanged : kLit;
            }
            uint8_t* p = out + (static_cast<size_t>(y) * width + x) * 4;
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
}

void make_textures() {
    if (g_textures[0].version != 0)
        return;
    for (uint32_t id = 0; id < kTextureCount; ++id) {
        Texture& t = g_textures[id];
        t.width = kBaseSize[id][0];
        t.height = kBaseSize[id][1];
        t.version = 1;
        paint(id);
    }
}

uint32_t add_vertices(DrawList& list, Rect r, uint32_t rgba) {
    const auto first = static_cast<uint32_t>(list.vertices.size());
    list.vertices.push_back({r.x0, r.y0, 0, 0, rgba});
    list.vertices.push_back({r.x1, r.y0, 1, 0, rgba});
    list.vertices.push_back({r.x1, r.y1, 1, 1, rgba});
    list.vertices.push_back({r.x0, r.y1, 0, 1, rgba});
    return first;
}

void add_command(DrawList& list, Rect clip, uint64_t texture, uint32_t first_index,
                 uint32_t index_count, uint32_t vertex_offset) {
    ryx_draw_command c{};
    c.clip[0] = clip.x0;
    c.clip[1] = clip.y0;
    c.clip[2] = clip.x1;
    c.clip[3] = clip.y1;
    c.texture = texture;
    c.first_index = first_index;
    c.index_count = index_count;
    c.vertex_offset = vertex_offset;
    list.commands.push_back(c);
}

void add_quad(DrawList& list, Rect quad, Rect clip, uint32_t rgba, uint64_t texture,
              bool relative) {
    const uint32_t first = add_vertices(list, quad, rgba);
    const uint32_t offset = relative ? first : 0;
    const auto first_index = static_cast<uint32_t>(list.indices.size());
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
        list.indices.push_back(first - offset + i);
    add_command(list, clip, texture, first_index, 6, offset);
}

} // namespace libryx

// Test control: opens or closes the overlay as its own key would.
RYX_EXPORT void tb_ryx_set_overlay_open(int open) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_overlay_open = open != 0;
}

// Test control: 0 leaves the OSD's draw data empty, 1 draws it.
RYX_EXPORT void tb_ryx_set_osd(int on) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_osd_on = on != 0;
}

// Test control: 1 (at start) gives each list's index count, 0 leaves it 0 as a library may
// that does not fill it in.
RYX_EXPORT void tb_ryx_set_index_counts(int given) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_index_counts = given != 0;
}

// Test control: changes a texture's content (again: back) under a new version.
RYX_EXPORT void tb_ryx_bump_texture(int id) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (id < 0 || static_cast<uint32_t>(id) >= kTextureCount) {
        log(2, "no texture %d to change", id);
        return;
    }
    make_textures();
    Texture& t = g_textures[id];
    t.changed = !t.changed;
    ++t.version;
    paint(static_cast<uint32_t>(id));
}

// Test control: id * 1000000 + width * 1000 + height gives the texture that size (its
// pattern drawn at that size) under a new version.
RYX_EXPORT void tb_ryx_set_texture_size(int packed) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    const int id = packed / 1000000, width = packed / 1000 % 1000, height = packed % 1000;
    if (packed < 0 || id >= static_cast<int>(kTextureCount) || width < 1 || height < 1 ||
        width > kMaxTextureSide || height > kMaxTextureSide) {
        log(2, "no texture size %d", packed);
        return;
    }
    make_textures();
    Texture& t = g_textures[id];
    t.width = static_cast<uint32_t>(width);
    t.height = static_cast<uint32_t>(height);
    ++t.version;
    paint(static_cast<uint32_t>(id));
}

// What the host fed the overlay, for tests: the display, the mouse, the renders and the
// button events since last asked (which it then forgets).
RYX_EXPORT void tb_ryx_mouse(char* out, int size) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    std::snprintf(out, static_cast<size_t>(size),
                  "display %.0f %.0f scale %.3f at %.1f %.1f renders %d first_dt %.4f events %s",
                  g_display[0], g_display[1], g_display[2], g_mouse[0], g_mouse[1], g_renders,
                  g_first_dt, g_button_log.empty() ? "none" : g_button_log.c_str());
    g_button_log.clear();
}

// Chooses an overlay action as a click on its button would.
RYX_EXPORT void tb_ryx_choose_action(int) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!g_action_label.empty())
        ++g_action_pending;
}

void libryx::library_texture(uint64_t id, ryx_texture_info* info) {
    const Texture& t = g_textures[id];
    *info = {t.width, t.height, t.pixels.data(), t.version};
}

RYX_EXPORT int ryx_texture_get(uint64_t id, ryx_texture_info* info) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!info || id >= kTextureCount || !g_initialised)
        return kNotFound;
    if (hostile_texture(info))
        return kOk;
    if (int result = kOk; chaos_texture(id, info, &result))
        return result;
    library_texture(id, info);
    return kOk;
}

RYX_EXPORT int ryx_overlay_is_open() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (int answer = 0; chaos_flag(&answer, false))
        return answer;
    return g_overlay_open;
}

RYX_EXPORT int ryx_overlay_wants_input() {
    if (int answer = 0; chaos_flag(&answer, true))
        return answer;
    return ryx_overlay_is_open();
}

RYX_EXPORT void ryx_overlay_set_display(float w, float h, float scale) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_display[0] = w;
    g_display[1] = h;
    g_display[2] = scale;
}

RYX_EXPORT void ryx_overlay_mouse_move(float x, float y) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_mouse[0] = x;
    g_mouse[1] = y;
}

// A click on the action button (the panel's top strip) chooses the action.
RYX_EXPORT void ryx_overlay_mouse_button(int button, int down) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    char event[32];
    std::snprintf(event, sizeof event, "%s%d:%d", g_button_log.empty() ? "" : " ", button, down);
    g_button_log += event;
    if (button < 0 || button > 2)
        return;
    const bool pressed = down && !g_buttons[button];
    g_buttons[button] = down != 0;
    if (pressed && button == 0 && g_overlay_open && !g_action_label.empty() &&
        g_mouse[0] >= kActionRect.x0 && g_mouse[0] < kActionRect.x1 &&
        g_mouse[1] >= kActionRect.y0 && g_mouse[1] < kActionRect.y1)
        ++g_action_pending;
}

RYX_EXPORT void ryx_overlay_mouse_wheel(float) {}

// While open: the panel with the action button in one list, the cursor in another.
RYX_EXPORT const ryx_draw_data* ryx_overlay_render(float dt) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (g_renders++ == 0)
        g_first_dt = dt;
    const float w = g_display[0], h = g_display[1];
    if (const ryx_draw_data* hostile = hostile_draw_data(Feed::overlay, w, h))
        return hostile;
    bool chaos = false;
    if (const ryx_draw_data* c = chaos_draw_data(Feed::overlay, w, h, &chaos); chaos)
        return c;
    if (!g_overlay_open)
        return finish(g_overlay, 0, w, h);
    DrawList& panel = g_overlay.lists[0];
    panel.clear();
    add_quad(panel, kPanelRect, kPanelRect, kWhite, kPanel, false);
    if (!g_action_label.empty())
        add_quad(panel, kActionRect, kActionRect, kActionTint, kAtlas, false);
    DrawList& cursor = g_overlay.lists[1];
    cursor.clear();
    const float x = g_mouse[0], y = g_mouse[1];
    add_quad(cursor, {x, y, x + kCursor, y + kCursor}, {0, 0, w, h}, kWhite, kUntextured, false);
    return finish(g_overlay, 2, w, h);
}

// A crosshair in one list, in the style's colour (style 0 white, any other green); in another,
// a throttle bar cut by its clip rectangle and a swatch of the atlas, both drawn with their own
// vertex offsets after four vertices no command uses.
RYX_EXPORT const ryx_draw_data* ryx_osd_draw_data(const ryx_frame* frame, int width, int height,
                                                  uint32_t style) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    if (const ryx_draw_data* hostile = hostile_draw_data(Feed::osd, w, h))
        return hostile;
    bool chaos = false;
    if (const ryx_draw_data* c = chaos_draw_data(Feed::osd, w, h, &chaos); chaos)
        return c;
    if (!g_osd_on || channels_hide_osd())
        return finish(g_osd, 0, w, h);
    const Rect target = {0, 0, w, h};
    DrawList& cross = g_osd.lists[0];
    cross.clear();
    const uint32_t colour = style ? kGreen : kWhite;
    add_quad(cross, {w / 2 - 10, h / 2 - 1, w / 2 + 10, h / 2 + 1}, target, colour, kUntextured,
             false);
    add_quad(cross, {w / 2 - 1, h / 2 - 10, w / 2 + 1, h / 2 + 10}, target, colour, kUntextured,
             false);

    const bool has_throttle =
        frame && ryx::covers(frame->size, offsetof(ryx_frame, throttle) + sizeof frame->throttle);
    const float throttle =
        std::fmin(1.0f, std::fmax(0.0f, has_throttle ? frame->throttle : 0.0f)); // NaN: 0
    const float bar = std::fmax(2.0f, 100.0f * throttle);
    const Rect bar_clip = {20, h - 30 - bar, 30, h - 30};
    const Rect bar_quad = {20, h - 30 - bar - 10, 30, h - 30};
    DrawList& gauges = g_osd.lists[1];
    gauges.clear();
    add_vertices(gauges, bar_quad, kMagenta);
    add_quad(gauges, bar_quad, bar_clip, kOrange, kUntexturedBar, true);
    add_quad(gauges, {40, h - 94, 104, h - 30}, target, kWhite, kAtlas, true);
    return finish(g_osd, 2, w, h);
}

RYX_EXPORT void ryx_overlay_set_action(int id, const char* label) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (id == 1)
        g_action_label = label ? label : "";
}

RYX_EXPORT int ryx_overlay_poll_action() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (int answer = 0; chaos_poll(&answer))
        return answer;
    if (g_action_pending == 0)
        return 0;
    --g_action_pending;
    return 1;
}
