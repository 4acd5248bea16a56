#pragma once

// CJ stands in for the drone while it flies far from him: the game's find-player functions
// answer the drone's position, so streaming and population follow it; his body goes along
// with it (invisible, solid for nothing, immune to damage) or he stays in his vehicle; his car
// is protected, held still when the drone is far from it, and its radio kept on.

namespace standin {

void install_hooks();
// Once per simulation step while the drone's view shows.
void update(const float* drone_pos);
// Ends standing in: CJ home (or back in his seat), or left at the drone.
void end(bool home);
// Once per game tick: pins a car that is being set down.
void tick();
// CJ's home while he stands in, else where he is; (0, 0, 0) without him.
void home(float* out);
// The world position of CJ's spine while his body is at the drone; false otherwise.
bool aim_point(float* out);
bool on();

} // namespace standin
