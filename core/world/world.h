#pragma once

#include "game.h"
#include "sim/ryx_types.h"

// Raycasts into the game world, for the simulation library and the core's own probes.
namespace world {

// Every ray passes through this entity (null for none).
void ignore(sa::CPlaceable* entity);

int raycast(void* user, const float* from, const float* dir, float max_distance,
            ryx_raycast_hit* hit);
int raycast_ex(void* user, const float* from, const float* dir, float max_distance,
               ryx_raycast_hit_ex* hit);
// The same test, also giving the entity hit and its surface id (each out pointer may be null).
bool probe(const float* from, const float* dir, float max_distance, ryx_raycast_hit* hit,
           sa::CPlaceable** entity, unsigned char* surface);

// False for a segment with a coordinate that is no number or lies 20 km or more out: the
// game's line-of-sight test would run for ever on it.
bool segment_is_safe(const float* from, const float* to);
// The same for a single point: a place the game's rays may start from or reach.
inline bool point_is_safe(const float* p) {
    return segment_is_safe(p, p);
}

// The parts of the test that are plain arithmetic.
// Distance of the contact along dir, or a negative value when it lies behind the start or
// beyond max_distance.
float contact_distance(const float* from, const float* dir, float max_distance,
                       const float* contact);
// The game's normal when it is a unit normal facing the ray, else the reversed ray direction.
void hit_normal(const float* game_normal, const float* dir, float* out);
// The object id of an entity of this type and pool handle.
uint32_t object_id(int type, int handle);

} // namespace world
