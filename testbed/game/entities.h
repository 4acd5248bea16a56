#pragma once

// The stand-in game's small world: the ground, buildings as boxes, CJ, his vehicle, other
// pedestrians, vehicles and objects, the game camera, the pad, the clocks and the sounds.

#include <string>

namespace entities {

void init();

// A world command (see main.cpp); false when the verb is not one of them.
bool command(const std::string& verb, const char* rest, std::string& answer);

// For the renderer: calls draw_box for every box of the world.
void for_each_box(void (*draw_box)(const float* lo, const float* hi, unsigned rgb));
float ground_z();

} // namespace entities
