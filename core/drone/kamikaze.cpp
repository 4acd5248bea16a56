/*
 * Turns detonations reported by libryx.dll into explosions in the game. Until init has found the
 * warhead flavour, poll answers false without looking up the library's function. The simulation
 * step drains poll in a loop, passes each record to explode and builds the ending from
 * ending_choice.
 */
#include "kamikaze.h"

#include "game.h"
#include "sim/ryxapi.h"
#include "ryxlog.h"
#include "vec.h"

#include <windows.h>

#include <cstring>

namespace kamikaze {
namespace {

bool g_ready = false;

using PollFn = int (*)(ryx_drone*, ryx_detonation*);

// Looked up once the library is loaded; only the warhead flavour uses it.
PollFn poll_function() {
    static PollFn fn = nullptr;
    static bool looked = false;
    // A call made before the library is loaded does not count as the one lookup; once it is
    // loaded, a failed lookup is final and fn stays null.
    if (!looked && ryxapi::loaded()) {
        looked = true;
        if (HMODULE library = GetModuleHandleA("libryx.dll"))
            fn = reinterpret_cast<PollFn>(
                reinterpret_cast<void*>(GetProcAddress(library, "ryx_kamikaze_poll_detonation")));
    }
    return fn;
}

} // namespace

void init() {
    if (!g_ready && ryxapi::kamikaze())
        g_ready = true;
}

bool ready() {
    return g_ready;
}

void explode(const ryx_detonation& d) {
    static const char* const causes[3] = {"impact", "explode switch", "game"};
    const bool added = sa::add_explosion(sa::find_player_ped(), d.position);
    ryxlog::write("kamikaze: explosion %s", added ? "added" : "refused");
    // A cause above 2 is logged as "game", which keeps the index from running past the table.
    ryxlog::write("kamikaze: detonation (%s) at %.2f %.2f %.2f speed %.1f object %08x",
                  causes[d.cause > 2 ? 2 : d.cause], d.position[0], d.position[1], d.position[2],
                  vec::length(vec::make(d.velocity)), d.object);
}

Choice ending_choice() {
    return {0, 3.0f, 0};
}

bool poll(ryx_drone* drone, ryx_detonation* out) {
    if (!g_ready || !drone)
        return false;
    const PollFn fn = poll_function();
    if (!fn)
        return false;
    // Cleared first, so a field the library does not fill reads as zero.
    std::memset(out, 0, sizeof *out);
    return fn(drone, out) == 1;
}

} // namespace kamikaze
