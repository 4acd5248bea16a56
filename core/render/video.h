#pragma once

// The video-feed pipeline: the received picture of the scene as the goggles show it.

#include "sim/ryx_types.h"

#include <d3d9.h>

#include <cstdint>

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
// Whether the feed's passes are still to be warmed on this device (see ryx_video_d3d9_warm).
bool warm_wanted();
// Warms them, in the state the frame's passes are drawn in; back is the back buffer's.
void warm(IDirect3DDevice9* device, const D3DSURFACE_DESC& back);
// Once a frame: logs when the device has done the warm-up's work.
void warm_poll();
// Draws the warm-up's passes again once the first has been done; false when it was not.
bool warm_again(IDirect3DDevice9* device, const D3DSURFACE_DESC& back);
void release();
} // namespace video
