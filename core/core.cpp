// Tarnfly.core.dll: the three exports that the loader calls.

#include "drone/drone.h"
#include "hooks.h"
#include "patch.h"
#include "ryxlog.h"
#include "render/render.h"
#include "pilot/pilot.h"
#include "pilot/standin.h"
#include "sound/ear.h"
#include "render/video.h"
#include "autotest/autotest.h"
#include "build_info.h"

#include <windows.h>

#define TARNFLY_EXPORT extern "C" __declspec(dllexport)

// libstdc++'s release of its emergency exception pool (about 19 KB taken from the process's
// heap when the library starts, never given back otherwise).
namespace __gnu_cxx {
void __freeres() noexcept;
}

namespace {

// The threads runtime linked into this library keeps data of its own for every thread that
// used it (a duplicate of the thread's handle and an event among it) and gives it back when the
// thread ends. The game's main thread outlives every core, so each reload would leave its data
// behind: at unload it leaves this copy of the runtime as an ending thread does, through the
// library's own thread-detach callbacks. Nothing of the runtime may run on it afterwards.
void leave_thread_runtime() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&leave_thread_runtime), &self))
        return;
    auto* base = reinterpret_cast<const uint8_t*>(self);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_TLS];
    if (!dir.VirtualAddress)
        return;
    const auto* tls = reinterpret_cast<const IMAGE_TLS_DIRECTORY*>(base + dir.VirtualAddress);
    auto* const* callback = reinterpret_cast<PIMAGE_TLS_CALLBACK const*>(tls->AddressOfCallBacks);
    for (; callback && *callback; ++callback)
        (*callback)(self, DLL_THREAD_DETACH, nullptr);
}

} // namespace

TARNFLY_EXPORT void tarnfly_core_tick() {
    static bool first = true;
    if (first) {
        first = false;
        ryxlog::write("first game tick");
        ryxlog::write("Tarnfly %s", TARNFLY_BUILD_STRING);
    }
    hooks::ensure_installed();
    if (hooks::key_pressed(VK_F7))
        drone::toggle();
    autotest::tick();
    standin::tick();
    drone::tick();
}

TARNFLY_EXPORT void tarnfly_core_menu_tick() {
    hooks::ensure_installed();
}

// Everything that could still call into a hook or hold game or device state stops before the
// patches and trampolines go away.
TARNFLY_EXPORT void tarnfly_core_unload() {
    drone::shutdown();
    pilot::shutdown();
    ear::clear();
    autotest::abort();
    render::release();
    video::shutdown();
    patch::restore_all();
    ryxlog::write("core unloaded");
    ryxlog::close();
    // Each reload would leave the pool in the heap. Only an exception thrown while the heap is
    // exhausted needs it; none is thrown from here to the library's end.
    __gnu_cxx::__freeres();
    leave_thread_runtime();
}
