// The frame compositor: the goggle picture over the game's back buffer, once per frame. The
// game has drawn its world and HUD; the picture is copied, optionally warped through the lens
// grid or handed to the video feed, covered with static when the signal is lost, and the kept
// game UI, the on-screen display and the settings overlay are laid over it. Every state it
// touches is saved first and put back afterwards.

#include "render.h"

#include "device_state.h"
#include "drone/drone.h"
#include "internal.h"
#include "picture.h"
#include "sim/ryxapi.h"
#include "ryxlog.h"
#include "video.h"
#include "ui_lists.h"

#include <d3d9.h>
#include <windows.h>

#include <atomic>
#include <cmath>
#include <vector>

namespace render {

namespace internal {
// The counter belongs to the caller, so call sites that pass the same one share a single allowance
// of lines.
void log_limited(int& counter, int limit, const char* format, ...) {
    if (counter >= limit)
        return;
    ++counter;
    va_list args;
    va_start(args, format);
    ryxlog::vwrite(format, args);
    va_end(args);
}
} // namespace internal

namespace {

using internal::grow;
using internal::release;

int64_t g_last = 0;
std::atomic<float> g_aspect{16.0f / 9.0f};
IDirect3DTexture9* g_scene = nullptr;
unsigned g_scene_w = 0, g_scene_h = 0;
D3DFORMAT g_scene_format = D3DFMT_UNKNOWN;
bool g_resets_heard = true;
std::vector<Vertex> g_grid;
std::vector<uint16_t> g_grid_indices;
IDirect3DTexture9* g_static = nullptr;
int g_static_reported = 0;
uint32_t g_noise_seed = 0x2545F491u;

void store_aspect(const D3DSURFACE_DESC& desc) {
    // A zero height keeps the previous aspect instead of dividing by zero.
    if (desc.Height > 0)
        g_aspect.exchange(static_cast<float>(desc.Width) / static_cast<float>(desc.Height));
}

// Baseline for the 2D passes here. A pass that changes blending or filtering puts these values
// back before it ends, because the next pass relies on them.
void setup_state(IDirect3DDevice9* d, float w, float h) {
    const D3DVIEWPORT9 viewport = {0, 0, static_cast<DWORD>(w), static_cast<DWORD>(h), 0.0f, 1.0f};
    d->SetViewport(&viewport);
    d->SetPixelShader(nullptr);
    d->SetVertexShader(nullptr);
    d->SetFVF(kVertexFvf);
    // Matched by index with the first 22 entries of kRenderStates, so the order of the two tables
    // must stay the same. The last two entries there are saved and restored but not set here.
    static const DWORD kValues[22] = {
        D3DFILL_SOLID,
        D3DSHADE_GOURAUD,
        FALSE,
        FALSE,
        FALSE,
        D3DCULL_NONE,
        TRUE,
        D3DBLENDOP_ADD,
        D3DBLEND_SRCALPHA,
        D3DBLEND_INVSRCALPHA,
        TRUE,
        D3DBLEND_ONE,
        D3DBLEND_INVSRCALPHA,
        TRUE,
        FALSE,
        FALSE,
        FALSE,
        FALSE,
        TRUE,
        FALSE,
        FALSE,
        0xF,
    };
    for (int i = 0; i < 22; ++i)
        d->SetRenderState(kRenderStates[i], kValues[i]);
    // Texture times vertex colour: the white vertices of the full-screen quad pass the texture
    // through unchanged.
    static const DWORD kStage0[kSavedStage0States] = {
        D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE,   D3DTOP_MODULATE,
        D3DTA_TEXTURE,   D3DTA_DIFFUSE, D3DTTFF_DISABLE,
    };
    for (int i = 0; i < kSavedStage0States; ++i)
        d->SetTextureStageState(0, kStage0States[i], kStage0[i]);
    // Ends the stage cascade here, so a second texture stage left on by the game cannot alter the
    // result.
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    static const DWORD kSampler[kSavedSamplerStates] = {
        D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_NONE, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP, 0,
    };
    for (int i = 0; i < kSavedSamplerStates; ++i)
        d->SetSamplerState(0, kSamplerStates[i], kSampler[i]);
}

// The back buffer is the render target being drawn to, so a pass that samples the picture needs
// this copy. The texture is kept between frames and remade when the size or format changes.
bool copy_scene(IDirect3DDevice9* d, IDirect3DSurface9* back, const D3DSURFACE_DESC& desc) {
    if (!g_scene || g_scene_w != desc.Width || g_scene_h != desc.Height ||
        g_scene_format != desc.Format) {
        release(g_scene);
        g_scene_w = g_scene_h = 0;
        // Render-target usage lets StretchRect write into the texture; the back buffer's own
        // format and size make it a plain copy with no filtering.
        if (FAILED(d->CreateTexture(desc.Width, desc.Height, 1, D3DUSAGE_RENDERTARGET, desc.Format,
                                    D3DPOOL_DEFAULT, &g_scene, nullptr)) ||
            !g_scene) {
            g_scene = nullptr;
            return false;
        }
        g_scene_w = desc.Width;
        g_scene_h = desc.Height;
        g_scene_format = desc.Format;
    }
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(g_scene->GetSurfaceLevel(0, &surface)) || !surface)
        return false;
    const HRESULT hr = d->StretchRect(back, nullptr, surface, nullptr, D3DTEXF_NONE);
    // GetSurfaceLevel took a reference. Kept, it would hold the texture alive past
    // release(g_scene) and block a device reset.
    surface->Release();
    return SUCCEEDED(hr);
}

// Direct3D 9 puts pixel centres on whole coordinates, hence the half-pixel shift. At a width of
// 1920 the quad runs from -0.5 to 1919.5, so pixel 0 samples at 0.5/1920, the centre of the first
// texel.
void full_screen_quad(IDirect3DDevice9* d, float w, float h) {
    const RECT all = {0, 0, static_cast<LONG>(w), static_cast<LONG>(h)};
    // setup_state leaves the scissor test on, so a smaller rectangle from an earlier draw would
    // clip the quad.
    d->SetScissorRect(&all);
    const Vertex quad[4] = {
        {-0.5f, -0.5f, 0.0f, 1.0f, 0xFFFFFFFFu, 0.0f, 0.0f},
        {w - 0.5f, -0.5f, 0.0f, 1.0f, 0xFFFFFFFFu, 1.0f, 0.0f},
        {-0.5f, h - 0.5f, 0.0f, 1.0f, 0xFFFFFFFFu, 0.0f, 1.0f},
        {w - 0.5f, h - 0.5f, 0.0f, 1.0f, 0xFFFFFFFFu, 1.0f, 1.0f},
    };
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
}

// The lens grid over the copied scene; false without the memory for it.
bool draw_fisheye(IDirect3DDevice9* d, const ryx_camera& lens, const D3DSURFACE_DESC& desc, float w,
                  float h) {
    if (!grow(g_grid, kGridVertices))
        return false;
    // The indices do not depend on the lens or the size, so they are filled once. If the memory
    // cannot be had the array stays empty and the next frame tries again.
    if (g_grid_indices.empty()) {
        if (!grow(g_grid_indices, static_cast<size_t>(kGridTriangles) * 3))
            return false;
        grid_indices(g_grid_indices.data());
    }
    fisheye_grid(w, h, lens.lens_k1, lens.lens_k2, lens.lens_scale, g_grid.data());
    const RECT all = {0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
    d->SetScissorRect(&all);
    // With blending on, the alpha in the copied scene could let the unwarped picture show through.
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetTexture(0, g_scene);
    // The indices are 16-bit, so the grid cannot grow beyond 65536 vertices.
    d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, kGridVertices, kGridTriangles,
                              g_grid_indices.data(), D3DFMT_INDEX16, g_grid.data(), sizeof(Vertex));
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    return true;
}

// The static's texture, made once; false (said once) when it cannot be.
bool make_static(IDirect3DDevice9* d) {
    if (!g_static && (FAILED(d->CreateTexture(kStaticWidth, kStaticHeight, 1, 0, D3DFMT_A8R8G8B8,
                                              D3DPOOL_MANAGED, &g_static, nullptr)) ||
                      !g_static)) {
        g_static = nullptr;
        internal::log_limited(g_static_reported, 3, "render: static pass failed");
        return false;
    }
    return true;
}

void draw_static_quad(IDirect3DDevice9* d, float w, float h) {
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    d->SetTexture(0, g_static);
    full_screen_quad(d, w, h);
    d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
}

void draw_static(IDirect3DDevice9* d, float w, float h) {
    static float band_phase = 0.0f;
    if (!make_static(d))
        return;
    D3DLOCKED_RECT rect;
    if (FAILED(g_static->LockRect(0, &rect, nullptr, 0))) {
        internal::log_limited(g_static_reported, 3, "render: static pass failed");
        return;
    }
    fill_static(g_noise_seed, band_phase, static_cast<uint8_t*>(rect.pBits), rect.Pitch);
    g_static->UnlockRect(0);
    draw_static_quad(d, w, h);
}

// The kept UI holds premultiplied colour: it is blended with source factor one.
void draw_kept_ui(IDirect3DDevice9* d, IDirect3DTexture9* layer, float w, float h) {
    // For example, a value of 200 at half alpha is stored as 100; factor one adds 100 to half of
    // the picture, while source alpha would halve it again to 50.
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    // The layer has the back buffer's size, so point sampling copies it texel for pixel and keeps
    // text sharp.
    d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    d->SetTexture(0, layer);
    full_screen_quad(d, w, h);
    d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
}

void draw(IDirect3DDevice9* d, const ryx_draw_data* data, float sx, float sy, float w, float h) {
    internal::draw_lists(d, data, sx, sy, w, h);
}

// Also handed to video::draw as its callback, so it sets the state up again for the size it is
// given. Lists laid out for 1280 by 720 and drawn at 1920 by 1080 are scaled by 1.5; a display
// size of zero or less falls back to a scale of one.
void draw_ui(IDirect3DDevice9* d, const ryx_draw_data* data, float w, float h) {
    if (!data)
        return;
    setup_state(d, w, h);
    const float dw = data->display_w > 0.0f ? data->display_w : w;
    const float dh = data->display_h > 0.0f ? data->display_h : h;
    draw(d, data, w / dw, h / dh, w, h);
}

// The mouse goes to the overlay while it is open, in back-buffer pixels; button changes are
// handed on as presses and releases.
void feed_mouse(IDirect3DDevice9* d, float w, float h) {
    static bool was[3] = {};
    D3DDEVICE_CREATION_PARAMETERS params{};
    POINT cursor;
    RECT client;
    // The chain stops at the first failed query, and then no move is sent for this frame.
    if (SUCCEEDED(d->GetCreationParameters(&params)) && params.hFocusWindow &&
        GetCursorPos(&cursor) && ScreenToClient(params.hFocusWindow, &cursor) &&
        GetClientRect(params.hFocusWindow, &client)) {
        // The cursor is in client pixels, which differ from back-buffer pixels when the window
        // shows the picture at another size.
        const float fx = cursor_factor(w, client.right - client.left);
        const float fy = cursor_factor(h, client.bottom - client.top);
        ryxapi::ryx.ryx_overlay_mouse_move(static_cast<float>(cursor.x) * fx,
                                           static_cast<float>(cursor.y) * fy);
    }
    static const int kButtons[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
    for (int b = 0; b < 3; ++b) {
        // The high bit says whether the button is down now; the other bits are ignored.
        const bool down = (GetAsyncKeyState(kButtons[b]) & 0x8000) != 0;
        if (down != was[b]) {
            ryxapi::ryx.ryx_overlay_mouse_button(b, down ? 1 : 0);
            was[b] = down;
        }
    }
}

bool has_lists(const ryx_draw_data* data) {
    return data && data->list_count > 0;
}

// Without the library nothing is drawn, but the aspect is still kept current and screenshots still
// work.
void frame_without_library(IDirect3DDevice9* d) {
    IDirect3DSurface9* back = nullptr;
    if (FAILED(d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) || !back)
        return;
    D3DSURFACE_DESC desc{};
    if (SUCCEEDED(back->GetDesc(&desc))) {
        store_aspect(desc);
        internal::save_screenshot(d, back, desc);
    }
    back->Release();
}

// The time since the last frame, for the overlay.
float frame_dt() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    const float dt = g_last == 0 ? 0.016f
                                 : static_cast<float>(now.QuadPart - g_last) /
                                       static_cast<float>(frequency.QuadPart);
    g_last = now.QuadPart;
    return dt;
}

// What one frame is made of over the game's picture.
struct Layers {
    IDirect3DTexture9* layer; // the kept game UI
    bool kept;                // which was drawn this frame
    bool no_signal;           // static instead of the picture
    bool fisheye;
    bool osd_on;
    bool use_video;
    const ryx_draw_data* osd;
    const ryx_draw_data* overlay;
};

const ryx_draw_data* osd_data(const ryx_frame& snapshot, const D3DSURFACE_DESC& desc) {
    return ryxapi::ryx.ryx_osd_draw_data(&snapshot, static_cast<int>(desc.Width),
                                         static_cast<int>(desc.Height), 0);
}

// The kept UI and, in a flight, the picture's passes from the drone's frame (copied into
// snapshot), with the on-screen display when the video feed does not draw it.
Layers plan_layers(bool in_game, const D3DSURFACE_DESC& desc, ryx_frame& snapshot) {
    Layers p{};
    p.layer = internal::kept_layer();
    p.kept = in_game && internal::kept_drawn() && p.layer;
    internal::clear_kept_drawn();
    const bool have_frame = in_game && drone::osd_frame(&snapshot, &p.no_signal);
    if (!have_frame)
        return p;
    const ryx_camera& lens = snapshot.cameras[0];
    p.fisheye = !p.no_signal && lens_wanted(lens.lens_k1, lens.lens_k2, lens.lens_scale);
    p.osd_on = drone::tuning().osd || p.no_signal;
    const uint32_t flags = video::flags(snapshot);
    const bool video_wanted = flags != 0 && (!p.no_signal || (flags & 1u));
    p.use_video = video_wanted && video::usable();
    if (p.osd_on && !p.use_video)
        p.osd = osd_data(snapshot, desc);
    return p;
}

// The game's picture stays as it is.
bool nothing_over(const Layers& p) {
    return !p.fisheye && !p.use_video && !p.kept && !p.no_signal && !has_lists(p.osd) &&
           !has_lists(p.overlay);
}

// The game draws into its back buffer (and not into a target of its own).
bool on_back_buffer(IDirect3DDevice9* d, IDirect3DSurface9* back) {
    IDirect3DSurface9* target = nullptr;
    const bool on_back = SUCCEEDED(d->GetRenderTarget(0, &target)) && target == back;
    if (target)
        target->Release();
    return on_back;
}

// The video feed's picture; false when its pass failed, and the plain view (with the on-screen
// display of its own) is drawn instead.
bool draw_video(IDirect3DDevice9* d, IDirect3DSurface9* back, const D3DSURFACE_DESC& desc,
                const ryx_frame& snapshot, Layers& p) {
    static int reported = 0;
    const bool done = copy_scene(d, back, desc) &&
                      video::draw(d, g_scene, p.kept ? p.layer : nullptr, desc.Width, desc.Height,
                                  desc.Width, desc.Height, snapshot, p.osd_on, &draw_ui);
    setup_state(d, static_cast<float>(desc.Width), static_cast<float>(desc.Height));
    if (!done) {
        // A device the feed cannot use has said why itself (and is not tried again).
        if (video::usable())
            internal::log_limited(reported, 3,
                                  "render: video feed pass failed: the plain view instead");
        if (p.osd_on)
            p.osd = osd_data(snapshot, desc);
    }
    return done;
}

// The plain view: the scene through the lens grid when the lens bends it, then the static or
// the kept UI over it.
void draw_plain(IDirect3DDevice9* d, IDirect3DSurface9* back, const D3DSURFACE_DESC& desc,
                const ryx_frame& snapshot, const Layers& p) {
    static int reported = 0;
    const float w = static_cast<float>(desc.Width), h = static_cast<float>(desc.Height);
    if (p.fisheye) {
        if (!copy_scene(d, back, desc))
            internal::log_limited(reported, 3, "render: fisheye pass failed (format %d)",
                                  static_cast<int>(desc.Format));
        else
            draw_fisheye(d, snapshot.cameras[0], desc, w, h);
    }
    if (p.no_signal)
        draw_static(d, w, h);
    else if (p.kept)
        draw_kept_ui(d, p.layer, w, h);
}

// The layers over the back buffer, the device's state kept around them.
void draw_layers(IDirect3DDevice9* d, IDirect3DSurface9* back, const D3DSURFACE_DESC& desc,
                 const ryx_frame& snapshot, Layers& p) {
    const float w = static_cast<float>(desc.Width), h = static_cast<float>(desc.Height);
    StateGuard guard(d, false);
    setup_state(d, w, h);
    const bool video_done = p.use_video && draw_video(d, back, desc, snapshot, p);
    if (!video_done)
        draw_plain(d, back, desc, snapshot, p);
    if (p.osd)
        draw(d, p.osd, 1.0f, 1.0f, w, h);
    if (p.overlay)
        draw(d, p.overlay, 1.0f, 1.0f, w, h);
}

// The warm-up's target: small, of the back buffer's format and multisampling. Its sides are no
// powers of two, as the back buffer's are not: a software driver builds its code for those apart.
constexpr UINT kWarmW = 24, kWarmH = 18;
constexpr float kWarmWf = kWarmW, kWarmHf = kWarmH;

// A quad drawn with each library texture and with none: the on-screen display's and the
// overlay's commands as the library gives them.
constexpr ryx_draw_vertex kWarmVertices[4] = {
    {0.0f, 0.0f, 0.0f, 0.0f, 0xFFFFFFFFu},
    {kWarmWf, 0.0f, 1.0f, 0.0f, 0xFFFFFFFFu},
    {0.0f, kWarmHf, 0.0f, 1.0f, 0xFFFFFFFFu},
    {kWarmWf, kWarmHf, 1.0f, 1.0f, 0xFFFFFFFFu},
};
constexpr uint32_t kWarmIndices[6] = {0, 1, 2, 2, 1, 3};
constexpr ryx_draw_command kWarmCommands[4] = {
    {{0.0f, 0.0f, kWarmWf, kWarmHf}, 0, 0, 6, 0, {}},
    {{0.0f, 0.0f, kWarmWf, kWarmHf}, 1, 0, 6, 0, {}},
    {{0.0f, 0.0f, kWarmWf, kWarmHf}, 2, 0, 6, 0, {}},
    {{0.0f, 0.0f, kWarmWf, kWarmHf}, 3, 0, 6, 0, {}},
};
constexpr ryx_draw_list kWarmList = {kWarmVertices, 4, kWarmIndices, 6, kWarmCommands, 4};
constexpr ryx_draw_data kWarmLists = {kWarmWf, kWarmHf, 1, &kWarmList};

// The frame's own passes (the lens grid, the static, the kept UI, the on-screen display's
// commands) drawn once into the small target in the frame's states, after the targets a flight
// draws with are made (the scene's copy, the kept UI layer, the static's texture, the library's
// textures): a device that builds a pipeline at the first draw of each state combination (DXVK)
// builds these while the library loads and not in a flight's first frames.
bool warm_layers(IDirect3DDevice9* d, IDirect3DSurface9* back, const D3DSURFACE_DESC& desc) {
    IDirect3DSurface9* target = nullptr;
    if (!copy_scene(d, back, desc) || !internal::make_kept_layer(d) || !make_static(d) ||
        FAILED(d->CreateRenderTarget(kWarmW, kWarmH, desc.Format, desc.MultiSampleType,
                                     desc.MultiSampleQuality, FALSE, &target, nullptr)) ||
        !target)
        return false;
    bool bound = false;
    {
        StateGuard guard(d, false);
        bound = SUCCEEDED(d->SetRenderTarget(0, target));
        if (bound) {
            setup_state(d, kWarmWf, kWarmHf);
            const ryx_camera lens{}; // no bend: the grid's draw is the same
            draw_fisheye(d, lens, desc, kWarmWf, kWarmHf);
            draw_static_quad(d, kWarmWf, kWarmHf);
            draw_kept_ui(d, internal::kept_layer(), kWarmWf, kWarmHf);
            draw(d, &kWarmLists, 1.0f, 1.0f, kWarmWf, kWarmHf);
            // Before the guard puts the viewport and scissor back: setting a target resets them.
            d->SetRenderTarget(0, back);
        }
    }
    target->Release();
    return bound;
}

// The warm-up is drawn again a few times at growing intervals while no drone flies: DXVK
// builds a second, optimised pipeline of each pass in the background and draws with it from
// then on, and a software Vulkan driver (Mesa's lavapipe) compiles that pipeline's code at its
// first draw, which would otherwise fall into a flight's first frames. The intervals count
// from the round before.
constexpr DWORD kAgainAfterMs[] = {1000, 2000, 4000, 8000};
constexpr unsigned kRounds = 1 + sizeof kAgainAfterMs / sizeof kAgainAfterMs[0];

struct Rounds {
    unsigned drawn; // rounds drawn on this device
    DWORD last;     // when the last one was
};
Rounds g_layer_rounds, g_video_rounds;

bool again_due(const Rounds& r, DWORD now) {
    return r.drawn >= 1 && r.drawn < kRounds && !drone::active() &&
           now - r.last >= kAgainAfterMs[r.drawn - 1];
}

void drew_round(Rounds& r, DWORD now) {
    ++r.drawn;
    r.last = now;
}

// The frame's own passes: first as soon as the game draws into its back buffer with the
// library loaded, then again.
void warm_layers_when_due(IDirect3DDevice9* d, IDirect3DSurface9* back, const D3DSURFACE_DESC& desc,
                          DWORD now) {
    if (g_layer_rounds.drawn == 0) {
        drew_round(g_layer_rounds, now);
        if (!warm_layers(d, back, desc)) {
            g_layer_rounds.drawn = kRounds;
            ryxlog::write("render: the warm-up failed: the frame's passes are built at their "
                          "first draw");
        }
    } else if (again_due(g_layer_rounds, now)) {
        drew_round(g_layer_rounds, now);
        warm_layers(d, back, desc);
    }
}

// The video feed's passes: first as soon as the feed can be drawn, then again; in the state the
// frame's passes are drawn in.
void warm_video_when_due(IDirect3DDevice9* d, const D3DSURFACE_DESC& desc, DWORD now) {
    const bool first = video::warm_wanted();
    if (!first && !again_due(g_video_rounds, now))
        return;
    StateGuard guard(d, false);
    setup_state(d, static_cast<float>(desc.Width), static_cast<float>(desc.Height));
    if (first) {
        video::warm(d, desc);
        g_video_rounds = {0, now};
        drew_round(g_video_rounds, now);
    } else if (video::warm_again(d, desc)) {
        drew_round(g_video_rounds, now);
    }
}

// Once per device (and again, above), while the game draws into its back buffer.
void warm(IDirect3DDevice9* d, IDirect3DSurface9* back, const D3DSURFACE_DESC& desc) {
    if (on_back_buffer(d, back)) {
        const DWORD now = GetTickCount();
        warm_layers_when_due(d, back, desc, now);
        warm_video_when_due(d, desc, now);
    }
    video::warm_poll();
}

void compose(IDirect3DDevice9* d, bool in_game) {
    static ryx_frame snapshot;
    const float dt = frame_dt();
    IDirect3DSurface9* back = nullptr;
    if (FAILED(d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) || !back)
        return;
    D3DSURFACE_DESC desc{};
    if (FAILED(back->GetDesc(&desc))) {
        back->Release();
        return;
    }
    const float w = static_cast<float>(desc.Width), h = static_cast<float>(desc.Height);
    store_aspect(desc);
    ryxapi::ryx.ryx_overlay_set_display(w, h, ui_scale(h));
    if (ryxapi::ryx.ryx_overlay_is_open())
        feed_mouse(d, w, h);
    Layers p = plan_layers(in_game, desc, snapshot);
    p.overlay = ryxapi::ryx.ryx_overlay_render(dt);
    warm(d, back, desc);
    if (nothing_over(p)) {
        internal::save_screenshot(d, back, desc);
        back->Release();
        return;
    }
    if (!on_back_buffer(d, back)) {
        back->Release();
        return;
    }
    draw_layers(d, back, desc, snapshot, p);
    internal::save_screenshot(d, back, desc);
    back->Release();
}

} // namespace

// Exceptions stop here and do not unwind into the caller; a StateGuard alive at that moment still
// restores the device on the way out.
void frame(IDirect3DDevice9* device, bool in_game) {
    try {
        if (!ryxapi::loaded())
            frame_without_library(device);
        else
            compose(device, in_game);
    } catch (...) {
        static int reported = 0;
        internal::log_limited(reported, 3, "render: a frame failed: skipped");
    }
    if (!g_resets_heard) {
        // The frame's render targets, so that a device reset before the next one can succeed.
        release(g_scene);
        g_scene_w = g_scene_h = 0;
        internal::release_kept_layer();
    }
}

void set_resets_heard(bool heard) {
    g_resets_heard = heard;
    if (!heard)
        ryxlog::write("render: no device reset hook: no video feed, and the picture's targets "
                      "are made anew every frame");
}

bool resets_heard() {
    return g_resets_heard;
}

float aspect() {
    return g_aspect.load();
}

void release() {
    g_layer_rounds = g_video_rounds = {};
    video::release();
    release(g_scene);
    g_scene_w = g_scene_h = 0;
    release(g_static);
    internal::release_kept_layer();
    internal::release_ui_textures();
}

} // namespace render
