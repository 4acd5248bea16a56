#include "entities.h"

#include "game_time.h"
#include "game_vars.h"

#include <windows.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#pragma GCC diagnostic ignored "-Wattributes" // thiscall on free functions
#define THISCALL __attribute__((thiscall))

using namespace game_vars;

namespace {

struct Matrix {
    float right[3], pad0;
    float forward[3], pad1;
    float up[3], pad2;
    float pos[3], pad3;
};

// An entity as the game lays it out, with the stand-in's own fields after the game's.
struct Entity {
    void** vtable;
    float placement[3];
    uint8_t pad16[4];
    Matrix* matrix;
    uint8_t pad24[4];
    uint32_t flags;
    uint8_t pad32[22];
    uint8_t type; // 1 building, 2 vehicle, 3 pedestrian, 4 object
    uint8_t pad55[1344 - 55];
    float health;
    uint8_t pad1348[20];
    float rotation;
    float wanted_rotation;
    // The stand-in's own.
    Matrix own_matrix;
    float half[3]; // box half extents around the matrix position
    int handle;
    uint8_t surface;
    char name[24];
};
static_assert(offsetof(Entity, matrix) == 20);
static_assert(offsetof(Entity, flags) == 28);
static_assert(offsetof(Entity, type) == 54);
static_assert(offsetof(Entity, health) == 1344);
static_assert(offsetof(Entity, rotation) == 1368);
static_assert(offsetof(Entity, wanted_rotation) == 1372);

// The game's pedestrian and vehicle pools: slot memory, a flag byte per slot (bit 7 free, the
// low bits count the slot's reuse), the slot count; a pool handle is slot * 256 + flag byte.
struct Pool {
    uint8_t* objects;
    uint8_t* flags;
    int32_t count;
    int32_t stride; // the stand-in's own: bytes per slot
};
constexpr int kPedSlots = 140, kPedStride = 1988, kVehicleSlots = 110, kVehicleStride = 2584;
static_assert(kPedStride >= static_cast<int>(sizeof(Entity)));
static_assert(kVehicleStride >= static_cast<int>(sizeof(Entity)));
uint8_t g_ped_slots[kPedSlots * kPedStride];
uint8_t g_ped_flags[kPedSlots];
uint8_t g_vehicle_slots[kVehicleSlots * kVehicleStride];
uint8_t g_vehicle_flags[kVehicleSlots];
Pool g_ped_pool = {g_ped_slots, g_ped_flags, kPedSlots, kPedStride};
Pool g_vehicle_pool = {g_vehicle_slots, g_vehicle_flags, kVehicleSlots, kVehicleStride};

Pool* pool_of(int type) {
    return type == 3 ? &g_ped_pool : type == 2 ? &g_vehicle_pool : nullptr;
}

Entity* take_slot(Pool& pool) {
    for (int i = 0; i < pool.count; ++i)
        if (pool.flags[i] & 0x80) {
            pool.flags[i] = static_cast<uint8_t>((pool.flags[i] + 1) & 0x7F);
            return reinterpret_cast<Entity*>(pool.objects + i * pool.stride);
        }
    return nullptr;
}

int handle_in(const Pool& pool, const Entity* e) {
    const int i =
        static_cast<int>((reinterpret_cast<const uint8_t*>(e) - pool.objects) / pool.stride);
    return i * 256 + pool.flags[i];
}

Entity* entity_in(const Pool& pool, int handle) {
    const int i = handle >> 8;
    if (i < 0 || i >= pool.count || pool.flags[i] != (handle & 0xFF))
        return nullptr;
    return reinterpret_cast<Entity*>(pool.objects + i * pool.stride);
}

std::vector<Entity*> g_entities;
std::vector<std::unique_ptr<Entity>> g_owned; // entities outside the pools
Entity* g_ground = nullptr;
Entity* g_cj = nullptr;
Entity* g_car = nullptr; // the player's vehicle, with CJ in it
uint8_t g_pad[512];
uint8_t g_audio_engine[64];
std::vector<int> g_sounds;
std::string g_explosions;
unsigned g_los_calls = 0;
unsigned g_scene_loads = 0;
unsigned g_camera_update_calls = 0;
float g_near_clip = 0.0f;
bool g_camera_follows = true;
float g_view_window_factor = 0.75f;
int g_next_object = 1;

// A forced result of the line-of-sight test, for tests of its edges.
struct Override {
    int remaining;
    float pos[3], normal[3];
    Entity* entity;
} g_override;

// The level right and forward rows of a heading in radians (0 north, positive west).
void heading_rows(float h, float* right, float* forward) {
    right[0] = std::cos(h);
    right[1] = std::sin(h);
    right[2] = 0;
    forward[0] = -std::sin(h);
    forward[1] = std::cos(h);
    forward[2] = 0;
}

void set_heading_of(Entity* e, float h) {
    Matrix& m = *e->matrix;
    heading_rows(h, m.right, m.forward);
    m.up[0] = m.up[1] = 0;
    m.up[2] = 1;
}

// Places the game camera. Its first row points left, so it is given as such.
void set_camera(const float* left, const float* forward, const float* up, const float* pos) {
    for (int i = 0; i < 3; ++i) {
        var<float>(kCamRight + 4 * i) = left[i];
        var<float>(kCamForward + 4 * i) = forward[i];
        var<float>(kCamUp + 4 * i) = up[i];
        var<float>(kCamPos + 4 * i) = pos[i];
    }
}

void THISCALL entity_teleport(Entity* e, float x, float y, float z, bool) {
    float* p = e->matrix ? e->matrix->pos : e->placement;
    p[0] = x;
    p[1] = y;
    p[2] = z;
}

void* g_vtable[32];

Entity* add(const char* name, int type, float x, float y, float z, float heading_deg, float hx,
            float hy, float hz, uint8_t surface) {
    Entity* slot = pool_of(type) ? take_slot(*pool_of(type)) : nullptr;
    if (!slot) {
        g_owned.push_back(std::make_unique<Entity>());
        slot = g_owned.back().get();
    }
    Entity* e = slot;
    std::memset(e, 0, sizeof(Entity));
    e->vtable = g_vtable;
    e->matrix = &e->own_matrix;
    e->type = static_cast<uint8_t>(type);
    e->flags = 0x81;
    e->health = 100.0f;
    set_heading_of(e, heading_deg / kDeg);
    e->rotation = e->wanted_rotation = heading_deg / kDeg;
    entity_teleport(e, x, y, z, false);
    e->half[0] = hx;
    e->half[1] = hy;
    e->half[2] = hz;
    e->surface = surface;
    e->handle = pool_of(type) ? handle_in(*pool_of(type), e)
                : type == 4   ? g_next_object++ * 256 + 1
                              : 0;
    std::snprintf(e->name, sizeof e->name, "%s", name);
    g_entities.push_back(e);
    return e;
}

// Segment against an axis-aligned box; the entry fraction and the face normal.
bool segment_box(const float* a, const float* b, const float* lo, const float* hi, float& t,
                 float* normal) {
    float t0 = 0.0f, t1 = 1.0f;
    int axis = -1;
    float sign = 0;
    for (int i = 0; i < 3; ++i) {
        const float d = b[i] - a[i];
        if (std::fabs(d) < 1e-9f) {
            if (a[i] < lo[i] || a[i] > hi[i])
                return false;
            continue;
        }
        float n = (lo[i] - a[i]) / d, f = (hi[i] - a[i]) / d;
        float s = -1;
        if (n > f) {
            std::swap(n, f);
            s = 1;
        }
        if (n > t0) {
            t0 = n;
            axis = i;
            sign = s;
        }
        t1 = std::fmin(t1, f);
        if (t0 > t1)
            return false;
    }
    if (axis < 0)
        return false; // the start lies inside: the game sees no surface from within
    t = t0;
    normal[0] = normal[1] = normal[2] = 0;
    normal[axis] = sign;
    return true;
}

void box_of(const Entity* e, float* lo, float* hi) {
    const float* p = e->matrix->pos;
    for (int i = 0; i < 3; ++i) {
        lo[i] = p[i] - e->half[i];
        hi[i] = p[i] + e->half[i];
    }
}

std::string vec3(const float* v) {
    char t[96];
    std::snprintf(t, sizeof t, "%.3f %.3f %.3f", v[0], v[1], v[2]);
    return t;
}

int mode_of(const char* w) {
    return std::strcmp(w, "replay") == 0   ? 2
           : std::strcmp(w, "frozen") == 0 ? 1
           : std::strcmp(w, "slow") == 0   ? 3
                                           : 0;
}

} // namespace

extern "C" {

void* tb_find_player_ped(int) {
    game_time::Scope scope;
    if (!g_cj)
        return nullptr;
    return g_cj;
}
void* tb_find_player_vehicle(int, bool) {
    game_time::Scope scope;
    return g_car;
}
void* tb_get_pad(int) {
    game_time::Scope scope;
    return g_pad;
}
void THISCALL tb_frontend_sound(void* engine, int id, float, float) {
    game_time::Scope scope;
    if (engine == g_audio_engine || engine == reinterpret_cast<void*>(kAudioEngine))
        g_sounds.push_back(id);
}
void tb_load_scene_at(const float*) {
    game_time::Scope scope;
    ++g_scene_loads;
}
void tb_load_collision_at(const float*) {
    game_time::Scope scope;
    ++g_scene_loads;
}
void THISCALL tb_set_heading(Entity* e, float heading) {
    game_time::Scope scope;
    set_heading_of(e, heading);
}
void tb_rw_camera_set_near_clip(void*, float near_clip) {
    game_time::Scope scope;
    g_near_clip = near_clip;
}
void THISCALL tb_camera_update_matrix(void*, bool, bool) {
    game_time::Scope scope;
    ++g_camera_update_calls;
}
void THISCALL tb_camera_update_frustum(void*, bool) {
    game_time::Scope scope;
    ++g_camera_update_calls;
}
int tb_ped_handle(Entity* e) {
    game_time::Scope scope;
    return handle_in(g_ped_pool, e);
}
int tb_vehicle_handle(Entity* e) {
    game_time::Scope scope;
    return handle_in(g_vehicle_pool, e);
}
int tb_object_handle(Entity* e) {
    game_time::Scope scope;
    return e->handle;
}
Entity* tb_ped_from_handle(int handle) {
    game_time::Scope scope;
    return entity_in(g_ped_pool, handle);
}
Entity* tb_vehicle_from_handle(int handle) {
    game_time::Scope scope;
    return entity_in(g_vehicle_pool, handle);
}
Entity* tb_object_from_handle(int handle) {
    game_time::Scope scope;
    for (Entity* e : g_entities)
        if (e->type == 4 && e->handle == handle)
            return e;
    return nullptr;
}
uint8_t tb_rw_camera[128];

bool tb_add_explosion(Entity* victim, Entity* creator, int type, float x, float y, float z,
                      int time, bool sound, float shake, bool flag) {
    game_time::Scope scope;
    char t[160];
    std::snprintf(t, sizeof t,
                  "%s%.2f,%.2f,%.2f type %d creator %s victim %s time %d sound %d "
                  "shake %.1f flag %d",
                  g_explosions.empty() ? "" : "; ", x, y, z, type,
                  creator == g_cj && creator ? "cj"
                  : creator                  ? "other"
                                             : "none",
                  victim ? "some" : "none", time, sound, shake, flag);
    g_explosions += t;
    return true;
}

bool tb_process_line_of_sight(const float* start, const float* end, uint8_t* colpoint,
                              Entity** entity, bool, bool, bool, bool, bool, bool, bool, bool) {
    game_time::Scope scope;
    ++g_los_calls;
    if (g_override.remaining > 0) {
        --g_override.remaining;
        std::memcpy(colpoint, g_override.pos, 12);
        std::memcpy(colpoint + 16, g_override.normal, 12);
        *entity = g_override.entity;
        return true;
    }
    const Entity* ignore = var<Entity*>(kIgnore);
    float best = 2.0f, normal[3] = {0, 0, 1};
    Entity* hit = nullptr;
    // The ground plane, seen from above.
    const float gz = g_ground->matrix->pos[2];
    if (start[2] > gz && end[2] <= gz) {
        best = (start[2] - gz) / (start[2] - end[2]);
        hit = g_ground;
    }
    for (auto& e : g_entities) {
        if (e == g_ground || e == ignore || !e->matrix)
            continue;
        float lo[3], hi[3], t, n[3];
        box_of(e, lo, hi);
        if (segment_box(start, end, lo, hi, t, n) && t < best) {
            best = t;
            hit = e;
            std::memcpy(normal, n, sizeof normal);
        }
    }
    if (!hit)
        return false;
    float p[3];
    for (int i = 0; i < 3; ++i)
        p[i] = start[i] + (end[i] - start[i]) * best;
    std::memcpy(colpoint, p, 12);
    std::memcpy(colpoint + 16, normal, 12);
    colpoint[35] = hit->surface;
    *entity = hit;
    return true;
}

// The camera is not processed while the world stands still.
int tb_camera_runs() {
    game_time::Scope scope;
    return var<uint8_t>(kCodePause) == 0 && var<float>(kTimeScale) >= 0.01f;
}

// The game's own camera: 4 m behind and 1.5 m above CJ, looking the way he faces.
void tb_camera_follow() {
    game_time::Scope scope;
    if (!g_camera_follows)
        return;
    const Entity* target = g_car ? g_car : g_cj;
    if (!target || !target->matrix)
        return;
    const Matrix& m = *target->matrix;
    float left[3], pos[3];
    for (int i = 0; i < 3; ++i) {
        left[i] = -m.right[i];
        pos[i] = m.pos[i] - 4.0f * m.forward[i] + (i == 2 ? 1.5f : 0.0f);
    }
    set_camera(left, m.forward, m.up, pos);
}

// Called by the stand-in of 0x6FF410: the draw field of view and the render camera's view
// window follow it.
void tb_apply_fov(float fov) {
    game_time::Scope scope;
    var<float>(kDrawFov) = fov;
    tb_render_camera[kViewWindow] = std::tan(0.5f * fov / kDeg) * g_view_window_factor;
}

void tb_advance_game_time() {
    game_time::Scope scope;
    if (var<uint8_t>(kCodePause) == 0)
        var<int32_t>(kGameTime) += static_cast<int32_t>(20.0f * var<float>(kTimeScale));
}

} // extern "C"

namespace entities {

void init() {
    std::memset(g_ped_flags, 0x80, sizeof g_ped_flags);
    std::memset(g_vehicle_flags, 0x80, sizeof g_vehicle_flags);
    var<Pool*>(kPedPool) = &g_ped_pool;
    var<Pool*>(kVehiclePool) = &g_vehicle_pool;
    g_vtable[14] = reinterpret_cast<void*>(&entity_teleport);
    g_ground = add("ground", 1, 0, 0, 0, 0, 0, 0, 0, 1);
    g_cj = add("cj", 3, 0, 0, 1, 0, 0.3f, 0.3f, 1.0f, 0);
    // Looking north from 2.5 m above the origin.
    const float left[3] = {-1, 0, 0}, forward[3] = {0, 1, 0}, up[3] = {0, 0, 1},
                pos[3] = {0, 0, 2.5f};
    set_camera(left, forward, up, pos);
}

float ground_z() {
    return g_ground->matrix->pos[2];
}

void for_each_box(void (*draw_box)(const float*, const float*, unsigned)) {
    for (auto& e : g_entities) {
        if (e == g_ground || !e->matrix || (e == g_cj && g_car))
            continue;
        float lo[3], hi[3];
        box_of(e, lo, hi);
        const unsigned rgb = e->type == 1   ? 0x909090
                             : e->type == 2 ? 0xC03030
                             : e->type == 3 ? 0x3050C0
                                            : 0xC0A030;
        draw_box(lo, hi, rgb);
    }
}

bool command(const std::string& verb, const char* rest, std::string& answer) {
    char word[32] = {};
    float a[7] = {};
    answer = "ok";
    if (verb == "ground") {
        std::sscanf(rest, "%f", &a[0]);
        g_ground->matrix->pos[2] = a[0];
    } else if (verb == "box") { // a building: lo x y z, hi x y z
        std::sscanf(rest, "%f %f %f %f %f %f", &a[0], &a[1], &a[2], &a[3], &a[4], &a[5]);
        Entity* e = add("building", 1, (a[0] + a[3]) / 2, (a[1] + a[4]) / 2, (a[2] + a[5]) / 2, 0,
                        (a[3] - a[0]) / 2, (a[4] - a[1]) / 2, (a[5] - a[2]) / 2, 2);
        char t[32];
        std::snprintf(t, sizeof t, "ok %p", static_cast<void*>(e));
        answer = t;
    } else if (verb == "cj") { // x y z heading | none | health H
        if (std::sscanf(rest, "%31s", word) == 1 && std::strcmp(word, "none") == 0) {
            g_cj = nullptr;
        } else if (std::strcmp(word, "health") == 0) {
            std::sscanf(rest, "%*s %f", &a[0]);
            if (g_cj)
                g_cj->health = a[0];
        } else if (g_cj) {
            std::sscanf(rest, "%f %f %f %f", &a[0], &a[1], &a[2], &a[3]);
            entity_teleport(g_cj, a[0], a[1], a[2], false);
            set_heading_of(g_cj, a[3] / kDeg);
            g_cj->rotation = g_cj->wanted_rotation = a[3] / kDeg;
        }
    } else if (verb == "car") { // the player's vehicle, with CJ in it: x y z heading | none
        if (std::sscanf(rest, "%31s", word) == 1 && std::strcmp(word, "none") == 0) {
            g_car = nullptr;
        } else {
            std::sscanf(rest, "%f %f %f %f", &a[0], &a[1], &a[2], &a[3]);
            g_car = add("car", 2, a[0], a[1], a[2], a[3], 1.0f, 1.0f, 0.8f, 63);
            if (g_cj)
                entity_teleport(g_cj, a[0], a[1], a[2], false);
        }
    } else if (verb == "spawn") { // ped|vehicle|object x y z: another entity
        std::sscanf(rest, "%31s %f %f %f", word, &a[0], &a[1], &a[2]);
        const int type = std::strcmp(word, "vehicle") == 0 ? 2
                         : std::strcmp(word, "ped") == 0   ? 3
                                                           : 4;
        const float h = type == 3 ? 1.0f : type == 2 ? 0.8f : 0.5f;
        Entity* e =
            add(word, type, a[0], a[1], a[2], 0, type == 3 ? 0.3f : h, type == 3 ? 0.3f : h, h,
                static_cast<uint8_t>(type == 2   ? 63
                                     : type == 3 ? 0
                                                 : 10));
        char t[64];
        std::snprintf(t, sizeof t, "ok %p %d", static_cast<void*>(e), e->handle);
        answer = t;
    } else if (verb == "mode") { // live | frozen | slow | replay
        std::sscanf(rest, "%31s", word);
        const int m = mode_of(word);
        var<uint8_t>(kReplay) = m == 2 ? 1 : 0;
        var<uint8_t>(kCodePause) = m == 1 ? 1 : 0;
        var<float>(kTimeScale) = m == 3 ? 0.001f : 1.0f;
    } else if (verb == "camera") { // x y z heading: the game camera, which stops following CJ
        std::sscanf(rest, "%f %f %f %f", &a[0], &a[1], &a[2], &a[3]);
        g_camera_follows = false;
        float right[3], forward[3];
        heading_rows(a[3] / kDeg, right, forward);
        const float left[3] = {-right[0], -right[1], -right[2]}, up[3] = {0, 0, 1};
        set_camera(left, forward, up, a);
    } else if (verb == "colpoint") { // x y z nx ny nz N: the next N line-of-sight tests hit here
        std::sscanf(rest, "%f %f %f %f %f %f %d", &a[0], &a[1], &a[2], &a[3], &a[4], &a[5],
                    &g_override.remaining);
        std::memcpy(g_override.pos, a, 12);
        std::memcpy(g_override.normal, a + 3, 12);
        g_override.entity = g_ground;
    } else if (verb == "light") { // r g b r g b: the frame's two lighting colours
        if (std::sscanf(rest, "%f %f %f %f %f %f", &a[0], &a[1], &a[2], &a[3], &a[4], &a[5]) != 6) {
            answer = "err light takes six numbers";
            return true;
        }
        for (int i = 0; i < 3; ++i) {
            var<float>(kLightColourA + 4 * i) = a[i];
            var<float>(kLightColourB + 4 * i) = a[3 + i];
        }
    } else if (verb == "view_window_factor") {
        std::sscanf(rest, "%f", &g_view_window_factor);
    } else if (verb == "state") {
        char t[1024];
        const Entity* cj = g_cj;
        const float* cjp = cj ? cj->matrix->pos : a;
        std::snprintf(t, sizeof t,
                      "ok cj %s rot %.3f hp %.1f car %s lock %d fov %.3f near %.3f cam %s fwd %s "
                      "time %d los %u loads %u camupd %u mouse_ret %d hide_ret %d",
                      vec3(cjp).c_str(), cj ? cj->rotation : 0.0f, cj ? cj->health : 0.0f,
                      g_car ? vec3(g_car->matrix->pos).c_str() : "none",
                      (*reinterpret_cast<uint16_t*>(g_pad + 270) & 0x4000) ? 1 : 0,
                      var<float>(kDrawFov), g_near_clip, vec3(&var<float>(kCamPos)).c_str(),
                      vec3(&var<float>(kCamForward)).c_str(), var<int32_t>(kGameTime), g_los_calls,
                      g_scene_loads, g_camera_update_calls, tb_mouse_answer, tb_hide_peds_answer);
        answer = t;
    } else if (verb == "explosions") {
        answer = "ok " + g_explosions;
    } else if (verb == "sounds") {
        answer = "ok";
        for (int id : g_sounds) {
            char t[16];
            std::snprintf(t, sizeof t, " %d", id);
            answer += t;
        }
    } else if (verb == "matrix") { // NAME|cj|car: an entity's forward and position
        const Entity* e = g_car && std::strcmp(rest, "car") == 0 ? g_car : g_cj;
        char t[256] = "ok none";
        if (e)
            std::snprintf(t, sizeof t, "ok %s %s", vec3(e->matrix->forward).c_str(),
                          vec3(e->matrix->pos).c_str());
        answer = t;
    } else {
        return false;
    }
    return true;
}

} // namespace entities
