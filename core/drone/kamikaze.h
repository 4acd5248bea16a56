#pragma once

#include "sim/ryx_types.h"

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

// The choice with the test overrides applied; each is unset at -1.
inline Choice with_overrides(Choice choice, int style, float duration, int then) {
    if (style >= 0)
        choice.style = style;
    if (duration >= 0)
        choice.duration = duration;
    if (then >= 0)
        choice.then = then;
    return choice;
}

// The ending for a choice, starting at `clock_ms` on the controller's clock from drone view
// `view`.
inline Ending make_ending(const Choice& choice, int32_t clock_ms, int32_t view) {
    const int32_t follows = choice.then == 1 ? 1 : choice.then == 2 ? 2 : 0;
    // The clock wraps, and the deadline with it.
    const uint32_t deadline =
        static_cast<uint32_t>(clock_ms) + static_cast<uint32_t>(choice.duration * 1000.0f);
    return {true, choice.style == 0, choice.style == 1,
            true, follows,           static_cast<int32_t>(deadline),
            view};
}

// What follows an ending, as the log names it.
inline const char* then_word(int32_t then) {
    return then == 1 ? "recall" : then == 2 ? "nothing" : "respawn";
}

// Whether the ending's deadline has come at `clock_ms`, across the clock's wrap.
inline bool deadline_reached(const Ending& e, int32_t clock_ms) {
    return e.has_deadline && static_cast<int32_t>(static_cast<uint32_t>(clock_ms) -
                                                  static_cast<uint32_t>(e.deadline)) >= 0;
}

void init();
bool ready();
void explode(const ryx_detonation& d);
Choice ending_choice();

// The next detonation the library reports, in the warhead flavour; false when there is none.
bool poll(ryx_drone* drone, ryx_detonation* out);

} // namespace kamikaze
