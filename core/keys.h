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

// One reading of a key that is down or not.
inline bool edge(Edges& edges, int vk, bool down) {
    const bool fired = edges.seen[vk] && down && !edges.was_down[vk];
    edges.was_down[vk] = down;
    edges.seen[vk] = true;
    return fired;
}

inline bool pressed(Edges& edges, int vk) {
    return edge(edges, vk, (GetAsyncKeyState(vk) & 0x8000) != 0);
}

} // namespace keys
