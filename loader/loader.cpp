// Tarnfly.asi: attaches to the game, hooks its game loop and menu loop, and loads, runs and
// hot-reloads the core through a copy of Tarnfly.core.dll.

#include "patch.h"
#include "paths.h"
#include "ryxlog.h"
#include "sa_interface.h"

#include <windows.h>

namespace {

using VoidFn = void (*)();

// The game's process function and its pad update, which the two hooks replace, take nothing
// and answer nothing.
VoidFn g_game_process = nullptr;
VoidFn g_update_pads = nullptr;
HMODULE g_core = nullptr;
VoidFn g_core_tick = nullptr;
VoidFn g_core_menu_tick = nullptr;
VoidFn g_core_unload = nullptr;
FILETIME g_core_time = {};
// The core as installed and the copy of it that is loaded, beside the loader; set on attach.
char g_core_path[paths::kFileSize];
char g_live_path[paths::kFileSize];

constexpr int kPollEvery = 30;

VoidFn resolve(const char* name) {
    return reinterpret_cast<VoidFn>(reinterpret_cast<void*>(GetProcAddress(g_core, name)));
}

void load_core() {
    if (g_core) {
        // The old core undoes its own patches before its code leaves memory.
        if (g_core_unload)
            g_core_unload();
        FreeLibrary(g_core);
        g_core = nullptr;
        g_core_menu_tick = nullptr;
        g_core_unload = nullptr;
        g_core_tick = nullptr;
    }
    // The live copy is locked while loaded, so it is overwritten only after FreeLibrary.
    if (!CopyFileA(g_core_path, g_live_path, FALSE)) {
        ryxlog::write("loader: cannot copy the core (error %lu)", GetLastError());
        return;
    }
    g_core = LoadLibraryA(g_live_path);
    if (!g_core) {
        ryxlog::write("loader: cannot load %s (error %lu)", g_live_path, GetLastError());
        return;
    }
    g_core_tick = resolve("tarnfly_core_tick");
    g_core_unload = resolve("tarnfly_core_unload");
    g_core_menu_tick = resolve("tarnfly_core_menu_tick");
    ryxlog::write("loader: core loaded (tick %p)", reinterpret_cast<void*>(g_core_tick));
}

void poll_core() {
    // Unsigned, so that it wraps after 2^32 passes (one short interval) rather than overflow.
    static unsigned poll = 0;
    if (poll++ % kPollEvery != 0)
        return;
    WIN32_FILE_ATTRIBUTE_DATA info;
    if (!GetFileAttributesExA(g_core_path, GetFileExInfoStandard, &info))
        return;
    // Any difference counts, an older time as well as a newer one.
    if (CompareFileTime(&info.ftLastWriteTime, &g_core_time) == 0)
        return;
    g_core_time = info.ftLastWriteTime;
    load_core();
}

void game_process_hook() {
    g_game_process();
    poll_core();
    if (g_core_tick)
        g_core_tick();
}

void update_pads_hook() {
    g_update_pads();
    poll_core();
    if (g_core_menu_tick)
        g_core_menu_tick();
}

void attach() {
    char dir[paths::kDirSize];
    paths::mod_dir(dir);
    paths::mod_file(g_core_path, "Tarnfly.core.dll");
    paths::mod_file(g_live_path, "Tarnfly.core.live.dll");
    ryxlog::write("Tarnfly attached from %s", dir);
    if (!patch::is_sa_10_us()) {
        ryxlog::write("loader: this gta_sa.exe is not 1.0 US; the mod stays off");
        return;
    }
    g_game_process = reinterpret_cast<VoidFn>(patch::redirect_call(
        sa::kGameLoopProcessCall, sa::kGameProcess, reinterpret_cast<void*>(&game_process_hook)));
    g_update_pads = reinterpret_cast<VoidFn>(patch::redirect_call(
        sa::kMenuLoopPadsCall, sa::kUpdatePads, reinterpret_cast<void*>(&update_pads_hook)));
    if (g_game_process && g_update_pads)
        ryxlog::write("loader: game loop and menu loop hooked");
}

} // namespace

// Log sink for the simulation library; any thread may call it.
extern "C" __declspec(dllexport) void tarnfly_libryx_log(void* user, int level,
                                                         const char* message) {
    (void)user;
    ryxlog::write_library_line(level, message);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        attach();
    }
    return TRUE;
}
