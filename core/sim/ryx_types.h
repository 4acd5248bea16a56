#pragma once

// The records exchanged with the simulation library libryx.dll, laid out byte for byte as
// both sides read and write them. Byte ranges that are not named belong to the library and
// are kept as padding. Records that begin with their own size are read only as far as the
// size the library reports covers them (ryx::covers).

#include <cstddef>
#include <cstdint>

extern "C" {

struct ryx_drone; // opaque handle of a simulated drone

typedef int32_t ryx_view;      // 0 first person, 1 chase, 2 line of sight, 3 pilot view
typedef int32_t ryx_log_level; // 0 debug, 1 info, 2 warn, 3 error

typedef void (*ryx_log_fn)(void* user, ryx_log_level level, const char* message);

// Object ids: kind in the top four bits, the game's pool handle in the low 28.
enum : uint32_t {
    RYX_OBJECT_NONE = 0,
    RYX_OBJECT_PED = 0x10000000,
    RYX_OBJECT_VEHICLE = 0x20000000,
    RYX_OBJECT_OBJECT = 0x30000000,
    RYX_OBJECT_OTHER = 0x40000000,
    RYX_OBJECT_KIND_MASK = 0xF0000000,
    RYX_OBJECT_HANDLE_MASK = 0x0FFFFFFF,
};

struct ryx_camera {
    float position[3];
    uint8_t library_12[16];
    float forward[3];
    float up[3];
    float right[3];
    float fov;         // vertical, degrees
    float lens_aspect; // camera 0: aspect the lens distortion is normalised for; <= 0 none
    uint8_t library_72[4];
    float lens_k1;
    float lens_k2;
    float lens_scale; // <= 0 means 1
};

struct ryx_motor {
    float spin;
    uint8_t library_4[16];
    float damage; // 0 intact .. 1 broken
    float hub[3]; // body frame; x and y both 0 = not given
    uint8_t library_36[8];
};

struct ryx_impact {
    float point[3];
    float normal[3];
    float speed;
    float impulse;
    uint8_t library_32[4];
    uint32_t object;
    int32_t motor;
};

// Per-line signal values, each a fraction of 255.
struct ryx_line {
    uint8_t grain, clicks, chroma_gain, level, shift_high, shift_low, luma_offset, burst_hue;
};

enum : uint32_t {
    RYX_FLAG_ARMED = 1u << 0,
    RYX_FLAG_GROUND_CONTACT = 1u << 5,
    RYX_FLAG_HIDE_TEXT = 1u << 9,
    RYX_FLAG_PILOT_POSE = 1u << 10,
    RYX_FLAG_LISTENER_AT_PILOT = 1u << 12,
};

constexpr uint32_t RYX_MAX_IMPACTS = 16;
constexpr uint32_t RYX_MAX_LINES = 320;

struct ryx_frame {
    uint32_t size; // 4864, set by the caller
    uint8_t library_4[4];
    double sim_time;
    uint32_t flags;
    uint8_t library_20[4];
    char arm_text[96];
    float position[3];
    float attitude[4]; // quaternion x, y, z, w, body to world
    float velocity[3];
    uint8_t library_160[16];
    float altitude;
    ryx_camera cameras[3]; // first person, chase, line of sight
    ryx_motor motors[4];
    uint8_t library_620[40];
    uint32_t impact_count;
    ryx_impact impacts[RYX_MAX_IMPACTS];
    uint8_t osd_chars[480]; // 30 columns by 16 rows of glyph indices
    uint8_t library_1848[12];
    float throttle;
    uint8_t library_1864[28];
    float wind[3];
    uint8_t library_1904[36];
    // The video block, read only when size > 4595.
    uint32_t video_flags;  // bit 0 noise, bit 1 resolution, bit 2 OSD chip
    uint32_t video_system; // 0 NTSC, 1 PAL, 2 digital
    float camera_aspect;
    uint32_t video_width;
    uint32_t video_height;
    float luma_cycles;
    float chroma_cycles;
    float subcarrier_cycles;
    float sharpen;
    uint32_t field_counter;
    uint32_t field_parity;
    float roll;
    float noise_seed;
    float interference[4];
    float block_errors;
    float softness;
    uint32_t hold;
    uint8_t library_2020[8];
    uint32_t osd_style;
    uint32_t line_count;
    ryx_line lines[RYX_MAX_LINES];
    float upset[4];       // read when size > 4611
    float display_aspect; // read when size > 4615
    uint32_t osd_rows;    // read when size > 4619
    uint8_t library_4620[244];
};

struct ryx_draw_vertex {
    float x, y, u, v;
    uint32_t color; // RGBA, red in the low byte
};

struct ryx_draw_command {
    float clip[4];
    uint64_t texture; // 0..2 library textures; above: untextured
    uint32_t first_index;
    uint32_t index_count;
    uint32_t vertex_offset;
    uint8_t library_36[4];
};

struct ryx_draw_list {
    const ryx_draw_vertex* vertices;
    uint32_t vertex_count;
    const uint32_t* indices;
    uint32_t index_count;
    const ryx_draw_command* commands;
    uint32_t command_count;
};

struct ryx_draw_data {
    float display_w;
    float display_h;
    uint32_t list_count;
    const ryx_draw_list* lists;
};

struct ryx_texture_info {
    uint32_t width;
    uint32_t height;
    const uint8_t* pixels; // RGBA rows, top row first; null = no texture
    uint32_t version;
};

struct ryx_raycast_hit {
    float distance;
    float normal[3];
    uint8_t vehicle;
    uint8_t library_17[3];
    uint32_t object;
};

struct ryx_raycast_hit_ex {
    uint32_t size;
    float distance;
    float normal[3];
    uint8_t vehicle;
    uint8_t library_21[3];
    uint32_t object;
    uint32_t pose_valid;
    float entity_position[3];
    float entity_rotation[4]; // filled only when size >= 60
};

typedef int (*ryx_raycast_fn)(void* user, const float* from, const float* dir, float max_distance,
                              ryx_raycast_hit* hit);
typedef int (*ryx_raycast_ex_fn)(void* user, const float* from, const float* dir,
                                 float max_distance, ryx_raycast_hit_ex* hit);

struct ryx_drone_desc {
    uint8_t library_0[8];
    float spawn_position[3];
    float spawn_rotation[4];
    float pilot_position[3];
    uint8_t library_48[16];
};

struct ryx_input_status {
    uint32_t size; // 144
    int32_t input;
    char input_name[128];
    int32_t needs_setup;
    uint8_t library_140[4];
};

struct ryx_global_config {
    uint8_t library_0[4];
    const char* data_dir; // UTF-8, valid during the init call only
    uint32_t value_8;     // the host sets 0
    uint32_t value_12;    // 4
    uint32_t value_16;    // 2
    float value_20;       // 1.0
    ryx_log_fn log;
    uint8_t library_28[4];
    uint32_t value_32; // 1
    uint8_t library_36[16];
    uint32_t flags; // 0x10: the host draws the video feed itself
    const char* host_id;
    const char* host_build;
    const char* host_url;
    const char* host_name;
    uint8_t library_72[56];
};

struct ryx_pilot_config {
    uint32_t size;  // 16
    uint32_t flags; // bit 0 stand in, bit 1 pilot pose
    float start_distance;
    float end_distance;
};

struct ryx_wind {
    uint8_t library_0[4];
    float wind_x; // m/s towards east
    float wind_y; // m/s towards north
    uint8_t library_12[12];
    uint32_t flags; // bit 1: inside an interior
    uint8_t library_28[4];
};

struct ryx_wind_source {
    float hub[3];
    float downwash[3];
    float speed;
    float radius;
    float zero;
};

struct ryx_detonation {
    uint8_t library_0[16];
    uint32_t cause; // 0 impact, 1 explode switch, 2 or more the game
    float position[3];
    float velocity[3];
    uint8_t library_44[16];
    uint32_t object;
};

struct ryx_material {
    float a;
    float b;
    uint32_t c;
};

} // extern "C"

#define RYX_AT(record, field, offset) static_assert(offsetof(record, field) == (offset), #field)
#define RYX_SIZE(record, size) static_assert(sizeof(record) == (size), #record)

RYX_SIZE(ryx_camera, 88);
RYX_AT(ryx_camera, position, 0);
RYX_AT(ryx_camera, forward, 28);
RYX_AT(ryx_camera, up, 40);
RYX_AT(ryx_camera, right, 52);
RYX_AT(ryx_camera, fov, 64);
RYX_AT(ryx_camera, lens_aspect, 68);
RYX_AT(ryx_camera, lens_k1, 76);
RYX_AT(ryx_camera, lens_k2, 80);
RYX_AT(ryx_camera, lens_scale, 84);

RYX_SIZE(ryx_motor, 44);
RYX_AT(ryx_motor, spin, 0);
RYX_AT(ryx_motor, damage, 20);
RYX_AT(ryx_motor, hub, 24);

RYX_SIZE(ryx_impact, 44);
RYX_AT(ryx_impact, point, 0);
RYX_AT(ryx_impact, normal, 12);
RYX_AT(ryx_impact, speed, 24);
RYX_AT(ryx_impact, impulse, 28);
RYX_AT(ryx_impact, object, 36);
RYX_AT(ryx_impact, motor, 40);

RYX_SIZE(ryx_line, 8);

RYX_SIZE(ryx_frame, 4864);
RYX_AT(ryx_frame, size, 0);
RYX_AT(ryx_frame, sim_time, 8);
RYX_AT(ryx_frame, flags, 16);
RYX_AT(ryx_frame, arm_text, 24);
RYX_AT(ryx_frame, position, 120);
RYX_AT(ryx_frame, attitude, 132);
RYX_AT(ryx_frame, velocity, 148);
RYX_AT(ryx_frame, altitude, 176);
RYX_AT(ryx_frame, cameras, 180);
RYX_AT(ryx_frame, cameras[1], 268);
RYX_AT(ryx_frame, cameras[2], 356);
RYX_AT(ryx_frame, cameras[0].lens_k1, 256);
RYX_AT(ryx_frame, cameras[0].lens_k2, 260);
RYX_AT(ryx_frame, cameras[0].lens_scale, 264);
RYX_AT(ryx_frame, motors, 444);
RYX_AT(ryx_frame, motors[1], 488);
RYX_AT(ryx_frame, motors[2], 532);
RYX_AT(ryx_frame, motors[3], 576);
RYX_AT(ryx_frame, impact_count, 660);
RYX_AT(ryx_frame, impacts, 664);
RYX_AT(ryx_frame, osd_chars, 1368);
RYX_AT(ryx_frame, throttle, 1860);
RYX_AT(ryx_frame, wind, 1892);
RYX_AT(ryx_frame, video_flags, 1940);
RYX_AT(ryx_frame, video_system, 1944);
RYX_AT(ryx_frame, camera_aspect, 1948);
RYX_AT(ryx_frame, video_width, 1952);
RYX_AT(ryx_frame, video_height, 1956);
RYX_AT(ryx_frame, luma_cycles, 1960);
RYX_AT(ryx_frame, chroma_cycles, 1964);
RYX_AT(ryx_frame, subcarrier_cycles, 1968);
RYX_AT(ryx_frame, sharpen, 1972);
RYX_AT(ryx_frame, field_counter, 1976);
RYX_AT(ryx_frame, field_parity, 1980);
RYX_AT(ryx_frame, roll, 1984);
RYX_AT(ryx_frame, noise_seed, 1988);
RYX_AT(ryx_frame, interference, 1992);
RYX_AT(ryx_frame, block_errors, 2008);
RYX_AT(ryx_frame, softness, 2012);
RYX_AT(ryx_frame, hold, 2016);
RYX_AT(ryx_frame, osd_style, 2028);
RYX_AT(ryx_frame, line_count, 2032);
RYX_AT(ryx_frame, lines, 2036);
RYX_AT(ryx_frame, upset, 4596);
RYX_AT(ryx_frame, display_aspect, 4612);
RYX_AT(ryx_frame, osd_rows, 4616);

RYX_SIZE(ryx_draw_vertex, 20);
RYX_SIZE(ryx_draw_command, 40);
RYX_AT(ryx_draw_command, texture, 16);
RYX_AT(ryx_draw_command, first_index, 24);
RYX_AT(ryx_draw_command, index_count, 28);
RYX_AT(ryx_draw_command, vertex_offset, 32);
RYX_SIZE(ryx_draw_list, 24);
RYX_AT(ryx_draw_list, vertex_count, 4);
RYX_AT(ryx_draw_list, indices, 8);
RYX_AT(ryx_draw_list, commands, 16);
RYX_AT(ryx_draw_list, command_count, 20);
RYX_AT(ryx_draw_data, display_h, 4);
RYX_AT(ryx_draw_data, list_count, 8);
RYX_AT(ryx_draw_data, lists, 12);

RYX_AT(ryx_texture_info, height, 4);
RYX_AT(ryx_texture_info, pixels, 8);
RYX_AT(ryx_texture_info, version, 12);

RYX_SIZE(ryx_raycast_hit, 24);
RYX_AT(ryx_raycast_hit, normal, 4);
RYX_AT(ryx_raycast_hit, vehicle, 16);
RYX_AT(ryx_raycast_hit, object, 20);
RYX_SIZE(ryx_raycast_hit_ex, 60);
RYX_AT(ryx_raycast_hit_ex, distance, 4);
RYX_AT(ryx_raycast_hit_ex, normal, 8);
RYX_AT(ryx_raycast_hit_ex, vehicle, 20);
RYX_AT(ryx_raycast_hit_ex, object, 24);
RYX_AT(ryx_raycast_hit_ex, pose_valid, 28);
RYX_AT(ryx_raycast_hit_ex, entity_position, 32);
RYX_AT(ryx_raycast_hit_ex, entity_rotation, 44);

static_assert(sizeof(ryx_drone_desc) >= 48);
RYX_AT(ryx_drone_desc, spawn_position, 8);
RYX_AT(ryx_drone_desc, spawn_rotation, 20);
RYX_AT(ryx_drone_desc, pilot_position, 36);

RYX_SIZE(ryx_input_status, 144);
RYX_AT(ryx_input_status, input, 4);
RYX_AT(ryx_input_status, input_name, 8);
RYX_AT(ryx_input_status, needs_setup, 136);

RYX_AT(ryx_global_config, data_dir, 4);
RYX_AT(ryx_global_config, value_8, 8);
RYX_AT(ryx_global_config, value_12, 12);
RYX_AT(ryx_global_config, value_16, 16);
RYX_AT(ryx_global_config, value_20, 20);
RYX_AT(ryx_global_config, log, 24);
RYX_AT(ryx_global_config, value_32, 32);
RYX_AT(ryx_global_config, flags, 52);
RYX_AT(ryx_global_config, host_id, 56);
RYX_AT(ryx_global_config, host_build, 60);
RYX_AT(ryx_global_config, host_url, 64);
RYX_AT(ryx_global_config, host_name, 68);

RYX_SIZE(ryx_pilot_config, 16);
RYX_AT(ryx_pilot_config, flags, 4);
RYX_AT(ryx_pilot_config, start_distance, 8);
RYX_AT(ryx_pilot_config, end_distance, 12);

RYX_AT(ryx_wind, wind_x, 4);
RYX_AT(ryx_wind, wind_y, 8);
RYX_AT(ryx_wind, flags, 24);

RYX_SIZE(ryx_wind_source, 36);
RYX_AT(ryx_wind_source, downwash, 12);
RYX_AT(ryx_wind_source, speed, 24);
RYX_AT(ryx_wind_source, radius, 28);
RYX_AT(ryx_wind_source, zero, 32);

RYX_AT(ryx_detonation, cause, 16);
RYX_AT(ryx_detonation, position, 20);
RYX_AT(ryx_detonation, velocity, 32);
RYX_AT(ryx_detonation, object, 60);

RYX_SIZE(ryx_material, 12);

#undef RYX_AT
#undef RYX_SIZE

namespace ryx {

// A field of a size-prefixed record is read only when the reported size covers it.
constexpr bool covers(uint32_t reported_size, size_t field_end) {
    return reported_size >= field_end;
}

constexpr bool has_video_block(const ryx_frame& f) {
    return covers(f.size, offsetof(ryx_frame, lines) + sizeof f.lines);
}
constexpr bool has_upset(const ryx_frame& f) {
    return covers(f.size, offsetof(ryx_frame, upset) + sizeof f.upset);
}
constexpr bool has_display_aspect(const ryx_frame& f) {
    return covers(f.size, offsetof(ryx_frame, display_aspect) + sizeof f.display_aspect);
}
constexpr bool has_osd_rows(const ryx_frame& f) {
    return covers(f.size, offsetof(ryx_frame, osd_rows) + sizeof f.osd_rows);
}
constexpr bool has_pose(const ryx_raycast_hit_ex& h) {
    return covers(h.size, offsetof(ryx_raycast_hit_ex, entity_rotation) + sizeof h.entity_rotation);
}

// The impact records that are read: at most the first 16.
constexpr uint32_t impacts_to_read(const ryx_frame& f) {
    return f.impact_count < RYX_MAX_IMPACTS ? f.impact_count : RYX_MAX_IMPACTS;
}

} // namespace ryx
