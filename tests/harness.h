#pragma once

// Helpers for end-to-end tests: a fresh game folder per test, the stand-in game as a child
// process driven over its command pipe, and the log it leaves behind.

#include <windows.h>

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace harness {

// printf-style formatting into a string.
std::string format(const char* fmt, ...) __attribute__((format(gnu_printf, 1, 2)));

// Folder of the built binaries, as a Windows path.
std::string bin_dir();

// A new, empty game folder for the running test, holding the stand-in game and a sound device
// that captures what the game plays (see set_sound_device).
std::string make_game_dir();

// The sound device of the games started in dir. Every program run under Wine here reads the
// ALSA configuration alsa.conf of its working folder (scripts/wine-run.sh), and a game's is its
// folder. present: the default device writes what is played, exactly as played (16-bit
// samples of the stream's own format, no conversion), into sound.raw in dir and plays nothing;
// each stream opened gets a file of its own (sound.raw, sound.raw.0001, ...). Not present:
// there is no device at all and waveOutOpen answers MMSYSERR_BADDEVICEID (2).
void set_sound_device(const std::string& dir, bool present);

// The samples each stream of the last game started in dir played, in the order the streams
// were opened (start() removes the files of earlier runs), and all of them in one: 16-bit,
// interleaved as played (left, right for stereo).
std::vector<std::vector<int16_t>> captured_streams(const std::string& dir);
std::vector<int16_t> captured_sound(const std::string& dir);

// A capture holds silence the program did not play where its queue ran low: Wine's ALSA driver
// writes a lead-in of silence, a period (441 frames at 44100 Hz) less what it holds, whenever
// it holds less than a period while the device has nothing left to play (the capture's device
// takes every frame at once, so it never has), and silence for as long as the queue stands
// empty, after a stream's last frames too until it is closed. Without the silent frames
// (every sample of the frame 0), the program's own among them, the rest is what was played. As
// that device never holds the program back, Wine asks for frames faster than they would play
// (about 1.6 times here): a capture's length tells nothing of how long the game ran.
std::vector<int16_t> without_silent_frames(const std::vector<int16_t>& samples, int channels = 2);

// Copies a built file into a folder, optionally under another name.
void install(const std::string& built_name, const std::string& dir, const std::string& as = "");

// Whether the build holds vkd3dsh.dll, the shader compiler under our d3dcompiler_47.dll (built
// by scripts/sm3-compiler.sh); the tests that compile shaders are skipped without it.
bool have_vkd3dsh();
// Puts our d3dcompiler_47.dll into dir, with vkd3dsh.dll next to it when the build has it;
// with_export false: the variant that does not export D3DCompile.
void install_compiler(const std::string& dir, bool with_export = true);

// The Direct3D 9 a game runs on: Wine's own (wined3d, on OpenGL) or DXVK (on Vulkan, through
// Mesa's software driver), whose d3d9.dll scripts/setup.sh unpacks into build/dxvk. Wine loads a
// d3d9.dll from the program's folder before its own (scripts/wine-run.sh), so a game folder
// with DXVK's gets DXVK.
enum class D3d { wined3d, dxvk };
const char* d3d_name(D3d d3d);
inline void PrintTo(D3d d3d, std::ostream* os) {
    *os << d3d_name(d3d);
}
// Puts DXVK's d3d9.dll into dir; records a failure when the build has none.
void install_dxvk(const std::string& dir);

// Copies a file over another and gives it a last-write time of its own (CopyFile keeps the
// source's time).
void replace_file(const std::string& from, const std::string& to);

// Sets a file's last-write time to now plus the given number of seconds.
void set_write_time(const std::string& path, int seconds_from_now);

std::string read_file(const std::string& path);
// Writes text as the whole file; records a failure and answers false when it cannot.
bool write_file(const std::string& path, const std::string& text);

// Size of Tarnfly.log in dir, and what was appended to it since it had that size.
size_t log_size(const std::string& dir);
std::string log_since(const std::string& dir, size_t mark);

// The lines of Tarnfly.log in dir, each without its 13-character time prefix.
std::vector<std::string> log_messages(const std::string& dir);
std::vector<std::string> log_lines(const std::string& dir);

// Number of log messages that begin with prefix.
int count_messages(const std::vector<std::string>& messages, const std::string& prefix);

struct Game {
    HANDLE process = nullptr;
    HANDLE to_game = nullptr;
    HANDLE from_game = nullptr;
    std::string dir;
};

// Starts the stand-in game in dir with extra command-line options and waits until it is
// ready; false when it did not come up. The sound an earlier game of dir captured goes first.
bool start(Game& game, const std::string& dir, const std::string& options = "");

// Sends one command and returns its answer line ("" when the game has gone).
std::string command(Game& game, const std::string& line);
// Sends a command that answers "ok" or "ok TEXT" and returns TEXT ("" for a plain "ok"); any
// other answer records a failure naming the command and the answer, and gives "".
std::string ok_answer(Game& game, const std::string& line);

// Convenience forms of command().
bool run_frames(Game& game, const char* loop, int count);
uint32_t peek32(Game& game, uint32_t address);
std::string peek_hex(Game& game, uint32_t address, unsigned count);
uint32_t symbol(Game& game, const std::string& module, const std::string& name);

// How often each stand-in game function ran, by name, from one counts command.
std::map<std::string, unsigned> counts(Game& game);
// How often the stand-in game function of this name ran (from the counts command).
unsigned count_of(Game& game, const std::string& name);

// The figures of one pass_times command, by name ("passes", "median", "own_p99", ...).
std::map<std::string, double> pass_times(Game& game);

// How often the game loop's and the menu loop's steps ran: the game loop runs idle and
// process, the menu loop frontend, and both update the pads.
struct LoopCounts {
    unsigned idle = 0, frontend = 0, process = 0, pads = 0;
    bool operator==(const LoopCounts&) const = default;
};
void PrintTo(const LoopCounts& c, std::ostream* os);
LoopCounts loop_counts(Game& game);

// The bytes of a CALL rel32 at site to target, as peek_hex shows them.
std::string call_bytes(uint32_t site, uint32_t target);
// Where the CALL rel32 at site goes now (0 when site holds no CALL).
uint32_t call_target(Game& game, uint32_t site);

// A picture read from a BMP file: 24-bit rows stored bottom up (the stand-in game's own
// screenshots) or 32-bit rows stored top down (the mod's).
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c);
struct Bitmap {
    int width = 0, height = 0, bits = 0;
    bool top_down = false;
    std::vector<Rgb> pixels; // top row first
    Rgb at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool empty() const { return pixels.empty(); }
};
// The picture in a BMP file; empty (with a recorded failure) when it is not one.
Bitmap read_bmp(const std::string& path);
// Whether two colours differ by at most tolerance in every channel.
bool close_to(const Rgb& a, const Rgb& b, int tolerance);

// Sends quit and waits for the process to end; returns its exit code.
DWORD stop(Game& game);

// The words after the first word name in a text of words ("cam" followed by three numbers),
// as the text has them (fewer where it ends); nothing when the text has no word name.
std::optional<std::string> words_after(const std::string& text, const std::string& name,
                                       int words = 1);
// The numbers of a text, in order, whatever stands between them.
std::vector<float> numbers(const std::string& text);
// The time of day in ms of a log line (its "HH:MM:SS.mmm " prefix), or -1 without one.
long log_time_ms(const std::string& line);

// The stand-in game's process command: its committed private bytes, handles and threads.
struct ProcessFigures {
    double commit = 0;
    long handles = 0, threads = 0;
};
ProcessFigures process_figures(Game& game);

} // namespace harness
