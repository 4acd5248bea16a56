#pragma once

// The plain arithmetic of what the world does to the drone: rotor discs and their downwash, the
// smoothed weather wind, the propellers' world positions, and whether a bullet, an explosion,
// a fire or a rotor reaches them.

#include "vec.h"

namespace geometry {

// The point of segment a-b nearest to p (a itself for a segment shorter than a millimetre).
vec::V3 nearest_on_segment(vec::V3 a, vec::V3 b, vec::V3 p);

// A helicopter's rotor disc from its model's collision box: radius 0.42 x the larger of width
// and depth in [0.3, 8] m, the hub at the box top; 4.2 m and 2 m without a box
// (or with one that is no number).
struct Disc {
    float radius;
    float hub_height;
};
Disc rotor_disc(bool has_box, const float* box_min, const float* box_max);

// The downwash speed (m/s) under a rotor of this radius carrying the mass at this rotor speed
// (full thrust from 0.15 on).
float downwash_speed(float mass, float rotor_speed, float radius);

// The weather wind: its speed (m/s) from the game's strength, never below 0.5.
float wind_speed(float strength);
// Follows the game's direction (wx, wy): taken at once on the first call (valid false; kept
// when the game's is almost zero), then with a 4 s lag.
void follow_direction(float* dir, bool& valid, float wx, float wy, float dt);
// The unit direction the wind blows towards: dir normalised, or north-east when it is zero.
void direction_used(const float* dir, float* out);

// The four propellers' hubs in the world. local holds the body-frame hubs (x right, y forward,
// z up); a hub with x and y both 0 takes the default layout 8 cm out on both axes. Every hub is
// raised 2.5 cm to its propeller.
void prop_positions(const float* position, const float* attitude, const float local[4][3],
                    float out[4][3]);

// Radius of a propeller disc.
constexpr float kPropRadius = 0.0635f;

// Does the segment s-e cut the propeller disc at prop (axis up), or pass within 12 mm of its
// plane inside the disc?
bool bullet_hits_prop(vec::V3 s, vec::V3 e, vec::V3 prop, vec::V3 up);

// Does an explosion of this radius reach a drone this far away (squared, m^2)? At least 1 m.
bool explosion_reaches(float radius, float distance_squared);

// Does a fire (2 m on an entity, 1.2 m on the ground) reach the propeller: horizontally within
// reach, from 1 m below to 2.5 m above the fire?
bool fire_reaches(const float* fire, bool on_entity, const float* prop);

// A bullet s-e aimed at CJ's body at aim (passing within 1.5 m of it, fired from more than
// 0.5 m away) is turned towards the drone at centre: e moves by centre - aim, scaled by the
// ratio of the bullet's length to the distance from s to aim. False when it was not aimed at
// CJ, e unchanged.
bool turn_towards_drone(vec::V3 s, vec::V3& e, vec::V3 aim, vec::V3 centre);

// Is the drone inside the rotor disc (radius, hub, axis up): within 0.4 m of its plane and
// within the radius plus a propeller radius of its axis? radial gets the distance from the
// axis.
bool in_rotor_disc(vec::V3 hub, vec::V3 up, float radius, vec::V3 drone, float* radial);

// A module's own record of the game's 16 explosion slots: where each was last seen and whether
// it burned.
struct ExplosionSlots {
    float pos[16][3];
    bool active[16];
};
// Notes slot i as seen now; true when it burns and is new to the record (it did not burn
// before, or burns somewhere else: a reused slot; a position that is no number counts as
// changed).
bool explosion_is_new(ExplosionSlots& slots, int i, const float* pos, bool active);

} // namespace geometry
