// Tarnfly.core.dll: the per-frame entry points that the loader calls.

#include "patch.h"
#include "ryxlog.h"

#define TARNFLY_EXPORT extern "C" __declspec(dllexport)

TARNFLY_EXPORT void tarnfly_core_tick() {
    static bool first = true;
    if (first) {
        first = false;
        ryxlog::write("first game tick");
    }
}

TARNFLY_EXPORT void tarnfly_core_menu_tick() {}

TARNFLY_EXPORT void tarnfly_core_unload() {
    patch::restore_all();
    ryxlog::write("core unloaded");
}
