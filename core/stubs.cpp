#include "stubs.h"

namespace autotest {
void tick() {}
void abort() {}
} // namespace autotest

namespace standin {
void tick() {}
void install_hooks() {}
void home(float* out) {
    out[0] = out[1] = out[2] = 0.0f;
    if (sa::CPlaceable* cj = sa::find_player_ped()) {
        const sa::CVector p = sa::position(cj);
        out[0] = p.x;
        out[1] = p.y;
        out[2] = p.z;
    }
}
void update(const float*) {}
void end(bool) {}
} // namespace standin

namespace pilot {
void hold(sa::CPlaceable*, bool) {}
} // namespace pilot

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

