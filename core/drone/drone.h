#pragma once

#include "sim/ryx_types.h"

// The drone controller: one flight from launch to stop, its simulation step, the game camera
// and the placement of the drone and of CJ.
namespace drone {

void toggle();     // F7
void end_flight(); // the flight ends, also from the pilot view
void tick();       // once per game tick
void shutdown();   // core unload

bool active();
bool flying_view();
bool pilot_view();
bool hide_hud();
bool hide_text();
bool ending();

// The published frame for the display; false while the display is off or nothing was
// published.
bool osd_frame(ryx_frame* out, bool* no_signal);
const ryx_frame* last_frame();

// Test overrides written by the autotest.
struct Tuning {
    float fov = 0.0f;       // first-person field of view, used when > 0
    float near_clip = 0.0f; // near clip of every drone view, used when > 0 (windows.h owns "near")
    bool osd = true;
    int ending = -1;
    float dur = -1.0f;
    int then = -1;
    int view = 0; // drone view at launch
};
Tuning& tuning();
void inject_channels(const float* channels);

// The field of view the game camera asked for; steps the simulation and applies the drone's
// camera pose, returning the field of view the game is to set instead.
float camera(float requested_fov);
void camera_outside_process();
void observe_view_window(float view_window);

struct ModelPose {
    float pos[3], right[3], up[3], forward[3];
    float prop_pos[4][3];
    float prop_spin[4];
    float cam_pos[3], cam_right[3], cam_up[3], cam_forward[3];
};
bool model_pose(ModelPose* out);

void respawn();
void place(const float* pos);
void move_cj_here();

// Plain arithmetic of the step and the camera, for tests.
// The first-person field of view from the camera record's, with the lens correction.
float first_person_fov(float camera_fov, float screen_aspect, float aspect_factor, float k1,
                       float k2, float lens_aspect);
// The field of view handed to the game for a wanted one, given the learned view-window scale.
float fov_to_pass(float wanted_fov, float scale);

} // namespace drone
