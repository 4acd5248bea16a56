#include "world.h"

#include "anims.h"
#include "device_hooks.h"
#include "entities.h"
#include "player.h"
#include "game_time.h"
#include "game_vars.h"
#include "state_check.h"
#include "test_card.h"

#include <d3d9.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <map>
#include <vector>

#pragma GCC diagnostic ignored "-Wattributes" // thiscall on a free function

using namespace game_vars;

namespace {

HWND g_window = nullptr;
IDirect3D9* g_d3d = nullptr;
D3DPRESENT_PARAMETERS g_present{};
std::vector<std::string> g_trace;      // the events of the pass under way
std::vector<std::string> g_last_trace; // those of the last pass that ended
std::string g_last_los;
std::vector<std::string> g_help;
std::string g_screenshot_path; // taken at the next end of a game-loop pass
bool g_scene_open = false;     // BeginScene was called and EndScene is still to come

// The render target that another plug-in binds at the end of the frame, for a few passes.
int g_foreign_passes = 0;
IDirect3DSurface9* g_foreign_target = nullptr;
bool g_foreign_bound = false;

// Text the game has queued and draws at its next text flush: rectangles in pixels, left half
// opaque and right half translucent.
struct TextQuad {
    int x0, xm, x1, y0, y1;
    D3DCOLOR rgb;
};
constexpr int kMaxText = 16;
TextQuad g_text[kMaxText];
int g_text_count = 0;

bool save_back_buffer(const std::string& path);

struct Counts {
    unsigned idle, frontend, process, pads, fov, scene, present, hud, radio, pickup, messages,
        garage, hud_after_fade, mouse, hide_peds, line_of_sight, flush_text, release_video_memory,
        pause_menu, render_list, effects, effects_in_scene;
};
Counts g_counts;

void event(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
void event(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_trace.push_back(text);
}

void begin_pass() {
    g_trace.clear();
}

// Calls of the game's functions with arguments (or answers) other than the game's: how many,
// and, for each function, the first one's description.
unsigned g_bad_calls = 0;
std::map<std::string, std::string> g_first_bad;
bool g_in_render_2d = false; // the 2D drawing of the game loop runs

// Events between the end of this pass and the beginning of the next belong to neither.
void end_pass() {
    g_last_trace.swap(g_trace);
    g_trace.clear();
    device_hooks::end_pass();
}

LRESULT CALLBACK window_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    return DefWindowProcA(w, msg, wp, lp);
}

} // namespace
extern "C" IDirect3DDevice9* tb_device;
namespace {

struct Vertex {
    float x, y, z;
    D3DCOLOR color;
};

// View and projection from the game camera's matrix rows and the draw field of view.
void set_camera_transforms() {
    const float* r0 = &var<float>(kCamRight);
    const float* f = &var<float>(kCamForward);
    const float* u = &var<float>(kCamUp);
    const float* e = &var<float>(kCamPos);
    const float r[3] = {-r0[0], -r0[1], -r0[2]}; // the first row points left
    D3DMATRIX view = {};
    for (int i = 0; i < 3; ++i) {
        view.m[i][0] = r[i];
        view.m[i][1] = u[i];
        view.m[i][2] = f[i];
    }
    view.m[3][0] = -(r[0] * e[0] + r[1] * e[1] + r[2] * e[2]);
    view.m[3][1] = -(u[0] * e[0] + u[1] * e[1] + u[2] * e[2]);
    view.m[3][2] = -(f[0] * e[0] + f[1] * e[1] + f[2] * e[2]);
    view.m[3][3] = 1.0f;
    const float fov = var<float>(kDrawFov) / kDeg;
    const float aspect = static_cast<float>(g_present.BackBufferWidth) /
                         static_cast<float>(g_present.BackBufferHeight);
    const float zn = 0.05f, zf = 2000.0f;
    const float ys = 1.0f / std::tan(0.5f * (fov > 0.01f ? fov : 1.2f));
    D3DMATRIX proj = {};
    proj.m[0][0] = ys / aspect;
    proj.m[1][1] = ys;
    proj.m[2][2] = zf / (zf - zn);
    proj.m[2][3] = 1.0f;
    proj.m[3][2] = -zn * zf / (zf - zn);
    D3DMATRIX world = {};
    for (int i = 0; i < 4; ++i)
        world.m[i][i] = 1.0f;
    tb_device->SetTransform(D3DTS_WORLD, &world);
    tb_device->SetTransform(D3DTS_VIEW, &view);
    tb_device->SetTransform(D3DTS_PROJECTION, &proj);
}

void draw_box(const float* lo, const float* hi, unsigned rgb) {
    Vertex v[36];
    int n = 0;
    // Six faces, each two triangles, shaded by its direction.
    static const int faces[6][4][3] = {
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}},
        {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}}, {{0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}},
        {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}}, {{1, 0, 0}, {1, 0, 1}, {1, 1, 1}, {1, 1, 0}},
    };
    static const float shade[6] = {0.5f, 1.0f, 0.7f, 0.8f, 0.6f, 0.9f};
    for (int f = 0; f < 6; ++f) {
        auto channel = [&](unsigned shift) {
            return static_cast<int>(static_cast<float>(rgb >> shift & 255) * shade[f]);
        };
        const D3DCOLOR c = D3DCOLOR_XRGB(channel(16), channel(8), channel(0));
        Vertex q[4];
        for (int k = 0; k < 4; ++k)
            q[k] = {faces[f][k][0] ? hi[0] : lo[0], faces[f][k][1] ? hi[1] : lo[1],
                    faces[f][k][2] ? hi[2] : lo[2], c};
        for (int k : {0, 1, 2, 0, 2, 3})
            v[n++] = q[k];
    }
    tb_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 12, v, sizeof(Vertex));
}

// The ground as a checkerboard of 20 m squares around the camera's square (cx, cy), two
// triangles a square, drawn in one call.
constexpr int kGroundReach = 10; // squares each way
constexpr int kGroundSquares = (2 * kGroundReach + 1) * (2 * kGroundReach + 1);
Vertex g_ground[kGroundSquares * 6];

const Vertex* ground_around(int cx, int cy, float gz) {
    Vertex* v = g_ground;
    for (int i = -kGroundReach; i <= kGroundReach; ++i)
        for (int j = -kGroundReach; j <= kGroundReach; ++j) {
            const float x0 = static_cast<float>(cx + i) * 20.0f;
            const float y0 = static_cast<float>(cy + j) * 20.0f;
            const D3DCOLOR c =
                ((cx + i + cy + j) & 1) ? D3DCOLOR_XRGB(60, 110, 50) : D3DCOLOR_XRGB(80, 130, 60);
            const Vertex q[6] = {{x0, y0, gz, c},           {x0 + 20, y0, gz, c},
                                 {x0 + 20, y0 + 20, gz, c}, {x0, y0, gz, c},
                                 {x0 + 20, y0 + 20, gz, c}, {x0, y0 + 20, gz, c}};
            for (const Vertex& corner : q)
                *v++ = corner;
        }
    return g_ground;
}

void draw_world() {
    set_camera_transforms();
    tb_device->SetRenderState(D3DRS_LIGHTING, FALSE);
    tb_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    tb_device->SetRenderState(D3DRS_ZENABLE, TRUE);
    tb_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    // With a test card its picture stands for the world's; the states above are set as ever.
    if (test_card::draw(tb_device))
        return;
    const float* e = &var<float>(kCamPos);
    const int cx = static_cast<int>(std::floor(e[0] / 20.0f)),
              cy = static_cast<int>(std::floor(e[1] / 20.0f));
    const Vertex* ground = ground_around(cx, cy, entities::ground_z());
    tb_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, kGroundSquares * 2, ground, sizeof(Vertex));
    entities::draw_render_list(&draw_box);
}

struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
};

// Two triangles over the pixels [x0, x1) x [y0, y1).
ScreenVertex* put_rect(ScreenVertex* v, int x0, int y0, int x1, int y1, D3DCOLOR c) {
    const float l = static_cast<float>(x0) - 0.5f, r = static_cast<float>(x1) - 0.5f,
                t = static_cast<float>(y0) - 0.5f, b = static_cast<float>(y1) - 0.5f;
    const ScreenVertex q[6] = {{l, t, 0, 1, c}, {r, t, 0, 1, c}, {r, b, 0, 1, c},
                               {l, t, 0, 1, c}, {r, b, 0, 1, c}, {l, b, 0, 1, c}};
    for (const ScreenVertex& corner : q)
        *v++ = corner;
    return v;
}

// Draws the queued text with the states the game sets for text, and puts back every state
// it changed.
void draw_text_queue() {
    static ScreenVertex v[kMaxText * 12];
    ScreenVertex* end = v;
    for (int i = 0; i < g_text_count; ++i) {
        const TextQuad& q = g_text[i];
        end = put_rect(end, q.x0, q.y0, q.xm, q.y1, q.rgb | 0xFF000000u);
        end = put_rect(end, q.xm, q.y0, q.x1, q.y1, q.rgb | 0x80000000u);
    }
    IDirect3DDevice9* d = tb_device;
    IDirect3DStateBlock9* saved = nullptr;
    if (FAILED(d->CreateStateBlock(D3DSBT_ALL, &saved)))
        return;
    static const struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } kStates[] = {
        {D3DRS_ALPHABLENDENABLE, TRUE},
        {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
        {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
        {D3DRS_BLENDOP, D3DBLENDOP_ADD},
        {D3DRS_ZENABLE, FALSE},
        {D3DRS_ZWRITEENABLE, FALSE},
        {D3DRS_ALPHATESTENABLE, FALSE},
        {D3DRS_CULLMODE, D3DCULL_NONE},
        {D3DRS_LIGHTING, FALSE},
        {D3DRS_FOGENABLE, FALSE},
        {D3DRS_SCISSORTESTENABLE, FALSE},
        {D3DRS_STENCILENABLE, FALSE},
    };
    for (const auto& s : kStates)
        d->SetRenderState(s.state, s.value);
    d->SetTexture(0, nullptr);
    d->SetVertexShader(nullptr);
    d->SetPixelShader(nullptr);
    d->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(end - v) / 3, v, sizeof(ScreenVertex));
    saved->Apply();
    saved->Release();
}

// Puts the back buffer back as render target 0 where another plug-in had bound its own.
void unbind_foreign_target() {
    if (!g_foreign_bound)
        return;
    g_foreign_bound = false;
    IDirect3DSurface9* back = nullptr;
    if (SUCCEEDED(tb_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) {
        tb_device->SetRenderTarget(0, back);
        back->Release();
    }
}

// The stand-in's own objects in the default pool, which must go before a device reset.
void release_default_pool() {
    if (g_foreign_target)
        g_foreign_target->Release();
    g_foreign_target = nullptr;
    state_check::release();
}

} // namespace

extern "C" {

// Variables of the game that the image's code reads.
IDirect3DDevice9* tb_device = nullptr;
float tb_fov_request = 70.0f;
float tb_mouse_position[2] = {320.0f, 240.0f};
float tb_los_from[3] = {0.0f, 0.0f, 10.0f};
float tb_los_to[3] = {10.0f, 10.0f, 10.0f};
uint8_t tb_los_flags[7] = {1, 0, 1, 0, 1, 0, 1};
uint8_t tb_los_result = 0;
float tb_render_camera[32] = {}; // the scene's RwCamera: its view window's height at byte 108
extern volatile int16_t tb_esc_key;

// What the hide-pedestrians and mouse calls answered, stored by the image's code.
int tb_hide_peds_answer = 0;
int tb_mouse_answer = 0;

// The image's code found a call answered other than the game expects.
void tb_sa_bad_answer(const char* what, uint32_t answer) {
    game_time::Scope scope;
    world::bad_call(what, "answered %08X", answer);
}
// The image's code marks its 2D drawing.
void tb_in_render_2d(int running) {
    game_time::Scope scope;
    g_in_render_2d = running != 0;
}

// The game's functions. Each one's time counts as the game's.
void tb_idle_begin() {
    game_time::Scope scope;
    ++g_counts.idle;
    begin_pass();
}
void tb_frontend_begin() {
    game_time::Scope scope;
    ++g_counts.frontend;
    begin_pass();
    event("frontend");
    if (tb_device) {
        tb_device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(20, 20, 40), 1.0f, 0);
        g_scene_open = SUCCEEDED(tb_device->BeginScene());
    }
}
void tb_advance_game_time();
void tb_apply_fov(float fov);

void tb_process_begin() {
    game_time::Scope scope;
    ++g_counts.process;
    tb_advance_game_time();
    event("process");
}
void tb_process_end() {
    game_time::Scope scope;
    // The pause menu opens while the game sees Esc.
    if (tb_esc_key != 0) {
        ++g_counts.pause_menu;
        event("pause");
    }
}
void tb_update_pads() {
    game_time::Scope scope;
    ++g_counts.pads;
    tb_esc_key = (GetAsyncKeyState(VK_ESCAPE) & 0x8000) ? 255 : 0;
    event("pads");
}
// The camera's field of view, which a plug-in may change on its way: one in degrees that no
// camera has (a stray stack word read as a float, most likely) is a bad call.
void tb_set_fov(float fov) {
    game_time::Scope scope;
    ++g_counts.fov;
    event("fov:%g", fov);
    if (!(fov >= 0.01f && fov < 180.0f))
        world::bad_call("fov", "%g degrees", fov);
    tb_apply_fov(fov);
}
// The camera's test of the pedestrians near it: its position and forward rows and its caller's
// local holding 999999.
bool tb_hide_peds(const float* position, const float* direction, const float* nearest) {
    game_time::Scope scope;
    ++g_counts.hide_peds;
    const bool args = position == &var<float>(kCamPos) && direction == &var<float>(kCamForward);
    const bool ok = args && nearest && *nearest == 999999.0f;
    event("hide_peds:%s", ok ? "args" : "BAD");
    if (!ok)
        world::bad_call("hide_peds", "position %p direction %p nearest %p",
                        static_cast<const void*>(position), static_cast<const void*>(direction),
                        static_cast<const void*>(nearest));
    return true;
}
// The cover search's test whether the line between two points is clear: the world's first hit
// of the kinds the first five flags name (buildings, vehicles, pedestrians, objects, dummies);
// the see-through and camera-ignore checks change nothing in this world.
// Its caller passes its two vectors and its seven flags; with others the test is not made.
bool tb_line_of_sight(const float* from, const float* to, bool f1, bool f2, bool f3, bool f4,
                      bool f5, bool f6, bool f7) {
    game_time::Scope scope;
    ++g_counts.line_of_sight;
    const bool given[7] = {f1, f2, f3, f4, f5, f6, f7};
    bool flags = true;
    for (int i = 0; i < 7; ++i)
        flags = flags && given[i] == (tb_los_flags[i] != 0);
    if (from != tb_los_from || to != tb_los_to || !flags) {
        world::bad_call("los", "from %p to %p flags %d%d%d%d%d%d%d", static_cast<const void*>(from),
                        static_cast<const void*>(to), f1, f2, f3, f4, f5, f6, f7);
        g_last_los = "BAD";
        event("los");
        return false;
    }
    char text[160];
    std::snprintf(text, sizeof text, "%g,%g,%g>%g,%g,%g:%d%d%d%d%d%d%d", from[0], from[1], from[2],
                  to[0], to[1], to[2], f1, f2, f3, f4, f5, f6, f7);
    g_last_los = text;
    event("los");
    const bool kinds[5] = {f1, f2, f3, f4, f5};
    float at = 0, normal[3];
    return entities::first_hit(from, to, kinds, at, normal) == nullptr;
}
// The centre of the screen, as a point of two floats.
int tb_set_mouse_position(const float* position) {
    game_time::Scope scope;
    ++g_counts.mouse;
    const bool ok = position == tb_mouse_position;
    event("mouse:%s", ok ? "args" : "BAD");
    if (!ok)
        world::bad_call("mouse", "position %p", static_cast<const void*>(position));
    return 0;
}
// The render list: what the scene draws, as it is now.
void tb_construct_render_list() {
    game_time::Scope scope;
    ++g_counts.render_list;
    event("render_list");
    entities::build_render_list();
}
// The effects pass, with the frame's scene still open (it draws nothing of its own here).
void tb_render_effects() {
    game_time::Scope scope;
    ++g_counts.effects;
    if (g_scene_open)
        ++g_counts.effects_in_scene;
    event("effects");
}
// Clears, opens the frame's scene and draws the world from the render list; the scene stays
// open until the end of the frame, so what plug-ins draw afterwards lies inside it.
void tb_render_scene() {
    game_time::Scope scope;
    ++g_counts.scene;
    event("scene");
    if (!tb_device)
        return;
    tb_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(90, 140, 200),
                     1.0f, 0);
    if (SUCCEEDED(tb_device->BeginScene())) {
        g_scene_open = true;
        draw_world();
    }
    state_check::mark(state_check::kScene);
}
void tb_draw_pickup_text() {
    game_time::Scope scope;
    ++g_counts.pickup;
    event("pickup");
}
// A member of the audio engine.
void __attribute__((thiscall)) tb_draw_radio_name(void* self) {
    game_time::Scope scope;
    ++g_counts.radio;
    const bool ok = self == &var<uint8_t>(kAudioEngine);
    event("radio:%s", ok ? "this" : "BAD");
    if (!ok)
        world::bad_call("radio", "this %p", self);
}
void tb_draw_hud() {
    game_time::Scope scope;
    ++g_counts.hud;
    event("hud");
}
// The game passes a bool, true from its 2D drawing (big messages too) and false after the
// screen fade; only the low byte of the word counts.
void tb_draw_messages(uint32_t word) {
    game_time::Scope scope;
    ++g_counts.messages;
    const unsigned flag = word & 0xFF;
    event("messages:%u", flag);
    if (flag != (g_in_render_2d ? 1u : 0u))
        world::bad_call("messages", "%u %s", flag,
                        g_in_render_2d ? "in the 2D drawing" : "after the fade");
}
// Queues the garage text: a rectangle in the top part of the picture, drawn at the next flush.
void tb_draw_garage_text() {
    game_time::Scope scope;
    ++g_counts.garage;
    event("garage");
    if (g_text_count == kMaxText)
        return;
    const auto at = [](float f, UINT size) {
        return static_cast<int>(std::lround(f * static_cast<float>(size)));
    };
    const UINT w = g_present.BackBufferWidth, h = g_present.BackBufferHeight;
    g_text[g_text_count++] = {at(0.34f, w), at(0.5f, w),  at(0.66f, w),
                              at(0.10f, h), at(0.18f, h), D3DCOLOR_ARGB(0, 255, 220, 0)};
}
void tb_draw_hud_after_fade() {
    game_time::Scope scope;
    ++g_counts.hud_after_fade;
    event("hud_after_fade");
}
// Another plug-in's render target at the end of the frame: bound just before the game loop's
// end-of-frame call.
void tb_bind_foreign_target() {
    game_time::Scope scope;
    if (!tb_device || g_foreign_passes <= 0)
        return;
    --g_foreign_passes;
    D3DSURFACE_DESC desc{};
    if (g_foreign_target && SUCCEEDED(g_foreign_target->GetDesc(&desc)) &&
        (desc.Width != g_present.BackBufferWidth || desc.Height != g_present.BackBufferHeight)) {
        g_foreign_target->Release();
        g_foreign_target = nullptr;
    }
    if (!g_foreign_target &&
        FAILED(tb_device->CreateRenderTarget(g_present.BackBufferWidth, g_present.BackBufferHeight,
                                             g_present.BackBufferFormat, D3DMULTISAMPLE_NONE, 0,
                                             FALSE, &g_foreign_target, nullptr)))
        g_foreign_target = nullptr;
    g_foreign_bound =
        g_foreign_target && SUCCEEDED(tb_device->SetRenderTarget(0, g_foreign_target));
}
// The end of the frame: closes the scene, takes the requested screenshot and presents. The
// game passes the scene's camera and is answered it.
void* tb_camera_end_update(void* camera) {
    game_time::Scope scope;
    state_check::check_end_of_frame();
    event("end_update");
    if (camera != tb_render_camera)
        world::bad_call("end_update", "camera %p, not the scene's %p", camera,
                        static_cast<void*>(tb_render_camera));
    if (tb_device) {
        unbind_foreign_target();
        if (g_scene_open)
            tb_device->EndScene();
        g_scene_open = false;
        if (!g_screenshot_path.empty()) {
            save_back_buffer(g_screenshot_path);
            g_screenshot_path.clear();
        }
        if (SUCCEEDED(tb_device->Present(nullptr, nullptr, nullptr, nullptr)))
            ++g_counts.present;
    }
    entities::clear_render_list();
    end_pass();
    return camera;
}
// Draws the queued text into the current render target and empties the queue.
void tb_flush_text() {
    game_time::Scope scope;
    ++g_counts.flush_text;
    event("flush_text");
    if (tb_device && g_text_count > 0)
        draw_text_queue();
    g_text_count = 0;
}
void tb_show_help_message(const char* text, bool, bool, bool) {
    game_time::Scope scope;
    g_help.push_back(text);
}
int tb_release_video_memory() {
    game_time::Scope scope;
    ++g_counts.release_video_memory;
    return 1;
}
}

namespace {

std::string format_error(const char* what, unsigned long code) {
    char text[64];
    std::snprintf(text, sizeof text, "%s (0x%08lx)", what, code);
    return text;
}

// Calls attempt(error) up to thirty times until it answers true: on a heavily loaded machine
// Wine may not have the new desktop ready in time (seen failing three times in a row while
// several games rendered the video feed, and ten times, 5 s, with many games starting at
// once). Each failure is noted in the game's diagnostics with the error code attempt gave, and
// followed by half a second's wait.
template <class Attempt>
bool with_retries(const char* what, unsigned long& error, Attempt attempt) {
    constexpr int kAttempts = 30;
    for (int i = 0; i < kAttempts; ++i) {
        if (attempt(error))
            return true;
        std::fprintf(stderr, "%s creation failed (0x%08lx)\n", what, error);
        Sleep(500);
    }
    return false;
}

} // namespace

namespace world {

std::string open_window(bool with_device) {
    tb_render_camera[kViewWindow] = 0.5f;
    entities::init();
    WNDCLASSA wc{};
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "gta_sa_standin";
    RegisterClassA(&wc);
    unsigned long error = 0;
    const bool window = with_retries("window", error, [&](unsigned long& e) {
        g_window = CreateWindowA(wc.lpszClassName, "GTA: San Andreas (stand-in)",
                                 WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                                 wc.hInstance, nullptr);
        if (!g_window)
            e = GetLastError();
        return g_window != nullptr;
    });
    if (!window)
        return format_error("no window", error);
    // The game starts in front; on a busy machine the desktop may take a moment to agree.
    bring_to_front();
    if (!with_device)
        return "";
    g_d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!g_d3d)
        return "no Direct3D 9";
    g_present.Windowed = TRUE;
    g_present.SwapEffect = D3DSWAPEFFECT_DISCARD;
    g_present.BackBufferFormat = D3DFMT_X8R8G8B8;
    g_present.BackBufferWidth = 640;
    g_present.BackBufferHeight = 480;
    g_present.EnableAutoDepthStencil = TRUE;
    g_present.AutoDepthStencilFormat = D3DFMT_D24S8;
    g_present.hDeviceWindow = g_window;
    const bool device = with_retries("device", error, [](unsigned long& e) {
        const HRESULT hr =
            g_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, g_window,
                                D3DCREATE_SOFTWARE_VERTEXPROCESSING, &g_present, &tb_device);
        e = static_cast<unsigned long>(hr);
        return SUCCEEDED(hr);
    });
    if (!device)
        return format_error("no device", error);
    device_hooks::install(tb_device);
    return "";
}

void close_window() {
    test_card::release();
    if (tb_device)
        tb_device->Release();
    if (g_d3d)
        g_d3d->Release();
    tb_device = nullptr;
    g_d3d = nullptr;
    // The window goes with the process: under Wine, destroying it first makes the exit wait
    // about two seconds.
}

void bring_to_front() {
    for (int i = 0; i < 300 && GetForegroundWindow() != g_window; ++i) {
        SetForegroundWindow(g_window);
        SetFocus(g_window);
        pump_messages();
        Sleep(10);
    }
}

void pump_messages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void set_back_buffer_size(unsigned width, unsigned height) {
    g_present.BackBufferWidth = width;
    g_present.BackBufferHeight = height;
}

bool reset_device() {
    game_time::Scope scope;
    release_default_pool();
    return !tb_device || SUCCEEDED(tb_device->Reset(&g_present));
}

void bind_foreign_target(int passes) {
    g_foreign_passes = passes;
}

bool move_cursor(int x, int y) {
    POINT p = {x, y};
    ClientToScreen(g_window, &p);
    SetCursorPos(p.x, p.y);
    for (int i = 0; i < 200; ++i) {
        POINT now{};
        GetCursorPos(&now);
        if (now.x == p.x && now.y == p.y)
            return true;
        pump_messages();
        Sleep(5);
    }
    return false;
}

void client_size(int& width, int& height) {
    RECT r{};
    GetClientRect(g_window, &r);
    width = r.right - r.left;
    height = r.bottom - r.top;
}

namespace {

// The objects probe_device makes (each null when its creation failed) and the creations'
// results, in the order of the answer.
struct Probe {
    IDirect3DTexture9* rt_texture = nullptr;
    IDirect3DTexture9* managed = nullptr;
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* offscreen = nullptr;
    IDirect3DSurface9* back = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DStateBlock9* block = nullptr;
    IDirect3DSurface9* onto = nullptr;
    HRESULT results[7] = {};
};

void create_probe_objects(IDirect3DDevice9* d, Probe& p) {
    static const D3DVERTEXELEMENT9 kElements[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        D3DDECL_END(),
    };
    const HRESULT results[] = {
        d->CreateTexture(1, 1, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                         &p.rt_texture, nullptr),
        d->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &p.managed, nullptr),
        d->CreateRenderTarget(1, 1, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &p.target,
                              nullptr),
        d->CreateOffscreenPlainSurface(1, 1, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &p.offscreen,
                                       nullptr),
        d->CreateVertexDeclaration(kElements, &p.declaration),
        d->CreateStateBlock(D3DSBT_ALL, &p.block),
        d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &p.back),
    };
    std::copy(std::begin(results), std::end(results), p.results);
}

// The back buffer onto the render target, or onto the texture's surface without one.
HRESULT stretch_back_buffer(IDirect3DDevice9* d, Probe& p) {
    if (p.target) {
        p.onto = p.target;
        p.onto->AddRef();
    } else if (p.rt_texture && FAILED(p.rt_texture->GetSurfaceLevel(0, &p.onto))) {
        p.onto = nullptr;
    }
    return p.onto && p.back ? d->StretchRect(p.back, nullptr, p.onto, nullptr, D3DTEXF_NONE)
                            : E_POINTER;
}

void release_probe_objects(Probe& p) {
    for (IUnknown* object :
         std::initializer_list<IUnknown*>{p.rt_texture, p.managed, p.target, p.offscreen,
                                          p.declaration, p.block, p.back, p.onto})
        if (object)
            object->Release();
}

// A triangle drawn from memory, plain and indexed.
void draw_probe_triangle(IDirect3DDevice9* d) {
    struct Corner {
        float x, y, z;
        D3DCOLOR color;
    };
    const Corner triangle[3] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}};
    const uint16_t indices[3] = {0, 1, 2};
    if (SUCCEEDED(d->BeginScene())) {
        d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(Corner));
        d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, indices, D3DFMT_INDEX16, triangle,
                                  sizeof(Corner));
        d->EndScene();
    }
}

} // namespace

std::string probe_device() {
    if (!tb_device)
        return "no device";
    IDirect3DDevice9* d = tb_device;
    Probe p;
    create_probe_objects(d, p);
    const HRESULT stretched = stretch_back_buffer(d, p);
    release_probe_objects(p);
    draw_probe_triangle(d);
    const HRESULT* results = p.results;
    char text[224];
    std::snprintf(text, sizeof text,
                  "rt_texture=%08lX managed_texture=%08lX render_target=%08lX offscreen=%08lX "
                  "stretch_rect=%08lX declaration=%08lX state_block=%08lX",
                  static_cast<unsigned long>(results[0]), static_cast<unsigned long>(results[1]),
                  static_cast<unsigned long>(results[2]), static_cast<unsigned long>(results[3]),
                  static_cast<unsigned long>(stretched), static_cast<unsigned long>(results[4]),
                  static_cast<unsigned long>(results[5]));
    return text;
}

void bad_call(const char* function, const char* format, ...) {
    char text[192];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ++g_bad_calls;
    g_first_bad.emplace(function, text);
    event("BAD %s %s", function, text);
}

std::string bad_calls() {
    std::string names, details;
    for (const auto& [name, first] : g_first_bad) {
        names += (names.empty() ? " " : ",") + name;
        details += "; " + name + " " + first;
    }
    return std::to_string(g_bad_calls) + names + details;
}

std::string last_trace() {
    std::string text;
    for (const std::string& e : g_last_trace)
        text += (text.empty() ? "" : ",") + e;
    return text;
}

std::string counts() {
    char text[512];
    const Counts& c = g_counts;
    std::snprintf(text, sizeof text,
                  "idle=%u frontend=%u process=%u pads=%u fov=%u scene=%u present=%u hud=%u "
                  "radio=%u pickup=%u messages=%u garage=%u hud_after_fade=%u mouse=%u "
                  "hide_peds=%u los=%u flush_text=%u release_video_memory=%u pause=%u "
                  "render_list=%u effects=%u effects_in_scene=%u",
                  c.idle, c.frontend, c.process, c.pads, c.fov, c.scene, c.present, c.hud, c.radio,
                  c.pickup, c.messages, c.garage, c.hud_after_fade, c.mouse, c.hide_peds,
                  c.line_of_sight, c.flush_text, c.release_video_memory, c.pause_menu,
                  c.render_list, c.effects, c.effects_in_scene);
    return std::string(text) + " " + entities::counts() + " " + player::counts() + " " +
           anims::counts();
}

bool run_cover_search(const LosRequest& request, void (*cover_search)()) {
    float from[3], to[3];
    uint8_t flags[7];
    std::memcpy(from, tb_los_from, sizeof from);
    std::memcpy(to, tb_los_to, sizeof to);
    std::memcpy(flags, tb_los_flags, sizeof flags);
    std::memcpy(tb_los_from, request.from, sizeof from);
    std::memcpy(tb_los_to, request.to, sizeof to);
    for (int i = 0; i < 7; ++i)
        tb_los_flags[i] = request.flags[i];
    tb_los_result = 0xEE;
    cover_search();
    const bool result = tb_los_result != 0;
    std::memcpy(tb_los_from, from, sizeof from);
    std::memcpy(tb_los_to, to, sizeof to);
    std::memcpy(tb_los_flags, flags, sizeof flags);
    return result;
}

unsigned line_of_sight_calls() {
    return g_counts.line_of_sight;
}
std::string last_line_of_sight() {
    return g_last_los;
}

void request_screenshot(const std::string& path) {
    g_screenshot_path = path;
}

} // namespace world

namespace {

bool save_back_buffer(const std::string& path) {
    if (!tb_device)
        return false;
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* copy = nullptr;
    bool ok = false;
    const UINT w = g_present.BackBufferWidth, h = g_present.BackBufferHeight;
    if (SUCCEEDED(tb_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) &&
        SUCCEEDED(tb_device->CreateOffscreenPlainSurface(w, h, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                         &copy, nullptr)) &&
        SUCCEEDED(tb_device->GetRenderTargetData(back, copy))) {
        D3DLOCKED_RECT rect;
        if (SUCCEEDED(copy->LockRect(&rect, nullptr, D3DLOCK_READONLY))) {
            const uint32_t row = (w * 3 + 3) & ~3u;
            std::vector<uint8_t> file(54 + row * h);
            auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
            file[0] = 'B';
            file[1] = 'M';
            put32(2, static_cast<uint32_t>(file.size()));
            put32(10, 54);
            put32(14, 40);
            put32(18, w);
            put32(22, h);
            file[26] = 1;
            file[28] = 24;
            for (UINT y = 0; y < h; ++y) {
                const uint8_t* src =
                    static_cast<const uint8_t*>(rect.pBits) + (h - 1 - y) * rect.Pitch;
                uint8_t* dst = &file[54 + y * row];
                for (UINT x = 0; x < w; ++x)
                    std::memcpy(dst + 3 * x, src + 4 * x, 3);
            }
            copy->UnlockRect();
            if (FILE* f = std::fopen(path.c_str(), "wb")) {
                ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
                std::fclose(f);
            }
        }
    }
    if (copy)
        copy->Release();
    if (back)
        back->Release();
    return ok;
}

} // namespace

namespace world {

unsigned help_count() {
    return static_cast<unsigned>(g_help.size());
}
std::string last_help() {
    return g_help.empty() ? "" : g_help.back();
}

} // namespace world
