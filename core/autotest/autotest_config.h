#pragma once

// The autotest's configuration: what a text of the trigger file asks for. Keys are found by
// substring search in the first 511 bytes; a valued key counts only where no letter or digit
// stands right before it (so "dur=" is not found inside "yawdur="), and a number that is not
// finite is refused (the default stays).

#include "drone/drone.h"

#include <cstdint>

namespace autotest {

constexpr unsigned kMaxShots = 256; // more than 511 bytes can name
constexpr unsigned kMaxText = 511;

struct Config {
    float secs = 20.0f;
    bool hover = false, still = false, roll = false, cj = false, osdoff = false, boom = false;
    float height = 0.7f;
    float cruise = 1e9f;
    float pitch = 0.5f;
    float yaw = 1e9f;
    float yawdur = 1.5f;
    float ped = 0.0f;
    float car = 0.0f;
    float pickup = 0.0f;
    bool incar = false;
    bool perch = false;
    float perchat = 2.5f, perchx = 0.0f, perchy = 0.0f, perchh = 0.12f;
    int model = 0;
    float driveat = 5.0f, drive = 0.0f, turn = 0.0f;
    bool rayplain = false;
    int time = -1;
    int weather = -2;
    int wanted = -1;
    char endact = 0; // 0 for none
    float endwait = 1.0f;
    bool at_valid = false;
    float at[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // x, y, z, heading in degrees
    float shots[kMaxShots] = {};
    unsigned shot_count = 0;
    // Keys whose value was refused (not a number that is finite), for the log.
    char refused[96] = "";
};

// Fills config and tuning from text (at most kMaxText bytes are looked at; text need not be
// terminated within them).
void parse(const char* text, unsigned length, Config& config, drone::Tuning& tuning);

} // namespace autotest
