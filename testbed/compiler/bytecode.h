#pragma once

// Reading Direct3D 9 shader byte code (shader model 2 and 3): the opcodes of its instructions.

#include <windows.h>

#include <d3d9types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bytecode {

// The opcodes of the instructions after the version token, in order, comments left out; empty
// when the code is no shader model 2 or 3 byte code or runs past its end.
inline std::vector<uint32_t> opcodes(const void* code, size_t size) {
    const auto* t = static_cast<const uint32_t*>(code);
    const size_t n = size / 4;
    std::vector<uint32_t> out;
    const uint32_t major = n ? (t[0] >> 8 & 0xFF) : 0;
    if (major < 2 || major > 3 || (t[0] >> 16 != 0xFFFF && t[0] >> 16 != 0xFFFE))
        return out;
    for (size_t i = 1; i < n;) {
        const uint32_t opcode = t[i] & D3DSI_OPCODE_MASK;
        if (opcode == D3DSIO_END)
            return out;
        const size_t length = opcode == D3DSIO_COMMENT
                                  ? (t[i] & D3DSI_COMMENTSIZE_MASK) >> D3DSI_COMMENTSIZE_SHIFT
                                  : (t[i] & D3DSI_INSTLENGTH_MASK) >> D3DSI_INSTLENGTH_SHIFT;
        if (opcode != D3DSIO_COMMENT)
            out.push_back(opcode);
        i += 1 + length;
    }
    return {}; // no end token
}

// Whether an opcode runs in the shader (declarations and constant definitions do not).
inline bool executes(uint32_t opcode) {
    return opcode != D3DSIO_DCL && opcode != D3DSIO_DEF && opcode != D3DSIO_DEFI &&
           opcode != D3DSIO_DEFB && opcode != D3DSIO_PHASE;
}

inline bool samples(uint32_t opcode) {
    return opcode == D3DSIO_TEX || opcode == D3DSIO_TEXLDD || opcode == D3DSIO_TEXLDL ||
           opcode == D3DSIO_TEXKILL;
}

} // namespace bytecode
