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

constexpr uint32_t kDrawFov = 0x8D5038, kReplay = 0xA43088, kCodePause = 0xB7CB49,
                   kTimeScale = 0xB7CB64, kGameTime = 0xB7CB84, kIgnore = 0xB7CD68,
                   kAudioEngine = 0xB6BC90;
// The game camera's matrix rows: right (which points left), forward, up and position.
constexpr uint32_t kCamRight = 0xB6F99C, kCamForward = 0xB6F9AC, kCamUp = 0xB6F9BC,
                   kCamPos = 0xB6F9CC;
// The pedestrian and vehicle pool pointers.
constexpr uint32_t kPedPool = 0xB74490, kVehiclePool = 0xB74494;

// The frame's lighting colours that a plug-in's model reads: two RGB triples of floats.
constexpr uint32_t kLightColourA = 0xC886B4, kLightColourB = 0xC886C4;

// The render camera record's view window: the float at byte 108.
constexpr int kViewWindow = 108 / 4;

constexpr float kDeg = 57.29578f; // degrees per radian

} // namespace game_vars

extern "C" {
extern float tb_render_camera[32];
// What the last hide-pedestrians and set-mouse-position calls answered.
extern int tb_hide_peds_answer, tb_mouse_answer;
}
