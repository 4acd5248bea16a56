#pragma once

// Entry points of the modules the hooks, the tick and the flight consult. Their state is
// filled in as the modules grow; until then they answer "nothing to do".

#include "game.h"
#include "ryx_types.h"

struct IDirect3DDevice9;
struct IDirect3DTexture9;

namespace autotest {
void tick();
void abort();
} // namespace autotest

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
