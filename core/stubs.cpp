#include "stubs.h"

namespace autotest {
void tick() {}
void abort() {}
} // namespace autotest
