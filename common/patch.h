#pragma once

#include <cstddef>
#include <cstdint>

// Changes to the running game executable, each recorded so that restore_all can undo it.
// Every library that links this code keeps its own record list.
namespace patch {

// True when the executable is the 1.0 US build (the word 0x94BF at 0x82457C).
bool is_sa_10_us();

// Writes raw bytes into code or data, saving the previous bytes to old_out when it is given.
// Not recorded: a caller that wants to undo it writes the old bytes back itself.
void write(uint32_t address, const void* bytes, size_t count, void* old_out);

// Points the CALL rel32 at site to hook. Returns what the call reached before (vanilla or
// another module's hook, which the hook must call on through), or null when site holds no CALL
// (or, out of memory, the patch cannot be recorded).
void* redirect_call(uint32_t site, uint32_t vanilla, const void* hook);

// Replaces the first count (5..16) bytes of a function with a JMP to hook when they equal
// expected. Returns a trampoline that runs the displaced bytes and continues in the function,
// or null when refused (or when the patch cannot be recorded).
void* detour(uint32_t site, const void* expected, size_t count, const void* hook);

// Stores value in the 32-bit word at address and returns the previous value. Out of memory for
// its record, the word stays as it is.
uint32_t replace_pointer(uint32_t address, uint32_t value);

// Undoes every recorded patch of this module, newest first, and empties the record list.
void restore_all();

// Number of patches currently recorded.
size_t saved_count();

} // namespace patch
