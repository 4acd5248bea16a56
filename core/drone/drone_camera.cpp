// The drone controller's game camera: the drone view's pose and field of view handed to the
// game in place of its own camera, applied from inside CCamera::Process or, when the game did
// not run it this tick, from outside; the near clip probed around the lens; the view-window
// scale learned from the game; the drone model's pose for the compositor; and the plain
// field-of-view arithmetic the tests check.

#include "drone.h"
#include "drone_internal.h"

#include "game.h"
#include "ryxlog.h"
#include "render/render.h"
#include "render/video.h"
#include "vec.h"
#include "world/world.h"

#include <cmath>
#include <cstring>

namespace drone::detail {
namespace {

// In degrees. Toward 180 the tangent of the half angle, which fov_to_pass takes, grows without
// bound; at 170 it is still about 11.4.
constexpr float kFovCap = 170.0f;
constexpr float kFovFloor = 1.0f;
constexpr float kDefaultNear = 0.2f;

// Casts nine rays through the centre, edges and corners of the view and returns the depth of the
// nearest hit, reduced and clamped. Each direction has length l where its forward part is 1, so
// depth times l is distance along the ray. At 90 degrees the corner has t1 = 1, t2 = 2.4 and l =
// 2.79: the ray reaches 0.70, and a hit at 0.40 means a depth of 0.14, returned as 0.115.
float near_probe(const ryx_camera& cam, float fov) {
    const float t1 = std::tan(0.5f * fov / kDegreesPerRadian);
    const float t2 = 2.4f * t1;
    float near_clip = 0.25f;
    const vec::V3 f = vec::make(cam.forward), u = vec::make(cam.up), r = vec::make(cam.right);
    for (int a = -1; a <= 1; ++a)
        for (int b = -1; b <= 1; ++b) {
            const vec::V3 d =
                f + u * (t1 * static_cast<float>(a)) + r * (t2 * static_cast<float>(b));
            const float l = vec::length(d);
            float dir[3];
            vec::store(d * (1.0f / l), dir);
            ryx_raycast_hit hit{};
            if (world::raycast(nullptr, cam.position, dir, near_clip * l, &hit))
                near_clip = std::fmin(near_clip, hit.distance / l);
        }
    // With no hit, 0.25 becomes 0.2, the upper limit; a hit at depth 0.01 is raised to 0.02, so
    // the near clip never reaches zero.
    near_clip *= 0.8f;
    return near_clip < 0.02f ? 0.02f : near_clip > 0.2f ? 0.2f : near_clip;
}

} // namespace

bool usable_camera(const ryx_camera& cam) {
    const auto unit = [](const float* v) {
        const float l = vec::length(vec::make(v));
        return l > 0.9f && l < 1.1f; // false for a length that is no number
    };
    return world::point_is_safe(cam.position) && unit(cam.forward) && unit(cam.up) &&
           unit(cam.right);
}

// The game camera's orientation as a quaternion (x right = -first row, y forward, z up).
void camera_quaternion(float* q) {
    // Negated, this row forms a right-handed set with forward and up, which a quaternion can
    // represent; left as it is, the basis would be a mirror image.
    const vec::V3 x = -vec::make(sa::camera_row(sa::kCameraMatrixRight));
    vec::quat_from_basis(x, vec::make(sa::camera_row(sa::kCameraMatrixForward)),
                         vec::make(sa::camera_row(sa::kCameraMatrixUp)), q);
}

void compute_shot(const ryx_frame& frame) {
    static int reported = 0;
    const Tuning& t = tuning();
    // Any view other than 1 or 2 reads camera 0.
    const int index = g_view == 1 ? 1 : g_view == 2 ? 2 : 0;
    const ryx_camera* cam = &frame.cameras[index];
    // A camera that is no place to look from leaves the game camera where the last one put it.
    if (!usable_camera(*cam)) {
        if (reported++ < 3)
            ryxlog::write("camera: the library's camera %d is not a usable pose: the last one kept",
                          index);
        return;
    }
    float fov, near_clip;
    if (g_view != 0) {
        fov = cam->fov;
        near_clip = t.near_clip > 0 ? t.near_clip : kDefaultNear;
    } else {
        if (t.fov > 0) {
            fov = t.fov;
        } else {
            const float screen = render::aspect();
            // A picture wider than the screen widens the view by the ratio of the two aspects:
            // 16:9 on a 4:3 screen gives r = 1.33, which turns 90 degrees into about 106 without
            // lens terms. A narrower one leaves r at 1.
            float r = 1.0f;
            const float a = frame.camera_aspect;
            if ((video::flags(frame) & 2u) && ryx::has_video_block(frame) && a > 0.1f &&
                video::usable() && a > screen)
                r = a / screen;
            fov =
                first_person_fov(cam->fov, screen, r, cam->lens_k1, cam->lens_k2, cam->lens_aspect);
        }
        near_clip = t.near_clip > 0 ? t.near_clip : near_probe(*cam, fov);
    }
    // Every view's field of view within what a lens can see; one that is no number keeps the
    // last.
    if (!std::isfinite(fov) || !std::isfinite(near_clip))
        return;
    // The finite check has to come first: a NaN fails both comparisons and would pass through this
    // clamp unchanged.
    fov = fov < kFovFloor ? kFovFloor : fov > kFovCap ? kFovCap : fov;
    // g_shot is not written before this point, so a refused frame keeps the last pose whole
    // instead of mixing two.
    g_shot.valid = true;
    std::memcpy(g_shot.pos, cam->position, sizeof g_shot.pos);
    std::memcpy(g_shot.forward, cam->forward, sizeof g_shot.forward);
    std::memcpy(g_shot.up, cam->up, sizeof g_shot.up);
    std::memcpy(g_shot.right, cam->right, sizeof g_shot.right);
    g_shot.fov = fov;
    g_shot.near_clip = near_clip;
}

} // namespace drone::detail

namespace drone {

using namespace detail;

// --- Plain arithmetic -----------------------------------------------------------------------

float first_person_fov(float camera_fov, float screen_aspect, float aspect_factor, float k1,
                       float k2, float lens_aspect) {
    float h = std::tan(0.5f * camera_fov / kDegreesPerRadian);
    if ((k1 != 0.0f || k2 != 0.0f) && lens_aspect > 0.0f) {
        // u and w are the squared half height as a share of the squared half diagonal, for the
        // lens and for the screen. Aspects of 4:3 and 16:9 give 0.36 and 0.24; with k1 = 0.2 and
        // k2 = 0 the tangent grows by 1.023, so 90 degrees becomes about 91.3. Equal aspects
        // cancel out.
        const float u = 1.0f / (1.0f + lens_aspect * lens_aspect);
        const float w = 1.0f / (1.0f + screen_aspect * screen_aspect);
        h = h * (1.0f + k1 * u + k2 * u * u) / (1.0f + k1 * w + k2 * w * w);
    }
    return 2.0f * std::atan(h * aspect_factor) * kDegreesPerRadian;
}

// Inverts the relation observe_view_window learns, window = scale * tan(fov / 2). At a scale of
// 1.25 a wanted 90 degrees is passed as about 77.3, whose window is again 1. The scale must not be
// zero.
float fov_to_pass(float wanted_fov, float scale) {
    return 2.0f * std::atan(std::tan(0.5f * wanted_fov / kDegreesPerRadian) / scale) *
           kDegreesPerRadian;
}

// --- The game camera ------------------------------------------------------------------------

float camera(float requested_fov) {
    if (!g_drone)
        return requested_fov;
    step();
    g_stepped = true;
    // While library_tick holds frames back, step computes no shot; until one is valid the game
    // keeps its own camera and field of view.
    if (!g_drone || !g_shot.valid)
        return requested_fov;
    vec::store(-vec::make(g_shot.right), sa::camera_row(sa::kCameraMatrixRight));
    std::memcpy(sa::camera_row(sa::kCameraMatrixForward), g_shot.forward, sizeof g_shot.forward);
    std::memcpy(sa::camera_row(sa::kCameraMatrixUp), g_shot.up, sizeof g_shot.up);
    std::memcpy(sa::camera_row(sa::kCameraMatrixPos), g_shot.pos, sizeof g_shot.pos);
    sa::set_near_clip(g_shot.near_clip);
    // Kept as well as returned, because observe_view_window needs the angle that produced the
    // window it is shown.
    g_fov_passed = fov_to_pass(g_shot.fov, g_fov_scale);
    return g_fov_passed;
}

void camera_outside_process() {
    static Scene reported = kLive;
    const float f = camera(sa::draw_fov());
    if (!g_shot.valid)
        return;
    // camera has only written the matrix rows and the near clip. The field of view and the copy to
    // RenderWare's camera are done here, the copy last so that it carries the new pose.
    sa::set_draw_fov(f);
    sa::camera_update_matrix();
    sa::camera_copy_matrix_to_rw();
    const Scene mode = world_now();
    if (mode != reported) {
        reported = mode;
        ryxlog::write("camera: applied outside CCamera::Process (%s)", scene_word(mode));
    }
}

void observe_view_window(float window) {
    static int reported = 0;
    // A window of zero would teach a scale of zero, by which fov_to_pass divides.
    if (!g_drone || !g_shot.valid || g_fov_passed <= 0.0f || window <= 0.0f)
        return;
    const float scale = window / std::tan(0.5f * g_fov_passed / kDegreesPerRadian);
    if (std::fabs(scale - g_fov_scale) <= 0.002f)
        return;
    // Only the first ten changes are logged; the scale is still learned after that.
    if (reported++ <= 9)
        ryxlog::write("camera: view window %.4f for SetFOV %.2f: scale %.4f (was %.4f)", window,
                      g_fov_passed, scale, g_fov_scale);
    g_fov_scale = scale;
}

bool model_pose(ModelPose* out) {
    if (!g_drone || !g_have_frame)
        return false;
    // In first person the lens sits on the drone, so no model pose is given unless the
    // line-of-sight ending is showing. The pilot view does not need a valid shot.
    if (!g_pilot_view && (!g_shot.valid || (g_view == 0 && !g_ending.los_view)))
        return false;
    const float* q = g_frame.attitude;
    vec::store(vec::rotate(q, {1, 0, 0}), out->right);
    vec::store(vec::rotate(q, {0, 0, 1}), out->up);
    vec::store(vec::rotate(q, {0, 1, 0}), out->forward);
    std::memcpy(out->pos, g_frame.position, sizeof out->pos);
    // step computes no shot in the pilot view, so g_shot may be old there; the game's own camera
    // rows are read instead, with right negated back.
    if (g_pilot_view) {
        std::memcpy(out->cam_pos, sa::camera_row(sa::kCameraMatrixPos), sizeof out->cam_pos);
        vec::store(-vec::make(sa::camera_row(sa::kCameraMatrixRight)), out->cam_right);
        std::memcpy(out->cam_up, sa::camera_row(sa::kCameraMatrixUp), sizeof out->cam_up);
        std::memcpy(out->cam_forward, sa::camera_row(sa::kCameraMatrixForward),
                    sizeof out->cam_forward);
    } else {
        std::memcpy(out->cam_pos, g_shot.pos, sizeof out->cam_pos);
        std::memcpy(out->cam_right, g_shot.right, sizeof out->cam_right);
        std::memcpy(out->cam_up, g_shot.up, sizeof out->cam_up);
        std::memcpy(out->cam_forward, g_shot.forward, sizeof out->cam_forward);
    }
    for (int i = 0; i < 4; ++i) {
        std::memcpy(out->prop_pos[i], g_frame.motors[i].hub, sizeof out->prop_pos[i]);
        out->prop_spin[i] = g_frame.motors[i].spin;
    }
    return true;
}

} // namespace drone
