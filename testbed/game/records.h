#pragma once

// The game's records as the stand-in lays them out: the matrix, the entity (pedestrians,
// vehicles, objects and buildings share one layout here) with the game's fields at the game's
// offsets and the stand-in's own beyond the highest of them, the pools, and the small records
// that the player's code hands around. Shared by entities.cpp (the world and its entities),
// player.cpp (the player, his vehicle and his damage) and anims.cpp (models, animations and
// skeletons).

#include <cstddef>
#include <cstdint>

#pragma GCC diagnostic ignored "-Wattributes" // thiscall on free functions
#define THISCALL __attribute__((thiscall))

namespace records {

// The game's 4x4 matrix: right, forward, up and position rows of three floats, 16 bytes apart.
struct Matrix {
    float right[3], pad0;
    float forward[3], pad1;
    float up[3], pad2;
    float pos[3], pad3;
};
static_assert(sizeof(Matrix) == 64);

struct Entity;
struct Clump; // a pedestrian's model (anims.cpp)

// A vehicle's audio entity, which lies inside the vehicle: the game's table, then the vehicle.
struct AudioEntity {
    void* vtable;
    Entity* vehicle;
};

// A pedestrian's task manager; the stand-in's knows only its pedestrian.
struct TaskManager {
    Entity* ped;
};

enum class Seat : uint8_t { None, Driver, Passenger };

// Entity flags word bits: collision, static (a static vehicle is not moved by its speeds),
// visible.
constexpr uint32_t kFlagCollision = 0x01, kFlagStatic = 0x04, kFlagVisible = 0x80;

// Where the stand-in's own fields begin: beyond every game field used, within both slot sizes.
constexpr size_t kOwnFields = 0x600;

struct Entity {
    void** vtable;
    float placement[3]; // when there is no matrix
    uint8_t pad16[4];
    Matrix* matrix;
    Clump* clump; // the model; pedestrians only
    uint32_t flags;
    uint8_t pad32[2];
    int16_t model_index; // into the model information array
    uint8_t pad36[11];
    uint8_t area; // the interior it is in, 0 outside
    uint8_t pad48[6];
    uint8_t type_status; // the type in the low 3 bits (see kind_of), the status above
    uint8_t pad55[0x44 - 55];
    float move_speed[3]; // metres per pass (a fiftieth of a second)
    float turn_speed[3]; // radians per pass
    uint8_t pad92[140 - 0x5C];
    float mass; // kilograms: pedestrians 70, vehicles 1500, objects 50
    uint8_t pad144[0x138 - 144];
    AudioEntity audio; // vehicles
    uint8_t pad320[0x460 - 0x140];
    Entity* driver; // vehicles
    uint8_t pad1124[0x47C - 0x464];
    TaskManager* tasks; // pedestrians
    uint8_t pad1152[0x4A4 - 0x480];
    uint8_t created_by; // vehicles: 1 random, 2 mission, 3 parked
    uint8_t pad1189[1216 - 0x4A5];
    float vehicle_health; // vehicles: 1000 when new
    uint8_t pad1220[0x4D4 - 1220];
    int32_t move_group; // pedestrians
    uint8_t pad1240[1344 - 0x4D8];
    float health;
    uint8_t pad1348[20];
    float rotation;
    float wanted_rotation;
    uint8_t pad1376[0x594 - 0x560];
    int32_t vehicle_class; // vehicles: 0 to 4 and 11 are automobiles, 3 helicopters
    uint8_t pad1432[1496 - 0x598];
    // Pedestrians: the pistol's weapon record (slot 2 of the weapons at 1440): type, state,
    // ammunition in the clip and in all.
    int32_t pistol_type, pistol_state, pistol_clip, pistol_ammo;
    uint8_t pad1512[kOwnFields - 1512];
    // The stand-in's own.
    Matrix own_matrix;
    TaskManager own_tasks;
    float half[3];   // box half extents around its centre
    float centre[3]; // the box's centre from the matrix position (helicopters stand on it)
    float walk[2];   // pedestrians: metres per second the player's control walks him
    int handle;
    uint8_t surface;
    bool in_world; // added to the world (drawn and hit) or removed from it
    bool radio_on; // vehicles
    int8_t looks;  // pedestrians: kLookAuto, kLookAtCj or kLookAtNothing
    char name[24];
};
static_assert(offsetof(Entity, placement) == 4);
static_assert(offsetof(Entity, matrix) == 0x14);
static_assert(offsetof(Entity, clump) == 0x18);
static_assert(offsetof(Entity, flags) == 0x1C);
static_assert(offsetof(Entity, model_index) == 34);
static_assert(offsetof(Entity, area) == 47);
static_assert(offsetof(Entity, type_status) == 54);
static_assert(offsetof(Entity, move_speed) == 0x44);
static_assert(offsetof(Entity, turn_speed) == 0x50);
static_assert(offsetof(Entity, mass) == 140);
static_assert(offsetof(Entity, audio) == 0x138);
static_assert(offsetof(Entity, driver) == 0x460);
static_assert(offsetof(Entity, tasks) == 0x47C);
static_assert(offsetof(Entity, created_by) == 0x4A4);
static_assert(offsetof(Entity, vehicle_health) == 1216);
static_assert(offsetof(Entity, move_group) == 0x4D4);
static_assert(offsetof(Entity, health) == 1344);
static_assert(offsetof(Entity, rotation) == 0x558);
static_assert(offsetof(Entity, wanted_rotation) == 0x55C);
static_assert(offsetof(Entity, vehicle_class) == 0x594);
static_assert(offsetof(Entity, pistol_type) == 1496 && offsetof(Entity, pistol_ammo) == 1508);
static_assert(offsetof(Entity, own_matrix) == kOwnFields);

// An entity's type from the low 3 bits of its type and status byte: 1 building, 2 vehicle,
// 3 pedestrian, 4 object. The status bits above may be anything.
inline int kind_of(const Entity* e) {
    return e->type_status & 7;
}

// Whom a pedestrian looks at through the look-at query: CJ when he is near (auto), CJ or
// nothing whatever the distance.
constexpr int8_t kLookAuto = 0, kLookAtCj = 1, kLookAtNothing = 2;

// The game's pools: slot memory, a flag byte per slot (bit 7 free, the low bits count the
// slot's reuse), the slot count; a pool handle is slot * 256 + flag byte.
struct Pool {
    uint8_t* objects;
    uint8_t* flags;
    int32_t count;
    int32_t stride; // the stand-in's own: bytes per slot
};
constexpr int kPedSlots = 140, kPedStride = 1988, kVehicleSlots = 110, kVehicleStride = 2584;
static_assert(sizeof(Entity) <= kPedStride && sizeof(Entity) <= kVehicleStride);

// A vehicle's rotor speed lies beyond a pedestrian's slot, so it is no field of the shared
// layout: only vehicles of the pool (kVehicleStride bytes each) have it.
constexpr size_t kRotorSpeed = 2124;
static_assert(kRotorSpeed >= sizeof(Entity) && kRotorSpeed + 4 <= kVehicleStride);

// The model information array's entries as far as the game's users read them: the collision
// model at byte 20, whose bounding box (min, then max, in the model's space) opens it.
struct ColModel {
    float box_min[3];
    float box_max[3];
    float sphere[4];
};
struct ModelInfo {
    uint8_t pad0[20];
    ColModel* col;
    uint8_t pad24[40];
};
static_assert(offsetof(ModelInfo, col) == 20);

} // namespace records
