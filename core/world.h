#pragma once

#include "ryx_types.h"

// Raycasts into the game world for the simulation library.
namespace world {

int raycast(void* user, const float* from, const float* dir, float max_distance,
            ryx_raycast_hit* hit);
int raycast_ex(void* user, const float* from, const float* dir, float max_distance,
               ryx_raycast_hit_ex* hit);

} // namespace world
