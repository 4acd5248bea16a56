/*
 * Fills the shared function table from libryx.dll on the first load() and keeps the outcome in two
 * flags, so the library is tried once and later calls only read the result.
 */
#include "ryxapi.h"

#include "paths.h"
#include "ryxlog.h"

#include <windows.h>

#include <string>

namespace ryxapi {

Functions ryx;

namespace {

bool g_loaded = false;
bool g_failed = false;

struct Slot {
    const char* name;
    void** target;
};

template <class Fn> void** slot_of(Fn& field) {
    return reinterpret_cast<void**>(&field);
}

} // namespace

bool load() {
    if (g_loaded)
        return true;
    if (g_failed)
        return false;
    // Set before the attempt, so each early return below leaves the failure recorded; only
    // reaching the end clears it.
    g_failed = true;

    const std::string path = paths::mod_dir() + "\\libryx.dll";
    HMODULE library = LoadLibraryA(path.c_str());
    if (!library) {
        ryxlog::write("cannot load %s (error %lu)", path.c_str(), GetLastError());
        return false;
    }
    const Slot required[] = {
#define RYX_SLOT(name, type) {#name, slot_of(ryx.name)},
        RYX_REQUIRED_FUNCTIONS(RYX_SLOT)
#undef RYX_SLOT
    };
    // The loop goes on past a missing export, so one run logs all of them.
    bool missing = false;
    for (const Slot& s : required) {
        *s.target = reinterpret_cast<void*>(GetProcAddress(library, s.name));
        if (!*s.target) {
            ryxlog::write("libryx.dll has no %s", s.name);
            missing = true;
        }
    }
    if (missing)
        return false;

    g_failed = false;
    g_loaded = true;
    return true;
}

bool loaded() {
    return g_loaded;
}

} // namespace ryxapi
