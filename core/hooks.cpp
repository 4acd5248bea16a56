// The core's sixteen patches into the game's frame. Each hook asks the module that owns the
// decision, then calls on through the pointer that its patch returned: the previous target of
// the call, which may be another plug-in's hook. Each has the signature of the function it
// replaces and passes on every argument, and the answer, as the game gave them.

#include "hooks.h"

#include "drone/drone.h"
#include "game.h"
#include "keys.h"
#include "patch.h"
#include "sim/ryxapi.h"
#include "ryxlog.h"
#include "render/render.h"
#include "pilot/pilot.h"
#include "pilot/standin.h"
#include "world/damage.h"
#include "world/world.h"

#include <windows.h>

#include <cmath>
#include <initializer_list>

namespace hooks {
namespace {

struct Saved {
    sa::SetFovFn set_fov;
    sa::VoidFn render_scene;
    sa::CameraEndUpdateFn idle_end_update;
    sa::CameraEndUpdateFn frontend_end_update;
    sa::VoidFn hud;
    sa::DrawRadioNameFn radio_name;
    sa::VoidFn pickup_text;
    sa::DrawMessagesFn messages_2d;
    sa::VoidFn hud_after_fade;
    sa::DrawMessagesFn messages_after_fade;
    sa::VoidFn garage_text;
    sa::MouseSetPosFn mouse_set_pos;
    sa::VoidFn update_pads;
    sa::HidePedsFn hide_peds;
    sa::LineOfSightFn cover_los;
    sa::ReleaseVideoMemoryFn release_video_memory;
};
Saved g;

// Shortest gap between two log lines about refused lines of sight, so a query repeated every frame
// cannot flood the log.
constexpr DWORD kLosLogIntervalMs = 1000;

void set_fov_hook(float fov) {
    g.set_fov(drone::camera(fov));
}

// The game's scene is drawn first and the drone model is added to the result. Without a device
// only the model is left out.
void render_scene_hook() {
    g.render_scene();
    if (IDirect3DDevice9* device = sa::d3d_device())
        render::drone_model(device);
}

sa::RwCamera* idle_end_update_hook(sa::RwCamera* camera) {
    if (IDirect3DDevice9* device = sa::d3d_device()) {
        if (const uint8_t* scene_camera = sa::render_camera())
            drone::observe_view_window(sa::render_camera_view_window(scene_camera));
        render::frame(device, true);
    }
    return g.idle_end_update(camera);
}

sa::RwCamera* frontend_end_update_hook(sa::RwCamera* camera) {
    if (IDirect3DDevice9* device = sa::d3d_device())
        render::frame(device, false);
    return g.frontend_end_update(camera);
}

// This hook and the next five share one test, because each patch covers a single call site. When
// the test hides the HUD, the saved pointer is not called at all, so a plug-in chained behind it
// is skipped too.
void hud_hook() {
    if (!drone::hide_hud())
        g.hud();
}

void SA_THISCALL radio_name_hook(void* audio_engine) {
    if (!drone::hide_hud())
        g.radio_name(audio_engine);
}

void pickup_text_hook() {
    if (!drone::hide_hud())
        g.pickup_text();
}

void messages_2d_hook(bool big_too) {
    if (!drone::hide_hud())
        g.messages_2d(big_too);
}

void hud_after_fade_hook() {
    if (!drone::hide_hud())
        g.hud_after_fade();
}

void messages_after_fade_hook(bool big_too) {
    if (!drone::hide_hud())
        g.messages_after_fade(big_too);
}

// The garage text is hidden, drawn into the kept UI layer, or drawn as usual.
void garage_text_hook() {
    // Asked before the flying view, so hiding wins even in flight.
    if (drone::hide_text())
        return;
    if (!drone::flying_view()) {
        g.garage_text();
        return;
    }
    IDirect3DDevice9* device = sa::d3d_device();
    if (!device)
        return;
    sa::flush_text(); // text queued so far is drawn where it belongs
    if (!render::begin_kept_ui(device))
        return;
    g.garage_text();
    // Text is drawn when it is flushed, not when it is queued. Without this flush before
    // end_kept_ui() the garage text would miss the kept layer.
    sa::flush_text();
    render::end_kept_ui(device);
}

int mouse_set_pos_hook(const sa::RwV2d* position) {
    if (ryxapi::loaded()) {
        if (const int open = ryxapi::ryx.ryx_overlay_is_open())
            return open;
    }
    return g.mouse_set_pos(position);
}

// Runs right after the game has read its pads: an Esc press that begins while the overlay is
// open is hidden from the game for as long as it is held.
void update_pads_hook() {
    // Outlives the overlay itself. If Esc closes the overlay and stays down for three more
    // readings, those three are cleared as well; the first reading with the key up resets the
    // flag, and the next press reaches the game.
    static bool swallow_esc = false;
    // Has to come first: the test and the clearing below work on the state that this call has just
    // read, and a clearing done earlier would be overwritten.
    g.update_pads();
    if (!sa::esc_held()) {
        swallow_esc = false;
        return;
    }
    if (ryxapi::loaded() && ryxapi::ryx.ryx_overlay_is_open())
        swallow_esc = true;
    else if (!swallow_esc)
        return;
    sa::clear_esc();
}

bool hide_peds_hook(const sa::CVector* position, const sa::CVector* direction, float* nearest) {
    if (drone::flying_view())
        return false;
    return g.hide_peds(position, direction, nearest);
}

// Positions far outside the world (or not numbers at all) make the game's line-of-sight
// test run for ever; they are refused as "not clear".
bool cover_los_hook(const sa::CVector& from, const sa::CVector& to, bool f1, bool f2, bool f3,
                    bool f4, bool f5, bool f6, bool f7) {
    // Each end is passed as a pointer to its x, which relies on x, y and z lying next to each
    // other in CVector.
    if (world::segment_is_safe(&from.x, &to.x))
        return g.cover_los(from, to, f1, f2, f3, f4, f5, f6, f7);
    static DWORD last_log = 0;
    const DWORD now = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x400 it
    // is 0x500, or 1280 ms, which is over the limit.
    if (now - last_log > kLosLogIntervalMs) {
        last_log = now;
        ryxlog::write(
            "cover: bad line of sight %g %g %g -> %g %g %g, skipped (would hang the game)", from.x,
            from.y, from.z, to.x, to.y, to.z);
    }
    return false;
}

// Our resources go before the game's, because Direct3D 9 refuses to reset a device while
// default-pool resources are still alive.
int release_video_memory_hook() {
    render::release();
    return g.release_video_memory();
}

// Fn is deduced from the hook, so the saved pointer gets exactly the hook's signature.
template <class Fn> Fn redirect(uint32_t site, uint32_t vanilla, Fn hook) {
    return reinterpret_cast<Fn>(
        patch::redirect_call(site, vanilla, reinterpret_cast<const void*>(hook)));
}

template <class Fn> int on(Fn saved) {
    return saved != nullptr;
}

void install() {
    g.set_fov = redirect(sa::kSetFovCall, sa::kSetFov, &set_fov_hook);
    g.render_scene = redirect(sa::kRenderSceneCall, sa::kRenderScene, &render_scene_hook);
    g.idle_end_update =
        redirect(sa::kIdleEndUpdateCall, sa::kCameraEndUpdate, &idle_end_update_hook);
    g.frontend_end_update =
        redirect(sa::kFrontendEndUpdateCall, sa::kCameraEndUpdate, &frontend_end_update_hook);
    g.hud = redirect(sa::kHudCall, sa::kDrawHud, &hud_hook);
    g.radio_name = redirect(sa::kRadioNameCall, sa::kDrawRadioName,
                            static_cast<sa::DrawRadioNameFn>(&radio_name_hook));
    g.pickup_text = redirect(sa::kPickupTextCall, sa::kDrawPickupText, &pickup_text_hook);
    g.messages_2d = redirect(sa::kMessagesCall, sa::kDrawMessages, &messages_2d_hook);
    g.hud_after_fade = redirect(sa::kHudAfterFadeCall, sa::kDrawHudAfterFade, &hud_after_fade_hook);
    g.messages_after_fade =
        redirect(sa::kMessagesAfterFadeCall, sa::kDrawMessages, &messages_after_fade_hook);
    g.garage_text = redirect(sa::kGarageTextCall, sa::kDrawGarageText, &garage_text_hook);
    g.mouse_set_pos = redirect(sa::kMouseSetPosCall, sa::kMouseSetPos, &mouse_set_pos_hook);
    g.update_pads = redirect(sa::kPadsInProcessCall, sa::kUpdatePads, &update_pads_hook);
    g.hide_peds = redirect(sa::kHidePedsCall, sa::kHidePeds, &hide_peds_hook);
    g.cover_los = redirect(sa::kCoverLosCall, sa::kLineOfSight, &cover_los_hook);
    // The only patch made here at a routine's entry instead of at one call, so it is handed the
    // opening bytes and their size as well.
    g.release_video_memory = reinterpret_cast<sa::ReleaseVideoMemoryFn>(
        patch::detour(sa::kReleaseVideoMemory, sa::kReleaseVideoMemoryPrologue,
                      sizeof sa::kReleaseVideoMemoryPrologue,
                      reinterpret_cast<const void*>(&release_video_memory_hook)));

    // Needs the pointer assigned just above: it tells the renderer whether
    // release_video_memory_hook will be there to announce device resets.
    render::set_resets_heard(g.release_video_memory != nullptr);
    standin::install_hooks();
    damage::install_hooks();

    ryxlog::write("hooks: camera %d, scene %d, frame %d/%d, hud %d %d %d %d %d %d, kept %d, "
                  "mouse %d, pads %d, hide peds %d, cover los %d, device reset %d",
                  on(g.set_fov), on(g.render_scene), on(g.idle_end_update),
                  on(g.frontend_end_update), on(g.hud), on(g.radio_name), on(g.pickup_text),
                  on(g.messages_2d), on(g.hud_after_fade), on(g.messages_after_fade),
                  on(g.garage_text), on(g.mouse_set_pos), on(g.update_pads), on(g.hide_peds),
                  on(g.cover_los), on(g.release_video_memory));
}

} // namespace

void ensure_installed() {
    static bool installed = false;
    if (installed)
        return;
    // Set before install() runs. A second pass would get our own hooks back as the previous
    // targets, and each hook would then call itself without end.
    installed = true;
    install();
}

bool key_pressed(int vk) {
    // Shared by all callers of key_pressed(): the first call that sees a press consumes it, and a
    // second call for the same key gets false. Static storage starts zeroed, so no key counts as
    // seen yet.
    static keys::Edges edges;
    return keys::pressed(edges, vk);
}

} // namespace hooks
