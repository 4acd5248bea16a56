#include "drone.h"

#include "game.h"
#include "keys.h"
#include "ryxapi.h"
#include "ryxlog.h"

#include <windows.h>

namespace drone {
namespace {

void* g_drone = nullptr; // the flight's drone; null while none flies

// The controller's own key detector, apart from the core's F7 detector.
bool key_pressed(int vk) {
    static keys::Edges edges;
    return keys::pressed(edges, vk);
}

void launch() {
    if (!ryxapi::load()) {
        sa::show_help_message("RYX: libryx failed to load, see Tarnfly.log");
        return;
    }
}

} // namespace

void toggle() {
    if (!g_drone)
        launch();
}

void tick() {
    if (!ryxapi::loaded()) {
        if (key_pressed(VK_F8)) {
            ryxlog::write("F8 pressed, loading libryx");
            ryxapi::load();
        }
        return;
    }
}

void shutdown() {}

bool active() {
    return g_drone != nullptr;
}
bool flying_view() {
    return g_drone != nullptr;
}
bool hide_hud() {
    return flying_view();
}
bool hide_text() {
    return false;
}

float camera(float requested_fov) {
    return requested_fov;
}
void observe_view_window(float) {}

} // namespace drone
