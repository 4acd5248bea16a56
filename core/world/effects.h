#pragma once

// What the drone's impacts do to the game world: pedestrians are hurt and shoved, vehicles
// damaged and shoved, objects shoved; the same thing at most once per 500 ms.

#include "sim/ryx_types.h"

namespace effects {

// Once per published frame while the world is live.
void on_frame(const ryx_frame& frame);

} // namespace effects
