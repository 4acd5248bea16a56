#pragma once

// The game's own sounds heard from the pilot: while the library asks for it, the game's audio
// code reads a listener of this module's (at the line-of-sight camera, which stands at the
// pilot) instead of the game camera, which is in the drone.

namespace ear {

// Every tick the listener is wanted: its pose, and the game's reads turned to it (checked
// once, the first time; never when any of them differs).
void set(const float* position, const float* forward, const float* up);
// The game's reads back at its camera.
void clear();
// The game's reads point to the listener.
bool on();

// The listener's axes from a forward and an up direction: unit forward (north when it is
// zero), up made perpendicular to it (with fallbacks for a zero or parallel one) and
// right = up x forward.
void axes(const float* forward, const float* up, float* right, float* out_forward, float* out_up);

} // namespace ear
