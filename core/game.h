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

} // namespace sa
