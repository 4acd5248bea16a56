// Tarnfly.core.dll: the three exports that the loader calls.

#include "drone.h"
#include "hooks.h"
#include "patch.h"
#include "ryxlog.h"
#include "render/render.h"
#include "pilot.h"
#include "standin.h"
#include "ear.h"
#include "render/video.h"
#include "autotest.h"

#include <windows.h>

#define TARNFLY_EXPORT extern "C" __declspec(dllexport)

TARNFLY_EXPORT void tarnfly_core_tick() {
    static bool first = true;
    if (first) {
        first = false;
        ryxlog::write("first game tick");
    }
    hooks::ensure_installed();
    if (hooks::key_pressed(VK_F7))
        drone::toggle();
    autotest::tick();
    standin::tick();
    drone::tick();
}

TARNFLY_EXPORT void tarnfly_core_menu_tick() {
    hooks::ensure_installed();
}

// Everything that could still call into a hook or hold game or device state stops before the
// patches and trampolines go away.
TARNFLY_EXPORT void tarnfly_core_unload() {
    drone::shutdown();
    pilot::shutdown();
    ear::clear();
    autotest::abort();
    render::release();
    video::shutdown();
    patch::restore_all();
    ryxlog::write("core unloaded");
    ryxlog::close();
}
