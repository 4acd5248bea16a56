#pragma once

// The arithmetic of the goggle picture, apart from the device: the screen-space vertex, the
// fisheye grid, the static noise, the overlay's scale and cursor factor, colour order, and the
// checks that keep the library's draw lists inside what they declare.

#include "sim/ryx_types.h"

#include <cstddef>
#include <cstdint>

namespace render {

// The vertex of every 2D pass: XYZRHW | DIFFUSE | TEX1. Positions in back-buffer pixels, with
// a pixel edge at p written as p - 0.5.
struct Vertex {
    float x, y, z, rhw;
    uint32_t color; // ARGB
    float u, v;
};
static_assert(sizeof(Vertex) == 28);
constexpr uint32_t kVertexFvf = 0x144;

// The fisheye grid: 37 rows of 65 vertices, two triangles per cell.
constexpr int kGridRows = 37;
constexpr int kGridColumns = 65;
constexpr int kGridVertices = kGridRows * kGridColumns;                  // 2405
constexpr int kGridTriangles = (kGridRows - 1) * (kGridColumns - 1) * 2; // 4608

// The lens is drawn when its coefficients are finite and not both 0.
bool lens_wanted(float k1, float k2, float scale);
// Fills the grid's vertices for a w x h picture: the picture is sampled at
// 0.5 + (u - 0.5) * f(r) in both axes, r the radius normalised to the picture's corner.
void fisheye_grid(float w, float h, float k1, float k2, float scale, Vertex* out);
// The grid's triangle list, kGridTriangles * 3 indices.
void grid_indices(uint16_t* out);

// The static picture: 320 x 180 grey noise with moving brightness bands, from an xorshift32
// generator whose state carries from frame to frame.
constexpr int kStaticWidth = 320;
constexpr int kStaticHeight = 180;
void fill_static(uint32_t& seed, float& band_phase, uint8_t* bits, int pitch);

// The overlay's user-interface scale for a back buffer h pixels tall.
float ui_scale(float h);
// Back-buffer pixels per client pixel; 1 when the client size is not positive.
float cursor_factor(float back_buffer_size, long client_size);

// The library's RGBA (red in the low byte) as the device's ARGB.
constexpr uint32_t to_argb(uint32_t rgba) {
    return (rgba & 0xFF00FF00u) | ((rgba & 0xFFu) << 16) | ((rgba >> 16) & 0xFFu);
}

// Draw-list limits: a count beyond them is clamped; the library's arrays are read only
// within what a list declares.
constexpr uint32_t kMaxLists = 256;
constexpr uint32_t kMaxCommands = 256;
constexpr uint32_t kMaxListVertices = 1u << 20;
constexpr uint32_t kMaxListIndices = 1u << 22;
// How far a list's commands may reach into its indices: its index count, or kMaxListIndices
// when it gives none (0: libraries may leave it unset).
inline uint32_t index_limit(uint32_t index_count) {
    return index_count != 0 ? index_count : kMaxListIndices;
}
constexpr uint32_t kMaxTextureSide = 8192;

// Why a command is not drawn.
enum class Skip {
    None,
    NoElements,    // fewer than three indices
    OffsetPastEnd, // its vertex offset is not below the list's vertex count
    IndexRange,    // its indices reach beyond the list's index count (or the limit)
    IndexValue,    // an index names a vertex beyond the list's
    ClipNotFinite, // a clip coordinate is not a number
    ClipEmpty,     // the clip rectangle is empty
};

struct CommandPlan {
    Skip skip;
    long clip[4];       // left, top, right, bottom in target pixels
    uint32_t min_index; // the smallest and largest index the command uses (relative to its
    uint32_t max_index; // vertex offset)
    uint32_t primitives;
};

// Checks one command of a list with vertex_count vertices and index_count indices (both
// already clamped) and finds the vertex range it uses. Reads only the command's own indices.
// An index count of 0 is one the list does not give (libraries may leave it unset): the
// command's indices then reach as far as it says, up to kMaxListIndices, and are still checked
// against the vertices.
CommandPlan plan_command(const ryx_draw_list& list, uint32_t vertex_count, uint32_t index_count,
                         const ryx_draw_command& command, float scale_x, float scale_y,
                         float target_w, float target_h);

// A library texture is uploaded only with pixels and a size from 1 to max_side.
bool texture_usable(const ryx_texture_info& info, uint32_t max_side);

// The file and information headers of a width x height screenshot: an uncompressed 32-bit
// bitmap stored top row first.
constexpr size_t kBmpHeaderSize = 54;
void bmp_header(uint32_t width, uint32_t height, uint8_t* out);

} // namespace render
