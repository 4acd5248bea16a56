#pragma once

#include "ryx_types.h"

#include <cstdint>

// The warhead: a detonation reported by the library becomes an explosion in the game, and
// the drone controller plays an ending after it. Inert in the plain flavour.
namespace kamikaze {

// The ending as the drone controller keeps it.
struct Ending {
    bool playing;
    bool no_signal; // shows the no-signal screen
    bool los_view;  // shows the line-of-sight view
    bool has_deadline;
    int32_t then;     // 1 recall, 2 nothing, else respawn
    int32_t deadline; // on the controller's clock
    int32_t view;     // the drone view to restore
};
static_assert(sizeof(Ending) == 16);

struct Choice {
    int32_t style;  // 0 signal, 1 cutscene
    float duration; // seconds
    int32_t then;   // 0 respawn, 1 recall, 2 nothing
};

void init();
bool ready();
void explode(const ryx_detonation& d);
Choice ending_choice();

// The next detonation the library reports, in the warhead flavour; false when there is none.
bool poll(ryx_drone* drone, ryx_detonation* out);

} // namespace kamikaze
