#pragma once

// The device state a pass of the mod changes, saved before it draws and put back afterwards,
// so the game's renderer goes on as if nothing had happened.

#include <d3d9.h>

namespace render {

constexpr int kSavedRenderStates = 24;
constexpr int kSavedStage0States = 7;
constexpr int kSavedSamplerStates = 6;

extern const D3DRENDERSTATETYPE kRenderStates[kSavedRenderStates];
extern const D3DTEXTURESTAGESTATETYPE kStage0States[kSavedStage0States];
extern const D3DSAMPLERSTATETYPE kSamplerStates[kSavedSamplerStates];

struct SavedState {
    DWORD render[kSavedRenderStates];
    DWORD stage0[kSavedStage0States];
    DWORD stage1_color, stage1_alpha;
    DWORD sampler[kSavedSamplerStates];
    D3DVIEWPORT9 viewport;
    RECT scissor;
    IDirect3DBaseTexture9* texture;
    IDirect3DVertexShader9* vertex_shader;
    IDirect3DPixelShader9* pixel_shader;
    IDirect3DVertexDeclaration9* declaration;
    DWORD fvf;
    IDirect3DVertexBuffer9* stream;
    UINT stream_offset, stream_stride;
    IDirect3DIndexBuffer9* indices;
    bool has_world;
    D3DMATRIX world;
};

// Reads the state (with the world transform when asked); the references the Get calls take
// are held until restore_state.
void save_state(IDirect3DDevice9* device, SavedState& saved, bool world);
// Sets everything back in order and releases the references.
void restore_state(IDirect3DDevice9* device, SavedState& saved);

// Saves on construction and restores when it goes out of scope, also on an early return.
struct StateGuard {
    IDirect3DDevice9* device;
    SavedState saved;
    StateGuard(IDirect3DDevice9* d, bool world) : device(d) { save_state(device, saved, world); }
    ~StateGuard() { restore_state(device, saved); }
    StateGuard(const StateGuard&) = delete;
    StateGuard& operator=(const StateGuard&) = delete;
};

} // namespace render
