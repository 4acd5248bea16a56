#include "ryxlog.h"

#include "paths.h"

#include <windows.h>

#include <cstdio>
#include <mutex>
#include <string>

// The loader's build (TARNFLY_LOG_TRUNCATE) empties the log on first open, so that the log
// always starts with the current run of the game; the core's build only appends.

namespace ryxlog {
namespace {

FILE* open_log() {
    const std::string path = paths::mod_dir() + "\\Tarnfly.log";
#ifdef TARNFLY_LOG_TRUNCATE
    if (FILE* f = std::fopen(path.c_str(), "wb"))
        std::fclose(f);
#endif
    return std::fopen(path.c_str(), "ab");
}

} // namespace

void format_time_prefix(char (&out)[16], int hour, int minute, int second, int millisecond) {
    std::snprintf(out, sizeof out, "%02d:%02d:%02d.%03d ", hour, minute, second, millisecond);
}

void vwrite(const char* format, va_list args) {
    // Both are built once, thread-safely, on the first call. The stream is never closed: lines
    // are flushed one by one and the process may end at any moment.
    static std::mutex mutex;
    static FILE* const file = open_log();
    if (!file)
        return;
    std::lock_guard<std::mutex> lock(mutex);
    SYSTEMTIME now;
    GetLocalTime(&now);
    char prefix[16];
    format_time_prefix(prefix, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    std::fputs(prefix, file);
    std::vfprintf(file, format, args);
    std::fputc('\n', file);
    std::fflush(file);
}

void write_library_line(int level, const char* message) {
    static const char* const names[4] = {"debug", "info", "warn", "error"};
    write("libryx %s: %s", names[level & 3], message);
}

void write(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vwrite(format, args);
    va_end(args);
}

} // namespace ryxlog
