#include "anims.h"

#include "entities.h"
#include "game_time.h"
#include "game_vars.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

using namespace game_vars;
using records::Entity;
using records::Matrix;

namespace {

// What an animation does to the skeleton: where it holds the hands and arms (and legs).
enum Pose { kIdle, kPilot, kSeated, kPoses };

// An animation as the game lays it out, its block's index at byte 12; name and pose are the
// stand-in's own.
struct Hierarchy {
    uint32_t name_hash;
    void* sequences;
    int16_t sequence_count;
    uint8_t pad10[2];
    int32_t block;
    float total_time;
    const char* name;
    Pose pose;
};
static_assert(offsetof(Hierarchy, block) == 12);

// An entry of the game's block table. The loaded flag at byte 16 is what plug-ins read.
struct Block {
    char name[16];
    uint8_t loaded;
    uint8_t pad17;
    int16_t refs;
    int32_t first; // index of its first animation in g_anims
    int32_t count;
    int32_t pending; // passes until a requested block is in; 0 when none is asked for
};
static_assert(sizeof(Block) == 32 && offsetof(Block, loaded) == 16);

constexpr struct {
    const char* name;
    int first, count;
} kBlocks[] = {{"ped", 0, 4}, {"bar", 4, 1}, {"car", 5, 1}, {"otb", 6, 2}, {"gangs", 8, 1}};
constexpr int kBlockCount = sizeof kBlocks / sizeof kBlocks[0];

Hierarchy g_anims[] = {
    {0, nullptr, 0, {}, 0, 1.0f, "idle_stance", kIdle},
    {0, nullptr, 0, {}, 0, 1.0f, "walk_player", kIdle},
    {0, nullptr, 0, {}, 0, 1.0f, "car_sit", kSeated},
    {0, nullptr, 0, {}, 0, 1.0f, "car_sitp", kSeated},
    {0, nullptr, 0, {}, 1, 1.0f, "barserve_loop", kIdle},
    {0, nullptr, 0, {}, 2, 1.0f, "car_getin_lhs", kSeated},
    {0, nullptr, 0, {}, 3, 1.0f, "betslp_loop", kPilot},
    {0, nullptr, 0, {}, 3, 1.0f, "betslp_in", kPilot},
    {0, nullptr, 0, {}, 4, 1.0f, "prtial_gngtlka", kIdle},
};
constexpr int kAnimCount = sizeof g_anims / sizeof g_anims[0];

// Animations by move group and id: the groups of ordinary pedestrians (0) and of the player
// (54) both walk (id 0) and stand (id 3).
constexpr int kIdIdle = 3, kPlayerGroup = 54;
const char* by_group_and_id(int group, int id) {
    if (group != 0 && group != kPlayerGroup)
        return nullptr;
    return id == 0 ? "walk_player" : id == kIdIdle ? "idle_stance" : nullptr;
}

constexpr uint16_t kPartial = 0x10, kStartAndLoop = 3;
constexpr float kBlendRate = 4.0f; // the game's usual blend rate, per second

// An animation blended into a model, laid out as the game's: its animation at 0x14, blend
// amount at 0x18, flags at 0x2E (0x10 partial).
using records::Clump;
struct Association {
    void* vtable;
    uint8_t pad4[16];
    Hierarchy* hierarchy;
    float blend;
    float blend_delta; // per second
    float time;
    float speed;
    float time_step;
    int16_t id;
    uint16_t flags;
    Clump* clump; // the stand-in's own
    bool used;
};
static_assert(offsetof(Association, hierarchy) == 0x14 && offsetof(Association, blend) == 0x18 &&
              offsetof(Association, flags) == 0x2E);

// A bone's frame data: its flags first (0x02: the animation leaves its rotation alone).
struct BoneFrame {
    uint8_t flags;
    uint8_t pad1[3];
    int32_t id;
};
constexpr uint8_t kKeepRotation = 0x02;

// The bone hierarchy of a skinned model: its bone count and matrix array.
struct Skeleton {
    int32_t flags;
    int32_t count;
    Matrix* matrices;
};

// The bones, with where each sits relative to the model's frame (right, forward, up) in the
// idle, pilot's and seated poses. The left arm and leg mirror the right ones (id + 10).
struct Bone {
    int id;
    float at[kPoses][3];
};
constexpr Bone kCentreBones[] = {
    {1, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},                              // pelvis
    {2, {{0, 0, 0.3f}, {0, 0, 0.3f}, {0, 0, 0.3f}}},                     // spine
    {3, {{0, 0, 0.6f}, {0, 0, 0.6f}, {0, 0, 0.6f}}},                     // spine 1
    {4, {{0, 0, 1.25f}, {0, 0, 1.25f}, {0, 0, 1.25f}}},                  // upper torso
    {5, {{0, 0, 1.5f}, {0, 0, 1.5f}, {0, 0, 1.5f}}},                     // neck
    {6, {{0, .04f, 1.58f}, {0, .04f, 1.58f}, {0, .04f, 1.58f}}},         // jaw
    {7, {{0, .06f, 1.72f}, {0, .06f, 1.72f}, {0, .06f, 1.72f}}},         // brows
    {8, {{0, 0, 1.65f}, {0, 0, 1.65f}, {0, 0, 1.65f}}},                  // head
    {201, {{0, .05f, .85f}, {0, .05f, .85f}, {0, .05f, .85f}}},          // belly
    {301, {{.1f, .08f, 1.2f}, {.1f, .08f, 1.2f}, {.1f, .08f, 1.2f}}},    // right chest
    {302, {{-.1f, .08f, 1.2f}, {-.1f, .08f, 1.2f}, {-.1f, .08f, 1.2f}}}, // left chest
};
constexpr Bone kRightBones[] = {
    {21, {{.2f, 0, 1.3f}, {.2f, 0, 1.3f}, {.2f, 0, 1.3f}}},               // upper arm
    {22, {{.24f, 0, .8f}, {.22f, .1f, .85f}, {.25f, .2f, .8f}}},          // forearm
    {23, {{.24f, .015f, .59f}, {.175f, .25f, .92f}, {.23f, .3f, .865f}}}, // forearm twist
    {24, {{.24f, .03f, .38f}, {.13f, .37f, 1.08f}, {.21f, .4f, .93f}}},   // wrist
    {25, {{.24f, .05f, .3f}, {.12f, .42f, 1.1f}, {.2f, .45f, .95f}}},     // hand
    {41, {{.1f, 0, 0}, {.1f, 0, 0}, {.1f, 0, 0}}},                        // thigh
    {42, {{.1f, 0, -.5f}, {.1f, 0, -.5f}, {.1f, .45f, -.05f}}},           // calf
    {43, {{.1f, 0, -.95f}, {.1f, 0, -.95f}, {.1f, .5f, -.5f}}},           // foot
    {44, {{.1f, .1f, -1.0f}, {.1f, .1f, -1.0f}, {.1f, .6f, -.55f}}},      // toe
};
constexpr int kBoneCount =
    sizeof kCentreBones / sizeof kCentreBones[0] + 2 * (sizeof kRightBones / sizeof kRightBones[0]);
Bone g_bones[kBoneCount];

constexpr int kMaxAnims = 6; // associations a model holds at once

} // namespace

// A pedestrian's model: its frame, the animations blended into it, its bones' frame data and
// its skeleton.
struct records::Clump {
    Entity* owner;
    Matrix frame; // where the skeleton is posed from
    Association anims[kMaxAnims];
    BoneFrame bones[kBoneCount];
    Skeleton skeleton;
    Matrix matrices[kBoneCount];
};

namespace {

Clump g_clumps[records::kPedSlots];

struct Counts {
    unsigned requests, blends, matrix_to_model, model_frame, skeleton;
} g_counts;

Block* blocks() {
    return &var<Block>(kAnimBlocks);
}

bool is_clump(const Clump* c) {
    return c >= g_clumps && c < g_clumps + records::kPedSlots && c->owner;
}

int block_named(const char* name) {
    for (int i = 0; name && i < kBlockCount; ++i)
        if (strcasecmp(blocks()[i].name, name) == 0)
            return i;
    return -1;
}

Hierarchy* anim_named(const char* name) {
    for (Hierarchy& h : g_anims)
        if (strcasecmp(h.name, name) == 0)
            return &h;
    return nullptr;
}

bool block_loaded(int block) {
    return block >= 0 && block < kBlockCount && blocks()[block].loaded;
}

int bone_index(int id) {
    for (int i = 0; i < kBoneCount; ++i)
        if (g_bones[i].id == id)
            return i;
    return -1;
}

Association* slot_for(Clump& c, Hierarchy* h) {
    for (Association& a : c.anims)
        if (a.used && a.hierarchy == h)
            return &a;
    Association* weakest = nullptr;
    for (Association& a : c.anims) {
        if (!a.used)
            return &a;
        if (!weakest || a.blend < weakest->blend)
            weakest = &a;
    }
    return weakest;
}

void start(Association* a, Clump& c, Hierarchy* h, uint16_t flags, float blend, float delta) {
    *a = {};
    a->clump = &c;
    a->used = true;
    a->hierarchy = h;
    a->flags = flags;
    a->blend = blend;
    a->blend_delta = delta;
    a->speed = 1.0f;
    a->id = static_cast<int16_t>(h - g_anims);
}

// The game's blend: the animation comes in at `delta` a second (at once without a rate), and a
// full-body one sends the other full-body ones out at the same rate.
Association* blend(Clump& c, Hierarchy* h, uint16_t flags, float delta) {
    if (!h || !block_loaded(h->block))
        return nullptr;
    Association* a = slot_for(c, h);
    if (!a->used || a->hierarchy != h)
        start(a, c, h, flags, delta > 0 ? 0.0f : 1.0f, 0.0f);
    a->flags = flags;
    a->blend_delta = delta > 0 ? delta : 0.0f;
    if (delta <= 0)
        a->blend = 1.0f;
    if (!(flags & kPartial))
        for (Association& other : c.anims)
            if (other.used && &other != a && !(other.flags & kPartial)) {
                if (delta > 0)
                    other.blend_delta = -delta;
                else
                    other.used = false;
            }
    return a;
}

// Where the blended animations hold a bone, relative to the model's frame: the poses weighed
// by the blend amounts of the full-body animations.
void pose_of(const Clump& c, const Bone& bone, float* local) {
    float sum = 0, acc[3] = {};
    for (const Association& a : c.anims) {
        if (!a.used || !a.hierarchy || (a.flags & kPartial) || a.blend <= 0)
            continue;
        sum += a.blend;
        for (int k = 0; k < 3; ++k)
            acc[k] += a.blend * bone.at[a.hierarchy->pose][k];
    }
    for (int k = 0; k < 3; ++k)
        local[k] = sum > 1e-4f ? acc[k] / sum : bone.at[kIdle][k];
}

void skeleton_of(Clump& c) {
    const Matrix& f = c.frame;
    for (int i = 0; i < kBoneCount; ++i) {
        float l[3];
        pose_of(c, g_bones[i], l);
        Matrix& m = c.matrices[i];
        m = f;
        for (int k = 0; k < 3; ++k)
            m.pos[k] = f.pos[k] + f.right[k] * l[0] + f.forward[k] * l[1] + f.up[k] * l[2];
    }
}

void matrix_to_model_of(Entity* e) {
    if (e && e->matrix && is_clump(e->clump))
        e->clump->frame = *e->matrix;
}

// A bone's world position plus the offset in `out`, turned with the bone; the entity's
// position when it has no such bone.
float* bone_position(Entity* e, float* out, int bone, bool update) {
    if (!e)
        return out;
    const int i = bone_index(bone);
    if (!is_clump(e->clump) || i < 0) {
        const float* p = e->matrix ? e->matrix->pos : e->placement;
        for (int k = 0; k < 3; ++k)
            out[k] += p[k];
        return out;
    }
    if (update)
        skeleton_of(*e->clump);
    const Matrix& m = e->clump->matrices[i];
    const float o[3] = {out[0], out[1], out[2]};
    for (int k = 0; k < 3; ++k)
        out[k] = m.pos[k] + m.right[k] * o[0] + m.forward[k] * o[1] + m.up[k] * o[2];
    return out;
}

void unload(int block) {
    Block& b = blocks()[block];
    b.loaded = 0;
    b.pending = 0;
    for (Clump& c : g_clumps)
        for (Association& a : c.anims)
            if (a.used && a.hierarchy && a.hierarchy->block == block)
                a.used = false; // an animation of a block that is gone does not play
}

Clump* cj_clump() {
    Entity* cj = entities::player();
    return cj && is_clump(cj->clump) ? cj->clump : nullptr;
}

std::string report() {
    std::string out = "anims";
    char t[96];
    const char* sep = " ";
    Clump* c = cj_clump();
    for (int i = 0; c && i < kMaxAnims; ++i)
        if (const Association& a = c->anims[i]; a.used) {
            std::snprintf(t, sizeof t, "%s%s:%.3f%s", sep, a.hierarchy->name, a.blend,
                          (a.flags & kPartial) ? ":p" : "");
            out += t;
            sep = ",";
        }
    if (*sep == ' ')
        out += " none";
    out += " keep";
    sep = " ";
    for (int i = 0; c && i < kBoneCount; ++i)
        if (c->bones[i].flags & kKeepRotation) {
            std::snprintf(t, sizeof t, "%s%d", sep, c->bones[i].id);
            out += t;
            sep = ",";
        }
    if (*sep == ' ')
        out += " none";
    out += " blocks";
    for (int i = 0; i < kBlockCount; ++i) {
        const Block& b = blocks()[i];
        std::snprintf(t, sizeof t, "%s %s refs %d %s", i ? ";" : "", b.name, b.refs,
                      b.loaded    ? "loaded"
                      : b.pending ? "requested"
                                  : "unloaded");
        out += t;
    }
    return out;
}

} // namespace

// The game's functions.
extern "C" {

void tb_request_model(int id, int) {
    game_time::Scope scope;
    ++g_counts.requests;
    entities::request_model(id);
    const int block = id - kFirstAnimModel;
    if (block < 0 || block >= kBlockCount)
        return;
    Block& b = blocks()[block];
    if (!b.loaded && !b.pending)
        b.pending = 2;
}
int tb_anim_block_index(const char* name) {
    game_time::Scope scope;
    return block_named(name);
}
void tb_anim_add_ref(int block) {
    game_time::Scope scope;
    if (block >= 0 && block < kBlockCount)
        ++blocks()[block].refs;
}
void tb_anim_remove_ref(int block) {
    game_time::Scope scope;
    if (block >= 0 && block < kBlockCount && blocks()[block].refs > 0)
        --blocks()[block].refs;
}
Hierarchy* tb_find_anim(const char* name, const Block* entry) {
    game_time::Scope scope;
    const long block = entry - blocks();
    if (!name || block < 0 || block >= kBlockCount || !entry->loaded)
        return nullptr;
    for (int i = entry->first; i < entry->first + entry->count; ++i)
        if (strcasecmp(g_anims[i].name, name) == 0)
            return &g_anims[i];
    return nullptr;
}
Association* tb_blend_hierarchy(Clump* c, Hierarchy* h, int flags, float delta) {
    game_time::Scope scope;
    ++g_counts.blends;
    if (!is_clump(c) || h < g_anims || h >= g_anims + kAnimCount)
        return nullptr;
    return blend(*c, h, static_cast<uint16_t>(flags), delta);
}
Association* tb_blend_by_id(Clump* c, int group, int id, float delta) {
    game_time::Scope scope;
    ++g_counts.blends;
    const char* name = by_group_and_id(group, id);
    if (!is_clump(c) || !name)
        return nullptr;
    return blend(*c, anim_named(name), kStartAndLoop, delta);
}
BoneFrame* tb_bone_frame_data(Clump* c, int bone) {
    game_time::Scope scope;
    const int i = bone_index(bone);
    return is_clump(c) && i >= 0 ? &c->bones[i] : nullptr;
}
Association* tb_first_association(Clump* c) {
    game_time::Scope scope;
    if (!is_clump(c))
        return nullptr;
    for (Association& a : c->anims)
        if (a.used)
            return &a;
    return nullptr;
}
Association* tb_next_association(Association* a) {
    game_time::Scope scope;
    if (!a || !is_clump(a->clump))
        return nullptr;
    Clump& c = *a->clump;
    for (Association* n = a + 1; n < c.anims + kMaxAnims; ++n)
        if (n->used)
            return n;
    return nullptr;
}
void THISCALL tb_matrix_to_model(Entity* e) {
    game_time::Scope scope;
    ++g_counts.matrix_to_model;
    matrix_to_model_of(e);
}
void THISCALL tb_update_model_frame(Entity*) {
    game_time::Scope scope;
    ++g_counts.model_frame; // the model's frame is its matrix here: nothing more to do
}
void THISCALL tb_update_skeleton(Entity* e) {
    game_time::Scope scope;
    ++g_counts.skeleton;
    if (e && is_clump(e->clump))
        skeleton_of(*e->clump);
}
Skeleton* tb_bone_hierarchy(Clump* c) {
    game_time::Scope scope;
    return is_clump(c) ? &c->skeleton : nullptr;
}
Matrix* tb_hierarchy_matrices(Skeleton* s) {
    game_time::Scope scope;
    return s ? s->matrices : nullptr;
}
int tb_bone_index(Skeleton* s, int bone) {
    game_time::Scope scope;
    return s ? bone_index(bone) : -1;
}
float* THISCALL tb_bone_position(Entity* e, float* out, int bone, bool update) {
    game_time::Scope scope;
    return bone_position(e, out, bone, update);
}
float* THISCALL tb_bone_position_fast(Entity* e, float* out, int bone, bool update) {
    game_time::Scope scope;
    return bone_position(e, out, bone, update);
}

} // extern "C"

namespace anims {

void init() {
    int n = 0;
    for (const Bone& b : kCentreBones)
        g_bones[n++] = b;
    for (const Bone& b : kRightBones) {
        g_bones[n++] = b;
        Bone left = b;
        left.id += 10;
        for (auto& at : left.at)
            at[0] = -at[0];
        g_bones[n++] = left;
    }
    for (int i = 0; i < kBlockCount; ++i) {
        Block& b = blocks()[i];
        b = {};
        std::snprintf(b.name, sizeof b.name, "%s", kBlocks[i].name);
        b.first = kBlocks[i].first;
        b.count = kBlocks[i].count;
    }
    blocks()[block_named("ped")].loaded = 1;
}

records::Clump* new_clump(Entity* ped, int slot) {
    Clump& c = g_clumps[slot];
    c = {};
    c.owner = ped;
    c.frame = *ped->matrix;
    for (int i = 0; i < kBoneCount; ++i)
        c.bones[i].id = g_bones[i].id;
    c.skeleton.count = kBoneCount;
    c.skeleton.matrices = c.matrices;
    start(&c.anims[0], c, anim_named("idle_stance"), kStartAndLoop, 1.0f, 0.0f);
    skeleton_of(c);
    return &c;
}

bool play_alone(records::Clump* clump, const char* name) {
    Hierarchy* h = anim_named(name);
    return is_clump(clump) && blend(*clump, h, kStartAndLoop, 0.0f);
}

void blend_in(records::Clump* clump, const char* name) {
    if (is_clump(clump))
        blend(*clump, anim_named(name), kStartAndLoop, kBlendRate);
}

void sync_model(Entity* ped) {
    matrix_to_model_of(ped);
}

void pre_render(Entity* ped) {
    matrix_to_model_of(ped);
    if (ped && is_clump(ped->clump))
        skeleton_of(*ped->clump);
}

bool bone_world(const Entity* ped, int bone, float* out) {
    const int i = bone_index(bone);
    if (!ped || !is_clump(ped->clump) || i < 0)
        return false;
    std::memcpy(out, ped->clump->matrices[i].pos, 3 * sizeof(float));
    return true;
}

void step(float dt) {
    for (Clump& c : g_clumps) {
        if (!c.owner)
            continue;
        for (Association& a : c.anims) {
            if (!a.used || a.blend_delta == 0)
                continue;
            a.blend += a.blend_delta * dt;
            if (a.blend >= 1.0f) {
                a.blend = 1.0f;
                a.blend_delta = 0;
            } else if (a.blend <= 0.0f) {
                a.used = false;
            }
        }
    }
}

void stream() {
    for (int i = 0; i < kBlockCount; ++i) {
        Block& b = blocks()[i];
        if (b.pending > 0 && --b.pending == 0)
            b.loaded = 1;
    }
}

std::string counts() {
    char t[160];
    std::snprintf(t, sizeof t,
                  "requests=%u blends=%u matrix_to_model=%u model_frame=%u skeleton=%u",
                  g_counts.requests, g_counts.blends, g_counts.matrix_to_model,
                  g_counts.model_frame, g_counts.skeleton);
    return t;
}

namespace {

// bone ID [update]: CJ's bone in the world, from his skeleton's matrices or (update) through
// the game's function.
std::string bone_command(const char* rest) {
    char arg[16] = {};
    int bone = 0;
    const int n = std::sscanf(rest, "%d %15s", &bone, arg);
    Entity* cj = entities::player();
    float p[3] = {};
    if (n < 1 || !cj || !is_clump(cj->clump) || bone_index(bone) < 0)
        return "err no bone";
    if (n == 2 && std::strcmp(arg, "update") == 0) { // through the game's function
        using Fn = float*(THISCALL*)(Entity*, float*, int, bool);
        reinterpret_cast<Fn>(kBonePosition)(cj, p, bone, true);
    } else {
        bone_world(cj, bone, p);
    }
    char t[96];
    std::snprintf(t, sizeof t, "ok %.3f %.3f %.3f", p[0], p[1], p[2]);
    return t;
}

// anim unload NAME [force]: as the streaming frees memory, refused while referenced.
std::string unload_command(int block, const char* name, const char* arg) {
    const int refs = blocks()[block].refs;
    if (refs > 0 && std::strcmp(arg, "force") != 0)
        return std::string("err ") + name + " has " + std::to_string(refs) + " references";
    unload(block);
    return "ok";
}

// anim blend NAME: through the game's lookup and blend.
std::string blend_command(Clump* c, const char* name) {
    Hierarchy* h = anim_named(name);
    using FindFn = Hierarchy* (*)(const char*, Block*);
    using BlendFn = Association* (*)(Clump*, Hierarchy*, int, float);
    if (h)
        h = reinterpret_cast<FindFn>(kFindAnim)(name, &blocks()[h->block]);
    if (!h || !reinterpret_cast<BlendFn>(kBlendHierarchy)(c, h, kStartAndLoop, kBlendRate))
        return std::string("err no loaded animation ") + name;
    return "ok";
}

// anim play NAME BLEND [partial]: held at that blend amount, the others left as they are.
std::string play_command(Clump* c, const char* name, float value, const char* rest) {
    char partial[16] = {};
    std::sscanf(rest, "%*s %*s %*s %15s", partial);
    Hierarchy* h = anim_named(name);
    if (!h || !block_loaded(h->block))
        return std::string("err no loaded animation ") + name;
    Association* a = slot_for(*c, h);
    start(a, *c, h,
          static_cast<uint16_t>(kStartAndLoop |
                                (std::strcmp(partial, "partial") == 0 ? kPartial : 0)),
          value, 0.0f);
    return "ok";
}

// anim [request|ref|unload|keep|blend|play ...]: CJ's animations and their blocks.
std::string anim_command(const char* rest) {
    char word[32] = {}, name[32] = {}, arg[16] = {};
    float value = 0;
    const int n = std::sscanf(rest, "%31s %31s %15s", word, name, arg);
    const std::string w = n >= 1 ? word : "";
    const int block = block_named(name);
    const bool remove = std::strcmp(arg, "remove") == 0;
    Clump* c = cj_clump();
    if (w.empty())
        return "ok " + report();
    if (w == "request" && block >= 0) { // NAME: streamed through the game's request
        reinterpret_cast<void (*)(int, int)>(kRequestModel)(kFirstAnimModel + block, 0x18);
        return "ok";
    }
    if (w == "ref" && block >= 0 && (std::strcmp(arg, "add") == 0 || remove)) {
        // NAME add|remove: through the game's functions
        reinterpret_cast<void (*)(int)>(remove ? kAnimRemoveRef : kAnimAddRef)(block);
        return "ok";
    }
    if (w == "unload" && block >= 0)
        return unload_command(block, name, arg);
    if (w == "keep" && c && bone_index(std::atoi(name)) >= 0 &&
        (std::strcmp(arg, "on") == 0 || std::strcmp(arg, "off") == 0)) {
        uint8_t& flags = c->bones[bone_index(std::atoi(name))].flags;
        flags = std::strcmp(arg, "on") == 0 ? flags | kKeepRotation : flags & ~kKeepRotation;
        return "ok";
    }
    if (w == "blend" && c)
        return blend_command(c, name);
    if (w == "play" && c && std::sscanf(arg, "%f", &value) == 1)
        return play_command(c, name, value, rest);
    return std::string("err anim ") + rest;
}

} // namespace

bool command(const std::string& verb, const char* rest, std::string& answer) {
    if (verb == "bone")
        answer = bone_command(rest);
    else if (verb == "anim")
        answer = anim_command(rest);
    else
        return false;
    return true;
}

} // namespace anims
