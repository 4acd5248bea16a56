#pragma once

// The video-feed pipeline: the received picture of the scene as the goggles show it.

#include "sim/ryx_types.h"

#include <cstdint>

struct IDirect3DDevice9;
struct IDirect3DTexture9;

namespace video {
// Starts the video-feed pipeline; false when the host does not draw the feed itself.
bool start();
void shutdown();
uint32_t flags(const ryx_frame& frame);
bool usable();
// Draws the received picture of the scene into the current render target; false when it was
// not drawn.
bool draw(IDirect3DDevice9* device, IDirect3DTexture9* scene, IDirect3DTexture9* ui,
          unsigned scene_w, unsigned scene_h, unsigned out_w, unsigned out_h,
          const ryx_frame& frame, bool osd,
          void (*draw_ui)(IDirect3DDevice9*, const ryx_draw_data*, float, float));
void release();
} // namespace video
