// The kept UI layer: game text that would be covered or smeared by the goggle picture is drawn
// into a texture of its own for one frame, and the compositor lays it over the picture.

#include "render.h"

#include "internal.h"
#include "ryxlog.h"

#include <d3d9.h>

namespace render {
namespace {

using internal::release;

IDirect3DTexture9* g_ui = nullptr;
uint32_t g_ui_w = 0, g_ui_h = 0;
bool g_ui_drawn = false;

struct Capture {
    IDirect3DSurface9* target;
    IDirect3DSurface9* depth;
    D3DVIEWPORT9 viewport;
    DWORD separate_alpha, src_alpha, dest_alpha, color_write;
    bool open;
};
Capture g_capture;

// The layer at the back buffer's size, made when missing or of another size.
bool ensure_layer(IDirect3DDevice9* d) {
    static int reported = 0;
    IDirect3DSurface9* back = nullptr;
    if (FAILED(d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) || !back)
        return false;
    D3DSURFACE_DESC desc{};
    const bool described = SUCCEEDED(back->GetDesc(&desc));
    back->Release();
    if (!described)
        return false;
    if (g_ui && g_ui_w == desc.Width && g_ui_h == desc.Height)
        return true;
    release(g_ui);
    g_ui_w = g_ui_h = 0;
    if (FAILED(d->CreateTexture(desc.Width, desc.Height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                D3DPOOL_DEFAULT, &g_ui, nullptr)) ||
        !g_ui) {
        g_ui = nullptr;
        internal::log_limited(reported, 3, "render: no kept UI layer: the game UI stays hidden");
        return false;
    }
    g_ui_w = desc.Width;
    g_ui_h = desc.Height;
    return true;
}

} // namespace

bool begin_kept_ui(IDirect3DDevice9* d) {
    if (g_capture.open || !ensure_layer(d))
        return false;
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(g_ui->GetSurfaceLevel(0, &surface)) || !surface)
        return false;
    Capture c{};
    d->GetRenderTarget(0, &c.target);
    if (FAILED(d->GetDepthStencilSurface(&c.depth)))
        c.depth = nullptr;
    d->GetViewport(&c.viewport);
    d->GetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, &c.separate_alpha);
    d->GetRenderState(D3DRS_SRCBLENDALPHA, &c.src_alpha);
    d->GetRenderState(D3DRS_DESTBLENDALPHA, &c.dest_alpha);
    d->GetRenderState(D3DRS_COLORWRITEENABLE, &c.color_write);
    const HRESULT hr = d->SetRenderTarget(0, surface);
    surface->Release();
    if (FAILED(hr)) {
        release(c.target);
        release(c.depth);
        return false;
    }
    d->SetDepthStencilSurface(nullptr);
    if (!g_ui_drawn) {
        // The first capture since the compositor took the layer starts it empty: all of it,
        // before the game's viewport and whatever its scissor test says.
        DWORD scissor = FALSE;
        d->GetRenderState(D3DRS_SCISSORTESTENABLE, &scissor);
        d->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
        d->SetRenderState(D3DRS_SCISSORTESTENABLE, scissor);
    }
    d->SetViewport(&c.viewport); // setting a render target resets it
    // The game blends colour by source alpha onto transparent black; with alpha added as
    // one / inverse source alpha the layer holds premultiplied colour and coverage.
    d->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_ONE);
    d->SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_INVSRCALPHA);
    d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    c.open = true;
    g_capture = c;
    g_ui_drawn = true;
    return true;
}

void end_kept_ui(IDirect3DDevice9* d) {
    if (!g_capture.open)
        return;
    Capture& c = g_capture;
    d->SetRenderTarget(0, c.target);
    d->SetDepthStencilSurface(c.depth);
    d->SetViewport(&c.viewport);
    d->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, c.separate_alpha);
    d->SetRenderState(D3DRS_SRCBLENDALPHA, c.src_alpha);
    d->SetRenderState(D3DRS_DESTBLENDALPHA, c.dest_alpha);
    d->SetRenderState(D3DRS_COLORWRITEENABLE, c.color_write);
    release(c.target);
    release(c.depth);
    c = {};
}

namespace internal {
bool make_kept_layer(IDirect3DDevice9* d) {
    return ensure_layer(d);
}
IDirect3DTexture9* kept_layer() {
    return g_ui;
}
bool kept_drawn() {
    return g_ui_drawn;
}
void clear_kept_drawn() {
    g_ui_drawn = false;
}
void release_kept_layer() {
    release(g_ui);
    g_ui_w = g_ui_h = 0;
    g_ui_drawn = false;
}
} // namespace internal

} // namespace render
