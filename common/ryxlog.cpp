#include "ryxlog.h"

#include "paths.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The loader's build (TARNFLY_LOG_TRUNCATE) empties the log on its first open, so that the log
// always starts with the current run of the game; the core's build only appends.

namespace ryxlog {
namespace {

// One handle for appending: every line is one write at the end of the file. Appending alone
// does not keep two writers apart under Wine, so every library of the process that writes the
// log takes the process's log mutex around each line (see log_mutex_name). The lock, the
// buffers and the names are Windows' and C's, not the C++ library's: the loader links this
// code and none of the C++ runtime.
SRWLOCK g_lock = SRWLOCK_INIT;

// Opened with the file and closed with it, under g_lock.
HANDLE g_log_mutex = nullptr;
HANDLE g_file = INVALID_HANDLE_VALUE;
bool g_opened_once = false;

HANDLE open_log() {
    char path[paths::kFileSize];
    paths::mod_file(path, "Tarnfly.log");
#ifdef TARNFLY_LOG_TRUNCATE
    if (!g_opened_once) {
        HANDLE f =
            CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f != INVALID_HANDLE_VALUE)
            CloseHandle(f);
    }
#endif
    g_opened_once = true;
    return CreateFileA(path, FILE_APPEND_DATA,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Writes one whole line at the end of the log, under this library's lock and the process's
// log mutex; opens the log and the mutex on the first line.
void append_line(const char* line, size_t length) {
    AcquireSRWLockExclusive(&g_lock);
    if (g_file == INVALID_HANDLE_VALUE)
        g_file = open_log();
    if (g_file != INVALID_HANDLE_VALUE) {
        if (!g_log_mutex) {
            char name[40];
            log_mutex_name(name);
            g_log_mutex = CreateMutexA(nullptr, FALSE, name);
        }
        DWORD written = 0;
        const HANDLE m = g_log_mutex;
        if (m)
            WaitForSingleObject(m, INFINITE);
        WriteFile(g_file, line, static_cast<DWORD>(length), &written, nullptr);
        if (m)
            ReleaseMutex(m);
    }
    ReleaseSRWLockExclusive(&g_lock);
}

} // namespace

void format_time_prefix(char (&out)[16], int hour, int minute, int second, int millisecond) {
    std::snprintf(out, sizeof out, "%02d:%02d:%02d.%03d ", hour, minute, second, millisecond);
}

void vwrite(const char* format, va_list args) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char prefix[16];
    format_time_prefix(prefix, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    // The line whole in one buffer: on the stack when it fits, else on the heap.
    char small[1024];
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(small + 13, sizeof small - 14, format, args);
    char* line = small;
    if (n >= 0 && static_cast<size_t>(n) >= sizeof small - 14) {
        // The prefix, the text and its line feed, which takes the terminator's place.
        line = static_cast<char*>(std::malloc(14 + static_cast<size_t>(n)));
        if (line)
            std::vsnprintf(line + 13, static_cast<size_t>(n) + 1, format, again);
    }
    va_end(again);
    if (n < 0 || !line)
        return;
    std::memcpy(line, prefix, 13);
    line[13 + n] = '\n';
    append_line(line, 14 + static_cast<size_t>(n));
    if (line != small)
        std::free(line);
}

void log_mutex_name(char (&out)[40]) {
    std::snprintf(out, sizeof out, "Local\\Tarnfly.log.%lu", GetCurrentProcessId());
}

void close() {
    AcquireSRWLockExclusive(&g_lock);
    if (g_file != INVALID_HANDLE_VALUE)
        CloseHandle(g_file);
    g_file = INVALID_HANDLE_VALUE;
    if (g_log_mutex)
        CloseHandle(g_log_mutex);
    g_log_mutex = nullptr;
    ReleaseSRWLockExclusive(&g_lock);
}

bool may_write(Recurring& r, uint32_t now_ms) {
    if (r.written == 0 || now_ms - r.window_start >= kRecurringWindowMs) {
        if (r.left_out)
            write("log: %u more \"%s\" lines left out", r.left_out, r.kind);
        r.window_start = now_ms;
        r.written = 0;
        r.left_out = 0;
    }
    if (r.written < r.burst) {
        ++r.written;
        return true;
    }
    ++r.left_out;
    return false;
}

bool may_write(Recurring& r) {
    return may_write(r, GetTickCount());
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
