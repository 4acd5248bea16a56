#include "state_check.h"

#include "game_time.h"

#include <d3d9.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" IDirect3DDevice9* tb_device;

namespace state_check {
namespace {

// Chooses the getter that reads a state. Render, stage and sampler states are also set from the
// table's columns; the other kinds are either set by hand in set_sentinels or just compared.
enum class Kind : uint8_t {
    Render,
    Stage0,
    Stage1,
    Sampler0,
    Viewport,
    Scissor,
    Texture0,
    VertexShader,
    PixelShader,
    Declaration,
    Fvf,
    Stream0,
    Indices,
    Transform,
    RenderTarget0,
    DepthStencil,
};

constexpr uint32_t kNone = 0xFFFFFFFF; // no sentinel: compared with the value at the mark

// A watched state, with its sentinels at the scene, the kept-layer and the end-of-frame
// checkpoints (frame and menu).
struct Item {
    const char* name;
    Kind kind;
    // The Direct3D number of the render, stage, sampler or transform state; 0 and unused for the
    // other kinds.
    uint32_t which;
    uint32_t scene, kept, end;
};

// A row's position is also its position in a snapshot. ZFUNC, for example, is set to LESS at the
// scene, left as found at the kept layer and set to GREATER at the frame and the menu. A sentinel
// in a row of another kind than render, stage or sampler would be sent to the device as a stage 1
// state, so such rows must hold kNone.
constexpr Item kItems[] = {
    {"FILLMODE", Kind::Render, D3DRS_FILLMODE, D3DFILL_SOLID, kNone, D3DFILL_WIREFRAME},
    {"SHADEMODE", Kind::Render, D3DRS_SHADEMODE, D3DSHADE_FLAT, kNone, D3DSHADE_FLAT},
    {"ZENABLE", Kind::Render, D3DRS_ZENABLE, FALSE, kNone, TRUE},
    {"ZWRITEENABLE", Kind::Render, D3DRS_ZWRITEENABLE, FALSE, kNone, TRUE},
    {"ALPHATESTENABLE", Kind::Render, D3DRS_ALPHATESTENABLE, TRUE, kNone, TRUE},
    {"CULLMODE", Kind::Render, D3DRS_CULLMODE, D3DCULL_CW, kNone, D3DCULL_CW},
    {"ALPHABLENDENABLE", Kind::Render, D3DRS_ALPHABLENDENABLE, FALSE, kNone, FALSE},
    {"BLENDOP", Kind::Render, D3DRS_BLENDOP, D3DBLENDOP_SUBTRACT, kNone, D3DBLENDOP_SUBTRACT},
    {"SRCBLEND", Kind::Render, D3DRS_SRCBLEND, D3DBLEND_ONE, kNone, D3DBLEND_DESTCOLOR},
    {"DESTBLEND", Kind::Render, D3DRS_DESTBLEND, D3DBLEND_ZERO, kNone, D3DBLEND_ZERO},
    {"SEPARATEALPHABLENDENABLE", Kind::Render, D3DRS_SEPARATEALPHABLENDENABLE, TRUE, FALSE, FALSE},
    {"SRCBLENDALPHA", Kind::Render, D3DRS_SRCBLENDALPHA, D3DBLEND_ZERO, D3DBLEND_ZERO,
     D3DBLEND_ZERO},
    {"DESTBLENDALPHA", Kind::Render, D3DRS_DESTBLENDALPHA, D3DBLEND_ONE, D3DBLEND_ONE,
     D3DBLEND_ONE},
    {"SCISSORTESTENABLE", Kind::Render, D3DRS_SCISSORTESTENABLE, TRUE, kNone, FALSE},
    {"FOGENABLE", Kind::Render, D3DRS_FOGENABLE, TRUE, kNone, TRUE},
    {"RANGEFOGENABLE", Kind::Render, D3DRS_RANGEFOGENABLE, TRUE, kNone, TRUE},
    {"SPECULARENABLE", Kind::Render, D3DRS_SPECULARENABLE, TRUE, kNone, TRUE},
    {"STENCILENABLE", Kind::Render, D3DRS_STENCILENABLE, TRUE, kNone, TRUE},
    {"CLIPPING", Kind::Render, D3DRS_CLIPPING, TRUE, kNone, FALSE},
    {"LIGHTING", Kind::Render, D3DRS_LIGHTING, TRUE, kNone, TRUE},
    {"SRGBWRITEENABLE", Kind::Render, D3DRS_SRGBWRITEENABLE, FALSE, kNone, TRUE},
    {"COLORWRITEENABLE", Kind::Render, D3DRS_COLORWRITEENABLE, 0xF, 0x7, 0x7},
    {"BLENDOPALPHA", Kind::Render, D3DRS_BLENDOPALPHA, D3DBLENDOP_MAX, kNone, D3DBLENDOP_MAX},
    {"ZFUNC", Kind::Render, D3DRS_ZFUNC, D3DCMP_LESS, kNone, D3DCMP_GREATER},
    {"TSS0_COLOROP", Kind::Stage0, D3DTSS_COLOROP, D3DTOP_MODULATE, kNone, D3DTOP_ADD},
    {"TSS0_COLORARG1", Kind::Stage0, D3DTSS_COLORARG1, D3DTA_SPECULAR, kNone, D3DTA_DIFFUSE},
    {"TSS0_COLORARG2", Kind::Stage0, D3DTSS_COLORARG2, D3DTA_CURRENT, kNone, D3DTA_TEXTURE},
    {"TSS0_ALPHAOP", Kind::Stage0, D3DTSS_ALPHAOP, D3DTOP_MODULATE, kNone, D3DTOP_SELECTARG1},
    {"TSS0_ALPHAARG1", Kind::Stage0, D3DTSS_ALPHAARG1, D3DTA_SPECULAR, kNone, D3DTA_DIFFUSE},
    {"TSS0_ALPHAARG2", Kind::Stage0, D3DTSS_ALPHAARG2, D3DTA_CURRENT, kNone, D3DTA_TEXTURE},
    {"TSS0_TEXTURETRANSFORMFLAGS", Kind::Stage0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE,
     kNone, D3DTTFF_COUNT2},
    {"TSS1_COLOROP", Kind::Stage1, D3DTSS_COLOROP, D3DTOP_MODULATE, kNone, D3DTOP_MODULATE},
    {"TSS1_ALPHAOP", Kind::Stage1, D3DTSS_ALPHAOP, D3DTOP_MODULATE, kNone, D3DTOP_MODULATE},
    {"SAMP0_MINFILTER", Kind::Sampler0, D3DSAMP_MINFILTER, D3DTEXF_POINT, kNone, D3DTEXF_POINT},
    {"SAMP0_MAGFILTER", Kind::Sampler0, D3DSAMP_MAGFILTER, D3DTEXF_POINT, kNone, D3DTEXF_POINT},
    {"SAMP0_MIPFILTER", Kind::Sampler0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR, kNone, D3DTEXF_LINEAR},
    {"SAMP0_ADDRESSU", Kind::Sampler0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP, kNone, D3DTADDRESS_WRAP},
    {"SAMP0_ADDRESSV", Kind::Sampler0, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR, kNone,
     D3DTADDRESS_MIRROR},
    {"SAMP0_SRGBTEXTURE", Kind::Sampler0, D3DSAMP_SRGBTEXTURE, 0, kNone, 1},
    // Set by code below, not from the columns.
    {"VIEWPORT", Kind::Viewport, 0, kNone, kNone, kNone},
    {"SCISSORRECT", Kind::Scissor, 0, kNone, kNone, kNone},
    {"TEXTURE0", Kind::Texture0, 0, kNone, kNone, kNone},
    {"VERTEXSHADER", Kind::VertexShader, 0, kNone, kNone, kNone},
    {"PIXELSHADER", Kind::PixelShader, 0, kNone, kNone, kNone},
    {"VERTEXDECLARATION", Kind::Declaration, 0, kNone, kNone, kNone},
    {"FVF", Kind::Fvf, 0, kNone, kNone, kNone},
    {"STREAM0", Kind::Stream0, 0, kNone, kNone, kNone},
    {"INDICES", Kind::Indices, 0, kNone, kNone, kNone},
    {"WORLD", Kind::Transform, D3DTS_WORLD, kNone, kNone, kNone},
    {"VIEW", Kind::Transform, D3DTS_VIEW, kNone, kNone, kNone},
    {"PROJECTION", Kind::Transform, D3DTS_PROJECTION, kNone, kNone, kNone},
    {"RENDERTARGET0", Kind::RenderTarget0, 0, kNone, kNone, kNone},
    {"DEPTHSTENCIL", Kind::DepthStencil, 0, kNone, kNone, kNone},
};
constexpr size_t kItemCount = sizeof kItems / sizeof kItems[0];
// Indexed by Checkpoint, so the order must follow that enumeration. These are also the words that
// disturb accepts and report prints.
constexpr const char* kCheckpointNames[kCheckpoints] = {"scene", "kept", "frame", "menu"};

using Value = std::array<uint32_t, 16>; // a matrix is the largest
using Snapshot = std::array<Value, kItemCount>;

// The state a mark found and what it expects back.
struct Mark {
    // Set as the last step of a mark, so a check acts only on a complete one.
    bool pending;
    // The block and the two surfaces are owned references, which drop gives back.
    IDirect3DStateBlock9* block; // the device's state at the mark
    IDirect3DSurface9* target;   // its render target 0
    IDirect3DSurface9* depth;    // its depth-stencil surface, or null
    Snapshot expected;           // the watched states with the sentinels set
};
Mark g_marks[kCheckpoints];

// Stops new marks only; a mark already pending is still checked and its state restored after
// disarming.
bool g_armed = false;
// One-shot requests, each cleared by the next check that has a pending mark.
bool g_disturb[kCheckpoints];
// Checks completed since the last report, whether or not they found a change.
unsigned g_checks[kCheckpoints];
std::vector<std::string> g_changed; // "checkpoint:STATE", each once, in the order found
bool g_declaration_pass = false;    // passes alternate a declaration and an FVF

// The sentinel objects, made once; none of them is in the default pool, so they outlive a
// device reset.
struct Objects {
    bool made;
    IDirect3DTexture9* texture;
    IDirect3DVertexShader9* vertex_shader;
    IDirect3DPixelShader9* pixel_shader;
    IDirect3DVertexDeclaration9* declaration;
    IDirect3DVertexBuffer9* vertices;
    IDirect3DIndexBuffer9* indices;
} g_objects;

// vs_2_0: dcl_position v0; mov oPos, v0
constexpr DWORD kVertexShader[] = {0xFFFE0200, 0x0200001F, 0x80000000, 0x900F0000,
                                   0x02000001, 0xC00F0000, 0x90E40000, 0x0000FFFF};
// ps_2_0: def c0, 1, 0, 1, 1; mov oC0, c0
constexpr DWORD kPixelShader[] = {0xFFFF0200, 0x05000051, 0xA00F0000, 0x3F800000,
                                  0x00000000, 0x3F800000, 0x3F800000, 0x02000001,
                                  0x800F0800, 0xA0E40000, 0x0000FFFF};

// The first mark with a device calls this to some effect; later calls return at once, even if a
// creation failed.
void make_objects(IDirect3DDevice9* d) {
    if (g_objects.made)
        return;
    g_objects.made = true;
    Objects& o = g_objects;
    d->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &o.texture, nullptr);
    // A null shader pointer tells set_sentinels to leave the device's shader alone.
    if (FAILED(d->CreateVertexShader(kVertexShader, &o.vertex_shader)))
        o.vertex_shader = nullptr;
    if (FAILED(d->CreatePixelShader(kPixelShader, &o.pixel_shader)))
        o.pixel_shader = nullptr;
    // Twelve bytes of position and four of colour make 16, the stride set_sentinels gives the
    // stream.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        D3DDECL_END()};
    d->CreateVertexDeclaration(elements, &o.declaration);
    d->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &o.vertices, nullptr);
    d->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &o.indices, nullptr);
}

// An address fits in the word in a 32-bit process. It serves only to compare identity and is not
// turned back into a pointer.
uint32_t word_of(const void* p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

// The value of an object a getter gave (with a reference), as a word; the reference goes.
template <class T> uint32_t object_word(T* object) {
    const uint32_t word = word_of(object);
    if (object)
        object->Release();
    return word;
}

// A numbered state (render, texture stage, sampler) or the FVF; false for other kinds.
bool read_state(IDirect3DDevice9* d, const Item& item, Value& v) {
    DWORD w = 0;
    switch (item.kind) {
    case Kind::Render:
        d->GetRenderState(static_cast<D3DRENDERSTATETYPE>(item.which), &w);
        break;
    case Kind::Stage0:
    case Kind::Stage1:
        d->GetTextureStageState(item.kind == Kind::Stage0 ? 0 : 1,
                                static_cast<D3DTEXTURESTAGESTATETYPE>(item.which), &w);
        break;
    case Kind::Sampler0:
        d->GetSamplerState(0, static_cast<D3DSAMPLERSTATETYPE>(item.which), &w);
        break;
    case Kind::Fvf:
        d->GetFVF(&w);
        break;
    default:
        return false;
    }
    v[0] = w;
    return true;
}

// The viewport, the scissor rectangle or a transform, whole; false for other kinds.
bool read_block(IDirect3DDevice9* d, const Item& item, Value& v) {
    switch (item.kind) {
    case Kind::Viewport: {
        D3DVIEWPORT9 vp{};
        d->GetViewport(&vp);
        std::memcpy(v.data(), &vp, sizeof vp);
        return true;
    }
    case Kind::Scissor: {
        RECT r{};
        d->GetScissorRect(&r);
        std::memcpy(v.data(), &r, sizeof r);
        return true;
    }
    case Kind::Transform: {
        D3DMATRIX m{};
        d->GetTransform(static_cast<D3DTRANSFORMSTATETYPE>(item.which), &m);
        std::memcpy(v.data(), &m, sizeof m);
        return true;
    }
    default:
        return false;
    }
}

// An object the drawing reads (texture, shaders, declaration, stream with its offset and
// stride, indices); false for other kinds.
bool read_input(IDirect3DDevice9* d, const Item& item, Value& v) {
    switch (item.kind) {
    case Kind::Texture0: {
        IDirect3DBaseTexture9* t = nullptr;
        d->GetTexture(0, &t);
        v[0] = object_word(t);
        return true;
    }
    case Kind::VertexShader: {
        IDirect3DVertexShader9* s = nullptr;
        d->GetVertexShader(&s);
        v[0] = object_word(s);
        return true;
    }
    case Kind::PixelShader: {
        IDirect3DPixelShader9* s = nullptr;
        d->GetPixelShader(&s);
        v[0] = object_word(s);
        return true;
    }
    case Kind::Declaration: {
        IDirect3DVertexDeclaration9* decl = nullptr;
        d->GetVertexDeclaration(&decl);
        v[0] = object_word(decl);
        return true;
    }
    case Kind::Stream0: {
        // A bound buffer with its offset and stride. Without a buffer they mean nothing (no
        // draw reads them) and devices differ in what they keep: Windows ignores the pair passed
        // with a null buffer, Wine's Direct3D keeps both, DXVK zeroes the offset, and a drawing
        // from user memory leaves them 0. So only the null buffer is compared then.
        IDirect3DVertexBuffer9* b = nullptr;
        UINT offset = 0, stride = 0;
        d->GetStreamSource(0, &b, &offset, &stride);
        v[0] = object_word(b);
        v[1] = v[0] ? offset : 0;
        v[2] = v[0] ? stride : 0;
        return true;
    }
    case Kind::Indices: {
        IDirect3DIndexBuffer9* b = nullptr;
        d->GetIndices(&b);
        v[0] = object_word(b);
        return true;
    }
    default:
        return false;
    }
}

// A surface the drawing writes (render target 0, depth stencil); false for other kinds.
bool read_target(IDirect3DDevice9* d, const Item& item, Value& v) {
    IDirect3DSurface9* s = nullptr;
    if (item.kind == Kind::RenderTarget0) {
        if (FAILED(d->GetRenderTarget(0, &s)))
            s = nullptr;
    } else if (item.kind == Kind::DepthStencil) {
        if (FAILED(d->GetDepthStencilSurface(&s)))
            s = nullptr;
    } else {
        return false;
    }
    v[0] = object_word(s);
    return true;
}

// The item's value now, each kind read by the group that knows it, in turn.
Value read(IDirect3DDevice9* d, const Item& item) {
    Value v{};
    if (!read_state(d, item, v) && !read_block(d, item, v) && !read_input(d, item, v))
        read_target(d, item, v);
    return v;
}

void snapshot(IDirect3DDevice9* d, Snapshot& out) {
    for (size_t i = 0; i < kItemCount; ++i)
        out[i] = read(d, kItems[i]);
}

// The numbered states' sentinels of the checkpoint (those it has).
void set_state_sentinels(IDirect3DDevice9* d, Checkpoint cp) {
    for (const Item& item : kItems) {
        const uint32_t value = cp == kScene ? item.scene : cp == kKept ? item.kept : item.end;
        if (value == kNone)
            continue;
        if (item.kind == Kind::Render)
            d->SetRenderState(static_cast<D3DRENDERSTATETYPE>(item.which), value);
        else if (item.kind == Kind::Sampler0)
            d->SetSamplerState(0, static_cast<D3DSAMPLERSTATETYPE>(item.which), value);
        else
            d->SetTextureStageState(item.kind == Kind::Stage0 ? 0 : 1,
                                    static_cast<D3DTEXTURESTAGESTATETYPE>(item.which), value);
    }
}

// The viewport, over the whole render target or inset at the end of the frame.
void set_viewport_sentinel(IDirect3DDevice9* d, Checkpoint cp) {
    D3DSURFACE_DESC desc{};
    IDirect3DSurface9* target = nullptr;
    if (SUCCEEDED(d->GetRenderTarget(0, &target))) {
        target->GetDesc(&desc);
        target->Release();
    }
    D3DVIEWPORT9 vp = {0, 0, desc.Width, desc.Height, 0.0f, cp == kScene ? 0.999f : 0.5f};
    if (cp == kFrame || cp == kMenu)
        vp = {8,
              8,
              desc.Width > 16 ? desc.Width - 16 : 1,
              desc.Height > 16 ? desc.Height - 16 : 1,
              0.0f,
              1.0f};
    d->SetViewport(&vp);
}

// The scissor rectangle, the objects the drawing reads and the world transform.
void set_object_sentinels(IDirect3DDevice9* d) {
    const RECT scissor = {1, 2, 3, 4};
    d->SetScissorRect(&scissor);
    const Objects& o = g_objects;
    d->SetTexture(0, o.texture);
    if (o.vertex_shader)
        d->SetVertexShader(o.vertex_shader);
    if (o.pixel_shader)
        d->SetPixelShader(o.pixel_shader);
    if (g_declaration_pass && o.declaration) {
        d->SetVertexDeclaration(o.declaration);
    } else {
        d->SetVertexDeclaration(nullptr);
        d->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    }
    // Stream 0 at an offset that changes from pass to pass: a restore that gives back an offset
    // of an earlier pass is seen (a state block of all states gives back its creation's).
    d->SetStreamSource(0, o.vertices, g_declaration_pass ? 32 : 16, 16);
    d->SetIndices(o.indices);
    D3DMATRIX world = {};
    for (int i = 0; i < 4; ++i)
        world.m[i][i] = 1.0f;
    world.m[3][0] = 1.0f;
    world.m[3][1] = 2.0f;
    world.m[3][2] = 3.0f;
    d->SetTransform(D3DTS_WORLD, &world);
}

void set_sentinels(IDirect3DDevice9* d, Checkpoint cp) {
    set_state_sentinels(d, cp);
    set_viewport_sentinel(d, cp);
    if (cp != kKept)
        set_object_sentinels(d);
}

// Gives up the mark without restoring anything on the device. The pointers are cleared, so a
// second call finds nothing to release.
void drop(Mark& m) {
    if (m.block)
        m.block->Release();
    if (m.target)
        m.target->Release();
    if (m.depth)
        m.depth->Release();
    m.block = nullptr;
    m.target = m.depth = nullptr;
    m.pending = false;
}

// Builds entries such as "scene:ZFUNC". A state that changes in many frames is listed once until
// the next report.
void note_changed(Checkpoint cp, const char* name) {
    const std::string entry = std::string(kCheckpointNames[cp]) + ":" + name;
    if (std::find(g_changed.begin(), g_changed.end(), entry) == g_changed.end())
        g_changed.push_back(entry);
}

// Gives the first row of the kind, so it suits kinds with a single row, such as the render target
// and the depth surface that check asks for.
size_t index_of(Kind kind) {
    for (size_t i = 0; i < kItemCount; ++i)
        if (kItems[i].kind == kind)
            return i;
    return 0;
}

} // namespace

void arm(bool on) {
    g_armed = on;
}

// The order matters: the state block is taken before the sentinels so that it holds the caller's
// state, and the snapshot after them so that it holds what the code in between must preserve.
void mark(Checkpoint cp) {
    IDirect3DDevice9* d = tb_device;
    Mark& m = g_marks[cp];
    drop(m); // a mark whose check never came
    if (!g_armed || !d)
        return;
    make_objects(d);
    // Without a block the state could not be put back, so no sentinel is set and the mark stays
    // not pending.
    if (FAILED(d->CreateStateBlock(D3DSBT_ALL, &m.block))) {
        m.block = nullptr;
        return;
    }
    // A state block does not cover the render target or the depth surface, so both are kept
    // separately. The references also keep them alive until the check.
    if (FAILED(d->GetRenderTarget(0, &m.target)))
        m.target = nullptr;
    if (FAILED(d->GetDepthStencilSurface(&m.depth)))
        m.depth = nullptr;
    set_sentinels(d, cp);
    // The expected values are read back from the device and not copied from the table, so a value
    // that the device reports differently from how it was set is no false change.
    snapshot(d, m.expected);
    m.pending = true;
}

// Compares first and restores afterwards, so a state left changed is reported once and does not
// carry on into the rest of the frame.
void check(Checkpoint cp) {
    IDirect3DDevice9* d = tb_device;
    Mark& m = g_marks[cp];
    if (!m.pending || !d)
        return;
    // A deliberate change that shows the comparison works. At the scene, where the sentinel is
    // LESS, it adds "scene:ZFUNC" to the report.
    if (g_disturb[cp]) {
        g_disturb[cp] = false;
        d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        d->SetTexture(0, nullptr);
    }
    static Snapshot actual; // too large for the stack of a hook's caller
    snapshot(d, actual);
    for (size_t i = 0; i < kItemCount; ++i)
        if (actual[i] != m.expected[i])
            note_changed(cp, kItems[i].name);
    // Back to the marked state: the render target first, as setting it resets the viewport.
    if (actual[index_of(Kind::RenderTarget0)][0] != word_of(m.target) && m.target)
        d->SetRenderTarget(0, m.target);
    // Unlike the render target, the depth surface may be null here, which unbinds the current one.
    if (actual[index_of(Kind::DepthStencil)][0] != word_of(m.depth))
        d->SetDepthStencilSurface(m.depth);
    // Replaces the sentinels with the state from before the mark, including the viewport that
    // setting the render target may have reset.
    m.block->Apply();
    drop(m);
    ++g_checks[cp];
}

// Closes whichever of the two marks is pending; check passes over the other. The flip happens on
// each call, even when nothing was marked.
void check_end_of_frame() {
    check(kFrame);
    check(kMenu);
    g_declaration_pass = !g_declaration_pass;
}

// Takes a checkpoint's name, such as "kept", and answers false for an unknown one. The change
// itself waits for that checkpoint's next check.
bool disturb(const std::string& checkpoint) {
    for (int cp = 0; cp < kCheckpoints; ++cp)
        if (checkpoint == kCheckpointNames[cp]) {
            g_disturb[cp] = true;
            return true;
        }
    return false;
}

// Gives, for example, "checks scene=2 kept=2 frame=2 menu=0 changed scene:ZFUNC", or "changed
// none". Reading clears both the counts and the list, so each report covers the time since the one
// before.
std::string report() {
    std::string text = "checks";
    for (int cp = 0; cp < kCheckpoints; ++cp)
        text += std::string(" ") + kCheckpointNames[cp] + "=" + std::to_string(g_checks[cp]);
    text += " changed";
    if (g_changed.empty())
        text += " none";
    for (const std::string& entry : g_changed)
        text += " " + entry;
    g_changed.clear();
    std::fill(std::begin(g_checks), std::end(g_checks), 0u);
    return text;
}

// Gives up pending marks unchecked, with their state blocks and surfaces. Direct3D 9 refuses to
// reset a device while state blocks or default-pool surfaces are still held; the sentinel objects
// may stay.
void release() {
    for (Mark& m : g_marks)
        drop(m);
}

} // namespace state_check

// The checkpoints in the game's frame, called from its image.
extern "C" {
void tb_state_check_scene() {
    game_time::Scope scope;
    state_check::check(state_check::kScene);
}
// The kept layer's mark and check bracket the drawing between these two calls.
void tb_state_mark_kept() {
    game_time::Scope scope;
    state_check::mark(state_check::kKept);
}
void tb_state_check_kept() {
    game_time::Scope scope;
    state_check::check(state_check::kKept);
}
// This mark and the menu's have no check function of their own here; check_end_of_frame closes
// both.
void tb_state_mark_frame() {
    game_time::Scope scope;
    state_check::mark(state_check::kFrame);
}
void tb_state_mark_menu() {
    game_time::Scope scope;
    state_check::mark(state_check::kMenu);
}
}
