#pragma once

#include <windows.h>

// A key edge detector: pressed() is true exactly once per press. The first reading of a key
// never fires, so a key already held when the detector starts counts only after it was
// released and pressed again. Each user keeps its own state.
namespace keys {

struct Edges {
    bool seen[256];
    bool was_down[256];
};

inline bool pressed(Edges& edges, int vk) {
    const bool down = (GetAsyncKeyState(vk) & 0x8000) != 0;
    if (edges.seen[vk] && down && !edges.was_down[vk]) {
        edges.was_down[vk] = true;
        return true;
    }
    edges.was_down[vk] = down;
    edges.seen[vk] = true;
    return false;
}

} // namespace keys
