#pragma once

// The game interface: every address of the 1.0 US executable that the mod uses, in one place.
// Each constant names what stands at the address; the stand-in game lays out the same
// addresses and a test checks it against this list.

#include <cstdint>

namespace sa {

// A 32-bit word of the image that holds 0x94BF only in the 1.0 US executable.
constexpr uint32_t kVersionMarkerAddress = 0x82457C;
constexpr uint32_t kVersionMarker10Us = 0x94BF;

// CALL rel32 in the game loop's per-frame routine to the per-frame process function.
constexpr uint32_t kGameLoopProcessCall = 0x53E981;
constexpr uint32_t kGameProcess = 0x53BEE0;

// CALL rel32 in the menu loop's per-frame routine to the pad update.
constexpr uint32_t kMenuLoopPadsCall = 0x53E78B;
constexpr uint32_t kUpdatePads = 0x541DD0;

enum class Kind { Call, Function, Data };

struct Entry {
    const char* name;
    uint32_t address;
    Kind kind;
    uint32_t target; // vanilla target of a call site; 0 otherwise
};

// The interface as a table, for checks against the stand-in game.
constexpr Entry kInterface[] = {
    {"version marker", kVersionMarkerAddress, Kind::Data, 0},
    {"game loop: process call", kGameLoopProcessCall, Kind::Call, kGameProcess},
    {"menu loop: pad update call", kMenuLoopPadsCall, Kind::Call, kUpdatePads},
    {"process function", kGameProcess, Kind::Function, 0},
    {"pad update", kUpdatePads, Kind::Function, 0},
};

} // namespace sa
