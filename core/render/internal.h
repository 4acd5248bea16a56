#pragma once

// What the rendering modules share among themselves.

#include <d3d9.h>

#include <cstdarg>
#include <new>
#include <stdexcept>
#include <vector>

namespace render::internal {

// The kept UI layer: made at the back buffer's size (false when it cannot be), its texture (or
// null), and whether something was drawn into it since the compositor last took it.
bool make_kept_layer(IDirect3DDevice9* device);
IDirect3DTexture9* kept_layer();
bool kept_drawn();
void clear_kept_drawn();
void release_kept_layer();

// Offers the picture to the screenshot trigger; once per frame.
void save_screenshot(IDirect3DDevice9* device, IDirect3DSurface9* back_buffer,
                     const D3DSURFACE_DESC& desc);

template <class T> void release(T*& object) {
    if (object)
        object->Release();
    object = nullptr;
}

// Resizes a scratch array in place; false when the memory cannot be had.
template <class T> bool grow(std::vector<T>& v, size_t n) {
    try {
        v.resize(n);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

// Writes a "render: " line while *counter is below limit, counting it.
void log_limited(int& counter, int limit, const char* format, ...)
    __attribute__((format(gnu_printf, 3, 4)));

// Fixed-function geometry given in world space: the identity world transform, no shaders, the
// vertex format fvf, no texture.
inline void untextured_world(IDirect3DDevice9* d, DWORD fvf) {
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    d->SetTransform(D3DTS_WORLD, &identity);
    d->SetPixelShader(nullptr);
    d->SetVertexShader(nullptr);
    d->SetFVF(fvf);
    d->SetTexture(0, nullptr);
}

// Texture stages for untextured lit geometry: the vertex colour, stage 1 off.
inline void diffuse_stages(IDirect3DDevice9* d) {
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

} // namespace render::internal
