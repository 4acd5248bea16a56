#pragma once

// The core's patches into the game's frame, and the F7 edge detector.
namespace hooks {

// Installs every hook once per load of the core.
void ensure_installed();

// True exactly once per press of the key with this virtual-key code (0..255). The first
// reading of a key never fires, so a key held while the core loads counts only when pressed
// again.
bool key_pressed(int vk);

} // namespace hooks
