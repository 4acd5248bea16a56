// The drone's model, drawn after the game's scene with the game's own transforms and depth
// buffer, so walls and vehicles hide it like any other object.

#include "model.h"

#include "device_state.h"
#include "game.h"
#include "internal.h"
#include "render.h"
#include "sim/ryxapi.h"
#include "ryxlog.h"
#include <d3d9.h>

namespace render {
namespace {

// Kept between frames so that its memory is reused; every three vertices form one triangle.
std::vector<ModelVertex> g_model;
float g_light[3] = {1.0f, 1.0f, 1.0f};

// The model's triangles in g_model from the drone's pose; false when there is none to draw.
bool model_mesh(int& reported) {
    drone::ModelPose pose;
    if (!ryxapi::loaded() || !drone::model_pose(&pose))
        return false;
    model_light(sa::light_directional(), sa::light_ambient(), g_light);
    if (g_model.capacity() == 0)
        g_model.reserve(kModelMaxVertices);
    if (!build_model(pose, g_light, g_model)) {
        internal::log_limited(reported, 3, "render: drone model pose is not finite: not drawn");
        return false;
    }
    return true;
}

// The model's state: in the world as it is, untextured and unlit, tested and written into the
// game's depth buffer, blended by its alpha.
void model_state(IDirect3DDevice9* d) {
    internal::untextured_world(d, kModelFvf);
    static const struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } kStates[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE},
        {D3DRS_ZWRITEENABLE, TRUE},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_CULLMODE, D3DCULL_NONE},
        {D3DRS_LIGHTING, FALSE},
        {D3DRS_FOGENABLE, FALSE},
        {D3DRS_ALPHATESTENABLE, FALSE},
        {D3DRS_SCISSORTESTENABLE, FALSE},
        {D3DRS_STENCILENABLE, FALSE},
        {D3DRS_ALPHABLENDENABLE, TRUE},
        {D3DRS_BLENDOP, D3DBLENDOP_ADD},
        {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
        {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
        {D3DRS_SEPARATEALPHABLENDENABLE, FALSE},
        {D3DRS_COLORWRITEENABLE, 7}, // the back buffer's alpha stays
    };
    for (const auto& s : kStates)
        d->SetRenderState(s.state, s.value);
    internal::diffuse_stages(d);
}

} // namespace

void drone_model(IDirect3DDevice9* d) {
    static int traced = 0, reported = 0;
    try {
        if (!model_mesh(reported))
            return;
        StateGuard guard(d, true);
        D3DMATRIX view{}, projection{};
        d->GetTransform(D3DTS_VIEW, &view);
        d->GetTransform(D3DTS_PROJECTION, &projection);
        model_state(d);
        const auto triangles = static_cast<UINT>(g_model.size() / 3);
        const HRESULT hr =
            d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, triangles, g_model.data(), sizeof(ModelVertex));
        if (traced <= 1) {
            ++traced;
            ryxlog::write("render: drone model %u tris (hr %08lx), light %.2f %.2f %.2f, view row3 "
                          "%.1f %.1f %.1f proj %.3f %.3f %.4f %.4f",
                          triangles, static_cast<unsigned long>(hr), g_light[0], g_light[1],
                          g_light[2], view._41, view._42, view._43, projection._11, projection._22,
                          projection._33, projection._43);
        }
    } catch (...) {
        internal::log_limited(reported, 3, "render: drone model failed: not drawn");
    }
}

} // namespace render
