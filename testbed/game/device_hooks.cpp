// Built with the C form of the Direct3D 9 interfaces, whose method tables have named fields.
#define CINTERFACE
#include "device_hooks.h"

#include "device_time.h"
#include "game_time.h"

#include <d3d9.h>
#include <windows.h>

#include <cstdio>
#include <vector>

namespace device_hooks {
namespace {

// The values index g_calls, g_fail, the size filters and both name tables, so a new kind goes
// before kKinds and needs an entry at the same position in each table.
enum Kind {
    kRtTexture,
    kManagedTexture,
    kRenderTarget,
    kOffscreen,
    kStretchRect,
    kDeclaration,
    kStateBlock,
    kKinds
};
// The names that fail_next accepts, matched exactly; counts() prints the other table.
constexpr const char* kKindNames[kKinds] = {"rt_texture", "managed_texture", "render_target",
                                            "offscreen",  "stretch_rect",    "declaration",
                                            "state_block"};
constexpr const char* kCountNames[kKinds] = {"rt_textures", "managed_textures", "render_targets",
                                             "offscreen",   "stretch_rects",    "declarations",
                                             "state_blocks"};

// Running totals since the process began: end_pass leaves them alone, so a caller who wants one
// pass's calls compares two readings.
unsigned g_calls[kKinds];
// How many calls of each kind are still to fail; each failure takes one off, and at 0 or below the
// kind works normally.
int g_fail[kKinds];
// Only calls of this size fail, when given (textures and surfaces).
UINT g_fail_width[kKinds], g_fail_height[kKinds];

// Tells last_draws how to read Draw::args, whose meaning differs from one kind to the next.
enum class DrawKind { Up, IndexedUp, Plain, Indexed };
struct Draw {
    DrawKind kind;
    unsigned type;
    // In the order of the device method's own parameters, without the pointers: Up holds prims and
    // stride, Plain holds start and prims, and the two indexed kinds fill five. Unused places stay
    // 0.
    unsigned args[6];
    unsigned target_w, target_h; // the size of render target 0 it drew into
};
// g_draws collects the running pass, while g_last_draws holds the finished one, which is what
// last_draws reports.
std::vector<Draw> g_draws, g_last_draws;

// The wrappers must reach the device through this copy. A call through the device's own table
// would come back into the wrapper and never end.
IDirect3DDevice9Vtbl g_original; // the methods as the device had them
// The shader model 3 slots the caps report, 0 for the device's own.
unsigned g_pixel_slots, g_vertex_slots;

// Counts a plug-in's call of this kind; true when it is to fail.
bool plugin_call_fails(Kind kind, UINT width = 0, UINT height = 0) {
    // The game's own calls leave before anything changes, so they neither raise the count nor use
    // up a failure meant for a plug-in.
    if (game_time::in_game())
        return false;
    // Counted before the decision to fail, so refused calls show in counts() too.
    ++g_calls[kind];
    if (g_fail[kind] <= 0)
        return false;
    // A non-zero width switches the size filter on, and then both sides must match. After
    // fail_next("rt_texture", 1, 256, 256), a 512x512 call is counted and goes through with g_fail
    // still 1; the next 256x256 call fails and brings it to 0.
    if (g_fail_width[kind] && (width != g_fail_width[kind] || height != g_fail_height[kind]))
        return false;
    --g_fail[kind];
    return true;
}

// A plug-in's call that is to fail: nothing is made, as the device answers a refused call.
template <class Object> bool refused(Kind kind, Object** made, UINT width = 0, UINT height = 0) {
    if (!plugin_call_fails(kind, width, height))
        return false;
    // A caller that looks at the pointer and not at the result must not find an old value there.
    if (made)
        *made = nullptr;
    return true;
}

void record(IDirect3DDevice9* self, DrawKind kind, unsigned type,
            std::initializer_list<unsigned> args) {
    if (game_time::in_game())
        return;
    Draw d{kind, type, {}, 0, 0};
    unsigned* out = d.args;
    // The list may hold at most six values, the size of args.
    for (unsigned a : args)
        *out++ = a;
    IDirect3DSurface9* target = nullptr;
    D3DSURFACE_DESC desc{};
    // Asked through g_original at the time of the draw, since the target may change between draws.
    // GetRenderTarget adds a reference to the surface, which the Release below gives back; a
    // reference kept here would make a later device Reset fail. If the target can't be read, the
    // size stays 0x0.
    if (SUCCEEDED(g_original.GetRenderTarget(self, 0, &target)) && target) {
        if (SUCCEEDED(target->lpVtbl->GetDesc(target, &desc))) {
            d.target_w = desc.Width;
            d.target_h = desc.Height;
        }
        target->lpVtbl->Release(target);
    }
    g_draws.push_back(d);
}

HRESULT STDMETHODCALLTYPE create_texture(IDirect3DDevice9* self, UINT width, UINT height,
                                         UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                         IDirect3DTexture9** texture, HANDLE* shared) {
    // Textures that are neither render targets nor in the managed pool pass straight through,
    // uncounted. The render target usage is tested first when the kind is chosen.
    const bool counted = (usage & D3DUSAGE_RENDERTARGET) || pool == D3DPOOL_MANAGED;
    if (counted && refused((usage & D3DUSAGE_RENDERTARGET) ? kRtTexture : kManagedTexture, texture,
                           width, height))
        return D3DERR_INVALIDCALL;
    return g_original.CreateTexture(self, width, height, levels, usage, format, pool, texture,
                                    shared);
}

HRESULT STDMETHODCALLTYPE create_render_target(IDirect3DDevice9* self, UINT width, UINT height,
                                               D3DFORMAT format, D3DMULTISAMPLE_TYPE samples,
                                               DWORD quality, BOOL lockable,
                                               IDirect3DSurface9** surface, HANDLE* shared) {
    if (refused(kRenderTarget, surface, width, height))
        return D3DERR_INVALIDCALL;
    return g_original.CreateRenderTarget(self, width, height, format, samples, quality, lockable,
                                         surface, shared);
}

HRESULT STDMETHODCALLTYPE create_offscreen(IDirect3DDevice9* self, UINT width, UINT height,
                                           D3DFORMAT format, D3DPOOL pool,
                                           IDirect3DSurface9** surface, HANDLE* shared) {
    if (refused(kOffscreen, surface, width, height))
        return D3DERR_INVALIDCALL;
    return g_original.CreateOffscreenPlainSurface(self, width, height, format, pool, surface,
                                                  shared);
}

HRESULT STDMETHODCALLTYPE stretch_rect(IDirect3DDevice9* self, IDirect3DSurface9* from,
                                       const RECT* from_rect, IDirect3DSurface9* to,
                                       const RECT* to_rect, D3DTEXTUREFILTERTYPE filter) {
    // There is no out pointer to clear here, so this asks plugin_call_fails directly instead of
    // refused.
    if (plugin_call_fails(kStretchRect))
        return D3DERR_INVALIDCALL;
    return g_original.StretchRect(self, from, from_rect, to, to_rect, filter);
}

HRESULT STDMETHODCALLTYPE create_declaration(IDirect3DDevice9* self,
                                             const D3DVERTEXELEMENT9* elements,
                                             IDirect3DVertexDeclaration9** declaration) {
    if (refused(kDeclaration, declaration))
        return D3DERR_INVALIDCALL;
    return g_original.CreateVertexDeclaration(self, elements, declaration);
}

HRESULT STDMETHODCALLTYPE create_state_block(IDirect3DDevice9* self, D3DSTATEBLOCKTYPE type,
                                             IDirect3DStateBlock9** block) {
    if (refused(kStateBlock, block))
        return D3DERR_INVALIDCALL;
    return g_original.CreateStateBlock(self, type, block);
}

HRESULT STDMETHODCALLTYPE get_device_caps(IDirect3DDevice9* self, D3DCAPS9* caps) {
    const HRESULT hr = g_original.GetDeviceCaps(self, caps);
    // The device fills the whole structure first, then each limit is replaced on its own, so
    // setting only the pixel slots keeps the device's vertex figure.
    if (SUCCEEDED(hr) && caps) {
        if (g_pixel_slots)
            caps->MaxPixelShader30InstructionSlots = g_pixel_slots;
        if (g_vertex_slots)
            caps->MaxVertexShader30InstructionSlots = g_vertex_slots;
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE draw_up(IDirect3DDevice9* self, D3DPRIMITIVETYPE type, UINT prims,
                                  const void* data, UINT stride) {
    // Recorded before the device is called, so a draw that the device rejects is listed as well.
    record(self, DrawKind::Up, type, {prims, stride});
    return g_original.DrawPrimitiveUP(self, type, prims, data, stride);
}

HRESULT STDMETHODCALLTYPE draw_indexed_up(IDirect3DDevice9* self, D3DPRIMITIVETYPE type,
                                          UINT min_index, UINT vertices, UINT prims,
                                          const void* indices, D3DFORMAT index_format,
                                          const void* data, UINT stride) {
    // The index format is kept as its width in bits, 32 or 16, which last_draws prints as fmt.
    record(self, DrawKind::IndexedUp, type,
           {min_index, vertices, prims, index_format == D3DFMT_INDEX32 ? 32u : 16u, stride});
    return g_original.DrawIndexedPrimitiveUP(self, type, min_index, vertices, prims, indices,
                                             index_format, data, stride);
}

HRESULT STDMETHODCALLTYPE draw(IDirect3DDevice9* self, D3DPRIMITIVETYPE type, UINT start,
                               UINT prims) {
    record(self, DrawKind::Plain, type, {start, prims});
    return g_original.DrawPrimitive(self, type, start, prims);
}

HRESULT STDMETHODCALLTYPE draw_indexed(IDirect3DDevice9* self, D3DPRIMITIVETYPE type, INT base,
                                       UINT min_index, UINT vertices, UINT start, UINT prims) {
    // The base index may be negative. It is stored as unsigned and cast back in last_draws: -4 is
    // kept as 4294967292 and printed as -4.
    record(self, DrawKind::Indexed, type,
           {static_cast<unsigned>(base), min_index, vertices, start, prims});
    return g_original.DrawIndexedPrimitive(self, type, base, min_index, vertices, start, prims);
}

} // namespace

void install(void* device) {
    // A second run would copy the wrappers themselves into g_original, and each would then call
    // itself without end.
    static bool installed = false;
    if (installed || !device)
        return;
    installed = true;
    // Room for 256 draws, so that recording an ordinary pass needs no allocation; end_pass keeps
    // the capacity of both lists.
    g_draws.reserve(256);
    g_last_draws.reserve(256);
    // The table lies in the runtime's read-only data.
    auto* table = const_cast<IDirect3DDevice9Vtbl*>(static_cast<IDirect3DDevice9*>(device)->lpVtbl);
    // Must come before the first write to the table, while it still holds the device's own
    // methods.
    g_original = *table;
    DWORD old = 0;
    // Writing to a read-only page would crash. The earlier protection is kept in old and put back
    // once the entries are replaced.
    VirtualProtect(table, sizeof *table, PAGE_READWRITE, &old);
    table->CreateTexture = &create_texture;
    table->CreateRenderTarget = &create_render_target;
    table->CreateOffscreenPlainSurface = &create_offscreen;
    table->StretchRect = &stretch_rect;
    table->CreateVertexDeclaration = &create_declaration;
    table->CreateStateBlock = &create_state_block;
    table->DrawPrimitiveUP = &draw_up;
    table->DrawIndexedPrimitiveUP = &draw_indexed_up;
    table->DrawPrimitive = &draw;
    table->DrawIndexedPrimitive = &draw_indexed;
    table->GetDeviceCaps = &get_device_caps;
    VirtualProtect(table, sizeof *table, old, &old);
    // The plug-ins' time in the device, these wrappers' own work included.
    device_time::install(device, &g_original);
}

bool fail_next(const std::string& kind, int n, unsigned width, unsigned height) {
    for (int k = 0; k < kKinds; ++k)
        if (kind == kKindNames[k]) {
            // Replaces what was set before and adds nothing to it: n = 0 cancels pending failures,
            // and a call without a size removes an earlier size filter.
            g_fail[k] = n;
            g_fail_width[k] = width;
            g_fail_height[k] = height;
            return true;
        }
    return false;
}

// Read at each GetDeviceCaps call, so a caller that has already stored the caps keeps the old
// figures until it asks again.
void set_shader_slots(unsigned pixel, unsigned vertex) {
    g_pixel_slots = pixel;
    g_vertex_slots = vertex;
}

std::string counts() {
    std::string text;
    for (int k = 0; k < kKinds; ++k) {
        char item[48];
        std::snprintf(item, sizeof item, "%s%s=%u", k ? " " : "", kCountNames[k], g_calls[k]);
        text += item;
    }
    return text;
}

void end_pass() {
    // The swap hands over the finished list without copying, and the clear then drops the pass
    // before it. A pass without draws therefore leaves an empty list, not the older one.
    g_last_draws.swap(g_draws);
    g_draws.clear();
}

std::string last_draws() {
    // The number of draws comes first, so an empty pass gives just "0".
    std::string text = std::to_string(g_last_draws.size());
    for (const Draw& d : g_last_draws) {
        // The longest line, a DIP with every number at full length, takes 104 characters and fits.
        char item[128];
        const unsigned* a = d.args;
        switch (d.kind) {
        case DrawKind::Up:
            std::snprintf(item, sizeof item, "; UP type=%u prims=%u stride=%u", d.type, a[0], a[1]);
            break;
        case DrawKind::IndexedUp:
            std::snprintf(item, sizeof item,
                          "; IUP type=%u min=%u verts=%u prims=%u fmt=%u stride=%u", d.type, a[0],
                          a[1], a[2], a[3], a[4]);
            break;
        case DrawKind::Plain:
            std::snprintf(item, sizeof item, "; DP type=%u start=%u prims=%u", d.type, a[0], a[1]);
            break;
        case DrawKind::Indexed:
            std::snprintf(item, sizeof item,
                          "; DIP type=%u base=%d min=%u verts=%u start=%u prims=%u", d.type,
                          static_cast<int>(a[0]), a[1], a[2], a[3], a[4]);
            break;
        }
        text += item;
        char target[32];
        // Follows every draw, for example " rt=640x480"; " rt=0x0" means that the target's size
        // could not be read.
        std::snprintf(target, sizeof target, " rt=%ux%u", d.target_w, d.target_h);
        text += target;
    }
    return text;
}

} // namespace device_hooks
