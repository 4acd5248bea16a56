#pragma once

// The drone's sound: a worker thread pulls the simulation library's samples, mixes in radio
// static when asked and keeps four buffers queued on the sound card, from launch to stop.

namespace audio {

// At launch: starts the worker unless one exists or the library is not loaded.
void start();
// At stop (and before the core goes away): ends the worker, waiting at most 2 s.
void stop();
// Radio static mixed into the sound from the next block on.
void set_static(bool on);

} // namespace audio
