#pragma once

// Calls into the game and access to its variables, with the calling convention of each
// function. Addresses come from sa_interface.h; module code uses only these wrappers.

#include "sa_interface.h"

#include <cstdint>

struct IDirect3DDevice9;

namespace sa {

struct CVector {
    float x, y, z;
};

// Every placed entity of the game (pedestrian, vehicle, object, building); fields are reached
// through the accessors below.
struct CPlaceable;

// Member calls of the game pass the object in ECX. GCC applies thiscall to free functions
// too, but warns that they are no class members.
#define SA_THISCALL __attribute__((thiscall))
#pragma GCC diagnostic ignored "-Wattributes"

// Signatures of the calls the core's hooks replace, as the game makes them.
using VoidFn = void (*)();
using SetFovFn = void (*)(float fov);
using DrawMessagesFn = void (*)(bool flag);
using DrawRadioNameFn = void(SA_THISCALL*)(void* self);
using MouseSetPosFn = int (*)(void* position);
using HidePedsFn = int (*)(void* a, void* b, void* c);
using LineOfSightFn = bool (*)(const CVector& from, const CVector& to, bool f1, bool f2, bool f3,
                               bool f4, bool f5, bool f6, bool f7);
using ReleaseVideoMemoryFn = int (*)();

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

// The current render camera record, or null.
inline const uint8_t* render_camera() {
    return *at<const uint8_t*>(kRenderCameraPointer);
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

inline void frontend_sound(int id) {
    function_at<void(SA_THISCALL*)(void*, int, float, float)>(kFrontendSound)(
        at<void>(kAudioEngine), id, 0.0f, 1.0f);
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
    if (*at<volatile uint8_t>(kCodePause) != 0 || *at<volatile float>(kTimeScale) < 0.01f)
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

// The two colour triples of the game's frame lighting.
inline const float* light_ambient() {
    return at<const float>(kLightAmbient);
}
inline const float* light_directional() {
    return at<const float>(kLightDirectional);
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
inline void camera_update_frustum() {
    function_at<void(SA_THISCALL*)(void*, bool)>(kCameraUpdateFrustum)(at<void>(kCamera), false);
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

} // namespace sa
