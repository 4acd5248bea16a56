#include "world.h"

namespace world {

// The world is not cast into yet: every ray misses.
int raycast(void*, const float*, const float*, float, ryx_raycast_hit*) {
    return 0;
}
int raycast_ex(void*, const float*, const float*, float, ryx_raycast_hit_ex*) {
    return 0;
}

} // namespace world
