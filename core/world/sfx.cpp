/*
 * Picks the hardest impact of a frame, probes the world around its contact point to learn the
 * entity and surface there, and has the game play its collision sound for them. The tick count of
 * the last sound is kept between frames and spaces the sounds out.
 */
#include "sfx.h"

#include "ryxlog.h"
#include "vec.h"
#include "world.h"

#include <windows.h>

#include <cmath>

namespace sfx {
namespace {

constexpr float kMinSpeed = 3.0f;
constexpr uint32_t kQuietMs = 149;
constexpr int kSurfaceDrone = 68;
constexpr float kProbeBack = 0.25f, kProbeRange = 0.5f;
constexpr float kSpeedScale = 50.0f; // the sound's speed is the impact's over this
constexpr int kLoggedSounds = 20;

uint32_t g_last_impact = 0;

} // namespace

void play(sa::FrontendSound id) {
    sa::frontend_sound(id);
}

void on_frame(const ryx_frame& frame) {
    static int reported = 0;
    const uint32_t n = ryx::impacts_to_read(frame);
    if (n == 0)
        return;
    // The hardest impact whose speed is a number.
    const ryx_impact* hardest = nullptr;
    for (uint32_t i = 0; i < n; ++i) {
        const ryx_impact& im = frame.impacts[i];
        if (std::isfinite(im.speed) && (!hardest || im.speed > hardest->speed))
            hardest = &im;
    }
    // hardest is still null when no impact had a finite speed.
    if (!hardest || !(hardest->speed >= kMinSpeed))
        return;
    const uint32_t now = GetTickCount();
    if (now - g_last_impact <= kQuietMs)
        return;
    // The surface under the impact: a short probe back into it along the normal.
    const vec::V3 normal = vec::make(hardest->normal);
    const float len = vec::length(normal);
    if (!(len > 1e-3f) || !std::isfinite(len))
        return;
    const vec::V3 unit = normal * (1.0f / len);
    float from[3], dir[3], unit_normal[3];
    // The ray starts 0.25 m out along the normal and runs 0.5 m back, so it ends 0.25 m past the
    // contact and tolerates a point slightly off the surface.
    vec::store(vec::make(hardest->point) + unit * kProbeBack, from);
    vec::store(-unit, dir);
    vec::store(unit, unit_normal);
    ryx_raycast_hit hit{};
    sa::CPlaceable* entity = nullptr;
    unsigned char surface = 0;
    if (!world::probe(from, dir, kProbeRange, &hit, &entity, &surface) || !entity)
        return;
    // Set only once a surface was found, so a probe that misses does not silence the next frame's
    // impact.
    g_last_impact = now;
    sa::collision_sound(entity, entity, kSurfaceDrone, surface, hardest->point, unit_normal,
                        hardest->speed / kSpeedScale, 1.0f);
    if (reported++ < kLoggedSounds)
        ryxlog::write("sfx: impact %.1f m/s on surface %u", hardest->speed,
                      static_cast<unsigned>(surface));
}

} // namespace sfx
