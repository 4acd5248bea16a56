/*
 * Brings the simulation library up in one pass and wraps the calls that depend on optional
 * exports. load() binds the functions, settles the data folder, initialises the library and hands
 * over the host's defaults, in that order, because the later steps call through pointers the first
 * one filled. The wrappers for view, pilot, damage and raycast test the loaded flag and, where an
 * export is optional, its pointer, so they can be called with an older library or none. They share
 * the function table, the load flags and the raycast choice.
 */
#include "ryxapi.h"

#include "build_info.h"
#include "paths.h"
#include "ryxlog.h"
#include "render/video.h"
#include "world/world.h"

#include <windows.h>

#include <cstddef>

#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace ryxapi {

Functions ryx;

namespace {

bool g_loaded = false;
bool g_failed = false;
bool g_plain_raycast = false;

constexpr ryx_pilot_config kPilotDefaults = {sizeof(ryx_pilot_config), 3, 20.0f, 10.0f};
constexpr ryx_material kMaterial1 = {0.2f, 0.5f, 0};
constexpr uint32_t kHostDrawsVideo = 0x10;
constexpr int kResultAlreadyInitialised = -3;

// Entries of the old data folder that belong to the mod and stay there.
constexpr const char* kKeptInOldFolder[] = {"shots", "autotest.txt", "shot.txt", "tarnfly.ini"};

struct Slot {
    const char* name;
    void** target;
};

template <class Fn> void** slot_of(Fn& field) {
    return reinterpret_cast<void**>(&field);
}

// Holds the addresses of the fields in ryx, not their values, so writing through target fills the
// table that callers use.
const Slot kRequired[] = {
#define RYX_SLOT(name, type) {#name, slot_of(ryx.name)},
    RYX_REQUIRED_FUNCTIONS(RYX_SLOT)};
const Slot kOptional[] = {RYX_OPTIONAL_FUNCTIONS(RYX_SLOT)
#undef RYX_SLOT
};

// u8string() yields char8_t in C++20, so the bytes are copied unchanged into a plain string for
// the library and the log.
std::string utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// Going through char8_t marks the bytes as UTF-8; a path built from plain char would be read in
// the ANSI code page on Windows and garble other characters.
fs::path from_utf8(const std::string& s) {
    return fs::path(std::u8string(s.begin(), s.end()));
}

// Windows names compare without regard to case ("Shots" is the mod's shots folder too).
bool kept_in_old_folder(const fs::path& name) {
    const std::wstring n = name.wstring();
    for (const char* kept : kKeptInOldFolder) {
        const std::wstring k = fs::path(kept).wstring();
        if (n.size() == k.size() &&
            CompareStringOrdinal(n.c_str(), static_cast<int>(n.size()), k.c_str(),
                                 static_cast<int>(k.size()), TRUE) == CSTR_EQUAL)
            return true;
    }
    return false;
}

// Copies the old settings into a new shared folder once; nothing is overwritten and the old
// folder stays as it is.
void move_settings(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to, ec); // a failure shows up in the copies
    // Opening the iterator resets ec, so a failed folder creation does not end the loop by itself;
    // an unreadable old folder or an error while advancing does.
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path name = it->path().filename();
        if (kept_in_old_folder(name))
            continue;
        // Each entry has its own error code, so one that cannot be copied is logged and the rest
        // still follow.
        std::error_code copy_ec;
        fs::copy(it->path(), to / name,
                 fs::copy_options::recursive | fs::copy_options::skip_existing, copy_ec);
        if (copy_ec)
            ryxlog::write("cannot copy %s: %s", utf8(it->path()).c_str(),
                          copy_ec.message().c_str());
    }
    ryxlog::write("moved settings from %s to %s (the old folder is kept)", utf8(from).c_str(),
                  utf8(to).c_str());
}

// The library's data folder: its shared folder, or the mod's own ryx-data for older ones.
std::string settle_data_dir() {
    // The library takes UTF-8: built from the module's wide name, not its ANSI one.
    const fs::path old_dir = fs::path(paths::mod_dir_wide()) / L"ryx-data";
    const std::string fallback = utf8(old_dir);
    if (!ryx.ryx_shared_data_dir) {
        ryxlog::write("libryx.dll has no ryx_shared_data_dir (older libryx), using %s",
                      fallback.c_str());
        return fallback;
    }
    char buffer[1024] = {};
    const int result = ryx.ryx_shared_data_dir(buffer, sizeof buffer);
    if (result != 0) {
        ryxlog::write("ryx_shared_data_dir: %s, using %s", ryx.ryx_result_string(result),
                      fallback.c_str());
        return fallback;
    }
    // Guarantees a terminator even if the library filled all 1024 bytes.
    buffer[sizeof buffer - 1] = 0;
    const fs::path shared = from_utf8(buffer);
    std::error_code exists_ec, dir_ec;
    // An error while checking counts as absent; the copy that may follow still skips files that
    // are already there.
    const bool shared_exists = fs::exists(shared, exists_ec) && !exists_ec;
    if (!shared_exists && fs::is_directory(old_dir, dir_ec))
        move_settings(old_dir, shared);
    return buffer;
}

// Takes the sink exported by the loader module when that module is in the process and has the
// export, otherwise the core's own function.
ryx_log_fn log_sink() {
    if (HMODULE loader = GetModuleHandleA("Tarnfly.asi"))
        if (FARPROC sink = GetProcAddress(loader, "tarnfly_libryx_log"))
            return reinterpret_cast<ryx_log_fn>(reinterpret_cast<void*>(sink));
    return &on_ryx_log;
}

// A library of the other build flavour is refused.
bool flavour_matches(HMODULE library) {
    // One export tells the flavours apart: a library that has it is a warhead build and is
    // accepted only when kamikaze() is true, and one without it only when kamikaze() is false.
    const bool warhead = GetProcAddress(library, "ryx_kamikaze_poll_detonation") != nullptr;
    if (warhead == kamikaze())
        return true;
    ryxlog::write("libryx.dll is a %s build but this mod was built for a %s one: not loaded "
                  "(build the mod with -DTARNFLY_KAMIKAZE=%s)",
                  warhead ? "kamikaze" : "plain", warhead ? "plain" : "kamikaze",
                  warhead ? "ON" : "OFF");
    return false;
}

// The library's functions: every required one (each missing one said), of this build's
// flavour, then the optional ones.
bool bind_functions(HMODULE library) {
    bool missing = false;
    for (const Slot& s : kRequired) {
        *s.target = reinterpret_cast<void*>(GetProcAddress(library, s.name));
        if (!*s.target) {
            ryxlog::write("libryx.dll has no %s", s.name);
            missing = true;
        }
    }
    if (missing || !flavour_matches(library))
        return false;
    // Reached only for an accepted library. Null results are stored without a log line, since null
    // is what callers test to leave a feature off.
    for (const Slot& s : kOptional)
        *s.target = reinterpret_cast<void*>(GetProcAddress(library, s.name));
    return true;
}

// The library's global initialisation with this host's configuration; one already done counts.
bool init_library(const std::string& data_dir) {
    ryx_global_config config{};
    // Must come before the assignments, so that fields not set here keep the library's defaults
    // and the host's values are not overwritten.
    ryx.ryx_global_config_defaults(&config);
    // Borrowed pointer: the string belongs to load() and outlives the init call, which is as long
    // as the library needs it.
    config.data_dir = data_dir.c_str();
    config.value_8 = 0;
    config.value_12 = 4;
    config.value_16 = 2;
    config.value_20 = 1.0f;
    config.log = log_sink();
    config.value_32 = 1;
    config.host_id = "tarnfly";
    config.host_build = TARNFLY_BUILD_STRING;
    config.host_url = TARNFLY_HOME_URL;
    config.host_name = "libryx for Grand Theft Auto: San Andreas";
    // Added with OR to keep the default flags, and only if the video side reports that it started.
    if (video::start())
        config.flags |= kHostDrawsVideo;

    // The library stays in the process when the core is reloaded, so a later load() can find it
    // already initialised; that result, -3, is treated as success.
    const int result = ryx.ryx_global_init(&config);
    if (result != 0 && result != kResultAlreadyInitialised) {
        ryxlog::write("ryx_global_init: %s (%s)", ryx.ryx_result_string(result),
                      ryx.ryx_last_error());
        return false;
    }
    return true;
}

// What this game tells a library that takes it: its materials and the pilot's defaults.
void set_host_defaults() {
    if (ryx.ryx_material_set)
        ryx.ryx_material_set(1, &kMaterial1);
    if (ryx.ryx_pilot_set_support)
        ryx.ryx_pilot_set_support(kPilotDefaults.flags, kPilotDefaults.start_distance,
                                  kPilotDefaults.end_distance);
}

} // namespace

void on_ryx_log(void*, ryx_log_level level, const char* message) {
    ryxlog::write_library_line(level, message);
}

bool load() {
    if (g_loaded)
        return true;
    if (g_failed)
        return false;
    // Assumes failure until the last step, so a refused or uninitialised library is not tried
    // again by later calls.
    g_failed = true;

    const std::string path = paths::mod_dir() + "\\libryx.dll";
    HMODULE library = LoadLibraryA(path.c_str());
    if (!library) {
        ryxlog::write("cannot load %s (error %lu)", path.c_str(), GetLastError());
        return false;
    }
    if (!bind_functions(library))
        return false;
    const std::string data_dir = settle_data_dir();
    if (!init_library(data_dir))
        return false;
    set_host_defaults();

    g_failed = false;
    g_loaded = true;
    ryxlog::write(
        "libryx %s initialised (%s, %s, %s), data in %s", ryx.ryx_version_string(),
        kamikaze() ? "warhead" : "no warhead", ryx.ryx_wind_set ? "wind" : "no wind (older libryx)",
        ryx.ryx_pilot_set_support ? "pilot API" : "no pilot API (older libryx)", data_dir.c_str());
    return true;
}

bool loaded() {
    return g_loaded;
}

ryx_pilot_config pilot_config() {
    if (g_loaded && ryx.ryx_pilot_get_config) {
        ryx_pilot_config config{};
        // Goes in as the room available, 16 bytes; the value found there after the call decides
        // which fields are taken.
        config.size = sizeof config;
        if (ryx.ryx_pilot_get_config(&config) == 0) {
            // Only the fields the size the library reports covers are its own.
            ryx_pilot_config out = kPilotDefaults;
            // Each field is four bytes wide, so it ends at offset + 4. With a reported size of 12,
            // flags (ends at 8) and start_distance (ends at 12) are taken, while end_distance
            // (ends at 16) keeps its default of 10.
            const auto covers = [&](size_t offset) { return config.size >= offset + 4; };
            if (covers(offsetof(ryx_pilot_config, flags)))
                out.flags = config.flags;
            if (covers(offsetof(ryx_pilot_config, start_distance)))
                out.start_distance = config.start_distance;
            if (covers(offsetof(ryx_pilot_config, end_distance)))
                out.end_distance = config.end_distance;
            return out;
        }
    }
    return kPilotDefaults;
}

void set_view(ryx_view view) {
    if (g_loaded && ryx.ryx_set_view)
        ryx.ryx_set_view(view);
}

// A null drone is ignored, as it is in damage_props().
void set_pilot_position(ryx_drone* drone, const float* position) {
    if (g_loaded && ryx.ryx_drone_set_pilot_position && drone)
        ryx.ryx_drone_set_pilot_position(drone, position);
}

void damage_props(ryx_drone* drone, int which, float value) {
    if (g_loaded && ryx.ryx_drone_damage_props && drone)
        ryx.ryx_drone_damage_props(drone, which, value);
}

void set_raycast(bool on) {
    if (!g_loaded)
        return;
    // The extended callback is preferred when the library offers it, unless the plain one is
    // forced. Turning raycasts off passes null through whichever entry point is selected at that
    // moment.
    if (ryx.ryx_world_set_raycast_callback_ex && !g_plain_raycast)
        ryx.ryx_world_set_raycast_callback_ex(on ? &world::raycast_ex : nullptr, nullptr);
    else
        ryx.ryx_world_set_raycast_callback(on ? &world::raycast : nullptr, nullptr);
}

// Only stores the choice; it takes effect at the next set_raycast() call, and nothing is
// registered again here.
void set_plain_raycast(bool plain) {
    g_plain_raycast = plain;
}

} // namespace ryxapi
