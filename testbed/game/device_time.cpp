// Built with the C form of the Direct3D 9 interfaces, whose method tables have named fields.
#define CINTERFACE
#include "device_time.h"

#include "game_time.h"
#include "imports.h"

#include <d3d9.h>
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>

extern "C" {
extern char tb_dt_thunks[]; // 512 thunks, 16 bytes apart (device_thunks.S)
// A timed method returns here instead of to its caller, because tb_dt_enter writes this address
// into the return slot.
void tb_dt_after();
// Answers the method to go on to, whether or not the call is timed. The index is the thunk's place
// in the tables below.
void* tb_dt_enter(unsigned index, void** return_slot);
void* tb_dt_leave();
}

namespace device_time {
namespace {

constexpr unsigned kThunks = 512;
constexpr unsigned kThunkSize = 16;

void* g_original[kThunks];   // what thunk i stands in for
Kind g_kind[kThunks];        // and whose time it measures
const char* g_name[kThunks]; // a Windows function's name
unsigned g_thunk_calls[kThunks];
int64_t g_thunk_ticks[kThunks];
// One set of these is enough, as at most one call is timed at a time: tb_dt_enter fills them and
// tb_dt_leave uses them up.
unsigned g_index = 0; // of the timed call
unsigned g_used = 0;
DWORD g_main_thread = 0;
bool g_timing = false;    // a timed call runs
Kind g_timed = kDevice;   // of this kind
void* g_return = nullptr; // where it returns to
LARGE_INTEGER g_start;
int64_t g_ticks[kKinds] = {};
unsigned g_calls[kKinds] = {};
double g_overhead = 0;

// Takes the next free thunk for a function; thunks are never given back. When all 512 are taken it
// answers the original itself, so a caller can store the result either way.
void* thunk(void* original, Kind kind, const char* name = nullptr) {
    if (g_used == kThunks)
        return original;
    g_original[g_used] = original;
    g_kind[g_used] = kind;
    g_name[g_used] = name;
    // The address and the table entries share one index: thunk 3 starts 48 bytes in and uses entry
    // 3 of each table.
    return tb_dt_thunks + kThunkSize * g_used++;
}

// Puts thunks into `count` slots of a method table, except the one at `skip` (a method that
// returns a float, which the thunk's own calls could disturb).
void wrap(const void* table_pointer, unsigned count, unsigned skip = ~0u) {
    auto* table = const_cast<void**>(static_cast<void* const*>(table_pointer));
    DWORD old = 0;
    // The table may lie in read-only memory, so it is made writable for the change and then gets
    // its old protection back.
    VirtualProtect(table, count * sizeof(void*), PAGE_READWRITE, &old);
    for (unsigned i = 0; i < count; ++i)
        if (i != skip)
            table[i] = thunk(table[i], kDevice);
    VirtualProtect(table, count * sizeof(void*), old, &old);
}

// A method table is shared by the objects of one class, so wrapping it through one sample reaches
// the others too. The table's size in pointers is its number of methods.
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
    // If a batch takes 5000 ticks and 3000 of them were measured inside, each call adds (5000 -
    // 3000) / 200 = 10 ticks. The smallest of nine rounds is kept, since interruptions only make a
    // round longer.
    constexpr int kBatch = 200;
    double best = 1e30;
    for (int round = 0; round < 9; ++round) {
        // Drops what was counted before, so that the second take holds this batch alone.
        take_ticks(kDevice);
        LARGE_INTEGER a, b;
        QueryPerformanceCounter(&a);
        for (int i = 0; i < kBatch; ++i)
            device->lpVtbl->GetAvailableTextureMem(device);
        QueryPerformanceCounter(&b);
        const int64_t inside = take_ticks(kDevice);
        best = std::min(best, static_cast<double>(b.QuadPart - a.QuadPart - inside) / kBatch);
    }
    g_overhead = best;
}

// One object of each kind whose functions are timed, made through the device's own table.
struct Samples {
    // The pointers start as null, and one that stays null is passed over by both wrap_object and
    // release.
    IDirect3D9* d3d = nullptr;
    IDirect3DSwapChain9* chain = nullptr;
    IDirect3DTexture9* texture = nullptr;
    IDirect3DSurface9* surface = nullptr;
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DStateBlock9* block = nullptr;
};

// Calls go through the table passed in, not the device's current one, so wrappers already on the
// device do not see these objects being made.
void make_samples(IDirect3DDevice9* device, const IDirect3DDevice9Vtbl& d, Samples& s) {
    d.GetDirect3D(device, &s.d3d);
    d.GetSwapChain(device, 0, &s.chain);
    if (SUCCEEDED(d.CreateTexture(device, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &s.texture,
                                  nullptr)))
        s.texture->lpVtbl->GetSurfaceLevel(s.texture, 0, &s.surface);
    d.CreateVertexBuffer(device, 64, 0, 0, D3DPOOL_MANAGED, &s.vertices, nullptr);
    d.CreateIndexBuffer(device, 64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &s.indices, nullptr);
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    d.CreateVertexDeclaration(device, elements, &s.declaration);
    d.CreateStateBlock(device, D3DSBT_ALL, &s.block);
}

// The device's table and each sample's wrapped.
void wrap_tables(IDirect3DDevice9* device, const Samples& s) {
    // The offset of GetNPatchMode divided by the pointer size is its slot number, the one that
    // wrap leaves alone.
    wrap(device->lpVtbl, sizeof *device->lpVtbl / sizeof(void*),
         offsetof(IDirect3DDevice9Vtbl, GetNPatchMode) / sizeof(void*));
    wrap_object(s.d3d);
    wrap_object(s.chain);
    wrap_object(s.texture);
    wrap_object(s.surface);
    wrap_object(s.vertices);
    wrap_object(s.indices);
    wrap_object(s.declaration);
    wrap_object(s.block);
}

void release_samples(Samples& s) {
    release(s.block);
    release(s.declaration);
    release(s.indices);
    release(s.vertices);
    release(s.surface);
    release(s.texture);
    release(s.chain);
    release(s.d3d);
}

} // namespace

void install(void* device_pointer, const void* device_table) {
    static bool installed = false;
    if (installed || !device_pointer)
        return;
    // Set only once there is a device, so a call with null can be repeated later. A second run
    // would put thunks over thunks.
    installed = true;
    // Must be known before calibrate, as tb_dt_enter times calls from this thread only.
    g_main_thread = GetCurrentThreadId();
    auto* device = static_cast<IDirect3DDevice9*>(device_pointer);
    Samples samples;
    make_samples(device, *static_cast<const IDirect3DDevice9Vtbl*>(device_table), samples);
    wrap_tables(device, samples);
    release_samples(samples);
    calibrate(device);
    // The releases and the calibration ran through the thunks; clearing both totals keeps them out
    // of the first figures.
    take_ticks(kDevice);
    take_calls(kDevice);
}

int wrap_imports(void* module) {
    // Calls that do not return to their caller, or that run a module's own code inside them.
    static const char* const kSkipped[] = {
        "ExitProcess",      "ExitThread",      "FreeLibraryAndExitThread",
        "RaiseException",   "LoadLibraryA",    "LoadLibraryW",
        "LoadLibraryExA",   "LoadLibraryExW",  "FreeLibrary",
        "CallWindowProcA",  "CallWindowProcW", "DispatchMessageA",
        "DispatchMessageW", "SendMessageA",    "SendMessageW"};
    static const char* const kWindows[] = {"kernel32.dll", "user32.dll", "winmm.dll"};
    int wrapped = 0;
    imports::for_each(module, [&](const char* dll, const char* name, IMAGE_THUNK_DATA* slot) {
        // DLL names are compared without regard to case, function names exactly.
        if (std::none_of(std::begin(kWindows), std::end(kWindows),
                         [&](const char* w) { return lstrcmpiA(w, dll) == 0; }) ||
            std::any_of(std::begin(kSkipped), std::end(kSkipped),
                        [&](const char* k) { return std::strcmp(k, name) == 0; }))
            return true;
        void* original = reinterpret_cast<void*>(slot->u1.Function);
        void* replacement = thunk(original, kSystem, name);
        // Getting the original back means that no thunk is left, so the slot stays as it is.
        if (replacement == original)
            return false;
        imports::set(slot, replacement);
        ++wrapped;
        return true;
    });
    return wrapped;
}

// Reading also resets, so each answer covers the time since the last one; the two kinds are kept
// apart.
int64_t take_ticks(Kind kind) {
    const int64_t ticks = g_ticks[kind];
    g_ticks[kind] = 0;
    return ticks;
}

unsigned take_calls(Kind kind) {
    const unsigned calls = g_calls[kind];
    g_calls[kind] = 0;
    return calls;
}

// With 30 calls and 6000 ticks over 60 passes, at 10,000,000 ticks a second, an item reads
// NAME=0.50/10.0. Zero passes count as one. A function imported through several slots has a thunk,
// and so an item, for each.
std::string windows_profile(unsigned passes) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    const double per = passes ? passes : 1;
    std::string text;
    for (unsigned i = 0; i < g_used; ++i) {
        // Device thunks have no name to print.
        if (g_kind[i] != kSystem || !g_thunk_calls[i])
            continue;
        char item[128];
        std::snprintf(item, sizeof item, "%s%s=%.2f/%.1f", text.empty() ? "" : " ", g_name[i],
                      g_thunk_calls[i] / per,
                      static_cast<double>(g_thunk_ticks[i]) * 1e6 /
                          static_cast<double>(frequency.QuadPart) / per);
        text += item;
        // Only this thunk's own figures restart; the totals behind take_ticks and take_calls are
        // separate.
        g_thunk_calls[i] = 0;
        g_thunk_ticks[i] = 0;
    }
    return text;
}

double overhead_ticks_per_call() {
    return g_overhead;
}

} // namespace device_time

extern "C" void* tb_dt_enter(unsigned index, void** return_slot) {
    using namespace device_time;
    void* method = g_original[index];
    // An untimed call keeps its return address and goes straight back to its caller. This covers
    // calls nested in a timed one, whose time already counts in the outer call.
    if (g_timing || GetCurrentThreadId() != g_main_thread || game_time::in_game())
        return method;
    g_timing = true;
    g_timed = g_kind[index];
    g_index = index;
    // The caller's address has to be saved before the slot is overwritten, as tb_dt_leave hands it
    // back.
    g_return = *return_slot;
    *return_slot = reinterpret_cast<void*>(&tb_dt_after);
    ++g_calls[g_timed];
    // Read last, so that the bookkeeping above stays out of the measured time.
    QueryPerformanceCounter(&g_start);
    return method;
}

extern "C" void* tb_dt_leave() {
    using namespace device_time;
    LARGE_INTEGER now;
    // Read first, for the same reason as the late start in tb_dt_enter.
    QueryPerformanceCounter(&now);
    g_ticks[g_timed] += now.QuadPart - g_start.QuadPart;
    ++g_thunk_calls[g_index];
    g_thunk_ticks[g_index] += now.QuadPart - g_start.QuadPart;
    // From here on the next call can be timed.
    g_timing = false;
    return g_return;
}
