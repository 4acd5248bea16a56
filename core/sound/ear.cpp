/*
 * Moves the game's audio listener by rewriting address operands inside the game's own code, so
 * that it reads the statics here instead of its camera. Each set call first refreshes the
 * listener's pose. The first one also checks the operands, and they are turned over only if all of
 * them match. While they are turned, further calls just update the pose in place, until clear
 * writes the game's addresses back.
 */
#include "ear.h"

#include "game.h"
#include "patch.h"
#include "ryxlog.h"

#include <cstring>
#include <iterator>

namespace ear {
namespace {

// The module's stand-in for the game camera, laid out like the start of a placeable: 0, the
// listener position, a heading (0), the matrix pointer.
struct Camera {
    uint32_t zero;
    float position[3];
    float heading;
    float* matrix;
};
// The size holds only with 4-byte pointers, which puts position at offset 4 and the matrix pointer
// at 20.
static_assert(sizeof(Camera) == 24);

alignas(16) float g_matrix[16] = {};
Camera g_camera = {0, {0.0f, 0.0f, 0.0f}, 0.0f, g_matrix};

struct Group {
    const sa::AudioSite* sites;
    uint32_t count;
    uint32_t game_value;
};
// The order is tied to module_value: a group's index here selects the replacement address there.
constexpr Group kGroups[4] = {
    {sa::kAudioMatrixPointerSites, std::size(sa::kAudioMatrixPointerSites),
     sa::kCameraMatrixPointerField},
    {sa::kAudioPlacementSites, std::size(sa::kAudioPlacementSites), sa::kCameraPlacementPos},
    {sa::kAudioCameraMatrixSites, std::size(sa::kAudioCameraMatrixSites), sa::kCameraMatrixRight},
    {sa::kAudioCameraSites, std::size(sa::kAudioCameraSites), sa::kCamera},
};
constexpr uint32_t kMaxSites = 64;

// Indexed by group and site, so no group may list more than kMaxSites entries.
uint8_t g_ok[4][kMaxSites] = {};
int g_state = 0; // 0 not tested, 1 every site as expected, 2 some differ
bool g_on = false;

// What the game's code reads in each group while the listener is on.
uint32_t module_value(int group) {
    switch (group) {
    case 0:
        return reinterpret_cast<uintptr_t>(&g_camera.matrix);
    case 1:
        return reinterpret_cast<uintptr_t>(g_camera.position);
    case 2:
        return reinterpret_cast<uintptr_t>(g_matrix);
    default:
        return reinterpret_cast<uintptr_t>(&g_camera);
    }
}

void check() {
    int passed = 0, total = 0;
    for (int g = 0; g < 4; ++g) {
        for (uint32_t i = 0; i < kGroups[g].count; ++i) {
            const sa::AudioSite& site = kGroups[g].sites[i];
            uint32_t value = 0;
            std::memcpy(&value, sa::at<const void>(site.operand), 4);
            // The byte in front of the operand must match as well, so the right value inside a
            // different instruction does not pass.
            const uint8_t before = *sa::at<const uint8_t>(site.operand - 1);
            g_ok[g][i] = value == kGroups[g].game_value && before == site.byte;
            passed += g_ok[g][i];
            ++total;
        }
    }
    g_state = passed == total ? 1 : 2;
    ryxlog::write("ear: %d of %d audio camera reads as expected%s", passed, total,
                  g_state == 1 ? "" : "; the game's sounds stay at the camera");
}

void rewrite(bool to_listener) {
    for (int g = 0; g < 4; ++g) {
        const uint32_t value = to_listener ? module_value(g) : kGroups[g].game_value;
        for (uint32_t i = 0; i < kGroups[g].count; ++i)
            if (g_ok[g][i])
                patch::write(kGroups[g].sites[i].operand, &value, 4, nullptr);
    }
}

} // namespace

void set(const float* position, const float* forward, const float* up) {
    // The pose is written before any operand is turned, so the game never reads the initial zero
    // matrix. Right, forward, up and position start at floats 0, 4, 8 and 12.
    axes(forward, up, g_matrix, g_matrix + 4, g_matrix + 8);
    std::memcpy(g_matrix + 12, position, 3 * sizeof(float));
    std::memcpy(g_camera.position, position, sizeof g_camera.position);
    if (g_on)
        return;
    if (g_state == 0)
        check();
    // State 2 is final: the check is not repeated, and later calls end here without touching the
    // game's code.
    if (g_state != 1)
        return;
    rewrite(true);
    g_on = true;
    static ryxlog::Recurring lines{"ear: the game's sounds heard from the pilot", 10};
    if (ryxlog::may_write(lines))
        ryxlog::write("ear: the game's sounds heard from the pilot at %.1f %.1f %.1f", position[0],
                      position[1], position[2]);
}

void clear() {
    if (!g_on)
        return;
    rewrite(false);
    g_on = false;
    static ryxlog::Recurring lines{"ear: the game's sounds heard from the camera again", 10};
    if (ryxlog::may_write(lines))
        ryxlog::write("ear: the game's sounds heard from the camera again");
}

bool on() {
    return g_on;
}

} // namespace ear
