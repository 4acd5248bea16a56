#pragma once

// Propeller damage from the world: bullets whose path crosses a propeller or the body,
// explosions, fire, water and helicopter rotors. The simulation library keeps the damage; this
// module decides what was hit and how much, and logs it.

#include "sim/ryx_types.h"

namespace damage {

// Detours the game's bullet impact function; logs whether it was installed.
void install_hooks();
// Once per published frame while the world is live: the drone's pose, then explosions, water,
// fire and rotors. dt is the step's timestep (s).
void update(ryx_drone* drone, const ryx_frame& frame, float dt);
// When a flight stops: bullets are ignored until the next update.
void reset();

} // namespace damage
