#pragma once

// What the world does to the things in it, at the game's addresses: the weather's wind and
// weather types, the clock, the current area and its change, the wanted level, explosions and
// fires in the game's slots, pickups, water, the damage events on pedestrians and vehicles,
// pushes on physical entities, the audio engine's collision sounds and a weapon's bullet
// impacts. The game's functions record every call, for the commands that read them back.

#include <string>

namespace hazards {

void init();
// Once a pass: the clock goes on by the game time passed, a forced weather takes over, CJ on
// foot collects the pickups in reach, explosions end 3000 ms of game time after they began; a
// fire on an entity follows it and goes out when it is gone.
void step();
// Fills the lowest free explosion slot (for the game's add-explosion function); answers the
// slot, -1 when all are taken.
int add_explosion(int type, float x, float y, float z);

// A hazard command (see main.cpp); false when the verb is not one of them.
bool command(const std::string& verb, const char* rest, std::string& answer);

} // namespace hazards
