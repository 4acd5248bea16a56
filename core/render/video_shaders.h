#pragma once

// The video feed's shader sources, kept as text resources of the core.

#include <cstddef>

enum VideoShader { kPictureShader = 0, kDisplayShader = 1, kPassThroughShader = 2 };

// The text of a shader source and its length (no terminator), or null when it is missing.
const char* video_shader_source(int shader, size_t* length);
