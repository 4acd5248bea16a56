#pragma once

// The game's variables that the stand-in keeps at their addresses in its image, named for its
// own code. The mod's table of the same addresses (common/sa_interface.h) is not used here on
// purpose: the stand-in stays an independent check of it.

#include <cstdint>

namespace game_vars {

// The variable of type T at a game address.
template <class T> T& var(uint32_t address) {
    return *reinterpret_cast<T*>(static_cast<uintptr_t>(address));
}

// The timer's user pause at 0xB7CB49 stops the world's clock.
constexpr uint32_t kDrawFov = 0x8D5038, kReplay = 0xA43088, kUserPause = 0xB7CB49,
                   kTimeScale = 0xB7CB64, kGameTime = 0xB7CB84, kIgnore = 0xB7CD68,
                   kAudioEngine = 0xB6BC90;
// The game camera's matrix rows: right (which points left), forward, up and position.
constexpr uint32_t kCamRight = 0xB6F99C, kCamForward = 0xB6F9AC, kCamUp = 0xB6F9BC,
                   kCamPos = 0xB6F9CC;
// The game camera itself, its placement position (three floats at 4) and its matrix pointer
// (at 20, which holds the address of those rows).
constexpr uint32_t kCamera = 0xB6F028, kCamPlacement = 0xB6F02C, kCamMatrixPointer = 0xB6F03C;
// The pedestrian and vehicle pool pointers.
constexpr uint32_t kPedPool = 0xB74490, kVehiclePool = 0xB74494;

// The frame's lighting colours that a plug-in's model reads: two RGB triples of floats, the
// directional light's and the ambient light's for pedestrians, vehicles and objects.
constexpr uint32_t kLightColourA = 0xC886B4, kLightColourB = 0xC886C4;

// The scene camera's (an RwCamera's) view window height: the float at byte 108.
constexpr int kViewWindow = 108 / 4;

// The player pedestrian's virtual table and its slot for per-frame control processing.
constexpr uint32_t kPlayerVtable = 0x86D168, kPlayerControlSlot = 0x86D190;
// The mission flag: an int32 offset into the script variables; a mission runs while the
// variable there is not 0.
constexpr uint32_t kMissionOffset = 0xA476AC, kScriptSpace = 0xA49960;
// The animation block table: 32-byte entries, the loaded flag at byte 16. Model id
// kFirstAnimModel + i streams block i.
constexpr uint32_t kAnimBlocks = 0xB5D4A0;
constexpr int kFirstAnimModel = 25575;

// The game's functions that the stand-in's own commands run through their addresses, so that
// a plug-in's detour of one is reached as the game's own callers reach it.
constexpr uint32_t kRequestModel = 0x4087E0, kComputeDamageResponse = 0x4B5AC0,
                   kAnimAddRef = 0x4D3FB0, kAnimRemoveRef = 0x4D3FD0, kFindAnim = 0x4D42F0,
                   kBlendHierarchy = 0x4D4410, kRemoveEntity = 0x563280, kAddEntity = 0x563220,
                   kBonePosition = 0x5E01C0, kFlushTasks = 0x601640,
                   kDriverTaskConstruct = 0x6470E0, kDriverTaskDestroy = 0x647170,
                   kDriverTaskProcess = 0x64B950, kPlaceOnRoad = 0x6AF420,
                   kCreateVehicle = 0x431F80, kLoadRequestedModels = 0x40EA10,
                   kSetWantedLevel = 0x609F10, kRemoveBuildingsNotInArea = 0x4094B0,
                   kCreatePickup = 0x457380, kLookAtQuery = 0x6181D0;
// The look-at manager, whose query (thiscall) answers whom a pedestrian looks at.
constexpr uint32_t kLookAtManager = 0xC15448;
// The game clock's minute and hour bytes; the weather's forced (-1 none), current and next
// types (int16 each).
constexpr uint32_t kClockMinute = 0xB70152, kClockHour = 0xB70153, kForcedWeather = 0xC81318,
                   kCurrentWeather = 0xC81320, kNextWeather = 0xC8131C;
// The pickups: 620 entries of 32 bytes from 0x9788C0, each with its type byte at 28,
// so that entry i's type lies at kPickupTypes + 32 * i.
constexpr uint32_t kPickups = 0x9788C0, kPickupTypes = 0x9788DC;
constexpr int kPickupSlots = 620, kPickupSize = 32;

// The weather's wind: direction x and y, and strength from 0 to 1. The current area (0 outside).
constexpr uint32_t kWindDirX = 0xC813E0, kWindDirY = 0xC813E4, kWind = 0xC812F0,
                   kCurrentArea = 0xB72914;
// The automobiles' virtual table (the first word of every ordinary car).
constexpr uint32_t kCarVtable = 0x871120;
// The model information array: a pointer per model index.
constexpr uint32_t kModelInfos = 0xA9B0C8;
// The explosions: 16 slots of 124 bytes (type at 0, position at 4, radius at 16, active byte at
// 40). The fires: 60 of 40 bytes (active in bit 0 of byte 0, position at 4, the entity it burns
// on at 16).
constexpr uint32_t kExplosions = 0xC88950, kFires = 0xB71F80;
constexpr int kExplosionSlots = 16, kExplosionSize = 124, kFireSlots = 60, kFireSize = 40;

// The game's functions that the world's effects are worked through: the water level, damage
// events on a pedestrian and on a vehicle, a push on a physical entity, the audio engine's
// collision sound, a weapon's bullet impact, adding an explosion.
constexpr uint32_t kWaterLevel = 0x6EB690, kPedDamageEvent = 0x73A530, kVehicleDamage = 0x6D7C90,
                   kApplyMoveForce = 0x5429F0, kCollisionSound = 0x506EB0, kBulletImpact = 0x73B550,
                   kAddExplosion = 0x736A50, kProcessLineOfSight = 0x56BA00;

constexpr float kDeg = 57.29578f; // degrees per radian

} // namespace game_vars

extern "C" {
extern float tb_render_camera[32];
// What the last hide-pedestrians and set-mouse-position calls answered.
extern int tb_hide_peds_answer, tb_mouse_answer;
}
