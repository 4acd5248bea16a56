#pragma once

// The game interface: every address of the 1.0 US executable that the mod uses, in one place.
// Each constant names what stands at the address; the stand-in game lays out the same
// addresses and a test checks it against kInterface.

#include <cstdint>

namespace sa {

// A 32-bit word of the image that holds 0x94BF only in the 1.0 US executable.
constexpr uint32_t kVersionMarkerAddress = 0x82457C;
constexpr uint32_t kVersionMarker10Us = 0x94BF;

// Call sites (CALL rel32) and their vanilla targets, each with what the game passes there. Every
// target is cdecl unless it says thiscall (the object in ECX, its stack arguments removed by
// the callee).
constexpr uint32_t kGameLoopProcessCall = 0x53E981; // game loop -> per-frame process: void ()
constexpr uint32_t kGameProcess = 0x53BEE0;
constexpr uint32_t kMenuLoopPadsCall = 0x53E78B; // menu loop -> pad update: void ()
constexpr uint32_t kUpdatePads = 0x541DD0;
constexpr uint32_t kSetFovCall = 0x52C976; // camera -> set draw field of view: void (float)
constexpr uint32_t kSetFov = 0x6FF410;
constexpr uint32_t kRenderSceneCall = 0x53EABF; // void ()
constexpr uint32_t kRenderScene = 0x53DF40;
// The camera's end of frame update, RwCamera* (RwCamera* camera), which answers its camera;
// both loops pass the scene's camera (the pointer at kSceneCamera).
constexpr uint32_t kIdleEndUpdateCall = 0x53EBF5;     // game loop
constexpr uint32_t kFrontendEndUpdateCall = 0x53E87D; // menu loop
constexpr uint32_t kCameraEndUpdate = 0x7EE180;
constexpr uint32_t kHudCall = 0x53E4FF; // void ()
constexpr uint32_t kDrawHud = 0x58FAE0;
constexpr uint32_t kRadioNameCall = 0x53E4FA; // thiscall on the audio engine: void ()
constexpr uint32_t kDrawRadioName = 0x507030;
constexpr uint32_t kPickupTextCall = 0x53E298; // void ()
constexpr uint32_t kDrawPickupText = 0x455000;
// The on-screen messages, void (bool big_too): the 2D drawing passes true, the drawing after
// the screen fade false (the big messages are left out then).
constexpr uint32_t kMessagesCall = 0x53E515;
constexpr uint32_t kMessagesAfterFadeCall = 0x53EBA9;
constexpr uint32_t kDrawMessages = 0x69EFC0;
constexpr uint32_t kHudAfterFadeCall = 0x53EBA2; // void ()
constexpr uint32_t kDrawHudAfterFade = 0x58D490;
constexpr uint32_t kGarageTextCall = 0x53E522; // void ()
constexpr uint32_t kDrawGarageText = 0x447790;
// Sets the mouse cursor position, void (const RwV2d* position): the game loop passes the
// centre of the screen.
constexpr uint32_t kMouseSetPosCall = 0x53E9F1;
constexpr uint32_t kMouseSetPos = 0x6194A0;
constexpr uint32_t kPadsInProcessCall = 0x53BEE6; // pad update inside the process function
// The camera's test of the pedestrians near it, which hides those it is inside:
// bool (const CVector* position, const CVector* direction, float* nearest), called from the
// camera's near-clip work with its position, its forward direction and a float local.
constexpr uint32_t kHidePedsCall = 0x517115;
constexpr uint32_t kHidePeds = 0x4154A0;
// The line-of-sight test, bool (const CVector& from, const CVector& to, seven bools:
// buildings, vehicles, pedestrians, objects, dummies, see-through check, camera-ignore
// check), called from the pedestrians' cover search.
constexpr uint32_t kCoverLosCall = 0x62C0A3;
constexpr uint32_t kLineOfSight = 0x56A490;

// Functions the mod calls or detours.
constexpr uint32_t kReleaseVideoMemory = 0x7F7F70; // detoured; prologue below
constexpr uint32_t kGetD3dDevice = 0x7F9D50;       // IDirect3DDevice9* (), null before it exists
constexpr uint32_t kFlushText = 0x719840;          // draws the text queued so far
constexpr uint32_t kShowHelpMessage = 0x588BE0;    // (const char* text, bool, bool, bool)

// push ebx; or ecx, -1; xor ebx, ebx
constexpr uint8_t kReleaseVideoMemoryPrologue[6] = {0x53, 0x83, 0xC9, 0xFF, 0x33, 0xDB};

// The player, the pad, sounds, streaming.
constexpr uint32_t kFindPlayerPed = 0x56E210;     // CPed* (int player = -1)
constexpr uint32_t kFindPlayerVehicle = 0x56E0D0; // CVehicle* (int player = -1, bool)
constexpr uint32_t kGetPad = 0x53FB70;            // CPad* (int number = 0)
constexpr uint32_t kPadLockWord = 270;            // int16 in the pad; bit 0x4000 locks CJ
constexpr uint16_t kPadLockBit = 0x4000;
constexpr uint32_t kFrontendSound = 0x506EA0; // thiscall on the audio engine (id, 0.0, 1.0)
constexpr uint32_t kAudioEngine = 0xB6BC90;
constexpr uint32_t kLoadSceneAt = 0x40EB70;     // (const CVector*)
constexpr uint32_t kLoadCollisionAt = 0x410AD0; // (const CVector*)
constexpr uint32_t kSetHeading = 0x43E0C0;      // thiscall on an entity (float heading)
constexpr uint32_t kAddExplosion = 0x736A50;    // (victim, creator, type, x, y, z, time, sound,
                                                //  camera shake, flag) -> bool

// World mode and clocks.
constexpr uint32_t kReplayMode = 0xA43088; // uint8, 1 in a replay
constexpr uint32_t kUserPause = 0xB7CB49;  // uint8, the timer's user pause (the code pause is
                                           // 0xB7CB48); non-zero: frozen world
constexpr uint32_t kTimeScale = 0xB7CB64;  // float; below 0.01: frozen world
constexpr uint32_t kGameTimeMs = 0xB7CB84; // int32
constexpr uint32_t kDrawFov = 0x8D5038;    // float, the current draw field of view

// The game camera: its matrix rows (right, forward, up, position; 3 floats, 16 bytes apart).
constexpr uint32_t kCamera = 0xB6F028;
constexpr uint32_t kCameraMatrixRight = 0xB6F99C;
constexpr uint32_t kCameraMatrixForward = 0xB6F9AC;
constexpr uint32_t kCameraMatrixUp = 0xB6F9BC;
constexpr uint32_t kCameraMatrixPos = 0xB6F9CC;
constexpr uint32_t kCameraRwCamera = 0xB6F97C;      // RwCamera*
constexpr uint32_t kSceneCamera = 0xC1703C;         // RwCamera*, the scene's (the one drawn)
constexpr uint32_t kRwCameraSetNearClip = 0x7EE1D0; // (RwCamera*, float)
constexpr uint32_t kCameraUpdateMatrix = 0x5150E0;  // thiscall on the camera (bool, bool)
// Copies the camera's matrix to RenderWare's camera: thiscall on the camera (bool for mirror).
constexpr uint32_t kCameraCopyMatrixToRw = 0x50AFA0;

// The game's lighting of the current frame: two colour triples (red, green, blue floats), the
// directional light's and the ambient light's for pedestrians, vehicles and objects.
constexpr uint32_t kLightDirectional = 0xC886B4;
constexpr uint32_t kLightAmbient = 0xC886C4;

// The stand-in: where the game thinks the player is, his damage, control, radio and car.
constexpr uint32_t kFindPlayerCoors = 0x56E010;          // CVector* (CVector* out, int player)
constexpr uint32_t kFindPlayerCentreOfWorld = 0x56E250;  // CVector* (int player)
constexpr uint32_t kFindPlayerCentreNoSniper = 0x56E320; // CVector* (int player)
constexpr uint32_t kComputeDamageResponse = 0x4B5AC0;    // thiscall on the calculator
constexpr uint32_t kPlayerControlSlot = 0x86D190;        // player ped vtable: control processing
constexpr uint32_t kRadioOnCall = 0x50237C;              // thiscall on a vehicle audio entity
constexpr uint32_t kRadioOn = 0x4F5B20;
constexpr uint32_t kRadioOffCall = 0x5023A3;
constexpr uint32_t kRadioOff = 0x4F5B60;
constexpr uint32_t kVehicleFromHandle = 0x54FFF0;    // CVehicle* (int handle), null when gone
constexpr uint32_t kPedBonePosition = 0x5E01C0;      // thiscall on a ped (CVector*, bone, bool)
constexpr uint32_t kPedBonePositionFast = 0x5E4280;  // the same without updating the skin
constexpr uint32_t kRemoveEntity = 0x563280;         // (entity)
constexpr uint32_t kAddEntity = 0x563220;            // (entity)
constexpr uint32_t kPlaceOnRoad = 0x6AF420;          // thiscall on an automobile
constexpr uint32_t kFlushTasks = 0x601640;           // thiscall on a ped's intelligence (bool)
constexpr uint32_t kSetInAsDriverTask = 0x6470E0;    // thiscall construct (vehicle, 0)
constexpr uint32_t kSetInAsDriverProcess = 0x64B950; // thiscall on the task (ped)
constexpr uint32_t kSetInAsDriverDestroy = 0x647170; // thiscall on the task
constexpr uint32_t kMissionOffset = 0xA476AC;        // int32 offset into the script space
constexpr uint32_t kScriptSpace = 0xA49960;

// mov eax, [esp+8]; xor edx, edx
constexpr uint8_t kFindPlayerCoorsPrologue[6] = {0x8B, 0x44, 0x24, 0x08, 0x33, 0xD2};
// mov eax, [esp+4]; test eax, eax
constexpr uint8_t kFindPlayerCentreOfWorldPrologue[6] = {0x8B, 0x44, 0x24, 0x04, 0x85, 0xC0};
// mov al, [0x9690C1]
constexpr uint8_t kFindPlayerCentreNoSniperPrologue[5] = {0xA0, 0xC1, 0x90, 0x96, 0x00};
// mov eax, fs:[0]
constexpr uint8_t kComputeDamageResponsePrologue[6] = {0x64, 0xA1, 0x00, 0x00, 0x00, 0x00};

// The pilot: the game's per-frame rendering, animations and skeletons.
constexpr uint32_t kConstructRenderListCall = 0x53E9F9;
constexpr uint32_t kConstructRenderList = 0x5556E0;
constexpr uint32_t kPedsAfterPrerenderCall = 0x53EA03;
constexpr uint32_t kPedsAfterPrerender = 0x563430;
constexpr uint32_t kRenderEffectsCall = 0x53EAD3;
constexpr uint32_t kRenderEffects = 0x53E170;
constexpr uint32_t kAnimBlockIndex = 0x4D3990;      // int (const char* name)
constexpr uint32_t kRequestModel = 0x4087E0;        // (model id, flags)
constexpr uint32_t kAnimBlocks = 0xB5D4A0;          // 32-byte entries, loaded flag at byte 16
constexpr uint32_t kAnimFind = 0x4D42F0;            // hierarchy* (name, block entry*)
constexpr uint32_t kAnimAddRef = 0x4D3FB0;          // (block index)
constexpr uint32_t kAnimRemoveRef = 0x4D3FD0;       // (block index)
constexpr uint32_t kBlendHierarchy = 0x4D4410;      // (clump, hierarchy, flags, float delta)
constexpr uint32_t kBlendById = 0x4D4610;           // (clump, group, id, float delta)
constexpr uint32_t kBoneFrameData = 0x4D6400;       // (clump, bone id)
constexpr uint32_t kFirstAssociation = 0x4D15E0;    // (clump)
constexpr uint32_t kNextAssociation = 0x4D6AB0;     // (association)
constexpr uint32_t kEntityMatrixToModel = 0x446F90; // thiscall on an entity
constexpr uint32_t kUpdateModelFrame = 0x532B00;    // thiscall on an entity
constexpr uint32_t kUpdateSkeleton = 0x532B20;      // thiscall on an entity
constexpr uint32_t kBoneHierarchy = 0x734A40;       // hierarchy* (clump)
constexpr uint32_t kHierarchyMatrices = 0x7C5120;   // 64-byte matrices (hierarchy)
constexpr uint32_t kBoneIndex = 0x7C51A0;           // int (hierarchy, bone id)
constexpr uint32_t kFirstAnimFileModel = 25575;     // model id of animation block 0

// The collision world.
constexpr uint32_t kProcessLineOfSight = 0x56BA00; // (start&, end&, colpoint&, entity*&, 8 bools)
constexpr uint32_t kLineOfSightIgnore = 0xB7CD68;  // CEntity*, passed through by the test
constexpr uint32_t kPedPoolHandle = 0x54FF60;      // int (CPed*)
constexpr uint32_t kVehiclePoolHandle = 0x54FFC0;  // int (CVehicle*)
constexpr uint32_t kObjectPoolHandle = 0x550020;   // int (CObject*)

// The world acting on the drone: weather, explosions, fire, water, bullets, helicopters and
// what the drone's impacts do to pedestrians, vehicles and objects.
constexpr uint32_t kWindDirX = 0xC813E0;             // float
constexpr uint32_t kWindDirY = 0xC813E4;             // float
constexpr uint32_t kWindStrength = 0xC812F0;         // float, 0 to 1
constexpr uint32_t kCurrentArea = 0xB72914;          // int32, 0 outside, an interior otherwise
constexpr uint32_t kVehiclePool = 0xB74494;          // pool*: objects 0, flags 4, count 8
constexpr uint32_t kModelInfos = 0xA9B0C8;           // model information pointers by model index
constexpr uint32_t kExplosions = 0xC88950;           // 16 entries
constexpr uint32_t kFires = 0xB71F80;                // 60 entries
constexpr uint32_t kDoBulletImpact = 0x73B550;       // thiscall on a weapon (shooter, victim,
                                                     //  start*, end*, colpoint*, int); detoured
constexpr uint32_t kWaterLevel = 0x6EB690;           // bool (x, y, z, float* level, bool, CVector*)
constexpr uint32_t kPedFromHandle = 0x54FF90;        // CPed* (int handle), null when gone
constexpr uint32_t kObjectFromHandle = 0x550050;     // CObject* (int handle), null when gone
constexpr uint32_t kPedDamageEvent = 0x73A530;       // (victim, attacker, weapon, int damage,
                                                     //  body part, direction)
constexpr uint32_t kVehicleInflictDamage = 0x6D7C90; // thiscall on a vehicle (attacker, weapon,
                                                     //  float intensity, x, y, z)
constexpr uint32_t kApplyMoveForce = 0x5429F0;       // thiscall on a physical entity (fx, fy, fz)
constexpr uint32_t kCollisionSound = 0x506EB0;       // thiscall on the audio engine (entity,
                                                     //  entity, surface, surface, CVector* point,
                                                     //  CVector* normal, speed, speed, bool, bool)

// push -1; push 0x848E50
constexpr uint8_t kDoBulletImpactPrologue[7] = {0x6A, 0xFF, 0x68, 0x50, 0x8E, 0x84, 0x00};

constexpr int kExplosionCount = 16;
constexpr uint32_t kExplosionStride = 124;
constexpr uint32_t kExplosionType = 0;    // int32
constexpr uint32_t kExplosionPos = 4;     // 3 floats
constexpr uint32_t kExplosionRadius = 16; // float
constexpr uint32_t kExplosionActive = 40; // uint8
constexpr int kFireCount = 60;
constexpr uint32_t kFireStride = 40;
constexpr uint32_t kFireFlags = 0;   // bit 0: burning
constexpr uint32_t kFirePos = 4;     // 3 floats
constexpr uint32_t kFireEntity = 16; // the burning entity, null on the ground
constexpr uint32_t kPoolObjects = 0, kPoolFlags = 4, kPoolCount = 8;
constexpr uint32_t kVehicleStride = 2584;
constexpr int kModelInfoCount = 20000;
constexpr uint32_t kModelInfoColModel = 20; // in a model information
constexpr uint32_t kColModelBoxMin = 0, kColModelBoxMax = 12;

// The game's audio code reads the camera through 85 address operands: each site is the
// operand's address and the byte just before it (the opcode or ModRM byte of its load, move or
// push). Four groups, by what the operand holds in the game.
struct AudioSite {
    uint32_t operand;
    uint8_t byte;
};
// the camera's matrix pointer field (34)
constexpr AudioSite kAudioMatrixPointerSites[] = {
    {0x4D705C, 0x0D}, {0x4D7306, 0xA1}, {0x4D8131, 0xA1}, {0x4D81B6, 0x0D}, {0x4D826B, 0xA1},
    {0x4DF371, 0xA1}, {0x4DF48A, 0xA1}, {0x4DF57A, 0xA1}, {0x4DF9D2, 0xA1}, {0x4E51B7, 0x35},
    {0x4E61DF, 0xA1}, {0x4E673D, 0xA1}, {0x4EF8B2, 0xA1}, {0x4EF956, 0xA1}, {0x4EF9C2, 0xA1},
    {0x4F8BB0, 0xA1}, {0x4FD3B7, 0xA1}, {0x4FD522, 0xA1}, {0x4FDAB6, 0xA1}, {0x4FDC2A, 0xA1},
    {0x4FE2E9, 0xA1}, {0x4FE53C, 0xA1}, {0x4FE7E7, 0xA1}, {0x4FEA46, 0xA1}, {0x4FECC1, 0xA1},
    {0x4FEF28, 0xA1}, {0x4FF11E, 0xA1}, {0x4FF3DE, 0xA1}, {0x4FF664, 0xA1}, {0x4FFA65, 0xA1},
    {0x505C06, 0xA1}, {0x505D57, 0xA1}, {0x5061A6, 0xA1}, {0x506529, 0x0D},
};
// the camera's placement position (39)
constexpr AudioSite kAudioPlacementSites[] = {
    {0x4D706D, 0xB8}, {0x4D7096, 0xB8}, {0x4D7314, 0xB8}, {0x4D815B, 0xB8}, {0x4D81C2, 0xBA},
    {0x4D8291, 0xB8}, {0x4DF37F, 0xB8}, {0x4DF498, 0xB8}, {0x4DF588, 0xB8}, {0x4DF9E0, 0xB8},
    {0x4E51C3, 0xB9}, {0x4E5217, 0xB9}, {0x4E61EB, 0xB9}, {0x4E6749, 0xBA}, {0x4EF8C0, 0xB8},
    {0x4EF964, 0xB8}, {0x4EF9D0, 0xB8}, {0x4F8BBC, 0xBA}, {0x4FD3C3, 0xB9}, {0x4FD53B, 0xBA},
    {0x4FDAC2, 0xB9}, {0x4FDC43, 0xBA}, {0x4FE2F5, 0xBA}, {0x4FE548, 0xB9}, {0x4FE7F3, 0xBA},
    {0x4FEA52, 0xB9}, {0x4FECCD, 0xBA}, {0x4FEF34, 0xB9}, {0x4FF12A, 0xBA}, {0x4FF3EA, 0xB9},
    {0x4FF670, 0xBA}, {0x4FFA71, 0xB9}, {0x505C20, 0xB8}, {0x505D65, 0xB8}, {0x5061B4, 0xB8},
    {0x506535, 0xB8}, {0x506557, 0xB8}, {0x506587, 0xB8}, {0x5065B3, 0xB8},
};
// the camera's view matrix (9)
constexpr AudioSite kAudioCameraMatrixSites[] = {
    {0x4D8119, 0x68}, {0x4D8255, 0x68}, {0x4FD3A9, 0x68}, {0x4FDAA8, 0x68}, {0x4FE52E, 0x68},
    {0x4FEA38, 0x68}, {0x4FEF1A, 0x68}, {0x4FF3D0, 0x68}, {0x4FFA57, 0x68},
};
// the camera object (3)
constexpr AudioSite kAudioCameraSites[] = {
    {0x505C64, 0xB9},
    {0x505DDB, 0xB9},
    {0x50622A, 0xB9},
};
constexpr uint32_t kCameraMatrixPointerField = 0xB6F03C; // camera + 20
constexpr uint32_t kCameraPlacementPos = 0xB6F02C;       // camera + 4

// The autotest: cars, the clock, the weather, the wanted level, pickups and who looks at whom.
constexpr uint32_t kPedPool = 0xB74490; // pool*: objects 0, flags 4, count 8
constexpr uint32_t kPedStride = 1988;
constexpr uint32_t kAutomobileVtable = 0x871120;    // the first word of every ordinary car
constexpr uint32_t kLoadRequestedModels = 0x40EA10; // (int 0)
constexpr uint32_t kCreateVehicle = 0x431F80;       // CVehicle* (model, x, y, z, 0), null refused
constexpr uint32_t kSetWantedLevel = 0x609F10;      // thiscall on the player's ped (level)
constexpr uint32_t kClockMinute = 0xB70152;         // uint8
constexpr uint32_t kClockHour = 0xB70153;           // uint8
constexpr uint32_t kWeatherForced = 0xC81318;       // int16, -1 none
constexpr uint32_t kWeatherCurrent = 0xC81320;      // int16
constexpr uint32_t kWeatherNext = 0xC8131C;         // int16
constexpr uint32_t kRemoveBuildingsNotInArea = 0x4094B0; // (int area)
constexpr uint32_t kLookAtManager = 0xC15448;
constexpr uint32_t kLookAtQuery = 0x6181D0;  // thiscall on the manager (ped) -> entity*
constexpr uint32_t kCreatePickup = 0x457380; // int (x, y, z, weapon, type, ammo, 0, 0)
constexpr uint32_t kPickups = 0x9788DC;      // 32-byte entries, type byte at 0
constexpr uint32_t kPickupStride = 32;
constexpr int kModelDefaultCar = 492;
constexpr int kWeaponPistol = 22;

// Record offsets.
constexpr uint32_t kEntityPlacementPos = 4; // CVector, when there is no matrix
constexpr uint32_t kEntityMatrix = 20;      // matrix*: right 0, forward 16, up 32, pos 48
constexpr uint32_t kEntityFlags = 28;
constexpr uint32_t kEntityModelIndex = 34;     // int16
constexpr uint32_t kEntityAreaByte = 47;       // the entity's area
constexpr uint32_t kEntityType = 54;           // low 3 bits: 2 vehicle, 3 pedestrian, 4 object
constexpr uint32_t kEntityTeleportSlot = 14;   // virtual: (x, y, z, bool)
constexpr uint32_t kPedHealth = 1344;          // float
constexpr uint32_t kPedCurrentRotation = 1368; // float, radians
constexpr uint32_t kPedWantedRotation = 1372;
constexpr uint32_t kColPointNormal = 16;  // the collision point record: position at 0
constexpr uint32_t kColPointSurface = 35; // uint8, surface id of the entity hit
constexpr uint32_t kColPointSize = 44;
constexpr uint32_t kEntityModel = 0x18;     // the model (clump) pointer
constexpr uint32_t kEntityMoveSpeed = 0x44; // 3 floats
constexpr uint32_t kEntityTurnSpeed = 0x50; // 3 floats
constexpr uint32_t kEntityMass = 140;       // float, kg
constexpr uint32_t kEntityFlagCollision = 0x01;
constexpr uint32_t kEntityFlagVisible = 0x80;
constexpr uint32_t kEntityFlagOffscreen = 0x20000; // cleared whenever the pilot is moved
constexpr uint32_t kPedIntelligence = 0x47C;       // CPedIntelligence*: the ped's tasks
constexpr uint32_t kPedMoveGroup = 0x4D4;          // int32
constexpr uint32_t kPedPistolAmmo = 1508;          // int32, the player's
constexpr uint8_t kEntityFlagStatic = 0x04;        // in the flags byte: held by the world
constexpr uint8_t kEntityStatusAbandoned = 4;      // status: the five bits above the type
constexpr uint32_t kVehicleAudio = 0x138; // the vehicle's audio entity; its word 1 = vehicle
constexpr uint32_t kVehicleDriver = 0x460;
constexpr uint32_t kVehicleCreatedBy = 0x4A4; // uint8: 1 random, 2 mission, 3 parked
constexpr uint32_t kVehicleClass = 0x594;     // int32
constexpr int32_t kVehicleClassHeli = 3;
constexpr uint32_t kHeliRotorSpeed = 2124; // float
constexpr uint32_t kDamageCalcAmount = 4;  // float in the damage calculator
constexpr uint32_t kDamageCalcWeapon = 12; // int32
constexpr uint32_t kAssocHierarchy = 0x14; // in an animation association
constexpr uint32_t kAssocBlend = 0x18;     // float
constexpr uint32_t kAssocFlags = 0x2E;     // uint16, 0x10 partial
constexpr uint32_t kHierarchyBlock = 12;   // int32 in an animation hierarchy

// Variables.
constexpr uint32_t kEscKeyState = 0xB733A8;       // int16, non-zero while Esc is held
constexpr uint32_t kRenderCameraViewWindow = 108; // float in the scene's RwCamera

enum class Kind { Call, Function, Data };

struct Entry {
    const char* name;
    uint32_t address;
    Kind kind;
    uint32_t target; // vanilla target of a call site; 0 otherwise
};

// The interface as a table, for checks against the stand-in game.
constexpr Entry kInterface[] = {
    {"version marker", kVersionMarkerAddress, Kind::Data, 0},
    {"game loop: process call", kGameLoopProcessCall, Kind::Call, kGameProcess},
    {"menu loop: pad update call", kMenuLoopPadsCall, Kind::Call, kUpdatePads},
    {"camera: set fov call", kSetFovCall, Kind::Call, kSetFov},
    {"render scene call", kRenderSceneCall, Kind::Call, kRenderScene},
    {"game loop: end update call", kIdleEndUpdateCall, Kind::Call, kCameraEndUpdate},
    {"menu loop: end update call", kFrontendEndUpdateCall, Kind::Call, kCameraEndUpdate},
    {"hud call", kHudCall, Kind::Call, kDrawHud},
    {"radio name call", kRadioNameCall, Kind::Call, kDrawRadioName},
    {"pickup text call", kPickupTextCall, Kind::Call, kDrawPickupText},
    {"messages call", kMessagesCall, Kind::Call, kDrawMessages},
    {"hud after fade call", kHudAfterFadeCall, Kind::Call, kDrawHudAfterFade},
    {"messages after fade call", kMessagesAfterFadeCall, Kind::Call, kDrawMessages},
    {"garage text call", kGarageTextCall, Kind::Call, kDrawGarageText},
    {"mouse set position call", kMouseSetPosCall, Kind::Call, kMouseSetPos},
    {"process: pad update call", kPadsInProcessCall, Kind::Call, kUpdatePads},
    {"hide peds call", kHidePedsCall, Kind::Call, kHidePeds},
    {"cover line of sight call", kCoverLosCall, Kind::Call, kLineOfSight},
    {"process function", kGameProcess, Kind::Function, 0},
    {"pad update", kUpdatePads, Kind::Function, 0},
    {"set fov", kSetFov, Kind::Function, 0},
    {"render scene", kRenderScene, Kind::Function, 0},
    {"camera end update", kCameraEndUpdate, Kind::Function, 0},
    {"draw hud", kDrawHud, Kind::Function, 0},
    {"draw radio name", kDrawRadioName, Kind::Function, 0},
    {"draw pickup text", kDrawPickupText, Kind::Function, 0},
    {"draw messages", kDrawMessages, Kind::Function, 0},
    {"draw hud after fade", kDrawHudAfterFade, Kind::Function, 0},
    {"draw garage text", kDrawGarageText, Kind::Function, 0},
    {"mouse set position", kMouseSetPos, Kind::Function, 0},
    {"hide peds", kHidePeds, Kind::Function, 0},
    {"line of sight", kLineOfSight, Kind::Function, 0},
    {"release video memory", kReleaseVideoMemory, Kind::Function, 0},
    {"get d3d device", kGetD3dDevice, Kind::Function, 0},
    {"flush text", kFlushText, Kind::Function, 0},
    {"show help message", kShowHelpMessage, Kind::Function, 0},
    {"esc key state", kEscKeyState, Kind::Data, 0},
    {"find player ped", kFindPlayerPed, Kind::Function, 0},
    {"find player vehicle", kFindPlayerVehicle, Kind::Function, 0},
    {"get pad", kGetPad, Kind::Function, 0},
    {"frontend sound", kFrontendSound, Kind::Function, 0},
    {"load scene at", kLoadSceneAt, Kind::Function, 0},
    {"load collision at", kLoadCollisionAt, Kind::Function, 0},
    {"set heading", kSetHeading, Kind::Function, 0},
    {"add explosion", kAddExplosion, Kind::Function, 0},
    {"rw camera set near clip", kRwCameraSetNearClip, Kind::Function, 0},
    {"camera update matrix", kCameraUpdateMatrix, Kind::Function, 0},
    {"camera copy matrix to rw", kCameraCopyMatrixToRw, Kind::Function, 0},
    {"process line of sight", kProcessLineOfSight, Kind::Function, 0},
    {"ped pool handle", kPedPoolHandle, Kind::Function, 0},
    {"vehicle pool handle", kVehiclePoolHandle, Kind::Function, 0},
    {"object pool handle", kObjectPoolHandle, Kind::Function, 0},
    {"replay mode", kReplayMode, Kind::Data, 0},
    {"user pause", kUserPause, Kind::Data, 0},
    {"time scale", kTimeScale, Kind::Data, 0},
    {"game time", kGameTimeMs, Kind::Data, 0},
    {"draw fov", kDrawFov, Kind::Data, 0},
    {"audio engine", kAudioEngine, Kind::Data, 0},
    {"camera", kCamera, Kind::Data, 0},
    {"camera rw camera", kCameraRwCamera, Kind::Data, 0},
    {"line of sight ignore", kLineOfSightIgnore, Kind::Data, 0},
    {"scene camera", kSceneCamera, Kind::Data, 0},
    {"light ambient", kLightAmbient, Kind::Data, 0},
    {"radio on call", kRadioOnCall, Kind::Call, kRadioOn},
    {"radio off call", kRadioOffCall, Kind::Call, kRadioOff},
    {"construct render list call", kConstructRenderListCall, Kind::Call, kConstructRenderList},
    {"peds after prerender call", kPedsAfterPrerenderCall, Kind::Call, kPedsAfterPrerender},
    {"render effects call", kRenderEffectsCall, Kind::Call, kRenderEffects},
    {"find player coors", kFindPlayerCoors, Kind::Function, 0},
    {"find player centre of world", kFindPlayerCentreOfWorld, Kind::Function, 0},
    {"find player centre no sniper", kFindPlayerCentreNoSniper, Kind::Function, 0},
    {"compute damage response", kComputeDamageResponse, Kind::Function, 0},
    {"vehicle from handle", kVehicleFromHandle, Kind::Function, 0},
    {"ped bone position", kPedBonePosition, Kind::Function, 0},
    {"ped bone position fast", kPedBonePositionFast, Kind::Function, 0},
    {"remove entity", kRemoveEntity, Kind::Function, 0},
    {"add entity", kAddEntity, Kind::Function, 0},
    {"place on road", kPlaceOnRoad, Kind::Function, 0},
    {"flush tasks", kFlushTasks, Kind::Function, 0},
    {"set in as driver task", kSetInAsDriverTask, Kind::Function, 0},
    {"set in as driver process", kSetInAsDriverProcess, Kind::Function, 0},
    {"set in as driver destroy", kSetInAsDriverDestroy, Kind::Function, 0},
    {"anim block index", kAnimBlockIndex, Kind::Function, 0},
    {"request model", kRequestModel, Kind::Function, 0},
    {"anim find", kAnimFind, Kind::Function, 0},
    {"anim add ref", kAnimAddRef, Kind::Function, 0},
    {"anim remove ref", kAnimRemoveRef, Kind::Function, 0},
    {"blend hierarchy", kBlendHierarchy, Kind::Function, 0},
    {"blend by id", kBlendById, Kind::Function, 0},
    {"bone frame data", kBoneFrameData, Kind::Function, 0},
    {"first association", kFirstAssociation, Kind::Function, 0},
    {"next association", kNextAssociation, Kind::Function, 0},
    {"entity matrix to model", kEntityMatrixToModel, Kind::Function, 0},
    {"update model frame", kUpdateModelFrame, Kind::Function, 0},
    {"update skeleton", kUpdateSkeleton, Kind::Function, 0},
    {"bone hierarchy", kBoneHierarchy, Kind::Function, 0},
    {"hierarchy matrices", kHierarchyMatrices, Kind::Function, 0},
    {"bone index", kBoneIndex, Kind::Function, 0},
    {"player control slot", kPlayerControlSlot, Kind::Data, 0},
    {"mission offset", kMissionOffset, Kind::Data, 0},
    {"anim blocks", kAnimBlocks, Kind::Data, 0},
    {"light directional", kLightDirectional, Kind::Data, 0},
    {"ped pool", kPedPool, Kind::Data, 0},
    {"automobile vtable", kAutomobileVtable, Kind::Data, 0},
    {"load requested models", kLoadRequestedModels, Kind::Function, 0},
    {"create vehicle", kCreateVehicle, Kind::Function, 0},
    {"set wanted level", kSetWantedLevel, Kind::Function, 0},
    {"clock minute", kClockMinute, Kind::Data, 0},
    {"clock hour", kClockHour, Kind::Data, 0},
    {"weather forced", kWeatherForced, Kind::Data, 0},
    {"weather current", kWeatherCurrent, Kind::Data, 0},
    {"weather next", kWeatherNext, Kind::Data, 0},
    {"remove buildings not in area", kRemoveBuildingsNotInArea, Kind::Function, 0},
    {"look at manager", kLookAtManager, Kind::Data, 0},
    {"look at query", kLookAtQuery, Kind::Function, 0},
    {"create pickup", kCreatePickup, Kind::Function, 0},
    {"pickups", kPickups, Kind::Data, 0},
    {"wind direction x", kWindDirX, Kind::Data, 0},
    {"wind direction y", kWindDirY, Kind::Data, 0},
    {"wind strength", kWindStrength, Kind::Data, 0},
    {"current area", kCurrentArea, Kind::Data, 0},
    {"vehicle pool", kVehiclePool, Kind::Data, 0},
    {"model infos", kModelInfos, Kind::Data, 0},
    {"explosions", kExplosions, Kind::Data, 0},
    {"fires", kFires, Kind::Data, 0},
    {"do bullet impact", kDoBulletImpact, Kind::Function, 0},
    {"water level", kWaterLevel, Kind::Function, 0},
    {"ped from handle", kPedFromHandle, Kind::Function, 0},
    {"object from handle", kObjectFromHandle, Kind::Function, 0},
    {"ped damage event", kPedDamageEvent, Kind::Function, 0},
    {"vehicle inflict damage", kVehicleInflictDamage, Kind::Function, 0},
    {"apply move force", kApplyMoveForce, Kind::Function, 0},
    {"collision sound", kCollisionSound, Kind::Function, 0},
};

} // namespace sa
