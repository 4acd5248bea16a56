#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

namespace ryxlog {

// Appends one line "HH:MM:SS.mmm <message>\n" to Tarnfly.log in the mod folder and flushes it.
// Safe from any thread; silent when the log cannot be opened.
void write(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
void vwrite(const char* format, va_list args);
// Closes this library's handles of the log and of the log mutex (the next line opens them
// again), before the library goes away.
void close();
// The named mutex every writer of the log in this process holds around each line:
// "Local\Tarnfly.log.<process id>".
void log_mutex_name(char (&out)[40]);
inline std::string log_mutex_name() {
    char name[40];
    log_mutex_name(name);
    return name;
}

// One line from the simulation library: "libryx <level>: <message>", the level named by its
// two low bits (debug, info, warn, error). Both libraries' log sinks write through it.
void write_library_line(int level, const char* message);

// A kind of line that the simulation library's answers can call for at every frame (a flag or
// a setting that changes back and forth): at most `burst` lines of the kind are written in any
// window of kRecurringWindowMs, and the first one written after some were left out follows a
// line "log: N more \"KIND\" lines left out". One record per kind, on one thread.
constexpr uint32_t kRecurringWindowMs = 60000;
struct Recurring {
    const char* kind;
    unsigned burst;
    uint32_t window_start = 0;
    unsigned written = 0;
    unsigned left_out = 0;
};
// Whether a line of the kind may be written at now_ms; writes the left-out line when one is due.
bool may_write(Recurring& r, uint32_t now_ms);
// The same at the system's tick count.
bool may_write(Recurring& r);

// The line prefix for a time of day, e.g. "09:05:03.007 " (13 characters and a terminator).
void format_time_prefix(char (&out)[16], int hour, int minute, int second, int millisecond);

} // namespace ryxlog
