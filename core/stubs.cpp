#include "stubs.h"

namespace autotest {
void tick() {}
void abort() {}
} // namespace autotest

namespace standin {
void tick() {}
void install_hooks() {}
} // namespace standin

namespace damage {
void install_hooks() {}
} // namespace damage

namespace ear {
void clear() {}
} // namespace ear

namespace video {
bool start() {
    return false;
}
void shutdown() {}
} // namespace video

namespace render {
void drone_model(IDirect3DDevice9*) {}
void frame(IDirect3DDevice9*, bool) {}
void release() {}
bool begin_kept_ui(IDirect3DDevice9*) {
    return false;
}
void end_kept_ui(IDirect3DDevice9*) {}
} // namespace render
