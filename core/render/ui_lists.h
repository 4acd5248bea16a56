#pragma once

// The library's user interfaces (on-screen display, settings overlay) as Direct3D draws, with
// the upload cache of its three textures.

#include "sim/ryx_types.h"

#include <d3d9.h>

namespace render::internal {

// Draws every list of data with the library's coordinates scaled by (scale_x, scale_y) onto a
// target_w x target_h target; the 2D drawing state must be set. Bad lists and commands are
// skipped, counts beyond the limits clamped, each kind logged a few times.
void draw_lists(IDirect3DDevice9* device, const ryx_draw_data* data, float scale_x, float scale_y,
                float target_w, float target_h);
void release_ui_textures();

} // namespace render::internal
