#pragma once

// The stand-in's animations and skeletons: the game's animation block table and streaming,
// each pedestrian's model (clump) with the animations blended into it, the frame data of its
// bones, and its skeleton, whose bone matrices follow the model's frame in the pose that the
// blended animations give.

#include "records.h"

#include <string>

namespace anims {

// Fills the block table; the "ped" block is loaded from the start.
void init();

// The model of the pedestrian in pool slot `slot`, reset: at the entity's matrix, playing his
// move group's standing idle alone.
records::Clump* new_clump(records::Entity* ped, int slot);

// Plays the named animation (of a loaded block) alone at full blend, as the game does when it
// puts a pedestrian into a seat or out of it at once; false when there is none.
bool play_alone(records::Clump* clump, const char* name);
// Blends the named animation in at the game's usual rate, the others out.
void blend_in(records::Clump* clump, const char* name);

// The game's own use of its model functions, not counted as calls of them: the pedestrian's
// matrix to his model (after his control processing moved him); and that with his skeleton
// updated, before the game draws him.
void sync_model(records::Entity* ped);
void pre_render(records::Entity* ped);
// The world position of a bone from the skeleton's matrices; false without it.
bool bone_world(const records::Entity* ped, int bone, float* out);

// One pass of the world: the blend amounts move by their rates over dt seconds.
void step(float dt);
// One pass of the streaming: a requested block is loaded two passes after the request.
void stream();

// "name=count ..." of the animation and skeleton functions.
std::string counts();

// anim ... and bone ...; false when the verb is neither.
bool command(const std::string& verb, const char* rest, std::string& answer);

} // namespace anims
