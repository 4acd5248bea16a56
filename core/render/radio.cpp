// The radio controller in the pilot's hands, drawn after the game's effects pass into the 3D
// scene with the game's view, projection and depth buffer.

#include "radio.h"

#include "device_state.h"
#include "game.h"
#include "internal.h"
#include "render.h"
#include "vec.h"

#include <d3d9.h>

#include <cmath>

namespace render {
namespace {

using vec::V3;

constexpr int kRadioVertices = 17 * 36;
std::vector<ModelVertex> g_mesh;
float g_light[3] = {1.0f, 1.0f, 1.0f};

V3 bone_point(const float* matrices, void* hierarchy, int id_a, int id_b, bool& ok) {
    const int a = sa::bone_index(hierarchy, id_a), b = sa::bone_index(hierarchy, id_b);
    if (a < 0 || b < 0) {
        ok = false;
        return {0.0f, 0.0f, 0.0f};
    }
    const V3 pa = vec::make(matrices + 16 * a + 12), pb = vec::make(matrices + 16 * b + 12);
    return (pa + pb) * 0.5f;
}

// The controller's triangles in g_mesh, between the ped's hands and below its head; false when
// the skeleton or the memory is not there.
bool radio_in_hands(sa::CPlaceable* ped, void* clump) {
    sa::update_skeleton(ped);
    void* hierarchy = sa::bone_hierarchy(clump);
    const float* matrices = hierarchy ? sa::bone_matrices(hierarchy) : nullptr;
    if (!matrices)
        return false;
    bool ok = true;
    const V3 r = bone_point(matrices, hierarchy, 25, 24, ok);
    const V3 l = bone_point(matrices, hierarchy, 35, 34, ok);
    const V3 h = bone_point(matrices, hierarchy, 8, 5, ok);
    if (!ok)
        return false; // a bone the skeleton does not have
    model_light(sa::light_directional(), sa::light_ambient(), g_light);
    if (g_mesh.capacity() == 0 && !internal::grow(g_mesh, kRadioVertices))
        return false;
    g_mesh.clear();
    float rp[3], lp[3], hp[3];
    vec::store(r, rp);
    vec::store(l, lp);
    vec::store(h, hp);
    return radio_mesh(rp, lp, hp, g_light, g_mesh);
}

// The controller's state: in the world as it is, untextured, unlit and opaque, tested and
// written into the game's depth buffer.
void radio_state(IDirect3DDevice9* d) {
    static const struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } kStates[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE},      {D3DRS_ZWRITEENABLE, TRUE},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},  {D3DRS_CULLMODE, D3DCULL_NONE},
        {D3DRS_LIGHTING, FALSE},          {D3DRS_FOGENABLE, FALSE},
        {D3DRS_ALPHATESTENABLE, FALSE},   {D3DRS_ALPHABLENDENABLE, FALSE},
        {D3DRS_COLORWRITEENABLE, 7},      {D3DRS_STENCILENABLE, FALSE},
        {D3DRS_SCISSORTESTENABLE, FALSE},
    };
    internal::untextured_world(d, kModelFvf);
    for (const auto& s : kStates)
        d->SetRenderState(s.state, s.value);
    internal::diffuse_stages(d);
}

} // namespace

void radio_controller(sa::CPlaceable* ped) {
    IDirect3DDevice9* d = sa::d3d_device();
    void* clump = ped ? sa::model(ped) : nullptr;
    if (!d || !clump || !radio_in_hands(ped, clump))
        return;
    // The whole state the pass touches goes back afterwards, the stream source included:
    // DrawPrimitiveUP leaves stream 0 unset and the game's next draw expects its own.
    StateGuard guard(d, true);
    radio_state(d);
    d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(g_mesh.size() / 3), g_mesh.data(),
                       sizeof(ModelVertex));
}

} // namespace render
