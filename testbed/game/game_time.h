#pragma once

// Time spent inside the stand-in's game functions. Each of them opens a Scope at its start;
// the time between the outermost one's start and end counts as the game's, and everything
// else in a pass as the plug-ins'.

#include <cstdint>

namespace game_time {

struct Scope {
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

// True while one of the game's functions runs.
bool in_game();

// The game's time since last asked, in performance-counter ticks.
int64_t take_ticks();

} // namespace game_time
