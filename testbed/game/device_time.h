#pragma once

// Time the plug-ins spend inside the Direct3D objects' methods on the main thread: every method
// of the device, of its Direct3D object, swap chain, textures, surfaces, vertex and index
// buffers, vertex declarations and state blocks runs through a thunk that reads the performance
// counter at the start and at the end of the outermost call made while none of the game's own
// functions runs. Calls made from within the game's functions are the game's, and calls from
// other threads are not timed. The same thunks can time a module's calls into Windows.

#include <cstdint>
#include <string>

namespace device_time {

enum Kind { kDevice, kSystem, kKinds };

// Puts the thunks into the method tables of the device's objects, over whatever stands there
// (other wrappers of the device's methods then count as the device's); once per process, on the
// main thread. The objects whose tables it needs are made through `device_table`, the device's
// methods as they were before any wrapper.
void install(void* device, const void* device_table);

// Puts the thunks into a loaded module's import slots of kernel32, user32 and winmm (except
// the calls that do not return or run other modules' code), so that its time in Windows is
// timed as kSystem; answers how many slots it took.
int wrap_imports(void* module);

// The plug-ins' time inside the objects' methods (kDevice) or the wrapped Windows calls
// (kSystem) since last asked, in performance-counter ticks, and how many calls were timed.
int64_t take_ticks(Kind kind);
unsigned take_calls(Kind kind);

// "NAME=CALLS/US ..." for each wrapped Windows function called since last asked: its calls and
// microseconds per pass, over this many passes.
std::string windows_profile(unsigned passes);

// What timing one call adds to the time outside the measured part, in ticks (measured at
// install).
double overhead_ticks_per_call();

} // namespace device_time
