// The video feed's front end: the shaders are compiled on a thread of their own when the
// simulation library loads, with the d3dcompiler_47.dll the game finds; without one, or when a
// compilation fails, the feed draws with the byte code the build made of them (the built-in
// set, for all six). The compositor asks whether the feed can be drawn and hands it one draw a
// frame.

#include "video.h"
#include "internal.h"
#include "render.h"
#include "ryxlog.h"
#include "video_d3d9.h"

#include <windows.h>

#include <atomic>

namespace video {
namespace {

// Shaders are compiled on a worker thread, and an atomic state gates the shared video object.
// start() moves the state from idle to compiling, and the worker stores compiled or failed when it
// is done. usable() and draw() read the object only in the compiled state. shutdown() returns the
// state to idle, so start() can run again.
enum State : int { kIdle = 0, kCompiling = 1, kCompiled = 2, kFailed = 3 };

std::atomic<int> g_state{kIdle};
HANDLE g_thread = nullptr;
ryx_video_d3d9 g_video;
bool g_warming = false; // the warm-up was drawn and its line is still to be written
DWORD g_warm_start = 0;

// The built-in set in place of the compiled shaders; false when the core holds none.
bool take_builtin() {
    const bool ok = ryx_video_d3d9_builtin(&g_video) != 0;
    g_state.exchange(ok ? kCompiled : kFailed);
    return ok;
}

DWORD WINAPI compile_thread(void*) {
    const DWORD t0 = GetTickCount();
    const bool ok = ryx_video_d3d9_compile(&g_video) != 0;
    const auto ms = static_cast<unsigned long>(GetTickCount() - t0);
    if (ok) {
        ryxlog::write("video: shaders compiled in %lu ms", ms);
        g_state.exchange(kCompiled);
    } else if (take_builtin()) {
        ryxlog::write("video: shaders failed in %lu ms: built-in shaders", ms);
    } else {
        ryxlog::write("video: shaders failed in %lu ms: no video feed", ms);
    }
    return 0;
}

using DrawUi = void (*)(IDirect3DDevice9*, const ryx_draw_data*, float, float);

void draw_osd(void* context, IDirect3DDevice9* device, const ryx_draw_data* data, float width,
              float height) {
    // The context is the caller's draw_ui function itself, cast to void* by draw().
    reinterpret_cast<DrawUi>(context)(device, data, width, height);
}

} // namespace

bool start() {
    if (g_state.load() != kIdle)
        return g_state.load() != kFailed;
    if (!LoadLibraryA("d3dcompiler_47.dll")) {
        const bool builtin = take_builtin();
        ryxlog::write(builtin ? "video: no d3dcompiler_47.dll: built-in shaders"
                              : "video: no d3dcompiler_47.dll: no video feed");
        return builtin;
    }
    g_state.exchange(kCompiling);
    g_thread = CreateThread(nullptr, 0, &compile_thread, nullptr, 0, nullptr);
    if (!g_thread) {
        g_state.exchange(kFailed);
        return false;
    }
    return true;
}

void shutdown() {
    // The worker writes into g_video, so it must have ended before the shutdown below frees that
    // object.
    if (g_thread) {
        WaitForSingleObject(g_thread, INFINITE);
        CloseHandle(g_thread);
        g_thread = nullptr;
    }
    ryx_video_d3d9_shutdown(&g_video);
    g_state.exchange(kIdle);
}

uint32_t flags(const ryx_frame& frame) {
    return ryx_video_d3d9_flags(&frame);
}

bool usable() {
    return render::resets_heard() && g_state.load() == kCompiled && ryx_video_d3d9_usable(&g_video);
}

bool draw(IDirect3DDevice9* device, IDirect3DTexture9* scene, IDirect3DTexture9* ui,
          unsigned scene_w, unsigned scene_h, unsigned out_w, unsigned out_h,
          const ryx_frame& frame, bool osd, DrawUi draw_ui) {
    if (g_state.load() != kCompiled)
        return false;
    // A null callback also tells the layout that the chip is not wanted, so osd off removes both
    // forms of the display.
    const bool callback = draw_ui && osd;
    return ryx_video_d3d9_draw(&g_video, device, &frame, scene, scene_w, scene_h, ui, out_w, out_h,
                               callback ? &draw_osd : nullptr,
                               reinterpret_cast<void*>(draw_ui)) != 0;
}

bool warm_wanted() {
    return usable() && !g_video.warmed;
}

void warm(IDirect3DDevice9* device, const D3DSURFACE_DESC& back) {
    if (!warm_wanted())
        return;
    g_warm_start = GetTickCount();
    g_warming = ryx_video_d3d9_warm(&g_video, device, &back) != 0;
}

void warm_poll() {
    if (!g_warming || !ryx_video_d3d9_warm_done(&g_video))
        return;
    g_warming = false;
    ryxlog::write("video: passes warmed in %lu ms",
                  static_cast<unsigned long>(GetTickCount() - g_warm_start));
}

bool warm_again(IDirect3DDevice9* device, const D3DSURFACE_DESC& back) {
    return usable() && !g_warming && ryx_video_d3d9_warm_again(&g_video, device, &back) != 0;
}

void release() {
    ryx_video_d3d9_release(&g_video);
    g_warming = false;
}

} // namespace video
