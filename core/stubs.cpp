#include "stubs.h"

namespace autotest {
void tick() {}
void abort() {}
} // namespace autotest

namespace audio {
void start() {}
void stop() {}
void set_static(bool) {}
} // namespace audio

namespace ear {
void set(const float*, const float*, const float*) {}
void clear() {}
} // namespace ear
