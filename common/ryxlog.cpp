#include "ryxlog.h"

#include "paths.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

// The loader's build (TARNFLY_LOG_TRUNCATE) empties the log on its first open, so that the log
// always starts with the current run of the game; the core's build only appends.

namespace ryxlog {
namespace {

// One handle for appending: every line is one write at the end of the file. Appending alone
// does not keep two writers apart under Wine, so every library of the process that writes the
// log takes the process's log mutex around each line (see log_mutex_name).
std::mutex g_mutex;

// Opened with the file and closed with it, under g_mutex.
HANDLE g_log_mutex = nullptr;
HANDLE g_file = INVALID_HANDLE_VALUE;
bool g_opened_once = false;

HANDLE open_log() {
    const std::string path = paths::mod_dir() + "\\Tarnfly.log";
#ifdef TARNFLY_LOG_TRUNCATE
    if (!g_opened_once) {
        HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f != INVALID_HANDLE_VALUE)
            CloseHandle(f);
    }
#endif
    g_opened_once = true;
    return CreateFileA(path.c_str(), FILE_APPEND_DATA,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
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
    std::string large;
    const char* line = small;
    size_t length = 0;
    if (n < 0) {
        va_end(again);
        return;
    }
    if (static_cast<size_t>(n) < sizeof small - 14) {
        std::memcpy(small, prefix, 13);
        small[13 + n] = '\n';
        length = 14 + static_cast<size_t>(n);
    } else {
        large.assign(prefix, 13);
        large.resize(13 + static_cast<size_t>(n) + 1);
        std::vsnprintf(&large[13], static_cast<size_t>(n) + 1, format, again);
        large[13 + static_cast<size_t>(n)] = '\n';
        line = large.data();
        length = large.size();
    }
    va_end(again);
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_file == INVALID_HANDLE_VALUE)
        g_file = open_log();
    if (g_file == INVALID_HANDLE_VALUE)
        return;
    if (!g_log_mutex)
        g_log_mutex = CreateMutexA(nullptr, FALSE, log_mutex_name().c_str());
    DWORD written = 0;
    const HANDLE m = g_log_mutex;
    if (m)
        WaitForSingleObject(m, INFINITE);
    WriteFile(g_file, line, static_cast<DWORD>(length), &written, nullptr);
    if (m)
        ReleaseMutex(m);
}

std::string log_mutex_name() {
    return "Local\\Tarnfly.log." + std::to_string(GetCurrentProcessId());
}

void close() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_file != INVALID_HANDLE_VALUE)
        CloseHandle(g_file);
    g_file = INVALID_HANDLE_VALUE;
    if (g_log_mutex)
        CloseHandle(g_log_mutex);
    g_log_mutex = nullptr;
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
