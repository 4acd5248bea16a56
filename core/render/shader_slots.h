#pragma once

// The instruction slots of Direct3D 9 shader byte code, counted from its tokens: what a device's
// shader model 3 slots (D3DCAPS9 MaxPixelShader30InstructionSlots and
// MaxVertexShader30InstructionSlots) are compared with.

#include <cstddef>
#include <cstdint>

namespace shader_slots {

struct Counts {
    uint32_t
        instructions; // each instruction that runs once: no declarations, definitions, comments
    uint32_t texture; // of them, those that read a texture (texld, texldd, texldl, texkill)
};

// The counts of shader model 2 or 3 byte code; false when the code is none (another version
// token, an instruction running past the end, no end token).
bool count(const void* code, size_t size, Counts* out);

} // namespace shader_slots
