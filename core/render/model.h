#pragma once

// The drone's model: a small quadcopter of shaded boxes, with translucent discs for propellers
// that spin fast, built from the drone's pose as one triangle list.

#include "drone/drone.h"

#include <cstdint>
#include <vector>

namespace render {

struct ModelVertex {
    float x, y, z;
    uint32_t color; // ARGB
};
static_assert(sizeof(ModelVertex) == 16);
constexpr uint32_t kModelFvf = 0x42;
// Above this spin rate a propeller is drawn as a disc.
constexpr float kDiscSpin = 1000.0f;
constexpr int kDiscTriangles = 20;
// 15 boxes of 12 triangles; each disc has 8 more than the blade it replaces.
constexpr int kModelMaxVertices = 3 * (15 * 12 + 4 * (kDiscTriangles - 12));

// The light factors of a frame from the game's two lighting colours: 0.4 of the directional
// light's and all of the ambient light's, each channel within 0.05..1.
void model_light(const float* directional, const float* ambient, float* out);

// Appends the model's triangles for the pose, shaded with the light factors, to out (which is
// emptied first). False when the pose is not made of finite numbers; out is then empty.
bool build_model(const drone::ModelPose& pose, const float* light, std::vector<ModelVertex>& out);

} // namespace render
