#pragma once

// The video feed's shader sources and the byte code the build compiled them into (its built-in
// set), kept as resources of the core.

#include <cstddef>

enum VideoShader { kPictureShader = 0, kDisplayShader = 1, kPassThroughShader = 2 };
constexpr int kBuiltinShaders = 6;

// The text of a shader source and its length (no terminator), or null when it is missing.
const char* video_shader_source(int shader, size_t* length);
// The built-in byte code of one of the six compilations (0-5, the order the feed compiles them
// in) and its size in bytes, or null when it is missing.
const void* video_shader_builtin(int compilation, size_t* size);
