/*
 * Copies the Direct3D 9 device state that the drawing passes change into a SavedState and writes
 * it back later. Three tables name the states, and both directions walk them by the same index, so
 * each value returns to where it was read. The save takes references on the bound objects and the
 * restore gives them up, so each save needs exactly one restore, which StateGuard provides.
 */
#include "device_state.h"

namespace render {

// The compositor's setup_state fills the first 22 entries by position, so new states belong at the
// end, with the count raised. A pass may change only states listed here, or the game inherits the
// change.
const D3DRENDERSTATETYPE kRenderStates[kSavedRenderStates] = {
    D3DRS_FILLMODE,
    D3DRS_SHADEMODE,
    D3DRS_ZENABLE,
    D3DRS_ZWRITEENABLE,
    D3DRS_ALPHATESTENABLE,
    D3DRS_CULLMODE,
    D3DRS_ALPHABLENDENABLE,
    D3DRS_BLENDOP,
    D3DRS_SRCBLEND,
    D3DRS_DESTBLEND,
    D3DRS_SEPARATEALPHABLENDENABLE,
    D3DRS_SRCBLENDALPHA,
    D3DRS_DESTBLENDALPHA,
    D3DRS_SCISSORTESTENABLE,
    D3DRS_FOGENABLE,
    D3DRS_RANGEFOGENABLE,
    D3DRS_SPECULARENABLE,
    D3DRS_STENCILENABLE,
    D3DRS_CLIPPING,
    D3DRS_LIGHTING,
    D3DRS_SRGBWRITEENABLE,
    D3DRS_COLORWRITEENABLE,
    D3DRS_BLENDOPALPHA,
    D3DRS_ZFUNC,
};

const D3DTEXTURESTAGESTATETYPE kStage0States[kSavedStage0States] = {
    D3DTSS_COLOROP,
    D3DTSS_COLORARG1,
    D3DTSS_COLORARG2,
    D3DTSS_ALPHAOP,
    D3DTSS_ALPHAARG1,
    D3DTSS_ALPHAARG2,
    D3DTSS_TEXTURETRANSFORMFLAGS,
};

const D3DSAMPLERSTATETYPE kSamplerStates[kSavedSamplerStates] = {
    D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER,
    D3DSAMP_ADDRESSU,  D3DSAMP_ADDRESSV,  D3DSAMP_SRGBTEXTURE,
};

void save_state(IDirect3DDevice9* d, SavedState& s, bool world) {
    // Starting from zero leaves null pointers wherever a Get call fails, which the restore can
    // handle.
    s = {};
    for (int i = 0; i < kSavedRenderStates; ++i)
        d->GetRenderState(kRenderStates[i], &s.render[i]);
    for (int i = 0; i < kSavedStage0States; ++i)
        d->GetTextureStageState(0, kStage0States[i], &s.stage0[i]);
    d->GetTextureStageState(1, D3DTSS_COLOROP, &s.stage1_color);
    d->GetTextureStageState(1, D3DTSS_ALPHAOP, &s.stage1_alpha);
    for (int i = 0; i < kSavedSamplerStates; ++i)
        d->GetSamplerState(0, kSamplerStates[i], &s.sampler[i]);
    d->GetViewport(&s.viewport);
    d->GetScissorRect(&s.scissor);
    d->GetTexture(0, &s.texture);
    d->GetVertexShader(&s.vertex_shader);
    d->GetPixelShader(&s.pixel_shader);
    d->GetVertexDeclaration(&s.declaration);
    d->GetFVF(&s.fvf);
    d->GetStreamSource(0, &s.stream, &s.stream_offset, &s.stream_stride);
    d->GetIndices(&s.indices);
    s.has_world = world;
    if (world)
        d->GetTransform(D3DTS_WORLD, &s.world);
}

namespace {
template <class T> void release(T*& p) {
    if (p)
        p->Release();
    p = nullptr;
}
} // namespace

void restore_state(IDirect3DDevice9* d, SavedState& s) {
    if (s.has_world)
        d->SetTransform(D3DTS_WORLD, &s.world);
    for (int i = 0; i < kSavedRenderStates; ++i)
        d->SetRenderState(kRenderStates[i], s.render[i]);
    for (int i = 0; i < kSavedStage0States; ++i)
        d->SetTextureStageState(0, kStage0States[i], s.stage0[i]);
    d->SetTextureStageState(1, D3DTSS_COLOROP, s.stage1_color);
    d->SetTextureStageState(1, D3DTSS_ALPHAOP, s.stage1_alpha);
    for (int i = 0; i < kSavedSamplerStates; ++i)
        d->SetSamplerState(0, kSamplerStates[i], s.sampler[i]);
    d->SetViewport(&s.viewport);
    d->SetScissorRect(&s.scissor);
    d->SetTexture(0, s.texture);
    d->SetVertexShader(s.vertex_shader);
    d->SetPixelShader(s.pixel_shader);
    // A declaration describes any vertex layout, while an FVF code covers only some, so the code
    // is the fallback.
    if (s.declaration)
        d->SetVertexDeclaration(s.declaration);
    else
        d->SetFVF(s.fvf);
    // The DrawPrimitiveUP calls clear stream 0, and the indexed one the index buffer too, so both
    // have to be bound again.
    d->SetStreamSource(0, s.stream, s.stream_offset, s.stream_stride);
    d->SetIndices(s.indices);
    // The references go only after the device has taken its own; released earlier, an object could
    // be destroyed before it is bound.
    release(s.texture);
    release(s.vertex_shader);
    release(s.pixel_shader);
    release(s.declaration);
    release(s.stream);
    release(s.indices);
}

} // namespace render
