#pragma once

#include <cstdarg>

namespace ryxlog {

// Appends one line "HH:MM:SS.mmm <message>\n" to Tarnfly.log in the mod folder and flushes it.
// Safe from any thread; silent when the log cannot be opened.
void write(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
void vwrite(const char* format, va_list args);

// The line prefix for a time of day, e.g. "09:05:03.007 " (13 characters and a terminator).
void format_time_prefix(char (&out)[16], int hour, int minute, int second, int millisecond);

} // namespace ryxlog
