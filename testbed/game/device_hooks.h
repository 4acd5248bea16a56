#pragma once

// The stand-in's wrappers of some of the Direct3D 9 device's methods: they count the calls a
// plug-in makes (those made while none of the game's functions runs), can make the next few of
// them fail, record the plug-ins' draw calls and can report other shader slots in the caps.

#include <string>

namespace device_hooks {

// Puts the wrappers into the device's method table; once per process.
void install(void* device);

// The next n calls of this kind made by a plug-in fail with D3DERR_INVALIDCALL: rt_texture,
// managed_texture, render_target, offscreen, stretch_rect, declaration (a vertex declaration)
// or state_block; with a width and height, only the calls that make a texture or surface of
// that size (the others are counted and go through). False for another kind.
bool fail_next(const std::string& kind, int n, unsigned width = 0, unsigned height = 0);

// From now on the device's caps (GetDeviceCaps, for every caller) report these shader model 3
// instruction slots for pixel and vertex shaders; 0 keeps what the device has.
void set_shader_slots(unsigned pixel, unsigned vertex);

// "rt_textures=N managed_textures=N render_targets=N offscreen=N stretch_rects=N
// declarations=N state_blocks=N": how many calls of each kind the plug-ins made, created or
// failed.
std::string counts();

// A pass ended: the plug-ins' draw calls since the end of the one before become the last
// pass's.
void end_pass();
// "N; UP type=T prims=P stride=S; ..." for the plug-ins' draw calls of the last pass.
std::string last_draws();

} // namespace device_hooks
