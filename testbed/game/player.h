#pragma once

// The player in the stand-in game: the find-player functions, his control processing through
// his virtual table, his damage, getting him out of and into a vehicle through the game's
// task functions, the radio of the vehicles he gets into and out of, the mission flag.

#include <string>

namespace player {

// Where the second player stands (the find-player functions' answer for player 1).
extern const float kSecondPlayer[3];

// shoot, mission, fail and cj walk|getout|getin|flags; false for any other command.
bool command(const std::string& verb, const char* rest, std::string& answer);

// "name=count ..." of the player's functions.
std::string counts();

} // namespace player
