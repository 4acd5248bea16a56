// CJ as the pilot. On foot he plays "betslp_loop" of the animation block "otb" with his upper
// body, neck and head kept out of the animation; taken out of his car he keeps the seat
// animation. While his body stands in at the drone he is moved, for the game's scene
// rendering only, to his home (or into his seat) and made visible there, then moved back.

#include "pilot.h"

#include "drone/drone.h"
#include "patch.h"
#include "render/render.h"
#include "ryxlog.h"

#include <cstring>

namespace pilot {
namespace {

constexpr const char* kBlock = "otb";
constexpr const char* kAnim = "betslp_loop";
// A bone's index in this table is its bit number in g_kept, so changing the order or length also
// means changing the loops that run to 8.
constexpr int kKeptBones[8] = {4, 5, 6, 7, 8, 201, 301, 302};
constexpr int kStartAndLoop = 3;
constexpr float kBlendDelta = 4.0f;
constexpr int kIdle = 3;
constexpr uint8_t kKeepRotation = 0x02;
constexpr uint16_t kPartial = 0x10;
constexpr float kMinBlend = 0.05f;

struct Saved {
    sa::VoidFn construct_render_list;
    sa::VoidFn render_effects;
    sa::VoidFn peds_after_prerender;
};
// The calls that the hooks replaced, as redirect returned them; each hook passes control on
// through its entry here.
Saved g;

// The pedestrian hold posed last, null when nobody is posed. He may be gone by now, so release
// compares him with the current player before it uses his model.
sa::CPlaceable* g_posed = nullptr;
void* g_anim = nullptr;
bool g_anim_ref = false; // a reference on the "otb" block is held
int32_t g_block = -1;
// Block of the seat animation on which away holds a reference, -1 when it holds none.
int32_t g_seat_block = -1;
// Bones whose flag was set here. A bone that already had the flag gets no bit, so clearing leaves
// the game's own setting alone.
uint32_t g_kept = 0;
void* g_kept_clump = nullptr;
bool g_away = false;
sa::CVector g_home{0.0f, 0.0f, 0.0f};
bool g_seated = false;
Seat g_seat{-1, {}, {}, {}, {}, nullptr};
// True while CJ's matrix holds the home or seat pose and g_saved_pos and g_saved_axes hold his
// pose at the drone.
bool g_swapped = false;
float g_saved_pos[3];
float g_saved_axes[9];

Seat empty_seat() {
    return Seat{-1, {}, {}, {}, {}, nullptr};
}

// CJ on foot (the player's pedestrian, not in a vehicle), or null.
sa::CPlaceable* cj_on_foot() {
    sa::CPlaceable* cj = sa::find_player_ped();
    return cj && !sa::find_player_vehicle() ? cj : nullptr;
}

// Flags are taken back only on the model they were set on. For another model, or null, the record
// is just forgotten, since the old frames may no longer exist.
void clear_kept(void* clump) {
    if (clump && clump == g_kept_clump)
        for (int i = 0; i < 8; ++i)
            if (g_kept & (1u << i))
                if (uint8_t* flags = sa::bone_frame_flags(clump, kKeptBones[i]))
                    *flags &= static_cast<uint8_t>(~kKeepRotation);
    g_kept_clump = nullptr;
    g_kept = 0;
}

// Ends the swap even when CJ or his matrix is gone: the flag drops first, so a stale pose is not
// written later.
void swap_out(bool skeleton) {
    g_swapped = false;
    sa::CPlaceable* cj = sa::find_player_ped();
    float* m = cj ? sa::matrix(cj) : nullptr;
    if (!m)
        return;
    // Three floats per row, because the game keeps flags in the fourth word; the packed axes
    // therefore go to m[0], m[4] and m[8].
    std::memcpy(m, g_saved_axes, 3 * sizeof(float));
    std::memcpy(m + 4, g_saved_axes + 3, 3 * sizeof(float));
    std::memcpy(m + 8, g_saved_axes + 6, 3 * sizeof(float));
    std::memcpy(m + 12, g_saved_pos, sizeof g_saved_pos);
    sa::entity_flags(cj) &= ~(sa::kEntityFlagVisible | sa::kEntityFlagOffscreen);
    sa::push_matrix(cj, skeleton);
}

// On any early return g_swapped stays false and CJ is untouched, so a later hook call can try
// again.
void swap_in() {
    sa::CPlaceable* cj = cj_on_foot();
    float* m = cj ? sa::matrix(cj) : nullptr;
    if (!m)
        return;
    // The seat pose is worked out before anything is saved or written, so a missing car or seat
    // animation leaves CJ's matrix as it was.
    float pose[16];
    if (g_seated) {
        sa::CPlaceable* car = sa::vehicle_from_handle(g_seat.vehicle);
        const float* c = car ? sa::matrix(car) : nullptr;
        if (!c || !g_seat.anim)
            return;
        world_from_seat(c, g_seat, pose);
    }
    std::memcpy(g_saved_axes, m, 3 * sizeof(float));
    std::memcpy(g_saved_axes + 3, m + 4, 3 * sizeof(float));
    std::memcpy(g_saved_axes + 6, m + 8, 3 * sizeof(float));
    std::memcpy(g_saved_pos, m + 12, sizeof g_saved_pos);
    if (g_seated) {
        // world_from_seat leaves the fourth word of each row in pose unset, so copying whole rows
        // would put garbage into the game's flags.
        for (int row = 0; row < 4; ++row)
            std::memcpy(m + 4 * row, pose + 4 * row, 3 * sizeof(float));
    } else {
        // On foot only the position changes; he keeps the axes his body has at the drone.
        m[12] = g_home.x;
        m[13] = g_home.y;
        m[14] = g_home.z;
    }
    sa::entity_flags(cj) |= sa::kEntityFlagVisible;
    sa::push_matrix(cj, true);
    g_swapped = true;
}

// Gives back the kept bones and blends CJ into the idle of his move group. If the posed pedestrian
// is no longer the player, only the records are cleared.
void release() {
    sa::CPlaceable* was = g_posed;
    g_posed = nullptr;
    if (!was) {
        g_kept_clump = nullptr;
        g_kept = 0;
        return;
    }
    sa::CPlaceable* cj = sa::find_player_ped();
    void* clump = was == cj ? sa::model(cj) : nullptr;
    clear_kept(clump);
    // A dead CJ keeps his death animation: blending the idle one in would stand the body up.
    if (clump && !sa::find_player_vehicle() && sa::ped_health(cj) > 0.0f) {
        sa::blend_anim_id(clump, sa::ped_move_group(cj), kIdle, kBlendDelta);
        static ryxlog::Recurring lines{"pilot: pose released", 10};
        if (ryxlog::may_write(lines))
            ryxlog::write("pilot: pose released");
    }
}

// The pilot's animation, loading its block when needed; null until it can be had.
void* load_anim() {
    static bool reported = false;
    // The cached animation belongs to the block, so once that is unloaded the pointer must be
    // dropped before anyone plays it.
    if (g_anim && !sa::anim_block_loaded(g_block)) {
        ryxlog::write("pilot: anim block %s was unloaded, loading it again", kBlock);
        g_anim = nullptr;
        sa::request_anim_block(g_block);
    }
    if (g_anim)
        return g_anim;
    if (g_block < 0) {
        const int index = sa::anim_block_index(kBlock);
        if (index < 0) {
            if (!reported)
                ryxlog::write("pilot: no anim block '%s'", kBlock);
            reported = true;
            return nullptr;
        }
        g_block = index;
        sa::request_anim_block(g_block);
        ryxlog::write("pilot: requested anim block %s (%d)", kBlock, g_block);
    }
    // A requested block may not be there yet; null makes hold skip the pose, and its next call
    // asks again.
    if (!sa::anim_block_loaded(g_block))
        return nullptr;
    void* anim = sa::find_anim(kAnim, g_block);
    ryxlog::write("pilot: anim %s %s", kAnim, anim ? "loaded" : "missing");
    if (!anim)
        return nullptr;
    if (!g_anim_ref) { // one reference however often the block comes back
        sa::anim_add_ref(g_block);
        g_anim_ref = true;
    }
    g_anim = anim;
    return g_anim;
}

void construct_render_list_hook() {
    // A second swap without a swap_out between would save the home pose as the one at the drone,
    // and CJ could not be put back.
    if (g_away && !g_swapped)
        swap_in();
    g.construct_render_list();
}

void peds_after_prerender_hook() {
    if (!g_swapped) {
        g.peds_after_prerender();
        return;
    }
    // The game's own step runs with CJ at the drone. Swapping in again afterwards saves his pose
    // afresh, so whatever that step changed in it is kept.
    swap_out(true);
    g.peds_after_prerender();
    if (g_away && !g_swapped)
        swap_in();
}

void render_effects_hook() {
    g.render_effects();
    if (g_posed && !drone::active())
        release();
    sa::CPlaceable* cj = sa::find_player_ped();
    // While he is away the controller is drawn only during a swap, as otherwise his matrix is at
    // the drone. The swap therefore ends after this.
    if (g_posed && g_posed == cj && sa::matrix(cj) && !sa::find_player_vehicle() && !g_seated &&
        (!g_away || g_swapped))
        render::radio_controller(cj);
    if (g_swapped)
        swap_out(true);
}

template <class Fn> Fn redirect(uint32_t site, uint32_t vanilla, Fn hook) {
    return reinterpret_cast<Fn>(
        patch::redirect_call(site, vanilla, reinterpret_cast<const void*>(hook)));
}

} // namespace

void install_hooks() {
    g.construct_render_list = redirect(sa::kConstructRenderListCall, sa::kConstructRenderList,
                                       &construct_render_list_hook);
    g.render_effects = redirect(sa::kRenderEffectsCall, sa::kRenderEffects, &render_effects_hook);
    g.peds_after_prerender =
        redirect(sa::kPedsAfterPrerenderCall, sa::kPedsAfterPrerender, &peds_after_prerender_hook);
    ryxlog::write("pilot: hooks render list %d, effects %d, peds after prerender %d",
                  g.construct_render_list != nullptr, g.render_effects != nullptr,
                  g.peds_after_prerender != nullptr);
}

// Meant to be called repeatedly: the pose waits until its block is loaded. A seat takes precedence
// over the pose argument, so false does not release a seated CJ.
void hold(sa::CPlaceable* ped, bool pose) {
    if (g_swapped)
        swap_out(false);
    void* clump = ped ? sa::model(ped) : nullptr;
    if (!clump)
        return;
    if (g_seated) {
        if (!g_seat.anim)
            return;
        // The seat animation moves the whole body, so bones held back for the pose on foot are
        // given back first.
        clear_kept(clump);
        sa::blend_anim(clump, g_seat.anim, kStartAndLoop, kBlendDelta);
        if (g_posed != ped)
            ryxlog::write("pilot: CJ seated (from his vehicle)");
        g_posed = ped;
        return;
    }
    if (!pose) {
        if (g_posed)
            release();
        return;
    }
    void* anim = load_anim();
    if (!anim)
        return;
    // A new model has frames of its own, so the bits noted for the old one mean nothing here.
    if (g_kept_clump != clump) {
        g_kept_clump = clump;
        g_kept = 0;
    }
    for (int i = 0; i < 8; ++i) {
        uint8_t* flags = sa::bone_frame_flags(clump, kKeptBones[i]);
        if (flags && !(*flags & kKeepRotation)) {
            *flags |= kKeepRotation;
            // Bone 201 has index 5 and sets bit 0x20. On later calls its flag is already set and
            // it is skipped, but the bit stays.
            g_kept |= 1u << i;
        }
    }
    sa::blend_anim(clump, anim, kStartAndLoop, kBlendDelta);
    static ryxlog::Recurring lines{"pilot: CJ in the pilot's pose", 10};
    if (g_posed != ped && ryxlog::may_write(lines))
        ryxlog::write("pilot: CJ in the pilot's pose");
    g_posed = ped;
}

// Picks the highest blend above kMinBlend among associations that are not partial; on a tie the
// first found wins. With full-body blends 0.04 and 0.6 and a partial one at 0.9, the one at 0.6 is
// returned.
void* seat_anim(sa::CPlaceable* ped) {
    void* clump = ped ? sa::model(ped) : nullptr;
    if (!clump)
        return nullptr;
    void* best = nullptr;
    float best_blend = kMinBlend;
    for (void* a = sa::first_association(clump); a; a = sa::next_association(a)) {
        void* hierarchy = sa::association_hierarchy(a);
        if ((sa::association_flags(a) & kPartial) || !hierarchy)
            continue;
        const float blend = sa::association_blend(a);
        if (blend > best_blend) {
            best_blend = blend;
            best = hierarchy;
        }
    }
    return best;
}

void away(const sa::CVector* home, const Seat* seat) {
    // The body goes back to the drone first, while the saved pose still belongs to the current
    // home and seat.
    if (g_swapped)
        swap_out(false);
    // The old seat's reference is dropped before a new one is taken, so repeated calls hold one at
    // most.
    if (g_seat_block >= 0) {
        sa::anim_remove_ref(g_seat_block);
        g_seat_block = -1;
    }
    if (g_seated && !seat)
        g_posed = nullptr; // the next hold poses and says so again
    g_away = home != nullptr;
    if (home)
        g_home = *home;
    // A seat without a home is ignored and leaves the seat empty.
    if (home && seat) {
        g_seated = true;
        g_seat = *seat;
        if (seat->anim) {
            const int block = sa::anim_hierarchy_block(seat->anim);
            if (block >= 0) {
                g_seat_block = block;
                // Keeps the block loaded after CJ has left the car, since hold and swap_in still
                // rely on this animation.
                sa::anim_add_ref(block);
            }
        }
    } else {
        g_seated = false;
        g_seat = empty_seat();
    }
}

void moved(sa::CPlaceable* ped) {
    if (!ped || !sa::matrix(ped))
        return;
    sa::entity_flags(ped) &= ~sa::kEntityFlagOffscreen;
    sa::push_matrix(ped, true);
}

void shutdown() {
    if (g_swapped)
        swap_out(true);
    // This also drops the seat's reference and, for a seated CJ, clears g_posed, so the release
    // below applies to the pose on foot.
    away(nullptr, nullptr);
    if (g_posed)
        release();
    g_posed = nullptr;
    if (g_anim_ref && g_block >= 0)
        sa::anim_remove_ref(g_block);
    g_anim_ref = false;
    g_anim = nullptr;
}

} // namespace pilot
