#pragma once

// The game's sounds for the drone: the collision sound of its hardest impact on the surface it
// hit, and the frontend sounds of the controller's events.

#include "game.h"
#include "sim/ryx_types.h"

namespace sfx {

// A frontend sound of the game (1 launch, 2 stop, 3 view changed, 4 refused).
void play(sa::FrontendSound id);
// Once per published frame in every world mode: at most one impact sound per 150 ms.
void on_frame(const ryx_frame& frame);

} // namespace sfx
