#pragma once

// The device's shader capabilities, and shaders compiled as the mod compiles them: through the
// D3DCompile of whatever d3dcompiler_47.dll LoadLibraryA finds.

#include <string>

namespace shader_probe {

// "ok ps VERSION slots N vs VERSION slots N": the pixel and vertex shader versions of the
// device's D3DCAPS9 (hex) and their shader model 3 instruction slots.
std::string caps();

// "FILE PROFILE [MODE]": compiles FILE (relative to the game folder) for PROFILE with the entry
// point main and the macro MODE when given, and creates the shader on the device. Answers
// "ok bytes N", followed by " messages TEXT" when the compiler gave messages (lines joined with
// " / "), or "err WHAT".
std::string compile(const char* args);

} // namespace shader_probe
