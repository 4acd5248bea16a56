// Built with the C form of the Direct3D 9 interfaces, whose method tables have named fields.
#define CINTERFACE
#include "device_time.h"

#include "game_time.h"

#include <d3d9.h>
#include <windows.h>

#include <algorithm>
#include <cstddef>

extern "C" {
extern char tb_dt_thunks[]; // 256 thunks, 16 bytes apart (device_thunks.S)
void tb_dt_after();
void* tb_dt_enter(unsigned index, void** return_slot);
void* tb_dt_leave();
}

namespace device_time {
namespace {

constexpr unsigned kThunks = 256;
constexpr unsigned kThunkSize = 16;

void* g_original[kThunks]; // what thunk i stands in for
unsigned g_used = 0;
DWORD g_main_thread = 0;
bool g_timing = false;    // a timed call runs
void* g_return = nullptr; // where it returns to
LARGE_INTEGER g_start;
int64_t g_ticks = 0;
unsigned g_calls = 0;
double g_overhead = 0;

// Puts thunks into `count` slots of a method table, except the one at `skip` (a method that
// returns a float, which the thunk's own calls could disturb).
void wrap(const void* table_pointer, unsigned count, unsigned skip = ~0u) {
    auto* table = const_cast<void**>(static_cast<void* const*>(table_pointer));
    if (g_used + count > kThunks)
        return;
    DWORD old = 0;
    VirtualProtect(table, count * sizeof(void*), PAGE_READWRITE, &old);
    for (unsigned i = 0; i < count; ++i) {
        if (i == skip)
            continue;
        g_original[g_used] = table[i];
        table[i] = tb_dt_thunks + kThunkSize * g_used;
        ++g_used;
    }
    VirtualProtect(table, count * sizeof(void*), old, &old);
}

template <class T> void wrap_object(T* object) {
    if (object)
        wrap(object->lpVtbl, sizeof *object->lpVtbl / sizeof(void*));
}

template <class T> void release(T*& object) {
    if (object)
        object->lpVtbl->Release(object);
    object = nullptr;
}

// Times batches of cheap calls through the thunks: the part of each call outside the measured
// time is what timing adds to the caller's.
void calibrate(IDirect3DDevice9* device) {
    constexpr int kBatch = 200;
    double best = 1e30;
    for (int round = 0; round < 9; ++round) {
        take_ticks();
        LARGE_INTEGER a, b;
        QueryPerformanceCounter(&a);
        for (int i = 0; i < kBatch; ++i)
            device->lpVtbl->GetAvailableTextureMem(device);
        QueryPerformanceCounter(&b);
        const int64_t inside = take_ticks();
        best = std::min(best, static_cast<double>(b.QuadPart - a.QuadPart - inside) / kBatch);
    }
    g_overhead = best;
}

} // namespace

void install(void* device_pointer, const void* device_table) {
    if (g_used || !device_pointer)
        return;
    g_main_thread = GetCurrentThreadId();
    auto* device = static_cast<IDirect3DDevice9*>(device_pointer);
    const auto& d = *static_cast<const IDirect3DDevice9Vtbl*>(device_table);
    IDirect3D9* d3d = nullptr;
    IDirect3DSwapChain9* chain = nullptr;
    IDirect3DTexture9* texture = nullptr;
    IDirect3DSurface9* surface = nullptr;
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DStateBlock9* block = nullptr;
    d.GetDirect3D(device, &d3d);
    d.GetSwapChain(device, 0, &chain);
    if (SUCCEEDED(d.CreateTexture(device, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                                  nullptr)))
        texture->lpVtbl->GetSurfaceLevel(texture, 0, &surface);
    d.CreateVertexBuffer(device, 64, 0, 0, D3DPOOL_MANAGED, &vertices, nullptr);
    d.CreateIndexBuffer(device, 64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr);
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    d.CreateVertexDeclaration(device, elements, &declaration);
    d.CreateStateBlock(device, D3DSBT_ALL, &block);

    wrap(device->lpVtbl, sizeof *device->lpVtbl / sizeof(void*),
         offsetof(IDirect3DDevice9Vtbl, GetNPatchMode) / sizeof(void*));
    wrap_object(d3d);
    wrap_object(chain);
    wrap_object(texture);
    wrap_object(surface);
    wrap_object(vertices);
    wrap_object(indices);
    wrap_object(declaration);
    wrap_object(block);

    release(block);
    release(declaration);
    release(indices);
    release(vertices);
    release(surface);
    release(texture);
    release(chain);
    release(d3d);
    calibrate(device);
    take_ticks();
    take_calls();
}

int64_t take_ticks() {
    const int64_t ticks = g_ticks;
    g_ticks = 0;
    return ticks;
}

unsigned take_calls() {
    const unsigned calls = g_calls;
    g_calls = 0;
    return calls;
}

double overhead_ticks_per_call() {
    return g_overhead;
}

} // namespace device_time

extern "C" void* tb_dt_enter(unsigned index, void** return_slot) {
    using namespace device_time;
    void* method = g_original[index];
    if (g_timing || GetCurrentThreadId() != g_main_thread || game_time::in_game())
        return method;
    g_timing = true;
    g_return = *return_slot;
    *return_slot = reinterpret_cast<void*>(&tb_dt_after);
    ++g_calls;
    QueryPerformanceCounter(&g_start);
    return method;
}

extern "C" void* tb_dt_leave() {
    using namespace device_time;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    g_ticks += now.QuadPart - g_start.QuadPart;
    g_timing = false;
    return g_return;
}
