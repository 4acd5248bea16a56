// The drone controller's flight lifecycle: launch and stop, the per-tick driver with the keys
// it reads and hands to the library, the pilot view and back, and the accessors the rest of
// the core asks. It also defines the flight's state the other parts share (drone_internal.h);
// the simulation step, the game camera and placement live in drone_step.cpp,
// drone_camera.cpp and drone_placement.cpp.

#include "drone.h"
#include "drone_internal.h"

#include "game.h"
#include "kamikaze.h"
#include "keys.h"
#include "sim/ryxapi.h"
#include "ryxlog.h"
#include "pilot/pilot.h"
#include "pilot/standin.h"
#include "world/wind.h"
#include "world/sfx.h"
#include "world/damage.h"
#include "sound/ear.h"
#include "sound/audio.h"
#include "world/world.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace drone::detail {

ryx_drone* g_drone = nullptr;
Scene g_launch_scene = kLive;
bool g_pilot_view = false;
bool g_pilot_moved = false;
bool g_stepped = false;
int32_t g_view = 0;
Shot g_shot;
ryx_frame g_frame;
bool g_have_frame = false;
bool g_osd_visible = false;
bool g_osd_no_signal = false;
kamikaze::Ending g_ending; // the warhead ending; stays zero in the plain flavour
float g_spawn_pos[3];
float g_spawn_rot[4];
float g_pilot_pos[3];
int32_t g_clock_ms = 0;
int64_t g_last_tick = 0;
double g_first_sim_time = -1.0;
float g_fov_scale = 0.75f;
float g_fov_passed = 0.0f;

namespace {

constexpr uint32_t kMaxClockStepMs = 100;
// Overlay actions taken in one tick: a library whose poll never answers 0 is asked again in
// the next one instead of holding the game.
constexpr int kMaxActionPolls = 16;

bool g_pilot_key_down = false;
float g_fov_before = 70.0f;
uint32_t g_clock_real = 0;
int32_t g_clock_game = 0;

} // namespace

const char* scene_word(Scene s) {
    return s == kReplay ? "replay" : s == kFrozenWorld ? "frozen world" : "live";
}

Scene world_now() {
    return sa::world_mode();
}

bool ending_active() {
    return g_ending.playing;
}

namespace {

// The window in front, read at most once per tick and only when a key needs it (asking for it
// costs a round trip to the window system): whether it is the game's, and its keyboard layout.
struct Front {
    bool read;
    bool ours;
    HKL layout;
};

const Front& front_window(Front& front) {
    if (!front.read) {
        DWORD pid = 0;
        const DWORD thread = GetWindowThreadProcessId(GetForegroundWindow(), &pid);
        front = {true, pid == GetCurrentProcessId(), GetKeyboardLayout(thread)};
    }
    return front;
}

// The controller's key detector: keys read as up while another program has the focus. The
// window in front is asked for only while the key is down.
bool key_pressed(Front& front, int vk) {
    static keys::Edges edges;
    const bool down = (GetAsyncKeyState(vk) & 0x8000) != 0 && front_window(front).ours;
    return keys::edge(edges, vk, down);
}

struct KeyRow {
    int vk;
    int library_key;
    unsigned scan;
    bool flight;
};
constexpr KeyRow kKeys[18] = {
    {0, 87, 0x11, true},   {0, 65, 0x1E, true},   {0, 83, 0x1F, true},  {0, 68, 0x20, true},
    {0, 84, 0x14, true},   {0, 66, 0x30, true},   {0, 75, 0x25, true},  {0, 88, 0x2D, true},
    {0x0D, 13, 0, true},   {0x25, 256, 0, true},  {0x27, 257, 0, true}, {0x26, 258, 0, true},
    {0x28, 259, 0, true},  {0x77, 280, 0, false}, {0x1B, 27, 0, false}, {0x09, 9, 0, false},
    {0x08, 266, 0, false}, {0x20, 32, 0, false},
};

// Which of the rows' keys are down by this keyboard layout, the window in front left aside;
// true when any is.
bool rows_down(HKL layout, bool all_keys, bool (&down)[18]) {
    bool any = false;
    for (int i = 0; i < 18; ++i) {
        const KeyRow& row = kKeys[i];
        const int vk = row.scan
                           ? static_cast<int>(MapVirtualKeyExW(row.scan, MAPVK_VSC_TO_VK, layout))
                           : row.vk;
        down[i] = vk != 0 && (all_keys || !row.flight) && (GetAsyncKeyState(vk) & 0x8000) != 0;
        any = any || down[i];
    }
    return any;
}

// Hands key changes to the library. The first pass only records the states, so keys held
// while the library loads are not reported as presses. The keys are read by the layout of this
// thread, which owns the game's window, first: while none of them is down the window in front
// is not asked for, since every key reads as up whichever window it is; otherwise it decides,
// with its own thread's layout.
void forward_keys(Front& front) {
    static bool primed = false;
    static bool was_down[18];
    const bool all_keys = !g_pilot_view || ryxapi::ryx.ryx_overlay_wants_input() != 0;
    bool down[18];
    const HKL guess = front.read ? front.layout : GetKeyboardLayout(0);
    if (rows_down(guess, all_keys, down) || front.read) {
        const Front& f = front_window(front);
        if (f.layout != guess)
            rows_down(f.layout, all_keys, down);
        if (!f.ours)
            std::fill(std::begin(down), std::end(down), false);
    }
    for (int i = 0; i < 18; ++i) {
        if (primed && down[i] != was_down[i])
            ryxapi::ryx.ryx_input_key(kKeys[i].library_key, down[i] ? 1 : 0);
        was_down[i] = down[i];
    }
    primed = true;
}

void set_lock(bool locked) {
    sa::lock_player_controls(locked);
}

void hold_cj_for_overlay() {
    static bool held = false;
    const bool wants = ryxapi::ryx.ryx_overlay_wants_input() != 0;
    if (g_drone || wants == held)
        return;
    set_lock(world_now() == kReplay ? false : wants);
    held = wants;
}

} // namespace

// The ending is over: the view before it comes back.
void end_ending() {
    if (g_ending.no_signal && !g_ending.los_view)
        audio::set_static(false);
    g_view = g_ending.view;
    g_osd_no_signal = false;
    g_ending = {};
}

// --- Launch and stop ------------------------------------------------------------------------

namespace {

// The drone in the library at the spawn place; false (and said) when the library refuses it.
bool create_drone(Scene scene, const sa::CVector& pilot) {
    ryx_drone_desc desc;
    ryxapi::ryx.ryx_drone_desc_defaults(&desc);
    std::memcpy(desc.spawn_position, g_spawn_pos, sizeof g_spawn_pos);
    std::memcpy(desc.spawn_rotation, g_spawn_rot, sizeof g_spawn_rot);
    desc.pilot_position[0] = pilot.x;
    desc.pilot_position[1] = pilot.y;
    desc.pilot_position[2] = scene == kLive ? pilot.z - 1.0f : pilot.z;
    const int result = ryxapi::ryx.ryx_drone_create(&desc, &g_drone);
    if (result != 0) {
        ryxlog::write("ryx_drone_create: %s (%s)", ryxapi::ryx.ryx_result_string(result),
                      ryxapi::ryx.ryx_last_error());
        sa::show_help_message("RYX: drone creation failed, see Tarnfly.log");
        sfx::play(kSoundRefused);
        g_drone = nullptr;
        return false;
    }
    return true;
}

// The flight's state from its start: the pilot, the clocks, the GPS home, the wind, the
// player's controls and the first tick.
void start_flight(Scene scene, const sa::CVector& pilot) {
    g_pilot_pos[0] = pilot.x;
    g_pilot_pos[1] = pilot.y;
    g_pilot_pos[2] = pilot.z;
    g_launch_scene = scene;
    g_fov_before = sa::draw_fov();
    g_clock_game = sa::game_time_ms();
    g_clock_real = GetTickCount();
    ryxapi::set_raycast(true);
    g_ending = {};

    float home[3];
    if (scene == kLive)
        standin::home(home);
    else
        std::memcpy(home, g_pilot_pos, sizeof home);
    ryxapi::ryx.ryx_gps_set_home(home);
    wind::reset();
    set_lock(scene != kReplay);

    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    g_last_tick = now.QuadPart;
    g_first_sim_time = -1.0;
    g_have_frame = false;
    g_shot.valid = false;
    g_pilot_view = false;
    g_pilot_moved = false;
}

// The first view, the flight's sound and the overlay's action.
void start_view_and_sound(Scene scene) {
    g_view = tuning().view > 0 ? tuning().view % 3 : 0; // a negative view is first person
    ryxapi::set_view(g_view == 1 ? 1 : g_view == 2 ? 2 : 0);
    audio::start();
    if (scene == kLive)
        ryxapi::ryx.ryx_overlay_set_action(1, "Move CJ here (Y)");
    sfx::play(kSoundLaunch);
}

void log_launch(Scene scene, bool in_vehicle, bool ground, float heading) {
    ryx_input_status status{};
    status.size = sizeof status;
    ryxapi::ryx.ryx_input_get_status(&status);
    status.input_name[sizeof status.input_name - 1] = 0;
    const char* where = scene != kLive ? "under the camera"
                        : in_vehicle   ? "in a vehicle"
                                       : "on foot";
    ryxlog::write("drone launched at %.2f %.2f %.2f heading %.1f (ground %s, %s, %s), input %d "
                  "'%s'%s",
                  g_spawn_pos[0], g_spawn_pos[1], g_spawn_pos[2], heading * kDegreesPerRadian,
                  ground ? "hit" : "missed", scene_word(scene), where, status.input,
                  status.input_name, status.needs_setup ? " (needs setup)" : "");
}

void launch() {
    if (!ryxapi::load()) {
        sa::show_help_message("RYX: libryx failed to load, see Tarnfly.log");
        return;
    }
    const Scene scene = world_now();
    sa::CPlaceable* cj = sa::find_player_ped();
    sa::CPlaceable* vehicle = nullptr;
    if (scene == kLive) {
        if (!cj || !sa::matrix(cj)) {
            sfx::play(kSoundRefused);
            return;
        }
        vehicle = sa::find_player_vehicle();
    }
    sa::CVector pilot;
    float heading = 0.0f;
    const bool ground = place_spawn(scene, cj, vehicle, pilot, heading);
    if (!create_drone(scene, pilot))
        return;
    start_flight(scene, pilot);
    start_view_and_sound(scene);
    log_launch(scene, vehicle != nullptr, ground, heading);
}

} // namespace

void stop(bool home) {
    ryxapi::ryx.ryx_overlay_set_action(1, nullptr);
    audio::stop();
    g_shot.valid = false;
    standin::end(home);
    set_lock(false);
    damage::reset();
    ear::clear();
    if (g_pilot_view && ryxapi::ryx.ryx_audio_set_listener)
        ryxapi::ryx.ryx_audio_set_listener(nullptr, nullptr);
    g_pilot_view = false;
    if (g_drone) {
        ryxapi::set_raycast(false);
        world::ignore(nullptr);
        ryxapi::ryx.ryx_drone_delete(g_drone);
        g_drone = nullptr;
    }
    g_osd_visible = false;
    g_osd_no_signal = false;
    g_ending = {};
    if (world_now() != kLive)
        sa::set_draw_fov(g_fov_before);
    g_launch_scene = kLive;
    ryxlog::write("drone stopped");
}

namespace {

void to_pilot() {
    if (g_launch_scene != kLive) {
        sfx::play(kSoundRefused);
        return;
    }
    standin::end(true);
    g_pilot_view = true;
    g_pilot_moved = true;
    g_pilot_key_down = true;
    g_shot.valid = false;
    g_osd_visible = false;
    audio::set_static(false);
    sfx::play(kSoundStop);
    ryxlog::write("pilot view: back to CJ, the drone left at %.2f %.2f %.2f%s", g_frame.position[0],
                  g_frame.position[1], g_frame.position[2],
                  g_frame.flags & RYX_FLAG_ARMED ? " (armed)" : "");
}

void back_to_drone() {
    g_pilot_view = false;
    if (ryxapi::ryx.ryx_audio_set_listener)
        ryxapi::ryx.ryx_audio_set_listener(nullptr, nullptr);
    if (ending_active() && g_ending.no_signal) {
        g_ending.los_view = false;
        g_view = 0;
        audio::set_static(true);
        g_osd_no_signal = true;
        g_osd_visible = true;
    }
    set_lock(world_now() != kReplay);
    sfx::play(kSoundLaunch);
    ryxlog::write("pilot view over: back to the drone");
}

// The flight cannot go on in this world mode.
bool world_mode_ends_flight(Scene launched, Scene now) {
    return launched != kLive && now != launched;
}

// The overlay's actions of this tick; true when one of them asks for CJ to be moved here.
bool poll_actions() {
    static int reported_polls = 0;
    bool move_request = false;
    int polls = 0;
    for (; polls < kMaxActionPolls; ++polls) {
        const int action = ryxapi::ryx.ryx_overlay_poll_action();
        if (action == 0)
            break;
        move_request = move_request || action == 1;
    }
    if (polls == kMaxActionPolls && reported_polls++ < 3)
        ryxlog::write("overlay: the action poll answered %d times without an end: asked again "
                      "next frame",
                      kMaxActionPolls);
    return move_request;
}

// The flight's clock: the game's time in a live world, the real time (in steps of at most
// kMaxClockStepMs) while the game's stands still. Answers the world mode it was read in.
Scene advance_clock() {
    const int32_t game = sa::game_time_ms();
    const uint32_t now = GetTickCount();
    const Scene mode = world_now();
    int32_t d;
    if (mode != kLive) {
        const uint32_t real = now - g_clock_real;
        d = static_cast<int32_t>(real < kMaxClockStepMs ? real : kMaxClockStepMs);
    } else {
        d = static_cast<int32_t>(static_cast<uint32_t>(game) - static_cast<uint32_t>(g_clock_game));
    }
    g_clock_real = now;
    g_clock_ms = static_cast<int32_t>(static_cast<uint32_t>(g_clock_ms) + static_cast<uint32_t>(d));
    g_clock_game = game;
    return mode;
}

// Stops the flight when its world mode is over or CJ died; true when it did.
bool flight_ended(Scene mode) {
    if (world_mode_ends_flight(g_launch_scene, mode)) {
        ryxlog::write("%s over, drone stopped", scene_word(g_launch_scene));
        stop(false);
        sfx::play(kSoundStop);
        return true;
    }
    if (g_launch_scene == kLive) {
        sa::CPlaceable* cj = sa::find_player_ped();
        if (!cj || sa::ped_health(cj) <= 0.0f) {
            ryxlog::write("CJ died, drone stopped");
            stop(true);
            return true;
        }
    }
    return false;
}

// The flight's keys: C the view, R the respawn, Y a move of CJ, F the pilot view. They are
// read every tick (so a press is seen once) and act while the overlay does not take input.
void flight_keys(Front& front, bool& move_request) {
    const bool c = key_pressed(front, 'C'), r = key_pressed(front, 'R'),
               y = key_pressed(front, 'Y'), f = key_pressed(front, 'F');
    if (ryxapi::ryx.ryx_overlay_wants_input() != 0)
        return;
    if (y)
        move_request = true;
    const bool f_to_pilot = f && !g_pilot_view;
    if (f_to_pilot) {
        if (g_launch_scene == kLive)
            to_pilot();
        else
            sfx::play(kSoundRefused);
    }
    if (!f_to_pilot && c && !ending_active() && !g_pilot_view) {
        g_view = (g_view + 1) % 3;
        sfx::play(kSoundView);
    }
    if (r)
        respawn();
}

// The warhead ending's deadline or its cut; true when the flight stopped with it.
bool ending_step(bool move_request) {
    if (!ending_active())
        return false;
    if (move_request) {
        if (g_launch_scene == kLive)
            ryxlog::write("kamikaze: ending cut short: Move CJ here");
    } else if (kamikaze::deadline_reached(g_ending, g_clock_ms)) {
        ryxlog::write("kamikaze: ending over, %s", kamikaze::then_word(g_ending.then));
        if (g_ending.then == 1) {
            stop(true);
            return true;
        }
        respawn_drone();
    }
    return false;
}

// The player's controls: free in a replay, held while flying and while the F that left the
// drone is still down, otherwise held only while the overlay takes input.
void hold_controls(Scene mode) {
    if (g_pilot_key_down && (GetAsyncKeyState('F') & 0x8000) == 0)
        g_pilot_key_down = false;
    if (mode == kReplay)
        set_lock(false);
    else if (!g_pilot_view || g_pilot_key_down)
        set_lock(true);
    else
        set_lock(ryxapi::ryx.ryx_overlay_wants_input() != 0);
}

// Where the sound is heard: the library's listener at the game's camera in the pilot view, the
// game's ear at the pilot when the frame asks for it.
void place_listener() {
    if (g_pilot_view && ryxapi::ryx.ryx_audio_set_listener) {
        float q[4];
        camera_quaternion(q);
        ryxapi::ryx.ryx_audio_set_listener(sa::camera_row(sa::kCameraMatrixPos), q);
    }
    if (g_have_frame && (g_frame.flags & RYX_FLAG_LISTENER_AT_PILOT) && !g_pilot_view) {
        // A pilot's place the game cannot be given leaves the listener where it was.
        if (usable_camera(g_frame.cameras[2]))
            ear::set(g_frame.cameras[2].position, g_frame.cameras[2].forward,
                     g_frame.cameras[2].up);
    } else {
        ear::clear();
    }
}

// The view the library draws for, told when it changes.
void report_view() {
    static int32_t reported_view = 0;
    const int32_t view = g_pilot_view                           ? 3
                         : ending_active() && g_ending.los_view ? 2
                         : g_view == 1 || g_view == 2           ? g_view
                                                                : 0;
    if (view != reported_view) {
        reported_view = view;
        ryxapi::set_view(view);
    }
}

} // namespace

} // namespace drone::detail

namespace drone {

using namespace detail;

// --- Entry points ---------------------------------------------------------------------------

void toggle() {
    if (!g_drone) {
        launch();
    } else if (!g_pilot_view) {
        stop(true);
        sfx::play(kSoundStop);
    } else {
        back_to_drone();
    }
}

void end_flight() {
    if (g_drone) {
        stop(true);
        sfx::play(kSoundStop);
    }
}

void tick() {
    // Whichever way the tick ends, the next one starts without a step of its own yet.
    struct ClearStepped {
        ~ClearStepped() { g_stepped = false; }
    } clear_stepped;
    Front front{};
    if (!ryxapi::loaded()) {
        if (key_pressed(front, VK_F8)) {
            ryxlog::write("F8 pressed, loading libryx");
            ryxapi::load();
        }
        return;
    }
    kamikaze::init();
    forward_keys(front);
    hold_cj_for_overlay();
    bool move_request = poll_actions();
    if (!g_drone)
        return;
    const Scene mode = advance_clock();
    if (flight_ended(mode))
        return;
    flight_keys(front, move_request);
    if (ending_step(move_request))
        return;
    hold_controls(mode);
    place_listener();
    report_view();
    if (move_request && g_have_frame)
        move_cj_here();
    if (g_drone && !g_stepped)
        camera_outside_process();
    g_stepped = false;
}

void shutdown() {
    if (g_drone)
        stop(true);
    if (ryxapi::loaded())
        set_lock(false);
}

bool active() {
    return g_drone != nullptr;
}
bool flying_view() {
    return g_drone != nullptr && !g_pilot_view;
}
bool pilot_view() {
    return g_drone != nullptr && g_pilot_view;
}
bool hide_hud() {
    return flying_view();
}
bool hide_text() {
    return flying_view() && g_have_frame && (g_frame.flags & RYX_FLAG_HIDE_TEXT);
}
bool ending() {
    return ending_active();
}

const ryx_frame* last_frame() {
    return &g_frame;
}

Tuning& tuning() {
    static Tuning t;
    return t;
}

void inject_channels(const float* channels) {
    if (ryxapi::loaded())
        ryxapi::ryx.ryx_input_set_channels(channels, 10);
}

} // namespace drone
