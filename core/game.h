#pragma once

// Calls into the game and access to its variables, with the calling convention of each
// function. Addresses come from sa_interface.h; module code uses only these wrappers.

#include "sa_interface.h"

#include <cstdint>
#include <cstring>

struct IDirect3DDevice9;

namespace sa {

struct CVector {
    float x, y, z;
};

// The game's collision point record: position at 0, normal at kColPointNormal.
struct CColPoint;

// Every placed entity of the game (pedestrian, vehicle, object, building); fields are reached
// through the accessors below.
struct CPlaceable;

// RenderWare's camera, passed through and never looked into here (but for the view window).
struct RwCamera;
// A point on the screen, in pixels.
struct RwV2d {
    float x, y;
};

// Member calls of the game pass the object in ECX. GCC applies thiscall to free functions
// too, but warns that they are no class members.
#define SA_THISCALL __attribute__((thiscall))
#pragma GCC diagnostic ignored "-Wattributes"

// Signatures of the calls the core's hooks replace, as the game makes them (see the call
// sites in sa_interface.h). A hook has the signature of what it replaces and passes on every
// argument it was given, so that the replaced function never reads a stray stack word.
using VoidFn = void (*)();
using SetFovFn = void (*)(float fov);
using CameraEndUpdateFn = RwCamera* (*)(RwCamera* camera);
using DrawMessagesFn = void (*)(bool big_too);
using DrawRadioNameFn = void(SA_THISCALL*)(void* audio_engine);
// The game's function answers nothing; the hook answers why it skipped the call, which the game
// does not read.
using MouseSetPosFn = int (*)(const RwV2d* position);
using HidePedsFn = bool (*)(const CVector* position, const CVector* direction, float* nearest);
using LineOfSightFn = bool (*)(const CVector& from, const CVector& to, bool f1, bool f2, bool f3,
                               bool f4, bool f5, bool f6, bool f7);
using ReleaseVideoMemoryFn = int (*)();
using FindCoorsFn = CVector* (*)(CVector* out, int player);
using FindCentreFn = CVector* (*)(int player);
using DamageResponseFn = void(SA_THISCALL*)(void* calculator, CPlaceable* ped, void* response,
                                            bool speak);
using ControlFn = void(SA_THISCALL*)(CPlaceable* self);
using RadioFn = void(SA_THISCALL*)(void* audio_entity);

// The damage calculator and the response it fills.
inline float damage_amount(void* calculator) {
    return *reinterpret_cast<float*>(static_cast<uint8_t*>(calculator) + kDamageCalcAmount);
}
inline int32_t damage_weapon(void* calculator) {
    return *reinterpret_cast<int32_t*>(static_cast<uint8_t*>(calculator) + kDamageCalcWeapon);
}
// No damage: both losses 0, the two flags after them cleared, the calculated flag set.
inline void set_no_damage(void* response) {
    auto* r = static_cast<uint8_t*>(response);
    const float zero = 0.0f;
    std::memcpy(r, &zero, 4);
    std::memcpy(r + 4, &zero, 4);
    r[8] = 0;
    r[9] = 0;
    r[10] = 1;
}

template <class T> T* at(uint32_t address) {
    return reinterpret_cast<T*>(static_cast<uintptr_t>(address));
}
template <class Fn> Fn function_at(uint32_t address) {
    return reinterpret_cast<Fn>(static_cast<uintptr_t>(address));
}

// The game's Direct3D 9 device, or null before it exists.
inline IDirect3DDevice9* d3d_device() {
    return function_at<IDirect3DDevice9* (*)()>(kGetD3dDevice)();
}

// Draws the text the game has queued so far.
inline void flush_text() {
    function_at<void (*)()>(kFlushText)();
}

// Shows a help message box in the game.
inline void show_help_message(const char* text) {
    function_at<void (*)(const char*, bool, bool, bool)>(kShowHelpMessage)(text, false, false,
                                                                           false);
}

inline bool esc_held() {
    return *at<volatile int16_t>(kEscKeyState) != 0;
}
inline void clear_esc() {
    *at<volatile int16_t>(kEscKeyState) = 0;
}

// The scene's RenderWare camera, through which the game draws, or null.
inline const uint8_t* render_camera() {
    return *at<const uint8_t*>(kSceneCamera);
}
inline float render_camera_view_window(const uint8_t* camera) {
    return *reinterpret_cast<const float*>(camera + kRenderCameraViewWindow);
}

// Entities.
inline uint8_t* bytes(CPlaceable* e) {
    return reinterpret_cast<uint8_t*>(e);
}
inline float* matrix(CPlaceable* e) {
    return *reinterpret_cast<float**>(bytes(e) + kEntityMatrix);
}
// The matrix position, or the placement position of an entity without a matrix.
inline CVector position(CPlaceable* e) {
    const float* m = matrix(e);
    const float* p = m ? m + 12 : reinterpret_cast<const float*>(bytes(e) + kEntityPlacementPos);
    return {p[0], p[1], p[2]};
}
inline int entity_type(CPlaceable* e) {
    return bytes(e)[kEntityType] & 7;
}
constexpr int kTypeVehicle = 2, kTypePed = 3, kTypeObject = 4;

inline CPlaceable* find_player_ped() {
    return function_at<CPlaceable* (*)(int)>(kFindPlayerPed)(-1);
}
inline CPlaceable* find_player_vehicle() {
    return function_at<CPlaceable* (*)(int, bool)>(kFindPlayerVehicle)(-1, false);
}
inline float ped_health(CPlaceable* ped) {
    return *reinterpret_cast<float*>(bytes(ped) + kPedHealth);
}
inline void set_ped_rotation(CPlaceable* ped, float heading) {
    *reinterpret_cast<float*>(bytes(ped) + kPedCurrentRotation) = heading;
    *reinterpret_cast<float*>(bytes(ped) + kPedWantedRotation) = heading;
}
// Moves an entity through its virtual slot 14.
inline void teleport(CPlaceable* e, const CVector& to) {
    using TeleportFn = void(SA_THISCALL*)(CPlaceable*, float, float, float, bool);
    void** vtable = *reinterpret_cast<void***>(e);
    reinterpret_cast<TeleportFn>(vtable[kEntityTeleportSlot])(e, to.x, to.y, to.z, false);
}
inline void set_heading(CPlaceable* e, float heading) {
    function_at<void(SA_THISCALL*)(CPlaceable*, float)>(kSetHeading)(e, heading);
}
inline int pool_handle(CPlaceable* e, int type) {
    const uint32_t fn = type == kTypePed       ? kPedPoolHandle
                        : type == kTypeVehicle ? kVehiclePoolHandle
                                               : kObjectPoolHandle;
    return function_at<int (*)(CPlaceable*)>(fn)(e);
}

// CJ's controls, locked through bit 0x4000 of the pad's word at 270.
inline void lock_player_controls(bool locked) {
    uint8_t* pad = function_at<uint8_t* (*)(int)>(kGetPad)(0);
    auto* word = reinterpret_cast<uint16_t*>(pad + kPadLockWord);
    *word = locked ? (*word | kPadLockBit) : (*word & ~kPadLockBit);
}

// The game's frontend sound ids.
using FrontendSound = int32_t;

inline void frontend_sound(FrontendSound id) {
    function_at<void(SA_THISCALL*)(void*, int, float, float)>(kFrontendSound)(
        at<void>(kAudioEngine), id, 0.0f, 1.0f);
}

inline void load_collision_around(const CVector& at_position) {
    function_at<void (*)(const CVector*)>(kLoadCollisionAt)(&at_position);
}
inline void load_scene_around(const CVector& at_position) {
    function_at<void (*)(const CVector*)>(kLoadSceneAt)(&at_position);
    function_at<void (*)(const CVector*)>(kLoadCollisionAt)(&at_position);
}

// An explosion of type 0 at the position, made by creator, with sound and no camera shake.
inline bool add_explosion(CPlaceable* creator, const float* at_position) {
    using Fn = bool (*)(CPlaceable*, CPlaceable*, int, float, float, float, int, bool, float, bool);
    return function_at<Fn>(kAddExplosion)(nullptr, creator, 0, at_position[0], at_position[1],
                                          at_position[2], 0, true, -1.0f, false);
}

// World mode and clocks.
enum class WorldMode { Live = 0, FrozenWorld = 1, Replay = 2 };
inline WorldMode world_mode() {
    if (*at<volatile uint8_t>(kReplayMode) == 1)
        return WorldMode::Replay;
    if (*at<volatile uint8_t>(kUserPause) != 0 || *at<volatile float>(kTimeScale) < 0.01f)
        return WorldMode::FrozenWorld;
    return WorldMode::Live;
}
inline int32_t game_time_ms() {
    return *at<volatile int32_t>(kGameTimeMs);
}
inline float time_scale() {
    return *at<volatile float>(kTimeScale);
}
inline float draw_fov() {
    return *at<volatile float>(kDrawFov);
}
inline void set_draw_fov(float fov) {
    function_at<void (*)(float)>(kSetFov)(fov);
}

// The two colour triples of the game's frame lighting: the directional light's, and the ambient
// light's for pedestrians, vehicles and objects.
inline const float* light_directional() {
    return at<const float>(kLightDirectional);
}
inline const float* light_ambient() {
    return at<const float>(kLightAmbient);
}

// --- The player's body, his vehicle and the world ---------------------------------------

inline uint32_t& entity_flags(CPlaceable* e) {
    return *reinterpret_cast<uint32_t*>(bytes(e) + kEntityFlags);
}
inline void* model(CPlaceable* e) {
    return *reinterpret_cast<void**>(bytes(e) + kEntityModel);
}
// Stops an entity: its move and turn speeds are zeroed.
inline void zero_speeds(CPlaceable* e) {
    float* move = reinterpret_cast<float*>(bytes(e) + kEntityMoveSpeed);
    float* turn = reinterpret_cast<float*>(bytes(e) + kEntityTurnSpeed);
    for (int i = 0; i < 3; ++i)
        move[i] = turn[i] = 0.0f;
}
inline CPlaceable* vehicle_from_handle(int handle) {
    return function_at<CPlaceable* (*)(int)>(kVehicleFromHandle)(handle);
}
inline CPlaceable* vehicle_driver(CPlaceable* vehicle) {
    return *reinterpret_cast<CPlaceable**>(bytes(vehicle) + kVehicleDriver);
}
inline uint8_t& vehicle_created_by(CPlaceable* vehicle) {
    return *reinterpret_cast<uint8_t*>(bytes(vehicle) + kVehicleCreatedBy);
}
inline int32_t vehicle_class(CPlaceable* vehicle) {
    return *reinterpret_cast<int32_t*>(bytes(vehicle) + kVehicleClass);
}
// The vehicle's own audio entity; its second word names the vehicle it belongs to.
inline void* vehicle_audio(CPlaceable* vehicle) {
    return bytes(vehicle) + kVehicleAudio;
}
inline CPlaceable* audio_vehicle(void* audio_entity) {
    return reinterpret_cast<CPlaceable**>(audio_entity)[1];
}
// The world position of a pedestrian's bone; fast leaves the skin as it is.
inline CVector bone_position(CPlaceable* ped, int bone, bool fast) {
    CVector out{0.0f, 0.0f, 0.0f};
    using Fn = CVector*(SA_THISCALL*)(CPlaceable*, CVector*, int, bool);
    if (fast)
        function_at<Fn>(kPedBonePositionFast)(ped, &out, bone, false);
    else
        function_at<Fn>(kPedBonePosition)(ped, &out, bone, true);
    return out;
}
inline void remove_from_world(CPlaceable* e) {
    function_at<void (*)(CPlaceable*)>(kRemoveEntity)(e);
}
inline void add_to_world(CPlaceable* e) {
    function_at<void (*)(CPlaceable*)>(kAddEntity)(e);
}
inline void place_on_road(CPlaceable* vehicle) {
    function_at<void(SA_THISCALL*)(CPlaceable*)>(kPlaceOnRoad)(vehicle);
}
// A pedestrian's intelligence, which holds his tasks, or null.
inline void* ped_intelligence(CPlaceable* ped) {
    return *reinterpret_cast<void**>(bytes(ped) + kPedIntelligence);
}
// Ends a pedestrian's tasks through his intelligence; at once takes him out of the car he
// drives.
inline void flush_tasks(CPlaceable* ped, bool at_once) {
    if (void* intelligence = ped_intelligence(ped))
        function_at<void(SA_THISCALL*)(void*, bool)>(kFlushTasks)(intelligence, at_once);
}
// Runs the game's set-in-as-driver task for the vehicle on the pedestrian once.
inline void set_in_as_driver(CPlaceable* ped, CPlaceable* vehicle) {
    alignas(8) uint8_t task[64] = {};
    function_at<void(SA_THISCALL*)(void*, CPlaceable*, int)>(kSetInAsDriverTask)(task, vehicle, 0);
    // The game's task is 0x1C bytes, its warp flag at 0x18: this byte lies just past it, inside
    // the 64 bytes given here, so writing it does no harm to the task or to anything else.
    task[0x1C] = 1;
    function_at<bool(SA_THISCALL*)(void*, CPlaceable*)>(kSetInAsDriverProcess)(task, ped);
    function_at<void(SA_THISCALL*)(void*)>(kSetInAsDriverDestroy)(task);
}
inline bool mission_running() {
    const int32_t offset = *at<volatile int32_t>(kMissionOffset);
    return offset > 0 && *at<volatile int32_t>(kScriptSpace + static_cast<uint32_t>(offset)) != 0;
}
inline uint32_t game_time_u32() {
    return *at<volatile uint32_t>(kGameTimeMs);
}

// --- Animations and skeletons -------------------------------------------------------------

inline int anim_block_index(const char* name) {
    return function_at<int (*)(const char*)>(kAnimBlockIndex)(name);
}
inline uint8_t* anim_block(int index) {
    return at<uint8_t>(kAnimBlocks + 32u * static_cast<uint32_t>(index));
}
inline bool anim_block_loaded(int index) {
    return anim_block(index)[16] != 0;
}
inline void request_anim_block(int index) {
    function_at<void (*)(int, int)>(kRequestModel)(index + static_cast<int>(kFirstAnimFileModel),
                                                   0x18);
}
inline void* find_anim(const char* name, int block) {
    return function_at<void* (*)(const char*, uint8_t*)>(kAnimFind)(name, anim_block(block));
}
inline void anim_add_ref(int block) {
    function_at<void (*)(int)>(kAnimAddRef)(block);
}
inline void anim_remove_ref(int block) {
    function_at<void (*)(int)>(kAnimRemoveRef)(block);
}
inline int anim_hierarchy_block(void* hierarchy) {
    return *reinterpret_cast<int32_t*>(static_cast<uint8_t*>(hierarchy) + kHierarchyBlock);
}
inline void blend_anim(void* clump, void* hierarchy, int flags, float delta) {
    function_at<void* (*)(void*, void*, int, float)>(kBlendHierarchy)(clump, hierarchy, flags,
                                                                      delta);
}
inline void blend_anim_id(void* clump, int group, int id, float delta) {
    function_at<void* (*)(void*, int, int, float)>(kBlendById)(clump, group, id, delta);
}
inline int32_t ped_move_group(CPlaceable* ped) {
    return *reinterpret_cast<int32_t*>(bytes(ped) + kPedMoveGroup);
}
// The flags byte of a bone's frame data, or null.
inline uint8_t* bone_frame_flags(void* clump, int bone) {
    return function_at<uint8_t* (*)(void*, int)>(kBoneFrameData)(clump, bone);
}
inline void* first_association(void* clump) {
    return function_at<void* (*)(void*)>(kFirstAssociation)(clump);
}
inline void* next_association(void* association) {
    return function_at<void* (*)(void*)>(kNextAssociation)(association);
}
inline void* association_hierarchy(void* a) {
    return *reinterpret_cast<void**>(static_cast<uint8_t*>(a) + kAssocHierarchy);
}
inline float association_blend(void* a) {
    return *reinterpret_cast<float*>(static_cast<uint8_t*>(a) + kAssocBlend);
}
inline uint16_t association_flags(void* a) {
    return *reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(a) + kAssocFlags);
}
// After a change of an entity's matrix: to its model, its frame and (when asked) its bones.
inline void push_matrix(CPlaceable* e, bool skeleton) {
    function_at<void(SA_THISCALL*)(CPlaceable*)>(kEntityMatrixToModel)(e);
    function_at<void(SA_THISCALL*)(CPlaceable*)>(kUpdateModelFrame)(e);
    if (skeleton && model(e))
        function_at<void(SA_THISCALL*)(CPlaceable*)>(kUpdateSkeleton)(e);
}
inline void update_skeleton(CPlaceable* e) {
    function_at<void(SA_THISCALL*)(CPlaceable*)>(kUpdateSkeleton)(e);
}
// The world matrices of a skinned clump's bones (64 bytes each, position at byte 48), and the
// index of a bone id among them; null or negative when missing.
inline void* bone_hierarchy(void* clump) {
    return function_at<void* (*)(void*)>(kBoneHierarchy)(clump);
}
inline const float* bone_matrices(void* hierarchy) {
    return function_at<const float* (*)(void*)>(kHierarchyMatrices)(hierarchy);
}
inline int bone_index(void* hierarchy, int bone_id) {
    return function_at<int (*)(void*, int)>(kBoneIndex)(hierarchy, bone_id);
}

// The game camera.
inline float* camera_row(uint32_t row_address) {
    return at<float>(row_address);
}
inline void set_near_clip(float near_clip) {
    if (void* rw = *at<void*>(kCameraRwCamera))
        function_at<void (*)(void*, float)>(kRwCameraSetNearClip)(rw, near_clip);
}
inline void camera_update_matrix() {
    function_at<void(SA_THISCALL*)(void*, bool, bool)>(kCameraUpdateMatrix)(at<void>(kCamera),
                                                                            false, true);
}
// Copies the camera's matrix to RenderWare's camera.
inline void camera_copy_matrix_to_rw() {
    function_at<void(SA_THISCALL*)(void*, bool)>(kCameraCopyMatrixToRw)(at<void>(kCamera), false);
}

// The game's line-of-sight test against buildings, vehicles, pedestrians, objects and dummies,
// passing through *ignore. colpoint is the 44-byte collision point record.
inline bool process_line_of_sight(const CVector& start, const CVector& end, uint8_t* colpoint,
                                  CPlaceable** entity, CPlaceable* ignore) {
    using Fn = bool (*)(const CVector&, const CVector&, uint8_t*, CPlaceable**, bool, bool, bool,
                        bool, bool, bool, bool, bool);
    CPlaceable** global_ignore = at<CPlaceable*>(kLineOfSightIgnore);
    CPlaceable* saved = *global_ignore;
    *global_ignore = ignore;
    const bool hit = function_at<Fn>(kProcessLineOfSight)(start, end, colpoint, entity, true, true,
                                                          true, true, true, false, false, false);
    *global_ignore = saved;
    return hit;
}

// --- What the world does to the drone and the drone to the world --------------------------

inline float wind_dir_x() {
    return *at<volatile float>(kWindDirX);
}
inline float wind_dir_y() {
    return *at<volatile float>(kWindDirY);
}
inline float wind_strength() {
    return *at<volatile float>(kWindStrength);
}
inline int32_t current_area() {
    return *at<volatile int32_t>(kCurrentArea);
}

// One of the game's explosion slots.
struct Explosion {
    int32_t type;
    float pos[3];
    float radius;
    bool active;
};
inline Explosion explosion(int slot) {
    const uint8_t* e =
        at<const uint8_t>(kExplosions + kExplosionStride * static_cast<uint32_t>(slot));
    Explosion x{};
    std::memcpy(&x.type, e + kExplosionType, 4);
    std::memcpy(x.pos, e + kExplosionPos, 12);
    std::memcpy(&x.radius, e + kExplosionRadius, 4);
    x.active = e[kExplosionActive] != 0;
    return x;
}

// One of the game's fire slots; on_entity when it burns on something.
struct Fire {
    bool active;
    float pos[3];
    bool on_entity;
};
inline Fire fire(int slot) {
    const uint8_t* f = at<const uint8_t>(kFires + kFireStride * static_cast<uint32_t>(slot));
    Fire x{};
    x.active = (f[kFireFlags] & 1) != 0;
    std::memcpy(x.pos, f + kFirePos, 12);
    void* entity = nullptr;
    std::memcpy(&entity, f + kFireEntity, 4);
    x.on_entity = entity != nullptr;
    return x;
}

// The water level at a point; false where there is no water.
inline bool water_level(float x, float y, float z, float* level) {
    using Fn = bool (*)(float, float, float, float*, bool, CVector*);
    return function_at<Fn>(kWaterLevel)(x, y, z, level, false, nullptr);
}

// The slot count of the pedestrian or vehicle pool (0 without a pool), and the entity in slot
// i, or null when the slot is free.
inline int pool_slots(uint32_t pool_pointer) {
    const uint8_t* pool = *at<const uint8_t*>(pool_pointer);
    if (!pool)
        return 0;
    int32_t count = 0;
    std::memcpy(&count, pool + kPoolCount, 4);
    return count > 0 ? count : 0;
}
inline CPlaceable* pool_entity(uint32_t pool_pointer, uint32_t stride, int i) {
    uint8_t* pool = *at<uint8_t*>(pool_pointer);
    if (!pool)
        return nullptr;
    uint8_t* objects = *reinterpret_cast<uint8_t**>(pool + kPoolObjects);
    const uint8_t* flags = *reinterpret_cast<const uint8_t* const*>(pool + kPoolFlags);
    if (!objects || !flags || (flags[i] & 0x80))
        return nullptr;
    return reinterpret_cast<CPlaceable*>(objects + stride * static_cast<uint32_t>(i));
}
// The collision box of an entity's model, in the entity's own axes around its origin; false
// without model information or collision model.
inline bool collision_box(CPlaceable* e, float* box_min, float* box_max) {
    int16_t model_index = 0;
    std::memcpy(&model_index, bytes(e) + kEntityModelIndex, 2);
    const uint8_t* info = model_index >= 0 && model_index < kModelInfoCount
                              ? at<const uint8_t* const>(kModelInfos)[model_index]
                              : nullptr;
    const uint8_t* col =
        info ? *reinterpret_cast<const uint8_t* const*>(info + kModelInfoColModel) : nullptr;
    if (!col)
        return false;
    std::memcpy(box_min, col + kColModelBoxMin, 12);
    std::memcpy(box_max, col + kColModelBoxMax, 12);
    return true;
}

// A helicopter of the vehicle pool with its matrix, rotor speed, mass and the collision box of
// its model (has_box false without model information or collision model).
struct Heli {
    const float* matrix;
    float rotor_speed;
    float mass;
    bool has_box;
    float box_min[3], box_max[3];
};
// The helicopter in vehicle slot i; false for a free slot, another vehicle or one without a
// matrix.
inline bool heli_in_slot(int i, Heli& out) {
    CPlaceable* vehicle = pool_entity(kVehiclePool, kVehicleStride, i);
    if (!vehicle)
        return false;
    const uint8_t* v = bytes(vehicle);
    int32_t sub_class = 0;
    std::memcpy(&sub_class, v + kVehicleClass, 4);
    const float* m = *reinterpret_cast<const float* const*>(v + kEntityMatrix);
    if (sub_class != kVehicleClassHeli || !m)
        return false;
    out.matrix = m;
    std::memcpy(&out.rotor_speed, v + kHeliRotorSpeed, 4);
    std::memcpy(&out.mass, v + kEntityMass, 4);
    out.has_box = collision_box(vehicle, out.box_min, out.box_max);
    return true;
}

// The game's bullet impact function, a member of the weapon.
using BulletImpactFn = void(SA_THISCALL*)(void* weapon, CPlaceable* shooter, CPlaceable* victim,
                                          CVector* start, CVector* end, CColPoint* colpoint,
                                          int increment);

// Pedestrians, vehicles and objects by pool handle; null when there is none.
inline CPlaceable* ped_from_handle(int handle) {
    return function_at<CPlaceable* (*)(int)>(kPedFromHandle)(handle);
}
inline CPlaceable* object_from_handle(int handle) {
    return function_at<CPlaceable* (*)(int)>(kObjectFromHandle)(handle);
}
// The game's damage event on a pedestrian (body part, no direction).
inline void damage_ped(CPlaceable* victim, CPlaceable* attacker, int weapon, int amount,
                       int body_part) {
    using Fn = void (*)(CPlaceable*, CPlaceable*, int, int, int, int);
    function_at<Fn>(kPedDamageEvent)(victim, attacker, weapon, amount, body_part, 0);
}
inline void damage_vehicle(CPlaceable* vehicle, CPlaceable* attacker, int weapon, float intensity,
                           const float* point) {
    using Fn = void(SA_THISCALL*)(CPlaceable*, CPlaceable*, int, float, float, float, float);
    function_at<Fn>(kVehicleInflictDamage)(vehicle, attacker, weapon, intensity, point[0], point[1],
                                           point[2]);
}
inline void push(CPlaceable* e, const float* force) {
    using Fn = void(SA_THISCALL*)(CPlaceable*, float, float, float);
    function_at<Fn>(kApplyMoveForce)(e, force[0], force[1], force[2]);
}
// The game's collision sound between two entities with their surfaces at a point.
inline void collision_sound(CPlaceable* a, CPlaceable* b, int surface_a, int surface_b,
                            const float* point, const float* normal, float speed, float volume) {
    using Fn = void(SA_THISCALL*)(void*, CPlaceable*, CPlaceable*, int, int, CVector*, CVector*,
                                  float, float, bool, bool);
    CVector p{point[0], point[1], point[2]}, n{normal[0], normal[1], normal[2]};
    function_at<Fn>(kCollisionSound)(at<void>(kAudioEngine), a, b, surface_a, surface_b, &p, &n,
                                     speed, volume, true, false);
}

// --- The autotest's situations ----------------------------------------------------------

inline bool is_ordinary_car(CPlaceable* e) {
    uint32_t table = 0;
    std::memcpy(&table, e, 4);
    return table == kAutomobileVtable;
}
// A car of the model at the point, once the model is loaded; null when the game refuses it.
inline CPlaceable* create_car(int model, const CVector& p) {
    function_at<void (*)(int, int)>(kRequestModel)(model, 16);
    function_at<void (*)(int)>(kLoadRequestedModels)(0);
    return function_at<CPlaceable* (*)(int, float, float, float, int)>(kCreateVehicle)(model, p.x,
                                                                                       p.y, p.z, 0);
}
// Sets an entity's status (the five bits above its type) to abandoned.
inline void set_abandoned(CPlaceable* e) {
    bytes(e)[kEntityType] =
        static_cast<uint8_t>((bytes(e)[kEntityType] & 7) | (kEntityStatusAbandoned << 3));
}
inline void teleport_flagged(CPlaceable* e, const CVector& to, bool flag) {
    using TeleportFn = void(SA_THISCALL*)(CPlaceable*, float, float, float, bool);
    void** vtable = *reinterpret_cast<void***>(e);
    reinterpret_cast<TeleportFn>(vtable[kEntityTeleportSlot])(e, to.x, to.y, to.z, flag);
}
inline float* move_speed(CPlaceable* e) {
    return reinterpret_cast<float*>(bytes(e) + kEntityMoveSpeed);
}
inline float* turn_speed(CPlaceable* e) {
    return reinterpret_cast<float*>(bytes(e) + kEntityTurnSpeed);
}
inline void release_static(CPlaceable* e) {
    bytes(e)[kEntityFlags] = static_cast<uint8_t>(bytes(e)[kEntityFlags] & ~kEntityFlagStatic);
}
inline void set_wanted_level(CPlaceable* player, int level) {
    function_at<void(SA_THISCALL*)(CPlaceable*, int)>(kSetWantedLevel)(player, level);
}
inline void set_clock(int hour, int minute) {
    *at<volatile uint8_t>(kClockMinute) = static_cast<uint8_t>(minute);
    *at<volatile uint8_t>(kClockHour) = static_cast<uint8_t>(hour);
}
inline void set_weather(int forced, bool also_now) {
    *at<volatile int16_t>(kWeatherForced) = static_cast<int16_t>(forced);
    if (also_now) {
        *at<volatile int16_t>(kWeatherCurrent) = static_cast<int16_t>(forced);
        *at<volatile int16_t>(kWeatherNext) = static_cast<int16_t>(forced);
    }
}
// Outside, in the game's area word, its removal of the buildings of other areas and the
// entity's own area byte.
inline void go_outside(CPlaceable* e) {
    *at<volatile int32_t>(kCurrentArea) = 0;
    function_at<void (*)(int)>(kRemoveBuildingsNotInArea)(0);
    bytes(e)[kEntityAreaByte] = 0;
}
// The entity a pedestrian looks at, or null.
inline CPlaceable* looked_at_by(CPlaceable* ped) {
    return function_at<CPlaceable*(SA_THISCALL*)(void*, CPlaceable*)>(kLookAtQuery)(
        at<void>(kLookAtManager), ped);
}
// A pistol pickup with 34 rounds; the handle, negative when the game refuses.
inline int create_pistol_pickup(const float* p) {
    using Fn = int (*)(float, float, float, int, int, int, int, int);
    return function_at<Fn>(kCreatePickup)(p[0], p[1], p[2], kWeaponPistol, 3, 34, 0, 0);
}
inline int pickup_type(int handle) {
    return *at<const uint8_t>(kPickups + kPickupStride * (static_cast<uint32_t>(handle) & 0xFFFF));
}
inline int32_t pistol_ammo(CPlaceable* player) {
    int32_t n = 0;
    std::memcpy(&n, bytes(player) + kPedPistolAmmo, 4);
    return n;
}

} // namespace sa
