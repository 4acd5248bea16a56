/*
 * Counts nested scopes in one shared depth, so that only the outermost pair reads the performance
 * counter and a game function calling another is not timed twice.
 */
#include "game_time.h"

#include <windows.h>

namespace game_time {
namespace {

int g_depth = 0;
LARGE_INTEGER g_start;
int64_t g_ticks = 0;

} // namespace

Scope::Scope() {
    if (g_depth++ == 0)
        QueryPerformanceCounter(&g_start);
}

Scope::~Scope() {
    if (--g_depth == 0) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        g_ticks += now.QuadPart - g_start.QuadPart;
    }
}

bool in_game() {
    return g_depth > 0;
}

int64_t take_ticks() {
    const int64_t ticks = g_ticks;
    g_ticks = 0;
    return ticks;
}

} // namespace game_time
