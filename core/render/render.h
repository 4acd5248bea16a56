#pragma once

// The goggle picture, composed inside the game's Direct3D 9 device: the frame compositor, the
// kept game-UI layer, the drone's model and screenshots.

#include "sim/ryx_types.h"

struct IDirect3DDevice9;
namespace sa {
struct CPlaceable;
}

namespace render {

// Composes one frame over the game's back buffer; in_game is false in the menu loop.
void frame(IDirect3DDevice9* device, bool in_game);
// Width / height of the game's back buffer, as the last frame found it.
float aspect();
// Frees every device object of the rendering modules; they come back on first use.
void release();
// Whether the core hears of the game's device resets (its video-memory release is hooked).
// Without that, no object of the device's default pool outlives the frame that made it, so a
// reset between frames always finds the pool empty of ours, and the video feed, whose targets
// carry the picture from one frame to the next, stays off.
void set_resets_heard(bool heard);
bool resets_heard();

// Redirects the following drawing into the kept UI layer; true when it did, and the caller
// then draws and calls end_kept_ui. False: nothing changed and the caller should not draw.
bool begin_kept_ui(IDirect3DDevice9* device);
void end_kept_ui(IDirect3DDevice9* device);

// Draws the drone as a small lit model with the game's current transforms, when it is seen
// from outside.
void drone_model(IDirect3DDevice9* device);

// Draws the radio controller in the pilot's hands, from his bones, into the 3D scene.
void radio_controller(sa::CPlaceable* ped);

// Draws one of the library's user interfaces over a width x height target (the video feed
// draws its on-screen display through it).
using DrawUiFn = void (*)(IDirect3DDevice9* device, const ryx_draw_data* data, float width,
                          float height);

} // namespace render
