#pragma once

// Scripted flights: writing ryx-data\autotest.txt starts a run that prepares the situation it
// names, launches the drone, flies it by a stick programme, takes screenshots at its moments
// and logs what happened.

namespace autotest {

// Once per game-loop pass, before the stand-in's and the drone's ticks.
void tick();
// The core goes away: a run in progress ends as "aborted".
void abort();

} // namespace autotest
