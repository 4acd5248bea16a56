#pragma once

// State and helpers the stand-in library's parts share: libryx.cpp (initialisation, log, keys,
// channels, the rest of the contract), flight.cpp (the drone and its frame), video.cpp (the
// frame's video block and the OSD chip's characters), drawing.cpp (textures, OSD, overlay,
// mouse), font.cpp (the OSD chip's font), hostile.cpp (data that tests the host's checks),
// sound.cpp (audio) and world.cpp (what the host does to the drone: wind, damage, impacts and
// the controls that set them).

#include "sim/ryx_types.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#define RYX_EXPORT extern "C" __declspec(dllexport)

// A simulated drone (opaque to the host).
struct ryx_drone {
    float position[3]; // the drone's skids
    float rotation[4];
    float velocity[3];
    float yaw, pitch, roll; // attitude, radians
    float pilot[3];
    float motor_damage[4];
    float throttle;
    bool motors; // the motors run (keyboard flight, or armed by the channels)
    double sim_time;
    bool ground;
    double arm_at; // warhead variant: armed one second after creation or reset
    bool armed;
    bool detonated; // the warhead went off: the drone is gone until it is reset
    bool pending;   // a detonation not yet polled
    ryx_detonation detonation;
};

namespace libryx {

enum Result : int {
    kOk = 0,
    kInvalid = -1,
    kInitFailed = -2,
    kAlreadyInitialised = -3,
    kNotInitialised = -4,
    kNotFound = -6,
    kNoSharedFolder = -7,
};

constexpr int kKeyCount = 512;
constexpr int kMaxChannels = 10;
constexpr uint32_t kTextureCount = 3; // 0 atlas, 1 panel, 2 the OSD chip's glyphs

// The OSD chip's font: 16 by 16 cells of kGlyphWidth by kGlyphHeight texels.
constexpr uint32_t kGlyphWidth = 12, kGlyphHeight = 18;
constexpr uint32_t kFontWidth = 16 * kGlyphWidth, kFontHeight = 16 * kGlyphHeight;
constexpr uint32_t kOsdColumns = 30, kOsdRows = 16;

extern std::recursive_mutex g_mutex; // every call but audio
extern bool g_initialised;
extern std::string g_last_error;
extern bool g_keys[kKeyCount];
extern bool g_overlay_open;
extern ryx_raycast_fn g_raycast;
extern ryx_raycast_ex_fn g_raycast_ex;
extern ryx_wind g_wind;
extern float g_last_pilot[3];  // the pilot position the host gave last
extern bool g_pilot_pose_flag; // a flying drone's frames carry RYX_FLAG_PILOT_POSE

// The motor hum's pitch in Hz, 0 for silence; the audio thread reads it without the lock.
extern std::atomic<float> g_audio_pitch;
// Frames carry RYX_FLAG_LISTENER_AT_PILOT (sound.cpp's control sets it).
extern bool g_listener_flag;
// Where the last frame's line-of-sight camera stood, once there was a frame.
extern float g_los_position[3];
extern bool g_have_los;
// The calling thread makes the simulation calls (the audio control tells whether it read).
void note_simulation_thread();

void log(ryx_log_level level, const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));

// Builds the three textures on first use.
void make_textures();
// Texture id's own record (id below kTextureCount).
void library_texture(uint64_t id, ryx_texture_info* info);
// Paints texture id's pattern at the given size into out (width * height RGBA pixels, top
// row first); changed gives the content a bump turns it to.
void paint_texture(uint32_t id, uint32_t width, uint32_t height, bool changed, uint8_t* out);

// Whether texel (x, y) of the font, at its own size, is lit (white) or clear.
bool font_texel(uint32_t x, uint32_t y);

// Fills the frame's video block and OSD characters for this tick (the throttle already set),
// and advances the field counter. Without a transmitter (the warhead went off) the receiver
// has nothing to lock on to: every line's picture level is 0, leaving its snow.
void fill_video(ryx_frame& f, bool transmitter_gone);
// The size the library reports and writes of a caller's record of caller_size bytes.
uint32_t reported_size(uint32_t caller_size);

// A draw list being built.
struct DrawList {
    std::vector<ryx_draw_vertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<ryx_draw_command> commands;

    void clear() {
        vertices.clear();
        indices.clear();
        commands.clear();
    }
};

struct Rect {
    float x0, y0, x1, y1;
};

// Appends the rectangle's four corners (u and v from 0 to 1) and answers the first one's
// number.
uint32_t add_vertices(DrawList& list, Rect r, uint32_t rgba);
void add_command(DrawList& list, Rect clip, uint64_t texture, uint32_t first_index,
                 uint32_t index_count, uint32_t vertex_offset);
// Appends a quad as two triangles and the command that draws it: relative, its indices count
// from the command's vertex_offset (the quad's first vertex); else from the list's first
// vertex.
void add_quad(DrawList& list, Rect quad, Rect clip, uint32_t rgba, uint64_t texture, bool relative);

// What world.cpp's controls set for the frames.
extern float g_hubs[4][3]; // each motor's hub in the body frame (x right, y forward, z up)
struct ForcedMotion {
    bool velocity_on = false; // the drone moves at velocity instead of flying
    float velocity[3] = {};
    bool attitude_on = false; // the frames and cameras give attitude instead of the drone's own
    float attitude[4] = {0, 0, 0, 1};
};
extern ForcedMotion g_forced;

// The ten stick channels a host injects with ryx_input_set_channels (flight.cpp): while they
// are in force they fly the newest ticks instead of the keys.
struct Channels {
    float values[kMaxChannels]; // each within -1..1; the resting values while none are in force
    unsigned calls = 0;         // set calls since tb_ryx_channels "clear"
    bool live = false;          // injected values, not yet put back to rest
    bool set_since_tick = false;
    float age = 0; // simulated seconds of ticks since the last set call
};
extern Channels g_input;
void take_channels(const float* values, int count);
// Whether injected channels fly the next tick: set since the last one, or within 0.25 s of
// simulated time before it.
bool channels_live();
// Back to the resting values, not in force (the count stays).
void clear_channels();
// Channel 9 above 0 while the channels are in force hides the OSD.
bool channels_hide_osd();

// The drones alive, newest last; the damage control acts on the newest.
void drone_created(ryx_drone* drone);
void drone_deleted(ryx_drone* drone);
// The drone is at this position (x, y, z of its skids), at rest, from the next tick on.
void place_drone(const float* position);
// Moves queued impacts into the frame's free impact records, of which the caller's record
// covers the first `covered`; the rest stay queued for later frames.
void publish_impacts(ryx_frame& f, uint32_t covered);

// Hostile answers (the mode set by tb_ryx_set_hostile), each null or false when the call
// answers normally.
enum class Feed { osd, overlay };
const ryx_draw_data* hostile_draw_data(Feed feed, float width, float height);
bool hostile_texture(ryx_texture_info* info);
// Spoils the finished frame when the tick answers with hostile values.
void hostile_frame(ryx_frame& f);
// One hostile answer of a draw-data function: case which of tb_ryx_set_hostile's draw cases, or
// kRandomDrawCase for random lists made from the seed; null for a case there is not.
constexpr int kRandomDrawCase = 13;
const ryx_draw_data* hostile_draw_case(Feed feed, int which, uint32_t seed, float width,
                                       float height);
// Hostile texture which % 4 of case 9 under the given version.
void hostile_texture_case(unsigned which, uint32_t version, ryx_texture_info* info);

// The chaos answers (chaos.cpp): while chaos is on, a seeded generator spoils the answers of
// every call the host makes during a flight. Each function answers whether it took over.
bool chaos_on();
// The frame the tick publishes, and the size it reports (the bytes copied stay those the
// caller's record has room for).
void chaos_frame(ryx_frame& f, uint32_t* reported_size);
// Extra casts through the host's raycast callback from a tick: around the drone, or with
// hostile arguments.
void chaos_casts(const float* drone);
// An object id the host's raycast answered, for impacts that name real entities.
void chaos_note_object(uint32_t id);
bool chaos_texture(uint64_t id, ryx_texture_info* info, int* result);
const ryx_draw_data* chaos_draw_data(Feed feed, float width, float height, bool* took_over);
bool chaos_pilot(ryx_pilot_config* config, int* result);
bool chaos_audio(float* buffer, int frames, int* answer);
bool chaos_flag(int* answer, bool wants_input); // ryx_overlay_is_open, _wants_input
bool chaos_poll(int* answer);
bool chaos_wind_defaults(ryx_wind* wind);
void chaos_status(ryx_input_status* status);
// A result other than kOk for a call that answers one, or kOk.
int chaos_result(int call);

} // namespace libryx
