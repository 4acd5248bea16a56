#include "entities.h"

#include "anims.h"
#include "game_time.h"
#include "game_vars.h"
#include "hazards.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

using namespace game_vars;
using records::Entity;
using records::kind_of;
using records::Matrix;
using records::Pool;
using records::Seat;

extern "C" {
void THISCALL tb_entity_teleport(Entity* e, float x, float y, float z, bool);
int tb_checked_call(const void* fn, void* this_ecx, const uint32_t* args, int count,
                    int callee_cleans, uint32_t* eax_out);
// The game's audio code's camera reads (sa_image.S), in address order: each site's operand
// address, the byte before it (A1, 0D or 35 for a load; B8, B9 or BA for a move; 68 for a push)
// and its group; and the runner of one through its address, which answers what it produced.
struct AudioSite {
    uint32_t operand;
    uint8_t byte, group, pad[2];
};
extern const AudioSite tb_audio_sites[], tb_audio_sites_end[];
uint32_t tb_sa_audio_site(uint32_t start);
}
static_assert(sizeof(AudioSite) == 8);

namespace {

using records::kPedSlots;
using records::kPedStride;
using records::kVehicleSlots;
using records::kVehicleStride;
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

// The slot of an entity in a pool, -1 when it lies outside it.
int slot_in(const Pool& pool, const Entity* e) {
    const auto* p = reinterpret_cast<const uint8_t*>(e);
    if (p < pool.objects || p >= pool.objects + pool.count * pool.stride)
        return -1;
    return static_cast<int>((p - pool.objects) / pool.stride);
}

int handle_in(const Pool& pool, const Entity* e) {
    const int i = slot_in(pool, e);
    return i < 0 ? -1 : i * 256 + pool.flags[i];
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
Entity* g_car = nullptr;  // the vehicle CJ is in
Seat g_seat = Seat::None; // and where he sits in it
int g_last_car = -1;      // pool handle of the vehicle he was in last
uint8_t g_pad[512];
uint8_t g_audio_engine[64];
std::vector<int> g_sounds;
std::string g_explosions;
unsigned g_los_calls = 0;
char g_los_flags[9] = "--------"; // the eight flags of the last line-of-sight test, as 0 and 1
unsigned g_scene_loads = 0;
unsigned g_camera_update_calls = 0;
float g_near_clip = 0.0f;
bool g_camera_follows = true;
float g_view_window_factor = 0.75f;
int g_next_object = 1;

// The vehicle models, 400 to 611, as the game's vehicle creation knows them: their sub-class
// and their collision box; whether each is requested or loaded; what the creation was asked.
constexpr int kFirstVehicleModel = 400, kLastVehicleModel = 611,
              kVehicleModels = kLastVehicleModel - kFirstVehicleModel + 1;
enum class ModelState : uint8_t { None, Requested, Loaded };
ModelState g_vehicle_model_state[kVehicleModels];
records::ModelInfo g_vehicle_infos[kVehicleModels];
records::ColModel g_vehicle_cols[kVehicleModels];
struct Created {
    int model, handle; // handle -1: refused
    float at[3];
};
std::vector<Created> g_created;

// Where the game's processing found the player this pass: the population's centre (centre of
// the world), the streaming's and the collision's (its variant without the sniper shift), his
// coordinates, and the second player's answers of the same three functions.
float g_centre[3], g_stream[3], g_coors[3], g_second_centre[3], g_second_stream[3],
    g_second_coors[3];
float g_weapon_at[3]; // CJ's right hand as the step after the pre-render saw it

// Random (1) and parked (3) vehicles farther than this from the population's centre go; the
// collision is loaded this far around the streaming's centre, and a vehicle beyond it falls.
constexpr float kPopulationReach = 60.0f, kCollisionReach = 120.0f;
// Pedestrians this near CJ look at him.
constexpr float kLookReach = 20.0f;
constexpr float kGravity = 9.81f * 0.02f * 0.02f; // metres per pass, per pass
constexpr int kPlayerMoveGroup = 54;
constexpr float kPedMass = 70.0f, kVehicleMass = 1500.0f, kObjectMass = 50.0f,
                kVehicleHealth = 1000.0f;

// Helicopters: sub-class 3, mission-created (the population leaves them alone).
constexpr int32_t kHeliClass = 3;

// Vehicles and objects have the model information of their collision box (pedestrians have
// none): models from kFirstModel on describe the boxes asked for, entities with the same box
// sharing one; kNoModel has no entry.
constexpr int kFirstModel = 15000, kModels = 256, kNoModel = 14999;
records::ModelInfo g_models[kModels];
records::ColModel g_cols[kModels];
int g_model_count = 0;

// The model index of a box in the model's space (its position at the origin).
int16_t model_for(const float* lo, const float* hi) {
    for (int i = 0; i < g_model_count; ++i)
        if (std::memcmp(g_cols[i].box_min, lo, 12) == 0 &&
            std::memcmp(g_cols[i].box_max, hi, 12) == 0)
            return static_cast<int16_t>(kFirstModel + i);
    if (g_model_count == kModels)
        return kNoModel;
    const int i = g_model_count++;
    records::ColModel& c = g_cols[i];
    float r2 = 0;
    for (int k = 0; k < 3; ++k) {
        c.box_min[k] = lo[k];
        c.box_max[k] = hi[k];
        c.sphere[k] = (lo[k] + hi[k]) / 2;
        r2 += (hi[k] - lo[k]) * (hi[k] - lo[k]) / 4;
    }
    c.sphere[3] = std::sqrt(r2);
    g_models[i] = {};
    g_models[i].col = &c;
    var<records::ModelInfo*>(kModelInfos + 4 * static_cast<uint32_t>(kFirstModel + i)) =
        &g_models[i];
    return static_cast<int16_t>(kFirstModel + i);
}

// Gives a vehicle or an object the model of its box around its centre.
void give_model(Entity* e) {
    float lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        lo[k] = e->centre[k] - e->half[k];
        hi[k] = e->centre[k] + e->half[k];
    }
    e->model_index = model_for(lo, hi);
}

struct Counts {
    unsigned remove, add, road, peds_after;
} g_counts;

// An entity as the render list holds it: its box, its colour and, for a pedestrian, his arms
// from elbow to hand.
struct Listed {
    float lo[3], hi[3];
    unsigned rgb;
    bool arms;
    float arm[2][2][3];
};
std::vector<Listed> g_render_list;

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

float heading_of(const Matrix& m) {
    return std::atan2(-m.forward[0], m.forward[1]);
}

// The camera's placement position is its matrix's position row, wherever that was written.
void place_camera_at_matrix() {
    std::memcpy(&var<float>(kCamPlacement), &var<float>(kCamPos), 12);
}

// Places the game camera. Its first row points left, so it is given as such.
void set_camera(const float* left, const float* forward, const float* up, const float* pos) {
    for (int i = 0; i < 3; ++i) {
        var<float>(kCamRight + 4 * i) = left[i];
        var<float>(kCamForward + 4 * i) = forward[i];
        var<float>(kCamUp + 4 * i) = up[i];
        var<float>(kCamPos + 4 * i) = pos[i];
    }
    place_camera_at_matrix();
}

constexpr int kAudioGroups = 4;
// Where the position that a group's value leads to lies in what it points at: the matrix
// pointer (group 0) and the view matrix's address (2) lead to a matrix, its position row at 48;
// the placement's address (1) to the position itself; the camera's address (3) to the camera,
// its placement at 4.
constexpr uint32_t kAudioPositionAt[kAudioGroups] = {48, 0, 48, 4};

// What the audio sites read in the last pass: per site whether it ran and what it produced;
// per group the value most of its sites read (the first one read among equally many), how many
// read it, the first site that read something else or did not run, and the position the value
// led to then.
struct AudioGroupRead {
    int sites, agreeing;
    uint32_t value;
    int odd; // index into the sites, -1 when none
    bool readable;
    float at[3];
};
std::vector<uint32_t> g_audio_values;
std::vector<uint8_t> g_audio_ran;
AudioGroupRead g_audio_groups[kAudioGroups];
unsigned g_audio_passes = 0;

std::span<const AudioSite> audio_sites() {
    return {tb_audio_sites, static_cast<size_t>(tb_audio_sites_end - tb_audio_sites)};
}

// Whether size bytes from address can be read.
bool readable(uint32_t address, uint32_t size) {
    MEMORY_BASIC_INFORMATION info{};
    if (!address ||
        !VirtualQuery(reinterpret_cast<void*>(static_cast<uintptr_t>(address)), &info, sizeof info))
        return false;
    if (info.State != MEM_COMMIT || (info.Protect & (PAGE_NOACCESS | PAGE_GUARD)) || !info.Protect)
        return false;
    const uint64_t end = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
    return uint64_t{address} + size <= end;
}

bool two_byte_site(const AudioSite& s) {
    return s.byte == 0x0D || s.byte == 0x35; // 8B ModRM
}

// A site runs while its instruction's bytes are the game's and, for a load, while its operand
// points at memory that can be read.
bool audio_site_runs(const AudioSite& s) {
    if (var<uint8_t>(s.operand - 1) != s.byte ||
        (two_byte_site(s) && var<uint8_t>(s.operand - 2) != 0x8B))
        return false;
    const bool load = two_byte_site(s) || s.byte == 0xA1;
    return !load || readable(var<uint32_t>(s.operand), 4);
}

void sum_up_audio_group(int g) {
    const std::span<const AudioSite> sites = audio_sites();
    AudioGroupRead& r = g_audio_groups[g];
    r = {r.sites, 0, 0, -1, false, {}};
    for (size_t i = 0; i < sites.size(); ++i) {
        if (sites[i].group != g || !g_audio_ran[i])
            continue;
        int same = 0;
        for (size_t k = 0; k < sites.size(); ++k)
            same += sites[k].group == g && g_audio_ran[k] && g_audio_values[k] == g_audio_values[i];
        if (same > r.agreeing) {
            r.agreeing = same;
            r.value = g_audio_values[i];
        }
    }
    for (size_t i = 0; i < sites.size() && r.odd < 0; ++i)
        if (sites[i].group == g && (!g_audio_ran[i] || g_audio_values[i] != r.value))
            r.odd = static_cast<int>(i);
    const uint32_t at = r.value + kAudioPositionAt[g];
    r.readable = r.agreeing > 0 && readable(at, 12);
    if (r.readable)
        std::memcpy(r.at, reinterpret_cast<const void*>(static_cast<uintptr_t>(at)), 12);
}

std::string vec3(const float* v);

// "gN COUNT ptr 0xVALUE at X Y Z", "gN COUNT mixed AGREEING/COUNT ptr ... odd 0xSITE read
// 0xVALUE|unrun" or "gN COUNT none [odd 0xSITE unrun]"; "at unreadable" when the position
// could not be read.
std::string audio_group_text(int g) {
    const AudioGroupRead& r = g_audio_groups[g];
    char t[64];
    std::snprintf(t, sizeof t, "g%d %d", g, r.sites);
    std::string text = t;
    if (r.agreeing == 0) {
        text += " none";
    } else {
        if (r.agreeing < r.sites) {
            std::snprintf(t, sizeof t, " mixed %d/%d", r.agreeing, r.sites);
            text += t;
        }
        std::snprintf(t, sizeof t, " ptr 0x%08X at ", r.value);
        text += t;
        text += r.readable ? vec3(r.at) : "unreadable";
    }
    if (r.odd >= 0) {
        const size_t i = static_cast<size_t>(r.odd);
        std::snprintf(t, sizeof t, " odd 0x%X", audio_sites()[i].operand);
        text += t;
        if (g_audio_ran[i]) {
            std::snprintf(t, sizeof t, " read 0x%08X", g_audio_values[i]);
            text += t;
        } else {
            text += " unrun";
        }
    }
    return text;
}

// The table of every entity but an ordinary car (pedestrians, objects, buildings, helicopters
// and the other vehicles that are no automobiles); ordinary cars have the game's automobile
// table at kCarVtable (sa_image.S). Both have the teleport in slot 14.
void* g_vtable[32];
void* g_audio_vtable[4];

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
    e->type_status = static_cast<uint8_t>(type);
    e->flags = records::kFlagCollision | records::kFlagVisible;
    e->in_world = true;
    e->health = 100.0f;
    e->mass = type == 3 ? kPedMass : type == 2 ? kVehicleMass : type == 4 ? kObjectMass : 0.0f;
    set_heading_of(e, heading_deg / kDeg);
    e->rotation = e->wanted_rotation = heading_deg / kDeg;
    tb_entity_teleport(e, x, y, z, false);
    e->half[0] = hx;
    e->half[1] = hy;
    e->half[2] = hz;
    e->surface = surface;
    if (type == 2 || type == 4)
        give_model(e);
    e->handle = pool_of(type) ? handle_in(*pool_of(type), e)
                : type == 4   ? g_next_object++ * 256 + 1
                              : 0;
    std::snprintf(e->name, sizeof e->name, "%s", name);
    if (type == 2) {
        e->vtable = &var<void*>(kCarVtable);
        e->audio = {g_audio_vtable, e};
        e->created_by = 1;
        e->vehicle_health = kVehicleHealth;
        if (float* rotor = entities::rotor_speed(e))
            *rotor = 0.0f;
    }
    if (type == 3) {
        e->own_tasks.ped = e;
        e->tasks = &e->own_tasks;
        const int i = slot_in(g_ped_pool, e);
        e->clump = i >= 0 ? anims::new_clump(e, i) : nullptr;
    }
    g_entities.push_back(e);
    return e;
}

// A vehicle goes: CJ is left standing where he sat, its slot is freed (its handle no longer
// resolves) and it leaves the world.
void destroy_vehicle(Entity* v) {
    if (v == g_car) {
        g_car = nullptr;
        g_seat = Seat::None;
    }
    if (g_override.entity == v)
        g_override.entity = g_ground;
    std::erase(g_entities, v);
    const int i = slot_in(g_vehicle_pool, v);
    if (i >= 0)
        g_vehicle_flags[i] |= 0x80;
    else
        std::erase_if(g_owned, [v](const std::unique_ptr<Entity>& o) { return o.get() == v; });
}

float distance(const float* a, const float* b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

void zero_speeds(Entity* e) {
    for (int i = 0; i < 3; ++i)
        e->move_speed[i] = e->turn_speed[i] = 0;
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
        lo[i] = p[i] + e->centre[i] - e->half[i];
        hi[i] = p[i] + e->centre[i] + e->half[i];
    }
}

// The box around a segment, for a limb of the given half thickness.
void limb_box(const float* a, const float* b, float half, float* lo, float* hi) {
    for (int i = 0; i < 3; ++i) {
        lo[i] = std::fmin(a[i], b[i]) - half;
        hi[i] = std::fmax(a[i], b[i]) + half;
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

bool world_runs() {
    return var<uint8_t>(kUserPause) == 0 && var<float>(kTimeScale) >= 0.01f;
}

void copy3(float* to, const float* from) {
    if (from)
        std::memcpy(to, from, 3 * sizeof(float));
}

// The vehicle sub-classes (byte 1428) of the models that are no automobiles (0); the train
// models, which only the game's train code makes, are refused by the vehicle creation.
constexpr int32_t kTrainClass = 6;
struct ModelClass {
    int32_t sub_class;
    std::initializer_list<int> models;
};
const ModelClass kModelClasses[] = {
    {1, {444, 556, 557}},                                              // monster trucks
    {2, {471}},                                                        // quad
    {3, {417, 425, 447, 465, 469, 487, 488, 497, 501, 548, 563}},      // helicopters
    {4, {460, 464, 476, 511, 512, 513, 519, 520, 553, 577, 592, 593}}, // planes
    {5, {430, 446, 452, 453, 454, 472, 473, 484, 493, 595}},           // boats
    {kTrainClass, {449, 537, 538, 569, 570, 590}},                     // trains
    {9, {448, 461, 462, 463, 468, 521, 522, 523, 581, 586}},           // bikes
    {10, {481, 509, 510}},                                             // BMX
    {11, {435, 450, 584, 591, 606, 607, 608, 610, 611}},               // trailers
};

int32_t sub_class_of(int model) {
    for (const ModelClass& c : kModelClasses)
        for (int m : c.models)
            if (m == model)
                return c.sub_class;
    return 0;
}

// Half extents of a sub-class's box and the height of its centre over its position (a
// helicopter stands on it, everything else has its box around it).
struct ClassBox {
    float half[3], centre_z;
};
ClassBox box_of_class(int32_t sub_class) {
    switch (sub_class) {
    case 1:
        return {{1.5f, 3.0f, 1.5f}, 0};
    case 2:
        return {{0.6f, 1.0f, 0.6f}, 0};
    case 3:
        return {{2.5f, 2.5f, 1.25f}, 1.25f};
    case 4:
        return {{5.0f, 5.0f, 1.5f}, 0};
    case 5:
        return {{1.5f, 4.0f, 1.0f}, 0};
    case 9:
        return {{0.4f, 1.1f, 0.6f}, 0};
    case 10:
        return {{0.3f, 0.9f, 0.5f}, 0};
    case 11:
        return {{1.3f, 4.0f, 1.5f}, 0};
    default:
        return {{1.0f, 2.4f, 0.75f}, 0}; // automobiles and trains
    }
}

// The model information of every vehicle model: its collision box.
void fill_vehicle_models() {
    for (int i = 0; i < kVehicleModels; ++i) {
        const ClassBox b = box_of_class(sub_class_of(kFirstVehicleModel + i));
        records::ColModel& c = g_vehicle_cols[i];
        for (int k = 0; k < 3; ++k) {
            const float mid = k == 2 ? b.centre_z : 0.0f;
            c.box_min[k] = mid - b.half[k];
            c.box_max[k] = mid + b.half[k];
            c.sphere[k] = mid;
        }
        c.sphere[3] =
            std::sqrt(b.half[0] * b.half[0] + b.half[1] * b.half[1] + b.half[2] * b.half[2]);
        g_vehicle_infos[i] = {};
        g_vehicle_infos[i].col = &c;
        var<records::ModelInfo*>(kModelInfos + 4 * static_cast<uint32_t>(kFirstVehicleModel + i)) =
            &g_vehicle_infos[i];
    }
}

// Turns a row by an angle about a unit axis.
void rotate_row(float* row, const float* axis, float angle) {
    const float c = std::cos(angle), sn = std::sin(angle);
    const float d = row[0] * axis[0] + row[1] * axis[1] + row[2] * axis[2];
    const float cross[3] = {axis[1] * row[2] - axis[2] * row[1],
                            axis[2] * row[0] - axis[0] * row[2],
                            axis[0] * row[1] - axis[1] * row[0]};
    for (int i = 0; i < 3; ++i)
        row[i] = row[i] * c + cross[i] * sn + axis[i] * d * (1 - c);
}

// One pass of a vehicle on the ground: its position moves by its move speed (metres per pass,
// a pass being the game's fiftieth of a second), its right and forward rows turn by its turn
// speed about z (radians per pass, positive to the left) about its up row.
void drive(Entity* v) {
    Matrix& m = *v->matrix;
    for (int i = 0; i < 2; ++i)
        m.pos[i] += v->move_speed[i];
    if (v->turn_speed[2] != 0) {
        rotate_row(m.right, m.up, v->turn_speed[2]);
        rotate_row(m.forward, m.up, v->turn_speed[2]);
    }
}

// The vehicles that the population removes, and those that fall where no collision is loaded
// (a vehicle on loaded ground rests).
void process_vehicles() {
    for (size_t i = g_entities.size(); i-- > 0;) {
        Entity* v = g_entities[i];
        if (kind_of(v) == 2 && v->matrix && (v->created_by == 1 || v->created_by == 3) &&
            distance(v->matrix->pos, g_centre) > kPopulationReach)
            destroy_vehicle(v);
    }
    for (Entity* v : g_entities) {
        if (kind_of(v) != 2 || !v->matrix || !v->in_world || (v->flags & records::kFlagStatic))
            continue;
        if (distance(v->matrix->pos, g_stream) <= kCollisionReach) {
            // The ground carries it: it drives level by its move speed and turns by its turn
            // speed about its up axis; the speeds stay as they are, no friction takes them.
            v->move_speed[2] = 0;
            v->turn_speed[0] = v->turn_speed[1] = 0;
            drive(v);
            continue;
        }
        // It moves as fast as it went, then gravity speeds it up: a vehicle that has just lost
        // its ground starts to fall at the next pass.
        for (int i = 0; i < 3; ++i)
            v->matrix->pos[i] += v->move_speed[i];
        v->move_speed[2] -= kGravity;
    }
}

// request_model ID FLAGS, load_models, create_car MODEL X Y Z: through the game's functions.
std::string model_command(const std::string& verb, const char* rest) {
    const auto checked = [](uint32_t address, std::vector<uint32_t> args, uint32_t* eax) {
        const int off =
            tb_checked_call(reinterpret_cast<const void*>(static_cast<uintptr_t>(address)), nullptr,
                            args.data(), static_cast<int>(args.size()), 0, eax);
        char t[64];
        std::snprintf(t, sizeof t, "err stack off by %d bytes after %06X", off, address);
        return off ? std::string(t) : std::string();
    };
    uint32_t eax = 0;
    if (verb == "load_models") {
        const std::string failed = checked(kLoadRequestedModels, {0}, &eax);
        return failed.empty() ? "ok" : failed;
    }
    if (verb == "request_model") {
        int model = 0, flags = 0;
        if (std::sscanf(rest, "%i %i", &model, &flags) != 2)
            return "err request_model ID FLAGS";
        const std::string failed = checked(
            kRequestModel, {static_cast<uint32_t>(model), static_cast<uint32_t>(flags)}, &eax);
        return failed.empty() ? "ok" : failed;
    }
    int model = 0;
    float at[3] = {};
    if (std::sscanf(rest, "%i %f %f %f", &model, &at[0], &at[1], &at[2]) != 4)
        return "err create_car MODEL X Y Z";
    std::vector<uint32_t> args = {static_cast<uint32_t>(model), 0, 0, 0, 0};
    std::memcpy(&args[1], at, 12);
    const std::string failed = checked(kCreateVehicle, args, &eax);
    if (!failed.empty())
        return failed;
    const Entity* v = reinterpret_cast<const Entity*>(static_cast<uintptr_t>(eax));
    return v ? "ok " + std::to_string(v->handle) : std::string("ok refused");
}

Entity* focus(const char* which) {
    return std::strcmp(which, "cj") == 0    ? g_cj
           : std::strcmp(which, "car") == 0 ? entities::last_vehicle()
                                            : nullptr;
}

const char* seat_name(Seat s) {
    return s == Seat::Driver ? "driver" : s == Seat::Passenger ? "passenger" : "none";
}

// An entity in words: "cj", "ped H", "vehicle H", "object H", "building", "none", or its
// address in hex when it is none of the world's.
std::string name_of(const Entity* e) {
    if (!e)
        return "none";
    if (e == g_cj)
        return "cj";
    char t[32];
    if (std::find(g_entities.begin(), g_entities.end(), e) == g_entities.end()) {
        std::snprintf(t, sizeof t, "%08X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(e)));
        return t;
    }
    if (kind_of(e) == 1)
        return "building";
    std::snprintf(t, sizeof t, "%s %d",
                  kind_of(e) == 3   ? "ped"
                  : kind_of(e) == 2 ? "vehicle"
                                    : "object",
                  e->handle);
    return t;
}

} // namespace

// Entities removed from the world and those without collision are not hit, nor the entity the
// game's ignore pointer names, nor those of a kind that kinds[kind - 1] leaves out (1
// buildings, the ground too, 2 vehicles, 3 pedestrians, 4 objects, 5 dummies).
Entity* entities::first_hit(const float* start, const float* end, const bool* kinds, float& at,
                            float* normal) {
    const auto blocks = [&](const Entity* e) {
        const int kind = kind_of(e);
        return kind >= 1 && kind <= 5 ? kinds[kind - 1] : kinds[0];
    };
    const Entity* ignore = var<Entity*>(kIgnore);
    float best = 2.0f;
    normal[0] = normal[1] = 0.0f;
    normal[2] = 1.0f;
    Entity* hit = nullptr;
    // The ground plane, seen from above.
    const float gz = g_ground->matrix->pos[2];
    if (kinds[0] && start[2] > gz && end[2] <= gz) {
        best = (start[2] - gz) / (start[2] - end[2]);
        hit = g_ground;
    }
    for (auto& e : g_entities) {
        if (e == g_ground || e == ignore || !e->matrix || !e->in_world ||
            !(e->flags & records::kFlagCollision) || !blocks(e))
            continue;
        float lo[3], hi[3], t, n[3];
        box_of(e, lo, hi);
        if (segment_box(start, end, lo, hi, t, n) && t < best) {
            best = t;
            hit = e;
            std::memcpy(normal, n, 12);
        }
    }
    at = best;
    return hit;
}

std::string entities::last_los_flags() {
    return g_los_flags;
}

extern "C" {

// What the find-player functions answered in the world's processing, stored by its code.
float tb_player_coors[3], tb_second_player_coors[3];
const float* tb_centre_answer = nullptr;
const float* tb_second_centre_answer = nullptr;
const float* tb_stream_answer = nullptr;
const float* tb_second_stream_answer = nullptr;

void THISCALL tb_entity_teleport(Entity* e, float x, float y, float z, bool) {
    float* p = e->matrix ? e->matrix->pos : e->placement;
    p[0] = x;
    p[1] = y;
    p[2] = z;
}

void* tb_find_player_ped(int player) {
    game_time::Scope scope;
    return player >= 1 ? nullptr : g_cj;
}
void* tb_find_player_vehicle(int player, bool) {
    game_time::Scope scope;
    return player >= 1 ? nullptr : g_car;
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
void THISCALL tb_camera_copy_matrix_to_rw(void*, bool) {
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
        if (kind_of(e) == 4 && e->handle == handle)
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
    return hazards::add_explosion(type, x, y, z) >= 0; // false when every slot is taken
}

// The game's line-of-sight test (0x56BA00), with the flags of the kinds that may block it:
// buildings, vehicles, pedestrians, objects, dummies. The three checks after them change
// nothing here, as the world has no see-through, camera-ignoring or shoot-through surface;
// every flag of the last call is kept for tests.
bool tb_process_line_of_sight(const float* start, const float* end, uint8_t* colpoint,
                              Entity** entity, bool buildings, bool vehicles, bool peds,
                              bool objects, bool dummies, bool see_through, bool camera_ignore,
                              bool shoot_through) {
    game_time::Scope scope;
    ++g_los_calls;
    const bool flags[8] = {buildings, vehicles,    peds,          objects,
                           dummies,   see_through, camera_ignore, shoot_through};
    for (int i = 0; i < 8; ++i)
        g_los_flags[i] = flags[i] ? '1' : '0';
    if (g_override.remaining > 0) {
        --g_override.remaining;
        std::memcpy(colpoint, g_override.pos, 12);
        std::memcpy(colpoint + 16, g_override.normal, 12);
        *entity = g_override.entity;
        return true;
    }
    float t = 0, normal[3];
    Entity* hit = entities::first_hit(start, end, flags, t, normal);
    if (!hit)
        return false;
    float p[3];
    for (int i = 0; i < 3; ++i)
        p[i] = start[i] + (end[i] - start[i]) * t;
    std::memcpy(colpoint, p, 12);
    std::memcpy(colpoint + 16, normal, 12);
    colpoint[35] = hit->surface;
    *entity = hit;
    return true;
}

void tb_remove_entity(Entity* e) {
    game_time::Scope scope;
    ++g_counts.remove;
    if (e)
        e->in_world = false;
}
void tb_add_entity(Entity* e) {
    game_time::Scope scope;
    ++g_counts.add;
    if (e)
        e->in_world = true;
}

// Puts an automobile on the ground, level, facing the way it faced.
void THISCALL tb_place_on_road(Entity* v) {
    game_time::Scope scope;
    ++g_counts.road;
    if (!entities::is_vehicle(v) || !v->matrix)
        return;
    set_heading_of(v, heading_of(*v->matrix));
    v->matrix->pos[2] = g_ground->matrix->pos[2] + v->half[2] - v->centre[2];
    zero_speeds(v);
}

// Creates a vehicle of a model at a point, upright and facing north, in the world and in the
// vehicle pool, created by 1 (random); null for a model that is no vehicle's (below 400, above
// 611, a train) or that is not loaded, and when the pool is full.
Entity* tb_create_vehicle(int model, float x, float y, float z, int) {
    game_time::Scope scope;
    const int i = model - kFirstVehicleModel;
    const int32_t sub_class = i >= 0 && i < kVehicleModels ? sub_class_of(model) : -1;
    const bool free_slot = std::any_of(g_vehicle_flags, g_vehicle_flags + kVehicleSlots,
                                       [](uint8_t f) { return (f & 0x80) != 0; });
    if (sub_class < 0 || sub_class == kTrainClass ||
        g_vehicle_model_state[i] != ModelState::Loaded || !free_slot) {
        g_created.push_back({model, -1, {x, y, z}});
        return nullptr;
    }
    const ClassBox b = box_of_class(sub_class);
    Entity* v = add("created", 2, x, y, z, 0, b.half[0], b.half[1], b.half[2], 63);
    v->centre[2] = b.centre_z;
    v->model_index = static_cast<int16_t>(model);
    v->vehicle_class = sub_class;
    if (sub_class != 0)
        v->vtable = g_vtable;
    g_created.push_back({model, v->handle, {x, y, z}});
    return v;
}

// The streaming's loading of everything requested: every vehicle model asked for is loaded.
void tb_load_requested_models(int) {
    game_time::Scope scope;
    for (ModelState& m : g_vehicle_model_state)
        if (m == ModelState::Requested)
            m = ModelState::Loaded;
}

// The look-at manager's query: whom a pedestrian looks at. Pedestrians in the world within
// kLookReach of CJ look at him unless told otherwise; CJ looks at nobody.
Entity* THISCALL tb_look_at_query(void* manager, Entity* ped) {
    game_time::Scope scope;
    if (manager != reinterpret_cast<void*>(kLookAtManager) || !ped || !g_cj || ped == g_cj ||
        kind_of(ped) != 3 || !entities::exists(ped) || ped->looks == records::kLookAtNothing)
        return nullptr;
    if (ped->looks == records::kLookAtCj)
        return g_cj;
    return ped->in_world && distance(ped->matrix->pos, g_cj->matrix->pos) <= kLookReach ? g_cj
                                                                                        : nullptr;
}

// The game's step after the pedestrians' pre-render: it finds where CJ's weapon hangs, at
// his right hand.
void tb_peds_after_prerender() {
    game_time::Scope scope;
    ++g_counts.peds_after;
    if (g_cj)
        anims::bone_world(g_cj, 25, g_weapon_at);
}

// The world's processing after the find-player answers: the population around the centre,
// vehicles on loaded collision or falling, CJ carried by his vehicle, the animations, and the
// streaming.
void tb_world_step() {
    game_time::Scope scope;
    copy3(g_coors, tb_player_coors);
    copy3(g_second_coors, tb_second_player_coors);
    copy3(g_centre, tb_centre_answer);
    copy3(g_second_centre, tb_second_centre_answer);
    copy3(g_stream, tb_stream_answer);
    copy3(g_second_stream, tb_second_stream_answer);
    if (world_runs()) {
        process_vehicles();
        if (g_cj && g_car) {
            *g_cj->matrix = *g_car->matrix;
            g_cj->rotation = g_cj->wanted_rotation = heading_of(*g_car->matrix);
        }
        anims::step(0.02f * var<float>(kTimeScale));
    }
    hazards::step();
    anims::stream();
}

// The audio's processing, every pass of the game loop: the camera's placement follows its
// matrix, then every camera read of the audio code runs through its address, in address order.
void tb_audio_service() {
    game_time::Scope scope;
    place_camera_at_matrix();
    const std::span<const AudioSite> sites = audio_sites();
    for (size_t i = 0; i < sites.size(); ++i) {
        const AudioSite& site = sites[i];
        g_audio_ran[i] = audio_site_runs(site);
        g_audio_values[i] =
            g_audio_ran[i] ? tb_sa_audio_site(site.operand - (two_byte_site(site) ? 2 : 1)) : 0;
    }
    for (int g = 0; g < kAudioGroups; ++g)
        sum_up_audio_group(g);
    ++g_audio_passes;
}

// The camera is not processed while the world stands still.
int tb_camera_runs() {
    game_time::Scope scope;
    return world_runs();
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
    if (var<uint8_t>(kUserPause) == 0)
        var<int32_t>(kGameTime) += static_cast<int32_t>(20.0f * var<float>(kTimeScale));
}

} // extern "C"

namespace entities {

void init() {
    std::memset(g_ped_flags, 0x80, sizeof g_ped_flags);
    std::memset(g_vehicle_flags, 0x80, sizeof g_vehicle_flags);
    var<Pool*>(kPedPool) = &g_ped_pool;
    var<Pool*>(kVehiclePool) = &g_vehicle_pool;
    g_vtable[14] = reinterpret_cast<void*>(&tb_entity_teleport);
    fill_vehicle_models();
    anims::init();
    hazards::init();
    g_render_list.reserve(256);
    g_audio_values.assign(audio_sites().size(), 0);
    g_audio_ran.assign(audio_sites().size(), 0);
    for (AudioGroupRead& r : g_audio_groups)
        r.odd = -1; // nothing read yet
    for (const AudioSite& site : audio_sites())
        if (site.group < kAudioGroups)
            ++g_audio_groups[site.group].sites;
    g_ground = add("ground", 1, 0, 0, 0, 0, 0, 0, 0, 1);
    g_cj = add("cj", 3, 0, 0, 1, 0, 0.3f, 0.3f, 1.0f, 0);
    g_cj->vtable = &var<void*>(kPlayerVtable);
    g_cj->move_group = kPlayerMoveGroup;
    // Looking north from 2.5 m above the origin.
    const float left[3] = {-1, 0, 0}, forward[3] = {0, 1, 0}, up[3] = {0, 0, 1},
                pos[3] = {0, 0, 2.5f};
    set_camera(left, forward, up, pos);
}

float ground_z() {
    return g_ground->matrix->pos[2];
}

void request_model(int model) {
    const int i = model - kFirstVehicleModel;
    if (i >= 0 && i < kVehicleModels && g_vehicle_model_state[i] == ModelState::None)
        g_vehicle_model_state[i] = ModelState::Requested;
}

Entity* player() {
    return g_cj;
}
Entity* player_vehicle() {
    return g_car;
}
Entity* last_vehicle() {
    return entity_in(g_vehicle_pool, g_last_car);
}
Entity* vehicle(int handle) {
    return entity_in(g_vehicle_pool, handle);
}
float* rotor_speed(Entity* v) {
    return v && kind_of(v) == 2 && slot_in(g_vehicle_pool, v) >= 0
               ? reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(v) + records::kRotorSpeed)
               : nullptr;
}
std::string name(const Entity* e) {
    return name_of(e);
}
bool exists(const Entity* e) {
    return e && std::find(g_entities.begin(), g_entities.end(), e) != g_entities.end();
}
Entity* named(const char* kind, int handle) {
    if (std::strcmp(kind, "cj") == 0)
        return g_cj;
    if (std::strcmp(kind, "ped") == 0)
        return entity_in(g_ped_pool, handle);
    if (std::strcmp(kind, "vehicle") == 0)
        return entity_in(g_vehicle_pool, handle);
    if (std::strcmp(kind, "object") == 0)
        for (Entity* e : g_entities)
            if (kind_of(e) == 4 && e->handle == handle)
                return e;
    return nullptr;
}
bool is_vehicle(const Entity* e) {
    return e && kind_of(e) == 2 &&
           std::find(g_entities.begin(), g_entities.end(), e) != g_entities.end();
}

void put_player_in(Entity* v, Seat seat) {
    if (!g_cj || !v)
        return;
    if (g_car && g_car->driver == g_cj)
        g_car->driver = nullptr;
    g_car = v;
    g_seat = seat;
    if (seat == Seat::Driver)
        v->driver = g_cj;
    g_last_car = v->handle;
    *g_cj->matrix = *v->matrix;
    g_cj->rotation = g_cj->wanted_rotation = heading_of(*v->matrix);
    g_cj->walk[0] = g_cj->walk[1] = 0;
    zero_speeds(g_cj);
    anims::play_alone(g_cj->clump, seat == Seat::Driver ? "car_sit" : "car_sitp");
}

// Out on the left of the vehicle, standing on the ground it stands on, facing its way.
void take_player_out() {
    if (!g_cj || !g_car)
        return;
    Entity* v = g_car;
    if (v->driver == g_cj)
        v->driver = nullptr;
    g_car = nullptr;
    g_seat = Seat::None;
    const Matrix& m = *v->matrix;
    set_heading_of(g_cj, heading_of(m));
    g_cj->rotation = g_cj->wanted_rotation = heading_of(m);
    for (int i = 0; i < 3; ++i)
        g_cj->matrix->pos[i] = m.pos[i] - (v->half[0] + 0.5f) * m.right[i];
    g_cj->matrix->pos[2] = m.pos[2] + v->centre[2] - v->half[2] + g_cj->half[2];
    anims::blend_in(g_cj->clump, "idle_stance");
}

void set_heading(Entity* e, float heading) {
    set_heading_of(e, heading);
}

void build_render_list() {
    g_render_list.clear();
    for (Entity* e : g_entities) {
        if (e == g_ground || !e->matrix || !e->in_world || !(e->flags & records::kFlagVisible) ||
            (e == g_cj && g_car))
            continue;
        Listed l{};
        box_of(e, l.lo, l.hi);
        l.rgb = kind_of(e) == 1   ? 0x909090
                : kind_of(e) == 2 ? 0xC03030
                : kind_of(e) == 3 ? 0x3050C0
                                  : 0xC0A030;
        if (kind_of(e) == 3) {
            anims::pre_render(e);
            float b[4][3];
            l.arms = anims::bone_world(e, 22, b[0]) && anims::bone_world(e, 25, b[1]) &&
                     anims::bone_world(e, 32, b[2]) && anims::bone_world(e, 35, b[3]);
            for (int side = 0; l.arms && side < 2; ++side)
                limb_box(b[2 * side], b[2 * side + 1], 0.03f, l.arm[side][0], l.arm[side][1]);
        }
        g_render_list.push_back(l);
    }
}

void draw_render_list(void (*draw_box)(const float*, const float*, unsigned)) {
    for (const Listed& l : g_render_list) {
        draw_box(l.lo, l.hi, l.rgb);
        for (int side = 0; l.arms && side < 2; ++side)
            draw_box(l.arm[side][0], l.arm[side][1], l.rgb);
    }
}

void clear_render_list() {
    g_render_list.clear();
}

std::string counts() {
    char t[96];
    std::snprintf(t, sizeof t, "remove=%u add=%u road=%u peds_after=%u", g_counts.remove,
                  g_counts.add, g_counts.road, g_counts.peds_after);
    return t;
}

namespace {

// car: CJ into a new car, or out of his; the last car destroyed, marked or put on the road.
void car_verb(const char* rest, std::string& answer) {
    char word[32] = {};
    char arg[32] = {};
    float a[7] = {};
    // x y z heading | passenger x y z heading | none | destroy | created_by N | road
    std::sscanf(rest, "%31s %31s", word, arg);
    Entity* last = last_vehicle();
    if (std::strcmp(word, "none") == 0) { // CJ out at once, where he sat
        if (g_car && g_car->driver == g_cj)
            g_car->driver = nullptr;
        g_car = nullptr;
        g_seat = Seat::None;
        if (g_cj)
            anims::play_alone(g_cj->clump, "idle_stance");
    } else if (std::strcmp(word, "destroy") == 0 || std::strcmp(word, "created_by") == 0 ||
               std::strcmp(word, "road") == 0) {
        if (!last) {
            answer = "err no car";
        } else if (word[0] == 'd') {
            destroy_vehicle(last);
        } else if (word[0] == 'c') {
            last->created_by = static_cast<uint8_t>(std::atoi(arg));
        } else { // through the game's function
            reinterpret_cast<void(THISCALL*)(Entity*)>(kPlaceOnRoad)(last);
        }
    } else {
        const bool passenger = std::strcmp(word, "passenger") == 0;
        std::sscanf(rest + (passenger ? std::strlen("passenger ") : 0), "%f %f %f %f", &a[0], &a[1],
                    &a[2], &a[3]);
        Entity* car = add("car", 2, a[0], a[1], a[2], a[3], 1.0f, 1.0f, 0.8f, 63);
        put_player_in(car, passenger ? Seat::Passenger : Seat::Driver);
    }
}

// vehicle HANDLE [created_by N | destroy]
void vehicle_verb(const char* rest, std::string& answer) {
    char word[32] = {};
    char arg[32] = {};
    int handle = -1;
    const int n = std::sscanf(rest, "%i %31s %31s", &handle, word, arg);
    Entity* v = vehicle(handle);
    char t[192];
    if (n < 1) {
        answer = "err vehicle HANDLE";
    } else if (n == 1) {
        if (v)
            std::snprintf(t, sizeof t, "ok %s created_by %d radio %s driver %s inworld %d",
                          vec3(v->matrix->pos).c_str(), v->created_by, v->radio_on ? "on" : "off",
                          !v->driver          ? "none"
                          : v->driver == g_cj ? "cj"
                                              : "other",
                          v->in_world);
        else
            std::snprintf(t, sizeof t, "ok gone");
        answer = t;
    } else if (!v) {
        answer = "err no vehicle";
    } else if (std::strcmp(word, "created_by") == 0) {
        v->created_by = static_cast<uint8_t>(std::atoi(arg));
    } else if (std::strcmp(word, "destroy") == 0) {
        destroy_vehicle(v);
    } else if (std::strcmp(word, "speed") == 0 && n == 2) {
        const float* m = v->move_speed;
        std::snprintf(t, sizeof t, "ok speed %.3f at %s",
                      std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]) * 50.0f * 3.6f,
                      vec3(v->matrix->pos).c_str());
        answer = t;
    } else if (std::strcmp(word, "rotor") == 0 && rotor_speed(v)) {
        *rotor_speed(v) = std::strtof(arg, nullptr);
    } else {
        answer = std::string("err vehicle ") + rest;
    }
}

// heli X Y Z [MASS ROTOR BOXW BOXD BOXH] [nomodel] | none
void heli_verb(const char* rest, std::string& answer) {
    char word[32] = {};
    float a[7] = {};
    if (std::sscanf(rest, "%31s", word) == 1 && std::strcmp(word, "none") == 0) {
        for (size_t i = g_entities.size(); i-- > 0;)
            if (kind_of(g_entities[i]) == 2 && g_entities[i]->vehicle_class == kHeliClass)
                destroy_vehicle(g_entities[i]);
        return;
    }
    // The defaults: 1500 kg, rotor 0.2, a box 5 m wide, 5 m deep and 2.5 m high.
    a[3] = kVehicleMass;
    a[4] = 0.2f;
    a[5] = a[6] = 5.0f;
    float box_h = 2.5f;
    int used = 0;
    const int n = std::sscanf(rest, "%f %f %f %n", &a[0], &a[1], &a[2], &used);
    const char* more = rest + used;
    int extra = 0;
    if (n == 3 &&
        std::sscanf(more, "%f %f %f %f %f %n", &a[3], &a[4], &a[5], &a[6], &box_h, &extra) == 5)
        more += extra;
    while (*more == ' ')
        ++more;
    const bool nomodel = std::strcmp(more, "nomodel") == 0;
    if (n != 3 || (*more && !nomodel) || a[5] <= 0 || a[6] <= 0 || box_h <= 0) {
        answer = "err heli X Y Z [MASS ROTOR BOXW BOXD BOXH] [nomodel]";
        return;
    }
    Entity* e = add("heli", 2, a[0], a[1], a[2], 0, a[5] / 2, a[6] / 2, box_h / 2, 63);
    e->vehicle_class = kHeliClass;
    e->vtable = g_vtable;
    e->created_by = 2;
    e->mass = a[3];
    e->centre[2] = box_h / 2;
    if (nomodel)
        e->model_index = kNoModel;
    else
        give_model(e);
    if (float* rotor = rotor_speed(e))
        *rotor = a[4];
    char t[32];
    std::snprintf(t, sizeof t, "ok %d", e->handle);
    answer = t;
}

// state: CJ, his car, the camera and what the find-player functions answered.
void state_verb(std::string& answer) {
    float a[7] = {};
    char t[2048];
    const Entity* cj = g_cj;
    const float* cjp = cj ? cj->matrix->pos : a;
    const Entity* last = last_vehicle(); // his car: the one he is in, or was in last
    int n =
        std::snprintf(t, sizeof t,
                      "ok cj %s rot %.3f hp %.1f car %s lock %d fov %.3f near %.3f cam %s fwd %s "
                      "time %d los %u loads %u camupd %u mouse_ret %d hide_ret %d",
                      vec3(cjp).c_str(), cj ? cj->rotation : 0.0f, cj ? cj->health : 0.0f,
                      last ? vec3(last->matrix->pos).c_str() : "none",
                      (*reinterpret_cast<uint16_t*>(g_pad + 270) & 0x4000) ? 1 : 0,
                      var<float>(kDrawFov), g_near_clip, vec3(&var<float>(kCamPos)).c_str(),
                      vec3(&var<float>(kCamForward)).c_str(), var<int32_t>(kGameTime), g_los_calls,
                      g_scene_loads, g_camera_update_calls, tb_mouse_answer, tb_hide_peds_answer);
    std::snprintf(t + n, sizeof t - static_cast<size_t>(n),
                  " coors %s centre %s stream %s player1 %s player1_centre %s "
                  "player1_stream %s flags %08X "
                  "inworld %d veh %d seat %s lastcar %d radio %s created_by %d weapon %s",
                  vec3(g_coors).c_str(), vec3(g_centre).c_str(), vec3(g_stream).c_str(),
                  vec3(g_second_coors).c_str(), vec3(g_second_centre).c_str(),
                  vec3(g_second_stream).c_str(), cj ? cj->flags : 0u, cj ? cj->in_world : 0,
                  g_car ? g_car->handle : -1, seat_name(g_seat), last ? last->handle : -1,
                  !last            ? "none"
                  : last->radio_on ? "on"
                                   : "off",
                  last ? last->created_by : -1, vec3(g_weapon_at).c_str());
    answer = t;
}

// ped H lookat [cj|none|auto]
void ped_verb(const char* rest, std::string& answer) {
    char word[32] = {};
    char arg[32] = {};
    int handle = -1;
    const int n = std::sscanf(rest, "%i %31s %31s", &handle, word, arg);
    Entity* p = entity_in(g_ped_pool, handle);
    if (n < 2 || !p || std::strcmp(word, "lookat") != 0) {
        answer = "err ped H lookat [cj|none|auto]";
    } else if (n == 2) { // whom he looks at, through the game's query
        uint32_t seen = 0;
        const int off = tb_checked_call(
            reinterpret_cast<const void*>(static_cast<uintptr_t>(kLookAtQuery)),
            reinterpret_cast<void*>(kLookAtManager), reinterpret_cast<uint32_t*>(&p), 1, 1, &seen);
        answer = off ? "err stack off by " + std::to_string(off) + " bytes after 6181D0"
                     : "ok " + name_of(reinterpret_cast<Entity*>(seen));
    } else if (std::strcmp(arg, "cj") == 0 || std::strcmp(arg, "none") == 0 ||
               std::strcmp(arg, "auto") == 0) {
        p->looks = arg[0] == 'c'   ? records::kLookAtCj
                   : arg[0] == 'n' ? records::kLookAtNothing
                                   : records::kLookAuto;
    } else {
        answer = "err ped H lookat [cj|none|auto]";
    }
}

// CJ, his car and the vehicles.
bool cj_command(const std::string& verb, const char* rest, std::string& answer) {
    char word[32] = {};
    float a[7] = {};
    if (verb == "cj") { // x y z heading | none | health H
        if (std::sscanf(rest, "%31s", word) == 1 && std::strcmp(word, "none") == 0) {
            g_cj = nullptr;
            g_car = nullptr;
        } else if (std::strcmp(word, "health") == 0) {
            std::sscanf(rest, "%*s %f", &a[0]);
            if (g_cj)
                g_cj->health = a[0];
        } else if (g_cj) {
            std::sscanf(rest, "%f %f %f %f", &a[0], &a[1], &a[2], &a[3]);
            tb_entity_teleport(g_cj, a[0], a[1], a[2], false);
            set_heading_of(g_cj, a[3] / kDeg);
            g_cj->rotation = g_cj->wanted_rotation = a[3] / kDeg;
        }
    } else if (verb == "car") {
        car_verb(rest, answer);
    } else if (verb == "vehicle") { // HANDLE [created_by N | destroy]
        vehicle_verb(rest, answer);
    } else if (verb == "matrix") { // cj|car: CJ's or his (last) car's forward and position
        const Entity* e = std::strcmp(rest, "car") == 0 && last_vehicle() ? last_vehicle() : g_cj;
        char t[256] = "ok none";
        if (e)
            std::snprintf(t, sizeof t, "ok %s %s", vec3(e->matrix->forward).c_str(),
                          vec3(e->matrix->pos).c_str());
        answer = t;
    } else if (verb == "car_model") { // H: the model index of a vehicle
        const Entity* v = vehicle(static_cast<int>(std::strtol(rest, nullptr, 0)));
        answer = v ? "ok " + std::to_string(v->model_index) : std::string("err no vehicle");
    } else {
        return false;
    }
    return true;
}

// The ground, buildings and other entities put in the world.
bool build_command(const std::string& verb, const char* rest, std::string& answer) {
    char word[32] = {};
    float a[7] = {};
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
    } else if (verb == "heli") { // X Y Z [MASS ROTOR BOXW BOXD BOXH] [nomodel] | none
        heli_verb(rest, answer);
    } else {
        return false;
    }
    return true;
}

// The game's world functions on an entity, and what an entity holds.
bool entity_command(const std::string& verb, const char* rest, std::string& answer) {
    char word[32] = {};
    char arg[32] = {};
    if (verb == "entity") { // cj|car remove|add: through the game's world functions
        std::sscanf(rest, "%31s %31s", word, arg);
        Entity* e = focus(word);
        const bool remove = std::strcmp(arg, "remove") == 0;
        if (!e || (!remove && std::strcmp(arg, "add") != 0))
            answer = std::string("err entity ") + rest;
        else
            reinterpret_cast<void (*)(Entity*)>(remove ? kRemoveEntity : kAddEntity)(e);
    } else if (verb == "body") { // cj | ped|vehicle|object H: health, move speed and mass
        int handle = -1;
        std::sscanf(rest, "%31s %i", word, &handle);
        const Entity* e = named(word, handle);
        if (!e) {
            answer = std::string("err no ") + rest;
            return true;
        }
        char t[160];
        std::snprintf(t, sizeof t, "ok health %.3f speed %.5f %.5f %.5f mass %.1f handle %d",
                      kind_of(e) == 2 ? e->vehicle_health : e->health, e->move_speed[0],
                      e->move_speed[1], e->move_speed[2], e->mass, e->handle);
        answer = t;
    } else if (verb == "ped") { // H lookat [cj|none|auto]
        ped_verb(rest, answer);
    } else {
        return false;
    }
    return true;
}

// The world mode, the camera, the light and the line of sight's answers.
bool scene_command(const std::string& verb, const char* rest, std::string& answer) {
    char word[32] = {};
    float a[7] = {};
    if (verb == "mode") { // live | frozen | slow | replay
        std::sscanf(rest, "%31s", word);
        const int m = mode_of(word);
        var<uint8_t>(kReplay) = m == 2 ? 1 : 0;
        var<uint8_t>(kUserPause) = m == 1 ? 1 : 0;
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
    } else {
        return false;
    }
    return true;
}

// What the game holds and recorded: its state, sounds, explosions and models.
bool record_command(const std::string& verb, const char* rest, std::string& answer) {
    char word[32] = {};
    if (verb == "state") {
        state_verb(answer);
    } else if (verb == "audio_sites") { // [passes]: what the audio code's camera reads read
        std::sscanf(rest, "%31s", word);
        if (std::strcmp(word, "passes") == 0) {
            answer = "ok " + std::to_string(g_audio_passes);
        } else if (word[0]) {
            answer = "err audio_sites takes nothing or passes";
        } else {
            answer = "ok";
            for (int g = 0; g < kAudioGroups; ++g)
                answer += (g ? "; " : " ") + audio_group_text(g);
        }
    } else if (verb == "explosions") {
        answer = "ok " + g_explosions;
    } else if (verb == "sounds") {
        answer = "ok";
        for (int id : g_sounds) {
            char t[16];
            std::snprintf(t, sizeof t, " %d", id);
            answer += t;
        }
    } else if (verb == "request_model" || verb == "load_models" || verb == "create_car") {
        answer = model_command(verb, rest);
    } else if (verb == "created") {
        answer = "ok " + std::to_string(g_created.size());
        for (const Created& c : g_created)
            answer += "; " + std::to_string(c.model) + " " +
                      (c.handle < 0 ? std::string("refused") : std::to_string(c.handle)) + " " +
                      vec3(c.at);
    } else {
        return false;
    }
    return true;
}

} // namespace

bool command(const std::string& verb, const char* rest, std::string& answer) {
    answer = "ok";
    return cj_command(verb, rest, answer) || build_command(verb, rest, answer) ||
           entity_command(verb, rest, answer) || scene_command(verb, rest, answer) ||
           record_command(verb, rest, answer);
}

} // namespace entities
