#pragma once

// The radio controller in the pilot's hands: 17 boxes placed from his hand, wrist, neck and head
// bones, lit by the game's light.

#include "model.h"

#include <vector>

namespace render {

// The controller's triangles for the right and left hand points, the head point and the light
// factors; false (and nothing appended) when the hands are more than 1.5 m from the head.
bool radio_mesh(const float* right_hand, const float* left_hand, const float* head,
                const float* light, std::vector<ModelVertex>& out);

} // namespace render
