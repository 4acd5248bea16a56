/*
 * Declares a table of function pointers generated from one macro list, so an export's name, its
 * field and its signature are written once. The list is expanded with a different X for each use:
 * here to declare the fields, and in load() to pair each export name with the address of its
 * field. Callers run load() first and use the pointers only while loaded() is true.
 */
#pragma once

// Binding to the simulation library libryx.dll: loaded on demand, never freed.

#include <cstdint>
#include <type_traits>

// Left without bodies because the signatures below only pass pointers to these types; code that
// reads or fills one needs its full definition.
struct ryx_global_config;
struct ryx_drone_desc;
struct ryx_drone;
struct ryx_frame;
struct ryx_input_status;
struct ryx_texture_info;
struct ryx_draw_data;
struct ryx_raycast_hit;

namespace ryxapi {

using RaycastFn = int (*)(void* user, const float* from, const float* dir, float max_distance,
                          ryx_raycast_hit* hit);

// Required functions (slots 0..28), in slot order: name, signature.
#define RYX_REQUIRED_FUNCTIONS(X)                                                                  \
    X(ryx_global_config_defaults, int (*)(ryx_global_config*))                                     \
    X(ryx_global_init, int (*)(const ryx_global_config*))                                          \
    X(ryx_last_error, const char* (*)())                                                           \
    X(ryx_result_string, const char* (*)(int))                                                     \
    X(ryx_version_string, const char* (*)())                                                       \
    X(ryx_world_set_raycast_callback, int (*)(RaycastFn, void*))                                   \
    X(ryx_drone_desc_defaults, int (*)(ryx_drone_desc*))                                           \
    X(ryx_drone_create, int (*)(const ryx_drone_desc*, ryx_drone**))                               \
    X(ryx_drone_delete, void (*)(ryx_drone*))                                                      \
    X(ryx_drone_reset, int (*)(ryx_drone*, const float*, const float*))                            \
    X(ryx_drone_repair, int (*)(ryx_drone*))                                                       \
    X(ryx_drone_tick, int (*)(ryx_drone*, float, ryx_frame*))                                      \
    X(ryx_input_key, int (*)(int, int))                                                            \
    X(ryx_input_get_status, int (*)(ryx_input_status*))                                            \
    X(ryx_input_set_channels, int (*)(const float*, int))                                          \
    X(ryx_texture_get, int (*)(uint64_t, ryx_texture_info*))                                       \
    X(ryx_overlay_is_open, int (*)())                                                              \
    X(ryx_overlay_wants_input, int (*)())                                                          \
    X(ryx_overlay_set_display, void (*)(float, float, float))                                      \
    X(ryx_overlay_mouse_move, void (*)(float, float))                                              \
    X(ryx_overlay_mouse_button, void (*)(int, int))                                                \
    X(ryx_overlay_mouse_wheel, void (*)(float))                                                    \
    X(ryx_overlay_render, void (*)(float))                                                         \
    X(ryx_osd_draw_data, const ryx_draw_data* (*)(const ryx_frame*, int, int, int))                \
    X(ryx_audio_configure, int (*)(int, int))                                                      \
    X(ryx_audio_read, int (*)(float*, int))                                                        \
    X(ryx_overlay_set_action, void (*)(int, const char*))                                          \
    X(ryx_overlay_poll_action, int (*)())                                                          \
    X(ryx_gps_set_home, void (*)(const float*))

// An entry added to the list becomes a field here and a required export in load(), so a library
// without it is refused. A misspelt name still compiles and fails only when it is looked up.
struct Functions {
// A type such as int (*)(int) cannot simply be followed by a field name, because C++ wants the
// name inside the parentheses. std::type_identity_t turns it into an ordinary type that can stand
// before the name.
#define RYX_FIELD(name, type) std::type_identity_t<type> name;
    RYX_REQUIRED_FUNCTIONS(RYX_FIELD)
#undef RYX_FIELD
};

// The library's functions; valid once loaded() is true.
extern Functions ryx;

// Loads the library once; later calls return the stored outcome. Main thread only.
bool load();
// Stays false after a failed load(), even if some pointers were filled before it gave up.
bool loaded();

} // namespace ryxapi
