/*
 * Feeds the simulation library's wind model from the state of the game. update first sets the
 * smoothed weather wind, then replaces the list of rotor sources, then adds a blast for each new
 * explosion in range. The smoothed direction, the explosion record and the log timer persist
 * between calls, and reset prepares them for a new flight.
 */
#include "wind.h"

#include "game.h"
#include "sim/ryxapi.h"
#include "ryxlog.h"
#include "vec.h"
#include "world_geometry.h"

#include <cmath>
#include <cstring>

namespace wind {
namespace {

constexpr int kMaxSources = 32;
// Ranges are kept squared to be compared with squared distances, which needs no square root.
constexpr float kSourceRange2 = 150.0f * 150.0f;
constexpr float kBlastRange2 = 300.0f * 300.0f;
constexpr float kLogInterval = 10.0f;
constexpr uint32_t kFlagInterior = 2;
constexpr int32_t kExplosionNoBlast = 1;

float g_dir[2] = {0.7071f, 0.7071f};
bool g_dir_valid = false;
geometry::ExplosionSlots g_slots = {};
// blasts indexes the record with every slot number below kExplosionCount, so the arrays must have
// exactly that many entries.
static_assert(sizeof g_slots.active == sa::kExplosionCount);
float g_log_timer = 0.0f;
ryx_wind_source g_sources[kMaxSources];

bool have_wind() {
    const ryxapi::Functions& r = ryxapi::ryx;
    return ryxapi::loaded() && r.ryx_wind_defaults && r.ryx_wind_set && r.ryx_wind_set_sources &&
           r.ryx_wind_add_blast;
}

// Every explosion slot that became active (or was reused elsewhere) since the last look blasts
// once, unless report is false; type 1 and those beyond 300 m never do.
void blasts(const float* drone_pos, bool report) {
    for (int i = 0; i < sa::kExplosionCount; ++i) {
        const sa::Explosion x = sa::explosion(i);
        // explosion_is_new must run before report is looked at, because the call itself updates
        // the record. With report false the slots are only noted, and what burns now is no longer
        // new at the next look.
        if (!geometry::explosion_is_new(g_slots, i, x.pos, x.active) || !report)
            continue;
        if (x.type == kExplosionNoBlast)
            continue;
        const vec::V3 d = vec::make(x.pos) - vec::make(drone_pos);
        const float d2 = vec::dot(d, d);
        if (!(d2 <= kBlastRange2))
            continue;
        // Half the radius, but at least 1: a radius of 9 gives 4.5, a radius of 1 gives 1.
        const float strength = std::fmax(0.5f * x.radius, 1.0f);
        ryxapi::ryx.ryx_wind_add_blast(x.pos, strength);
        ryxlog::write("wind: blast of explosion type %d (radius %.1f) %.0f m from the drone",
                      x.type, x.radius, std::sqrt(d2));
    }
}

// The rotors of the helicopters within 150 m, at most 32.
int rotor_sources(const float* drone_pos) {
    // Fills g_sources from the front and returns how many entries are valid; later ones may be
    // left over from earlier calls. Helicopters are taken in pool order, not by distance, so
    // beyond 32 the higher slots are left out.
    int count = 0;
    const int slots = sa::pool_slots(sa::kVehiclePool);
    for (int i = 0; i < slots && count < kMaxSources; ++i) {
        sa::Heli heli;
        if (!sa::heli_in_slot(i, heli) || !(heli.rotor_speed > 0.01f))
            continue;
        const vec::V3 pos = vec::make(heli.matrix + 12);
        const vec::V3 d = pos - vec::make(drone_pos);
        if (!(vec::dot(d, d) <= kSourceRange2))
            continue;
        const geometry::Disc disc = geometry::rotor_disc(heli.has_box, heli.box_min, heli.box_max);
        const vec::V3 up = vec::make(heli.matrix + 8);
        ryx_wind_source& s = g_sources[count++];
        // The hub is raised along the helicopter's own up axis and the air is driven the opposite
        // way, so both tilt with the machine.
        vec::store(pos + up * disc.hub_height, s.hub);
        vec::store(-up, s.downwash);
        s.speed = geometry::downwash_speed(heli.mass, heli.rotor_speed, disc.radius);
        s.radius = disc.radius;
        s.zero = 0.0f;
    }
    return count;
}

} // namespace

void update(float dt, const float* drone_pos) {
    if (!have_wind())
        return;
    const float strength = sa::wind_strength();
    // g_dir holds the lagging direction and may be shorter than a unit vector; direction_used
    // writes a normalised copy to dir and leaves the smoothing state alone.
    geometry::follow_direction(g_dir, g_dir_valid, sa::wind_dir_x(), sa::wind_dir_y(), dt);
    float dir[2];
    geometry::direction_used(g_dir, dir);
    const float speed = geometry::wind_speed(strength);
    const int32_t area = sa::current_area();

    ryx_wind w;
    std::memset(&w, 0, sizeof w);
    ryxapi::ryx.ryx_wind_defaults(&w);
    w.wind_x = dir[0] * speed;
    w.wind_y = dir[1] * speed;
    // Added to the flags that the library's defaults may have set, not put in their place.
    if (area != 0)
        w.flags |= kFlagInterior;
    ryxapi::ryx.ryx_wind_set(&w);

    const int sources = rotor_sources(drone_pos);
    ryxapi::ryx.ryx_wind_set_sources(g_sources, sources);
    blasts(drone_pos, true);

    g_log_timer -= dt;
    if (g_log_timer <= 0.0f) {
        g_log_timer = kLogInterval;
        // atan2 takes x first here to give a compass bearing: a wind blowing along +x is logged as
        // 90 degrees, along +y as 0.
        ryxlog::write("wind: weather %.2f (%.1f m/s towards %.0f deg from north), area %d, %u "
                      "rotor source(s)",
                      strength, speed, std::atan2(g_dir[0], g_dir[1]) * 57.2958f, area,
                      static_cast<unsigned>(sources));
    }
}

// Needs no check for the library, since blasts with report false returns to the next slot before
// the distance test and the library call. For the same reason the origin stands in for the drone's
// position. The log timer at 0 makes the next update write its line at once.
void reset() {
    g_dir_valid = false;
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    blasts(origin, false);
    g_log_timer = 0.0f;
}

} // namespace wind
