/*
 * Turns the library's draw lists into Direct3D 9 draws, one list at a time. For a list, the
 * commands are first planned, which also finds the span of vertices the drawn ones use; then that
 * span is converted, and last the planned commands are issued. The plans and converted vertices
 * sit in scratch vectors shared by all lists, so a list must be finished before the next one
 * starts and calls must not overlap. Textures are fetched while drawing, through a cache that
 * uploads pixels again only when the library's size or version differs from what the slot holds.
 */
#include "ui_lists.h"

#include "internal.h"
#include "picture.h"
#include "sim/ryxapi.h"

#include <cstring>
#include <vector>

namespace render::internal {
namespace {

// What the device texture currently holds. A slot without a texture is all zero, and version is
// set only after a completed upload, so a match means the pixels are there.
struct TextureSlot {
    IDirect3DTexture9* texture;
    uint32_t version, width, height;
};
// Indexed directly by the library's texture id, 0 to 2.
TextureSlot g_textures[3];
std::vector<Vertex> g_vertices;   // the converted vertices of one list
std::vector<CommandPlan> g_plans; // the plans of one list's commands
uint32_t g_max_side = 0;          // the largest texture side the device takes, found once

// The kinds of problem that are logged, each an index into g_reported; kBadKinds is the array's
// size and has to stay last.
enum Bad {
    kListCount,
    kListArrays,
    kVertexCount,
    kIndexCount,
    kCommandCount,
    kIndexRange,
    kIndexValue,
    kClip,
    kTexture,
    kMemory,
    kBadKinds
};
// One count for each kind, so that a frequent problem does not use up the log lines of another.
int g_reported[kBadKinds];
constexpr int kReportLimit = 3;

void copy_pixels(const ryx_texture_info& info, const D3DLOCKED_RECT& rect) {
    for (uint32_t y = 0; y < info.height; ++y) {
        const auto* src =
            reinterpret_cast<const uint32_t*>(info.pixels) + static_cast<size_t>(info.width) * y;
        // Pitch is in bytes and may be larger than width * 4, so each target row is found from it,
        // while the source rows follow each other without gaps.
        auto* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(rect.pBits) +
                                                static_cast<size_t>(rect.Pitch) * y);
        for (uint32_t x = 0; x < info.width; ++x) {
            uint32_t rgba;
            std::memcpy(&rgba, src + x, 4); // the library's rows need not be aligned
            dst[x] = to_argb(rgba);
        }
    }
}

// The smaller of the two side limits, so one number serves for width and height: a device taking
// 8192 x 4096 gives 4096, or kMaxTextureSide if that is lower.
uint32_t max_texture_side(IDirect3DDevice9* device) {
    if (g_max_side == 0) {
        D3DCAPS9 caps{};
        if (SUCCEEDED(device->GetDeviceCaps(&caps))) {
            const DWORD side = caps.MaxTextureWidth < caps.MaxTextureHeight ? caps.MaxTextureWidth
                                                                            : caps.MaxTextureHeight;
            g_max_side = side < kMaxTextureSide ? side : kMaxTextureSide;
        }
        // Reached when the caps cannot be read or give 0; a nonzero value here also stops the
        // question from being asked again.
        if (g_max_side == 0)
            g_max_side = 2048;
    }
    return g_max_side;
}

// The device texture of a library texture: recreated when its size changes, uploaded again
// when its version does; null draws untextured.
IDirect3DTexture9* library_texture(IDirect3DDevice9* device, uint64_t id) {
    // Keeps the index into g_textures in range; a command with another id is still drawn, without
    // a texture.
    if (id > 2)
        return nullptr;
    ryx_texture_info info{};
    if (ryxapi::ryx.ryx_texture_get(id, &info) != 0 || !info.pixels)
        return nullptr;
    // The size is checked before it is used to create a texture or to read the library's pixels.
    if (!texture_usable(info, max_texture_side(device))) {
        log_limited(g_reported[kTexture], kReportLimit,
                    "render: library texture %u of %u x %u: drawn untextured",
                    static_cast<unsigned>(id), info.width, info.height);
        return nullptr;
    }
    TextureSlot& slot = g_textures[id];
    if (slot.texture && slot.width == info.width && slot.height == info.height &&
        slot.version == info.version)
        return slot.texture;
    // With the same size and a new version the texture is kept and only its pixels are replaced.
    if (!slot.texture || slot.width != info.width || slot.height != info.height) {
        release(slot.texture);
        // Cleared before the creation, so a failure leaves an empty slot and the next call tries
        // again.
        slot = {};
        if (FAILED(device->CreateTexture(info.width, info.height, 1, 0, D3DFMT_A8R8G8B8,
                                         D3DPOOL_MANAGED, &slot.texture, nullptr)) ||
            !slot.texture) {
            slot.texture = nullptr;
            return nullptr;
        }
        slot.width = info.width;
        slot.height = info.height;
    }
    D3DLOCKED_RECT rect;
    if (FAILED(slot.texture->LockRect(0, &rect, nullptr, 0))) {
        // Dropping the texture makes the next call start over with a new one.
        release(slot.texture);
        slot = {};
        return nullptr;
    }
    copy_pixels(info, rect);
    slot.texture->UnlockRect(0);
    slot.version = info.version;
    return slot.texture;
}

// Logs why a command is left out, with the numbers that ruled it out; the counts given are the
// clamped ones the plan was made with.
void report_skip(Skip skip, const ryx_draw_command& c, uint32_t vertex_count,
                 uint32_t index_count) {
    switch (skip) {
    case Skip::IndexRange:
        log_limited(g_reported[kIndexRange], kReportLimit,
                    "render: draw command with indices %u+%u beyond the list's %u: skipped",
                    c.first_index, c.index_count, index_limit(index_count));
        break;
    case Skip::IndexValue:
        log_limited(g_reported[kIndexValue], kReportLimit,
                    "render: draw command with a vertex index beyond the list's %u vertices "
                    "(offset %u): skipped",
                    vertex_count, c.vertex_offset);
        break;
    case Skip::ClipNotFinite:
        log_limited(g_reported[kClip], kReportLimit,
                    "render: draw command with a clip rectangle that is not a number: skipped");
        break;
    default: // nothing to draw; not worth a line
        break;
    }
}

uint32_t clamped(uint32_t count, uint32_t limit, int kind, const char* what) {
    if (count <= limit)
        return count;
    log_limited(g_reported[kind], kReportLimit, "render: draw list with %u %s: the first %u used",
                count, what, limit);
    return limit;
}

// The plans of a list's first command_count commands in g_plans, the skipped ones reported, and
// the vertices the drawn commands use, from the lowest offset lo to the highest index hi (lo > hi
// when none is drawn).
void plan_commands(const ryx_draw_list& list, uint32_t vertex_count, uint32_t index_count,
                   uint32_t command_count, float sx, float sy, float target_w, float target_h,
                   uint32_t& lo, uint32_t& hi) {
    // Start values that any drawn command replaces; left as they are, lo > hi tells draw_list
    // there is nothing to draw.
    lo = UINT32_MAX;
    hi = 0;
    for (uint32_t i = 0; i < command_count; ++i) {
        const ryx_draw_command& c = list.commands[i];
        CommandPlan& plan = g_plans[i];
        plan = plan_command(list, vertex_count, index_count, c, sx, sy, target_w, target_h);
        if (plan.skip != Skip::None) {
            report_skip(plan.skip, c, vertex_count, index_count);
            continue;
        }
        // The command's offset counts, not its lowest used vertex, because draw_commands subtracts
        // lo from that offset. Offsets 100 and 20 with highest indices 49 and 9 give lo = 20 and
        // hi = 149.
        lo = c.vertex_offset < lo ? c.vertex_offset : lo;
        const uint32_t top = c.vertex_offset + plan.max_index;
        hi = top > hi ? top : hi;
    }
}

// The list's vertices lo to hi in g_vertices, scaled to the target; false without the memory.
bool convert_vertices(const ryx_draw_list& list, uint32_t lo, uint32_t hi, float sx, float sy) {
    // Needs lo <= hi, which draw_list checks first: with nothing drawn the unsigned sum would wrap
    // to 2.
    if (!grow(g_vertices, hi - lo + 1)) {
        log_limited(g_reported[kMemory], kReportLimit, "render: no memory for a draw list");
        return false;
    }
    for (uint32_t i = lo; i <= hi; ++i) {
        const ryx_draw_vertex& v = list.vertices[i];
        // Direct3D 9 has pixel centres at whole coordinates, so half a pixel is taken off after
        // scaling to line texels up with pixels: x = 10 at scale 2 becomes 19.5.
        g_vertices[i - lo] = {
            v.x * sx - 0.5f, v.y * sy - 0.5f, 0.0f, 1.0f, to_argb(v.color), v.u, v.v};
    }
    return true;
}

void draw_commands(IDirect3DDevice9* device, const ryx_draw_list& list, uint32_t command_count,
                   uint32_t lo) {
    for (uint32_t i = 0; i < command_count; ++i) {
        const CommandPlan& plan = g_plans[i];
        if (plan.skip != Skip::None)
            continue;
        const ryx_draw_command& c = list.commands[i];
        const RECT clip = {plan.clip[0], plan.clip[1], plan.clip[2], plan.clip[3]};
        // Takes effect only while the scissor test is on, which is part of the state the caller
        // sets.
        device->SetScissorRect(&clip);
        device->SetTexture(0, library_texture(device, c.texture));
        // The vertex pointer is where index 0 of the command lies: with lo = 20 and an offset of
        // 100 it is g_vertices[80]. Indices 3 to 49 then declare 47 vertices from 3 on. Direct3D
        // is done with both arrays when the call returns, so the next list can overwrite
        // g_vertices.
        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, plan.min_index,
                                       plan.max_index - plan.min_index + 1, plan.primitives,
                                       list.indices + c.first_index, D3DFMT_INDEX32,
                                       &g_vertices[c.vertex_offset - lo], sizeof(Vertex));
    }
}

void draw_list(IDirect3DDevice9* device, const ryx_draw_list& list, float sx, float sy,
               float target_w, float target_h) {
    // Tested before the pointers, so an empty list with null arrays is passed over without a log
    // line.
    if (list.command_count == 0 || list.vertex_count == 0)
        return;
    if (!list.vertices || !list.indices || !list.commands) {
        log_limited(g_reported[kListArrays], kReportLimit,
                    "render: draw list without its vertices, indices or commands: skipped");
        return;
    }
    // From here on the clamped counts are used, so planning works with the same limits as the
    // conversion and the draws.
    const uint32_t vertex_count =
        clamped(list.vertex_count, kMaxListVertices, kVertexCount, "vertices");
    const uint32_t index_count = clamped(list.index_count, kMaxListIndices, kIndexCount, "indices");
    const uint32_t command_count =
        clamped(list.command_count, kMaxCommands, kCommandCount, "commands");
    // The vector may hold plans of an earlier list; planning overwrites the first command_count,
    // and drawing reads no further.
    if (!grow(g_plans, command_count)) {
        log_limited(g_reported[kMemory], kReportLimit, "render: no memory for a draw list");
        return;
    }
    uint32_t lo, hi;
    plan_commands(list, vertex_count, index_count, command_count, sx, sy, target_w, target_h, lo,
                  hi);
    if (lo > hi || !convert_vertices(list, lo, hi, sx, sy))
        return;
    draw_commands(device, list, command_count, lo);
}

} // namespace

void draw_lists(IDirect3DDevice9* device, const ryx_draw_data* data, float sx, float sy,
                float target_w, float target_h) {
    if (!data || data->list_count == 0)
        return;
    if (!data->lists) {
        log_limited(g_reported[kListArrays], kReportLimit,
                    "render: draw data with %u lists and no array: skipped", data->list_count);
        return;
    }
    uint32_t count = data->list_count;
    if (count > kMaxLists) {
        log_limited(g_reported[kListCount], kReportLimit,
                    "render: draw data with %u lists: the first %u drawn", count, kMaxLists);
        count = kMaxLists;
    }
    for (uint32_t i = 0; i < count; ++i)
        draw_list(device, data->lists[i], sx, sy, target_w, target_h);
    // The device keeps a reference to a bound texture; unbinding it lets release_ui_textures
    // really free the last one used.
    device->SetTexture(0, nullptr);
}

void release_ui_textures() {
    for (TextureSlot& slot : g_textures) {
        release(slot.texture);
        // Clears the size and version too, so the next draw creates and uploads the texture anew.
        slot = {};
    }
}

} // namespace render::internal
