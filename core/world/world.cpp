/*
 * Answers raycasts with the game's line-of-sight test. raycast goes through probe, and probe and
 * raycast_ex both go through cast, which refuses unsafe segments, runs the test and checks the
 * contact. The result is then copied into the caller's record and traced to the log. All rays
 * share one ignored entity, which stays in force until ignore is called again.
 */
#include "world.h"

#include "ryxlog.h"
#include "vec.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace world {
namespace {

sa::CPlaceable* g_ignore = nullptr;

constexpr int kTraceAlways = 10;
constexpr float kSafeLimit = 20000.0f;
constexpr int kTraceMost = 60;

// What cast found, in one form for both record types; filled only when cast returns true.
struct Hit {
    float distance;
    float normal[3];
    float contact[3];
    sa::CPlaceable* entity;
    int type; // -1 without an entity
    uint32_t id;
    uint8_t surface;
};

// Pedestrians, vehicles and objects have pool handles and move; other entities do not.
bool pooled(int type) {
    return type == sa::kTypePed || type == sa::kTypeVehicle || type == sa::kTypeObject;
}

// The one test behind all three functions.
bool cast(const float* from, const float* dir, float max_distance, Hit& out) {
    // dir must be a unit vector: max_distance scales it to the end point, and contact_distance
    // relies on its length to measure in metres.
    const vec::V3 start = vec::make(from);
    const vec::V3 end = start + vec::make(dir) * max_distance;
    float end_xyz[3];
    vec::store(end, end_xyz);
    // Must come before the game's test. It also refuses an infinite max_distance, whose end point
    // is not finite.
    if (!segment_is_safe(from, end_xyz))
        return false;
    uint8_t colpoint[sa::kColPointSize] = {};
    sa::CPlaceable* entity = nullptr;
    if (!sa::process_line_of_sight({start.x, start.y, start.z}, {end.x, end.y, end.z}, colpoint,
                                   &entity, g_ignore))
        return false;
    // The collision point is read as raw bytes: the contact position comes first, the normal and
    // the surface at their own offsets.
    const float* contact = reinterpret_cast<const float*>(colpoint);
    const float d = contact_distance(from, dir, max_distance, contact);
    if (d < 0.0f)
        return false;
    out.distance = d;
    hit_normal(reinterpret_cast<const float*>(colpoint + sa::kColPointNormal), dir, out.normal);
    std::memcpy(out.contact, contact, sizeof out.contact);
    out.entity = entity;
    out.type = entity ? sa::entity_type(entity) : -1;
    out.id = 0;
    // Only pooled entities are asked for a handle; others pass 0, which object_id ignores. A hit
    // without an entity keeps id 0.
    if (entity)
        out.id = object_id(out.type, pooled(out.type) ? sa::pool_handle(entity, out.type) : 0);
    out.surface = colpoint[sa::kColPointSurface];
    return true;
}

// The first ten hits, then up to fifty more for a change of entity.
void trace(const Hit& h) {
    static int traced = 0;
    static sa::CPlaceable* last_entity = nullptr;
    // From the eleventh line on, a hit is written only when its entity differs from the last one
    // written, so resting on one object does not use up the remaining fifty.
    if (!(traced < kTraceAlways || (traced < kTraceMost && h.entity != last_entity)))
        return;
    ++traced;
    last_entity = h.entity;
    ryxlog::write("world: hit d %.2f entity %p type %d id %08x surface %u pos %.2f %.2f %.2f n "
                  "%.2f %.2f %.2f",
                  h.distance, static_cast<void*>(h.entity), h.type, h.id, h.surface, h.contact[0],
                  h.contact[1], h.contact[2], h.normal[0], h.normal[1], h.normal[2]);
}

// A template because the plain and the extended hit record share these field names but are
// separate types.
template <class Record> void fill(const Hit& h, Record* r) {
    r->distance = h.distance;
    std::memcpy(r->normal, h.normal, sizeof r->normal);
    r->vehicle = h.type == sa::kTypeVehicle ? 1 : 0;
    r->object = h.id;
}

} // namespace

// The limit itself is refused: 19999.9 passes, 20000 does not, on either side of zero.
bool segment_is_safe(const float* from, const float* to) {
    for (int i = 0; i < 3; ++i)
        for (const float v : {from[i], to[i]})
            if (!std::isfinite(v) || std::fabs(v) >= kSafeLimit)
                return false;
    return true;
}

float contact_distance(const float* from, const float* dir, float max_distance,
                       const float* contact) {
    // The contact projected on the ray: with a start at x = 0, direction +x and a maximum of 5, a
    // contact at x = 3 gives 3, while x = -1 or x = 6 gives -1.
    const float d = vec::dot(vec::make(contact) - vec::make(from), vec::make(dir));
    return d < 0.0f || d > max_distance ? -1.0f : d;
}

void hit_normal(const float* game_normal, const float* dir, float* out) {
    const vec::V3 n = vec::make(game_normal);
    const float n2 = vec::dot(n, n);
    // The squared length may lie between 0.81 and 1.21, a length of 0.9 to 1.1. A normal that is
    // not a number fails the comparisons and also falls back to the reversed ray.
    vec::store(n2 > 0.81f && n2 < 1.21f && vec::dot(n, vec::make(dir)) < 0.0f ? n : -vec::make(dir),
               out);
}

uint32_t object_id(int type, int handle) {
    // Masked so that a handle cannot spill into the bits that hold the kind.
    const uint32_t h = static_cast<uint32_t>(handle) & RYX_OBJECT_HANDLE_MASK;
    switch (type) {
    case sa::kTypePed:
        return RYX_OBJECT_PED | h;
    case sa::kTypeVehicle:
        return RYX_OBJECT_VEHICLE | h;
    case sa::kTypeObject:
        return RYX_OBJECT_OBJECT | h;
    default:
        return RYX_OBJECT_OTHER;
    }
}

void ignore(sa::CPlaceable* entity) {
    g_ignore = entity;
}

int raycast(void*, const float* from, const float* dir, float max_distance, ryx_raycast_hit* hit) {
    return probe(from, dir, max_distance, hit, nullptr, nullptr) ? 1 : 0;
}

int raycast_ex(void*, const float* from, const float* dir, float max_distance,
               ryx_raycast_hit_ex* hit) {
    Hit h{};
    if (!cast(from, dir, max_distance, h))
        return 0;
    fill(h, hit);
    if (ryx::has_pose(*hit) && h.entity && pooled(h.type)) {
        if (const float* m = sa::matrix(h.entity)) {
            // The axes are rebuilt from the matrix's forward and up vectors, since a quaternion
            // needs perpendicular unit axes: right is forward x up, and up is then taken again as
            // right x forward. This removes scale and skew.
            const vec::V3 f = vec::normalized(vec::make(m + 4));
            const vec::V3 r = vec::normalized(vec::cross(f, vec::make(m + 8)));
            const vec::V3 u = vec::cross(r, f);
            hit->pose_valid = 1;
            std::memcpy(hit->entity_position, m + 12, sizeof hit->entity_position);
            vec::quat_from_basis(r, f, u, hit->entity_rotation);
        }
    }
    trace(h);
    return 1;
}

// The out parameters are written only on a hit. Even then the entity can be null, so callers have
// to test it.
bool probe(const float* from, const float* dir, float max_distance, ryx_raycast_hit* hit,
           sa::CPlaceable** entity, unsigned char* surface) {
    Hit h{};
    if (!cast(from, dir, max_distance, h))
        return false;
    fill(h, hit);
    if (entity)
        *entity = h.entity;
    if (surface)
        *surface = h.surface;
    trace(h);
    return true;
}

} // namespace world
