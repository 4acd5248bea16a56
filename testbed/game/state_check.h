#pragma once

// The check that a plug-in leaves the device as it found it. At each checkpoint the stand-in
// marks the device's state before the plug-in runs, sets states and objects of its own (the
// sentinels), and after the plug-in ran compares every state it watches with what it set or,
// where it set nothing, with what the device had; then it puts the marked state back.

#include <string>

namespace state_check {

enum Checkpoint { kScene, kKept, kFrame, kMenu, kCheckpoints };

// Arms or disarms the check; it starts disarmed.
void arm(bool on);

void mark(Checkpoint checkpoint);
void check(Checkpoint checkpoint);
// The end of a pass: checks the frame or the menu checkpoint, whichever is marked.
void check_end_of_frame();

// Before the next check at this checkpoint the stand-in itself changes the depth test and
// unbinds texture 0, as a careless plug-in would. False for an unknown checkpoint name.
bool disturb(const std::string& checkpoint);

// "checks scene=N kept=N frame=N menu=N changed LIST" since last asked.
std::string report();

// Lets go of everything a pending mark holds (state blocks, surfaces), before a device reset.
void release();

} // namespace state_check
