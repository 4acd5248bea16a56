#include "stubs.h"

namespace autotest {
void tick() {}
void abort() {}
} // namespace autotest

namespace damage {
void install_hooks() {}
void reset() {}
void update(ryx_drone*, const ryx_frame&, float) {}
} // namespace damage

namespace wind {
void reset() {}
void update(float, const float*) {}
} // namespace wind

namespace effects {
void on_frame(const ryx_frame&) {}
} // namespace effects

namespace sfx {
void play(int frontend_sound) {
    sa::frontend_sound(frontend_sound);
}
void on_frame(const ryx_frame&) {}
} // namespace sfx

namespace audio {
void start() {}
void stop() {}
void set_static(bool) {}
} // namespace audio

namespace ear {
void set(const float*, const float*, const float*) {}
void clear() {}
} // namespace ear
