#pragma once

// The stand-in game's state: its window and Direct3D 9 device, and the record of what its
// functions did.

#include <string>

namespace world {

// Opens the game window and, with_device, its Direct3D 9 device; answers what failed, or "".
std::string open_window(bool with_device);
void close_window();
void pump_messages();
void bring_to_front();

// The back buffer's size at the next reset.
void set_back_buffer_size(unsigned width, unsigned height);
// Releases the stand-in's default-pool objects and resets the device.
bool reset_device();

// For the next this many game-loop passes another plug-in's render target is render target 0
// at the end of the frame.
void bind_foreign_target(int passes);

// Moves the cursor to a point of the game window's client area and waits until it is there;
// false when it never got there.
bool move_cursor(int x, int y);
void client_size(int& width, int& height);

// Makes, as a plug-in would, one call of each kind the device wrappers count and two draw
// calls (they belong to the next pass); answers the calls' results.
std::string probe_device();

// A call of one of the game's functions with arguments (or an answer) other than the game's:
// counted, described after the function's name, and in the trace as "BAD FUNCTION TEXT".
void bad_call(const char* function, const char* format, ...)
    __attribute__((format(gnu_printf, 2, 3)));
// "N[ FUNCTION,...][; FUNCTION FIRST; ...]": how many bad calls there were, the functions that
// had them in name order, and what the first of each was.
std::string bad_calls();

// Comma-separated events of the last pass of either loop.
std::string last_trace();
// "name=count ..." for the game's functions.
std::string counts();

struct LosRequest {
    float from[3];
    float to[3];
    bool flags[7];
};
// Runs the cover search with this request; returns the line-of-sight result it got.
bool run_cover_search(const LosRequest& request, void (*cover_search)());
unsigned line_of_sight_calls();
std::string last_line_of_sight();

// Saves the picture of the next game-loop pass, just before it is presented, as a 24-bit BMP.
void request_screenshot(const std::string& path);

unsigned help_count();
std::string last_help();

} // namespace world
