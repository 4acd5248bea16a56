#include "shader_slots.h"

#include <windows.h>

#include <d3d9types.h>

namespace shader_slots {
namespace {

// Declarations and constant definitions take no slot of their own.
bool executes(uint32_t opcode) {
    return opcode != D3DSIO_DCL && opcode != D3DSIO_DEF && opcode != D3DSIO_DEFI &&
           opcode != D3DSIO_DEFB && opcode != D3DSIO_PHASE;
}

bool reads_texture(uint32_t opcode) {
    return opcode == D3DSIO_TEX || opcode == D3DSIO_TEXLDD || opcode == D3DSIO_TEXLDL ||
           opcode == D3DSIO_TEXKILL;
}

// Whether the version token is a vertex or pixel shader of model 2 or 3.
bool model_2_or_3(uint32_t version) {
    const uint32_t kind = version >> 16, major = version >> 8 & 0xFF;
    return (kind == 0xFFFE || kind == 0xFFFF) && (major == 2 || major == 3);
}

} // namespace

bool count(const void* code, size_t size, Counts* out) {
    const auto* tokens = static_cast<const uint32_t*>(code);
    const size_t n = code ? size / 4 : 0;
    if (n == 0 || !model_2_or_3(tokens[0]))
        return false;
    Counts c{};
    for (size_t i = 1; i < n;) {
        const uint32_t token = tokens[i];
        const uint32_t opcode = token & D3DSI_OPCODE_MASK;
        if (opcode == D3DSIO_END) {
            *out = c;
            return true;
        }
        // A comment's length is in its own field; an instruction's, from shader model 2 on, in
        // bits 24-27 (the tokens that follow it).
        const size_t length = opcode == D3DSIO_COMMENT
                                  ? (token & D3DSI_COMMENTSIZE_MASK) >> D3DSI_COMMENTSIZE_SHIFT
                                  : (token & D3DSI_INSTLENGTH_MASK) >> D3DSI_INSTLENGTH_SHIFT;
        if (opcode != D3DSIO_COMMENT && executes(opcode)) {
            ++c.instructions;
            c.texture += reads_texture(opcode);
        }
        i += 1 + length;
    }
    return false; // no end token, or an instruction that runs past the end
}

} // namespace shader_slots
