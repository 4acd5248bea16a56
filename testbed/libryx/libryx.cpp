// The stand-in for the simulation library libryx.dll. It honours the contract the core binds
// to (every function with its arguments and results, the records byte for byte) with simple
// behaviour of its own: a drone that the keys or the injected channels fly, an overlay that opens
// and closes, draw data over three textures, and a motor hum for the audio thread. On request it
// answers with hostile data instead (hostile.cpp).
//
// This file: initialisation, the log, keys, channels and the rest of the contract; the drone
// is in flight.cpp, what the host does to it (wind, damage, impacts) in world.cpp, textures,
// OSD and overlay in drawing.cpp, audio in sound.cpp.
//
// Build variants: TB_RYX_OLDER (no optional function), TB_RYX_MISSING_TWO (without
// ryx_drone_repair and ryx_gps_set_home), TB_RYX_WARHEAD (exports
// ryx_kamikaze_poll_detonation), TB_RYX_INIT_FAILS (initialisation fails),
// TB_RYX_INIT_ANSWERS_3 (initialisation always answers "already initialised"), TB_RYX_CHAOS
// (hostile answers from a seeded generator, chaos.cpp).

#include "shared.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace libryx {

std::recursive_mutex g_mutex;
bool g_initialised = false;
std::string g_last_error = "no error";
bool g_keys[kKeyCount];
bool g_overlay_open = false;
ryx_raycast_fn g_raycast = nullptr;
ryx_raycast_ex_fn g_raycast_ex = nullptr;
float g_last_pilot[3];
bool g_pilot_pose_flag = true;

namespace {

constexpr int kKeyF8 = 280;
constexpr int kKeyEscape = 27;

ryx_log_fn g_log = nullptr;
std::string g_data_dir;
std::string g_host;
uint32_t g_flags = 0;
float g_home[3];
[[maybe_unused]] ryx_pilot_config g_pilot = {sizeof(ryx_pilot_config), 3, 20.0f, 10.0f};
[[maybe_unused]] ryx_material g_materials[8];
std::string g_key_log;        // "code:down" of every key event, for tests
ryx_global_config g_config{}; // the record the first initialisation was given
// Every registration of a raycast callback, in order ("ex", "plain", "none"), and the casts the
// library made through the registered one between the game's passes.
std::string g_raycast_log;
unsigned g_pass_casts = 0;

} // namespace

void log(ryx_log_level level, const char* format, ...) {
    if (!g_log)
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_log(nullptr, level, text);
}

} // namespace libryx

using namespace libryx;

// The library's own defaults differ from what a host sets, so what reaches the initialisation
// shows whether the host set each number.
RYX_EXPORT void ryx_global_config_defaults(ryx_global_config* config) {
    std::memset(config, 0, sizeof *config);
    config->value_8 = 7;
    config->value_12 = 9;
    config->value_16 = 11;
    config->value_20 = 0.25f;
    config->value_32 = 13;
    config->flags = 0x1;
}

RYX_EXPORT int ryx_global_init(const ryx_global_config* config) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!config || !config->data_dir) {
        g_last_error = "no configuration";
        return kInvalid;
    }
#ifdef TB_RYX_INIT_FAILS
    g_last_error = "the testbed variant refuses to initialise";
    return kInitFailed;
#endif
    if (g_initialised) {
        g_log = config->log; // a reloaded host hands in its sink again
        return kAlreadyInitialised;
    }
    // Strings of the configuration are copied: they live only for this call.
    g_data_dir = config->data_dir;
    g_host = std::string(config->host_name ? config->host_name : "?") + " (" +
             (config->host_id ? config->host_id : "?") + " " +
             (config->host_build ? config->host_build : "?") + ")";
    g_flags = config->flags;
    g_log = config->log;
    g_config = *config;
    g_initialised = true;
    make_textures();
    log(1, "testbed libryx ready for %s, data in %s, flags %08X", g_host.c_str(),
        g_data_dir.c_str(), g_flags);
#ifdef TB_RYX_INIT_ANSWERS_3
    return kAlreadyInitialised;
#else
    return kOk;
#endif
}

RYX_EXPORT const char* ryx_last_error() {
    return g_last_error.c_str();
}

RYX_EXPORT const char* ryx_result_string(int result) {
    switch (result) {
    case kOk:
        return "ok";
    case kInvalid:
        return "invalid argument";
    case kInitFailed:
        return "initialisation failed";
    case kAlreadyInitialised:
        return "already initialised";
    case kNotInitialised:
        return "not initialised";
    case kNotFound:
        return "not found";
    case kNoSharedFolder:
        return "no shared data folder";
    default:
        return chaos_on() ? "unknown result %s%n%p" : "unknown result";
    }
}

RYX_EXPORT const char* ryx_version_string() {
    return "1.0-testbed";
}

namespace {
void note_registration(const char* kind) {
    g_raycast_log += g_raycast_log.empty() ? "" : " ";
    g_raycast_log += kind;
}
} // namespace

RYX_EXPORT int ryx_world_set_raycast_callback(ryx_raycast_fn fn, void*) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_raycast = fn;
    g_raycast_ex = nullptr;
    note_registration(fn ? "plain" : "none");
    return kOk;
}

// The library looks around between the game's passes too: once a pass it casts a ray (straight
// up, far above the world, where it meets nothing) through whichever callback is registered,
// as a library with a world query of its own would. A host that left a callback behind in code
// it has freed crashes the game here.
RYX_EXPORT void tb_ryx_game_pass() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    const float from[3] = {0.0f, 0.0f, 5000.0f}, up[3] = {0.0f, 0.0f, 1.0f};
    if (g_raycast_ex) {
        ryx_raycast_hit_ex h{};
        h.size = sizeof h;
        g_raycast_ex(nullptr, from, up, 1.0f, &h);
        ++g_pass_casts;
    } else if (g_raycast) {
        ryx_raycast_hit h{};
        g_raycast(nullptr, from, up, 1.0f, &h);
        ++g_pass_casts;
    }
}

// "registered ex|plain|none log EVENTS passes N": the callback registered now, every
// registration so far, and the casts made between passes.
RYX_EXPORT void tb_ryx_raycast(char* out, int size) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    std::snprintf(out, static_cast<size_t>(size), "registered %s log %s passes %u",
                  g_raycast_ex ? "ex"
                  : g_raycast  ? "plain"
                               : "none",
                  g_raycast_log.empty() ? "-" : g_raycast_log.c_str(), g_pass_casts);
}

// The numbers of the configuration record the initialisation was given.
RYX_EXPORT void tb_ryx_config(char* out, int size) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    std::snprintf(out, static_cast<size_t>(size),
                  "value_8 %u value_12 %u value_16 %u value_20 %g value_32 %u flags %08X",
                  g_config.value_8, g_config.value_12, g_config.value_16,
                  static_cast<double>(g_config.value_20), g_config.value_32, g_config.flags);
}

// The GPS home and the pilot position the host gave last, for tests.
RYX_EXPORT void tb_ryx_state(char* out, int size) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    std::snprintf(out, static_cast<size_t>(size), "home %.2f %.2f %.2f pilot %.2f %.2f %.2f",
                  g_home[0], g_home[1], g_home[2], g_last_pilot[0], g_last_pilot[1],
                  g_last_pilot[2]);
}

// Casts a ray through the host's callback with a hit record of the given size and describes
// the answer.
RYX_EXPORT void tb_ryx_cast(const float* from, const float* dir, float range, int size, char* out,
                            int out_size) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (g_raycast_ex) {
        uint8_t record[128] = {};
        auto* h = reinterpret_cast<ryx_raycast_hit_ex*>(record);
        h->size = static_cast<uint32_t>(size);
        const int hit = g_raycast_ex(nullptr, from, dir, range, h);
        std::snprintf(
            out, static_cast<size_t>(out_size),
            "hit=%d d=%.4f n=%.3f,%.3f,%.3f vehicle=%u object=%08x pose=%u at=%.2f,%.2f,%.2f "
            "q=%.3f,%.3f,%.3f,%.3f",
            hit, h->distance, h->normal[0], h->normal[1], h->normal[2], h->vehicle, h->object,
            h->pose_valid, h->entity_position[0], h->entity_position[1], h->entity_position[2],
            h->entity_rotation[0], h->entity_rotation[1], h->entity_rotation[2],
            h->entity_rotation[3]);
    } else if (g_raycast) {
        ryx_raycast_hit h{};
        const int hit = g_raycast(nullptr, from, dir, range, &h);
        std::snprintf(out, static_cast<size_t>(out_size),
                      "hit=%d d=%.4f n=%.3f,%.3f,%.3f vehicle=%u object=%08x", hit, h.distance,
                      h.normal[0], h.normal[1], h.normal[2], h.vehicle, h.object);
    } else {
        std::snprintf(out, static_cast<size_t>(out_size), "no callback");
    }
}

// Hands out the key events received since the last call, and forgets them.
RYX_EXPORT void tb_ryx_key_log(char* out, int size) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    std::snprintf(out, static_cast<size_t>(size), "%s", g_key_log.c_str());
    g_key_log.clear();
}

RYX_EXPORT void ryx_input_key(int key, int down) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (key < 0 || key >= kKeyCount)
        return;
    char event[16];
    std::snprintf(event, sizeof event, "%s%d:%d", g_key_log.empty() ? "" : " ", key, down);
    g_key_log += event;
    const bool pressed = down && !g_keys[key];
    g_keys[key] = down != 0;
    if (pressed && key == kKeyF8)
        g_overlay_open = !g_overlay_open;
    else if (pressed && key == kKeyEscape)
        g_overlay_open = false;
}

RYX_EXPORT int ryx_input_get_status(ryx_input_status* status) {
    if (!status || status->size < offsetof(ryx_input_status, input_name))
        return kInvalid;
    status->input = 0;
    if (ryx::covers(status->size, offsetof(ryx_input_status, needs_setup)))
        std::snprintf(status->input_name, sizeof status->input_name, "keyboard");
    if (ryx::covers(status->size, offsetof(ryx_input_status, needs_setup) + 4))
        status->needs_setup = 0;
    chaos_status(status);
    return kOk;
}

RYX_EXPORT void ryx_input_set_channels(const float* channels, int count) {
    take_channels(channels, count);
}

#ifndef TB_RYX_MISSING_TWO
RYX_EXPORT void ryx_gps_set_home(const float* position) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    std::memcpy(g_home, position, sizeof g_home);
}
#endif

#ifndef TB_RYX_OLDER
// The shared folder: TB_RYX_SHARED_DIR when set ("!fail" makes the call fail), else a folder
// in the user's application data.
RYX_EXPORT int ryx_shared_data_dir(char* buffer, int size) {
    char dir[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("TB_RYX_SHARED_DIR", dir, sizeof dir)) {
        if (!GetEnvironmentVariableA("APPDATA", dir, sizeof dir))
            return kNoSharedFolder;
        std::strncat(dir, "\\libryx-testbed", sizeof dir - std::strlen(dir) - 1);
    }
    if (std::strcmp(dir, "!fail") == 0 || size <= 0 ||
        std::strlen(dir) >= static_cast<size_t>(size))
        return kNoSharedFolder;
    std::strcpy(buffer, dir);
    return kOk;
}

// The view the host reported last, for tests.
RYX_EXPORT int32_t tb_ryx_view;
int32_t tb_ryx_view = 0;

RYX_EXPORT void ryx_set_view(ryx_view view) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    tb_ryx_view = view;
}

RYX_EXPORT int ryx_pilot_set_support(uint32_t flags, float start, float end) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_pilot.flags = flags;
    g_pilot.start_distance = start;
    g_pilot.end_distance = end;
    return kOk;
}

RYX_EXPORT int ryx_pilot_get_config(ryx_pilot_config* config) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!config || config->size < sizeof *config)
        return kInvalid;
    if (int result = kOk; chaos_pilot(config, &result))
        return result;
    *config = g_pilot;
    return kOk;
}

RYX_EXPORT int ryx_world_set_raycast_callback_ex(ryx_raycast_ex_fn fn, void*) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_raycast_ex = fn;
    g_raycast = nullptr;
    note_registration(fn ? "ex" : "none");
    return kOk;
}

RYX_EXPORT int ryx_material_set(int id, const ryx_material* material) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (id < 0 || id >= 8 || !material)
        return kInvalid;
    g_materials[id] = *material;
    log(0, "material %d: %.2f %.2f %u", id, material->a, material->b, material->c);
    return kOk;
}
#endif

// The pilot settings that ryx_pilot_get_config answers, for tests: flags * 1000000 + start
// distance * 1000 + end distance (whole metres).
RYX_EXPORT void tb_ryx_set_pilot(int packed) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_pilot.flags = static_cast<uint32_t>(packed / 1000000);
    g_pilot.start_distance = static_cast<float>(packed / 1000 % 1000);
    g_pilot.end_distance = static_cast<float>(packed % 1000);
}

// The size ryx_pilot_get_config reports in the record it fills (16, the whole record, by
// default), for a library whose record is shorter.
RYX_EXPORT void tb_ryx_set_pilot_size(int size) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_pilot.size = static_cast<uint32_t>(size);
}

// Whether the frames of a flying drone carry the pilot's-pose flag (1, the default) or not.
RYX_EXPORT void tb_ryx_set_pilot_pose_flag(int on) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_pilot_pose_flag = on != 0;
}
