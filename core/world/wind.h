#pragma once

// The game's weather wind, the downwash of helicopter rotors near the drone and the blasts of
// new explosions, handed to the simulation library's wind model before every step.

namespace wind {

// Before each tick of the library, with the step's dt (s) and the drone's position. Does
// nothing unless the library has all four wind functions.
void update(float dt, const float* drone_pos);
// At launch: the direction is taken afresh, explosions that already burn never blast.
void reset();

} // namespace wind
