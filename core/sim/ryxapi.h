#pragma once

// Binding to the simulation library libryx.dll: loaded on demand, never freed, so it outlives
// reloads of the core.

#include "ryx_types.h"

#include <type_traits>

namespace ryxapi {

// Required functions (slots 0..28), in slot order: name, signature.
#define RYX_REQUIRED_FUNCTIONS(X)                                                                  \
    X(ryx_global_config_defaults, void (*)(ryx_global_config*))                                    \
    X(ryx_global_init, int (*)(const ryx_global_config*))                                          \
    X(ryx_last_error, const char* (*)())                                                           \
    X(ryx_result_string, const char* (*)(int))                                                     \
    X(ryx_version_string, const char* (*)())                                                       \
    X(ryx_world_set_raycast_callback, int (*)(ryx_raycast_fn, void*))                              \
    X(ryx_drone_desc_defaults, void (*)(ryx_drone_desc*))                                          \
    X(ryx_drone_create, int (*)(const ryx_drone_desc*, ryx_drone**))                               \
    X(ryx_drone_delete, void (*)(ryx_drone*))                                                      \
    X(ryx_drone_reset, int (*)(ryx_drone*, const float*, const float*))                            \
    X(ryx_drone_repair, int (*)(ryx_drone*))                                                       \
    X(ryx_drone_tick, int (*)(ryx_drone*, float, ryx_frame*))                                      \
    X(ryx_input_key, void (*)(int, int))                                                           \
    X(ryx_input_get_status, int (*)(ryx_input_status*))                                            \
    X(ryx_input_set_channels, void (*)(const float*, int))                                         \
    X(ryx_texture_get, int (*)(uint64_t, ryx_texture_info*))                                       \
    X(ryx_overlay_is_open, int (*)())                                                              \
    X(ryx_overlay_wants_input, int (*)())                                                          \
    X(ryx_overlay_set_display, void (*)(float, float, float))                                      \
    X(ryx_overlay_mouse_move, void (*)(float, float))                                              \
    X(ryx_overlay_mouse_button, void (*)(int, int))                                                \
    X(ryx_overlay_mouse_wheel, void (*)(float))                                                    \
    X(ryx_overlay_render, const ryx_draw_data* (*)(float))                                         \
    X(ryx_osd_draw_data, const ryx_draw_data* (*)(const ryx_frame*, int, int, uint32_t))           \
    X(ryx_audio_configure, int (*)(int, int))                                                      \
    X(ryx_audio_read, int (*)(float*, int))                                                        \
    X(ryx_overlay_set_action, void (*)(int, const char*))                                          \
    X(ryx_overlay_poll_action, int (*)())                                                          \
    X(ryx_gps_set_home, void (*)(const float*))

// Optional functions (slots 29..41): a missing one leaves its feature off.
#define RYX_OPTIONAL_FUNCTIONS(X)                                                                  \
    X(ryx_wind_defaults, void (*)(ryx_wind*))                                                      \
    X(ryx_wind_set, int (*)(const ryx_wind*))                                                      \
    X(ryx_wind_set_sources, int (*)(const ryx_wind_source*, int))                                  \
    X(ryx_wind_add_blast, int (*)(const float*, float))                                            \
    X(ryx_shared_data_dir, int (*)(char*, int))                                                    \
    X(ryx_set_view, void (*)(ryx_view))                                                            \
    X(ryx_audio_set_listener, void (*)(const float*, const float*))                                \
    X(ryx_drone_set_pilot_position, void (*)(ryx_drone*, const float*))                            \
    X(ryx_pilot_set_support, int (*)(uint32_t, float, float))                                      \
    X(ryx_pilot_get_config, int (*)(ryx_pilot_config*))                                            \
    X(ryx_drone_damage_props, void (*)(ryx_drone*, int, float))                                    \
    X(ryx_world_set_raycast_callback_ex, int (*)(ryx_raycast_ex_fn, void*))                        \
    X(ryx_material_set, int (*)(int, const ryx_material*))

struct Functions {
#define RYX_FIELD(name, type) std::type_identity_t<type> name;
    RYX_REQUIRED_FUNCTIONS(RYX_FIELD)
    RYX_OPTIONAL_FUNCTIONS(RYX_FIELD)
#undef RYX_FIELD
};

// The library's functions; valid once loaded() is true (optional ones may be null).
extern Functions ryx;

// Loads and initialises the library once; later calls return the stored outcome.
// Main thread only.
bool load();
bool loaded();

// The build flavour: true in the warhead (kamikaze) build.
constexpr bool kamikaze() {
#ifdef TARNFLY_KAMIKAZE
    return true;
#else
    return false;
#endif
}

// The library's pilot settings, or the host's defaults (flags 3, 20 m, 10 m).
ryx_pilot_config pilot_config();
void set_view(ryx_view view);
void set_pilot_position(ryx_drone* drone, const float* position);
void damage_props(ryx_drone* drone, int which, float value);
// Registers the world raycast callback (or none) with the library.
void set_raycast(bool on);
// Use the plain raycast callback even when the library offers the extended one.
void set_plain_raycast(bool plain);

// The core's own log sink for the library, the same as the loader's.
void on_ryx_log(void* user, ryx_log_level level, const char* message);

} // namespace ryxapi
