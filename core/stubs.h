#pragma once

// Entry points of the modules the hooks and the tick consult. Their state is filled in as
// the modules grow; without a flight they all answer "nothing to do".

struct IDirect3DDevice9;

namespace autotest {
void tick();
void abort();
} // namespace autotest

namespace standin {
void tick();
void install_hooks();
} // namespace standin

namespace damage {
void install_hooks();
} // namespace damage

namespace ear {
void clear();
} // namespace ear

namespace video {
// Starts the video-feed pipeline; false when the host does not draw the feed itself.
bool start();
void shutdown();
} // namespace video

namespace render {
void drone_model(IDirect3DDevice9* device);
void frame(IDirect3DDevice9* device, bool in_game);
void release();
bool begin_kept_ui(IDirect3DDevice9* device);
void end_kept_ui(IDirect3DDevice9* device);
} // namespace render
