#pragma once

// The drone controller: a flight from launch to stop.
namespace drone {

void toggle();   // F7
void tick();     // once per game tick
void shutdown(); // core unload

bool active();
bool flying_view();
bool hide_hud();
bool hide_text();

// The field of view the game camera asked for, as the drone camera wants it drawn.
float camera(float requested_fov);
void observe_view_window(float view_window);

} // namespace drone
