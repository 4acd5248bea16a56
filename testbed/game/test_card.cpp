#include "test_card.h"

#include <d3d9.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <sstream>
#include <vector>

namespace test_card {
namespace {

enum class Kind { Off, Flat, Bars, Grating, Edge };

// Half-open pixel rectangle, so X0 = 10 and X1 = 12 cover columns 10 and 11. Corners are kept as
// given, even outside the picture, because its size is known only when the texture is filled.
struct Box {
    int x0, y0, x1, y1;
    uint32_t color;
};

// The card as described, drawn at whatever size the back buffer has.
struct Card {
    Kind kind = Kind::Off;
    uint32_t color = 0;       // flat
    double cycles = 0;        // grating
    int edge = 0;             // edge: the first white column or row
    bool across_rows = false; // a vertical grating or a horizontal edge: it changes down the rows
    std::vector<Box> boxes;   // over the card, in order
};

Card g_card;
// Set by a new card, an added box, a new texture or a release; cleared only once the texture has
// been filled.
bool g_stale = true; // the texture does not hold the card yet
// Keeps a failure that recurs on each draw to one line in the diagnostics until a new card is
// started.
bool g_failure_noted = false;
IDirect3DTexture9* g_texture = nullptr; // managed, so it outlives a device reset
UINT g_width = 0, g_height = 0;

// Channels must lie in 0 to 255: a larger or negative value would spill into the neighbouring
// channels' bits.
constexpr uint32_t xrgb(int r, int g, int b) {
    return 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b);
}

constexpr uint32_t kBars[8] = {xrgb(255, 255, 255), xrgb(255, 255, 0), xrgb(0, 255, 255),
                               xrgb(0, 255, 0),     xrgb(255, 0, 255), xrgb(255, 0, 0),
                               xrgb(0, 0, 255),     xrgb(0, 0, 0)};

std::vector<std::string> words_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// Accepts a word only if all of it is a decimal number within a million of zero, so "12px" fails.
// On failure out keeps its value.
bool to_int(const std::string& word, int& out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(word.c_str(), &end, 10);
    if (end == word.c_str() || *end || errno == ERANGE || v < -1000000 || v > 1000000)
        return false;
    out = static_cast<int>(v);
    return true;
}

// Reads three consecutive words, so the caller must have checked the word count first. All three
// are validated before out is written.
bool to_color(const std::string* words, uint32_t& out) {
    int c[3];
    for (int i = 0; i < 3; ++i)
        if (!to_int(words[i], c[i]) || c[i] < 0 || c[i] > 255)
            return false;
    out = xrgb(c[0], c[1], c[2]);
    return true;
}

bool to_double(const std::string& word, double& out) {
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    // strtod also accepts "inf" and "nan" and returns infinity on overflow; none of these would
    // give a usable phase.
    if (end == word.c_str() || *end || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// The colour at position i of n along the direction in which the card changes.
uint32_t profile(int i, int n) {
    const Card& c = g_card;
    switch (c.kind) {
    case Kind::Bars:
        // Multiplying before dividing spreads a remainder over the bars when n is no multiple of
        // 8. At n = 640, i = 79 gives 632 / 640 = 0 (white) and i = 80 gives 1 (yellow). The
        // 64-bit product cannot overflow.
        return kBars[static_cast<int64_t>(i) * 8 / n];
    case Kind::Grating: {
        const double phase = 2.0 * std::numbers::pi * c.cycles * (i + 0.5) / n;
        // The grey stays within 28 to 228, so it needs no clamping. With n = 640 and 160 cycles, i
        // = 0 has phase pi / 4 and gives 128 + 70.7, rounded to 199; i = 2 has 5 pi / 4 and gives
        // 57.
        const int grey = static_cast<int>(std::lround(128.0 + 100.0 * std::sin(phase)));
        return xrgb(grey, grey, grey);
    }
    case Kind::Edge:
        // An edge at or below 0 makes the whole card white, one at n or beyond makes it all black.
        return i < c.edge ? xrgb(0, 0, 0) : xrgb(255, 255, 255);
    case Kind::Flat:
    case Kind::Off:
        break;
    }
    return c.color;
}

// Writes the card at w x h into rows of `pitch` bytes.
void fill(uint8_t* bits, int pitch, int w, int h) {
    const Card& c = g_card;
    // The card varies in one direction only, so the profile is computed once per column or row and
    // then repeated across the other direction.
    const int n = c.across_rows ? h : w;
    std::vector<uint32_t> line(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        line[static_cast<size_t>(i)] = profile(i, n);
    for (int y = 0; y < h; ++y) {
        // Rows are stepped in bytes by the pitch, which the driver may make larger than w * 4.
        auto* row = reinterpret_cast<uint32_t*>(bits + static_cast<ptrdiff_t>(y) * pitch);
        if (c.across_rows)
            std::fill(row, row + w, line[static_cast<size_t>(y)]);
        else
            std::memcpy(row, line.data(), static_cast<size_t>(w) * 4);
    }
    for (const Box& b : c.boxes) {
        // Clips the box to the picture. Boxes are painted in the order they were added, so a later
        // one covers an earlier one.
        const int x0 = std::max(b.x0, 0), x1 = std::min(b.x1, w);
        const int y0 = std::max(b.y0, 0), y1 = std::min(b.y1, h);
        for (int y = y0; y < y1; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(bits + static_cast<ptrdiff_t>(y) * pitch);
            // A box wholly beyond a side ends up with x1 below x0: at w = 640, columns 700 to 800
            // clip to x0 = 700, x1 = 640. The max turns that into an empty range instead of a
            // reversed one.
            std::fill(row + x0, row + std::max(x0, x1), b.color);
        }
    }
}

// A managed texture of the render target's size that holds the card.
bool make_texture(IDirect3DDevice9* d, UINT w, UINT h) {
    if (g_texture && (g_width != w || g_height != h))
        release();
    if (!g_texture) {
        const HRESULT hr =
            d->CreateTexture(w, h, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &g_texture, nullptr);
        if (FAILED(hr)) {
            g_texture = nullptr;
            if (!g_failure_noted)
                std::fprintf(stderr, "testcard: no %ux%u texture (0x%08lx)\n", w, h,
                             static_cast<unsigned long>(hr));
            g_failure_noted = true;
            return false;
        }
        g_width = w;
        g_height = h;
        g_stale = true;
    }
    if (!g_stale)
        return true;
    D3DLOCKED_RECT rect;
    // If the lock fails the stale flag stays set, so the next draw tries to fill the texture
    // again.
    if (FAILED(g_texture->LockRect(0, &rect, nullptr, 0)))
        return false;
    fill(static_cast<uint8_t*>(rect.pBits), rect.Pitch, static_cast<int>(w), static_cast<int>(h));
    g_texture->UnlockRect(0);
    g_stale = false;
    return true;
}

// Starts a new card of this kind; the boxes of the one before go with it.
void start(Kind kind) {
    // Resets every field to its default, so an edge or direction from the previous card cannot
    // leak into this one.
    g_card = Card{};
    g_card.kind = kind;
    g_stale = true;
    g_failure_noted = false;
}

// testcard flat R G B
std::string flat_card(const std::vector<std::string>& w) {
    uint32_t color = 0;
    if (w.size() != 4 || !to_color(&w[1], color))
        return "err testcard flat R G B, each 0 to 255";
    start(Kind::Flat);
    g_card.color = color;
    return "ok";
}

// testcard grating CYCLES [vertical]
std::string grating_card(const std::vector<std::string>& w) {
    const size_t n = w.size();
    double cycles = 0;
    if ((n != 2 && !(n == 3 && w[2] == "vertical")) || !to_double(w[1], cycles))
        return "err testcard grating CYCLES [vertical]";
    start(Kind::Grating);
    g_card.cycles = cycles;
    g_card.across_rows = n == 3;
    return "ok";
}

// testcard edge X [horizontal]
std::string edge_card(const std::vector<std::string>& w) {
    const size_t n = w.size();
    int at = 0;
    if ((n != 2 && !(n == 3 && w[2] == "horizontal")) || !to_int(w[1], at))
        return "err testcard edge X [horizontal]";
    start(Kind::Edge);
    g_card.edge = at;
    g_card.across_rows = n == 3;
    return "ok";
}

// testcard box X0 Y0 X1 Y1 R G B, over the card there is
std::string add_box(const std::vector<std::string>& w) {
    Box b{};
    if (w.size() != 8 || !to_int(w[1], b.x0) || !to_int(w[2], b.y0) || !to_int(w[3], b.x1) ||
        !to_int(w[4], b.y1) || !to_color(&w[5], b.color))
        return "err testcard box X0 Y0 X1 Y1 R G B";
    if (b.x1 < b.x0 || b.y1 < b.y0)
        return "err testcard box: X1 and Y1 come after X0 and Y0";
    if (g_card.kind == Kind::Off)
        return "err testcard box goes over a card; there is none";
    g_card.boxes.push_back(b);
    g_stale = true;
    return "ok";
}

// The render target's description, with the card's texture made at its size.
bool target_size(IDirect3DDevice9* d, D3DSURFACE_DESC& desc) {
    IDirect3DSurface9* target = nullptr;
    if (FAILED(d->GetRenderTarget(0, &target)))
        return false;
    const HRESULT described = target->GetDesc(&desc);
    target->Release();
    return SUCCEEDED(described) && make_texture(d, desc.Width, desc.Height);
}

// Every pixel gets exactly its texel: point sampling at texel centres, nothing blended,
// fogged, tested or masked on the way.
void set_render_states(IDirect3DDevice9* d) {
    static const struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } kStates[] = {
        {D3DRS_ZENABLE, FALSE},          {D3DRS_ZWRITEENABLE, FALSE},
        {D3DRS_ALPHABLENDENABLE, FALSE}, {D3DRS_SEPARATEALPHABLENDENABLE, FALSE},
        {D3DRS_ALPHATESTENABLE, FALSE},  {D3DRS_FOGENABLE, FALSE},
        {D3DRS_STENCILENABLE, FALSE},    {D3DRS_SCISSORTESTENABLE, FALSE},
        {D3DRS_CULLMODE, D3DCULL_NONE},  {D3DRS_FILLMODE, D3DFILL_SOLID},
        {D3DRS_LIGHTING, FALSE},         {D3DRS_SPECULARENABLE, FALSE},
        {D3DRS_CLIPPING, TRUE},          {D3DRS_CLIPPLANEENABLE, 0},
        {D3DRS_COLORWRITEENABLE, 0xF},   {D3DRS_SRGBWRITEENABLE, FALSE},
        {D3DRS_DITHERENABLE, FALSE},     {D3DRS_WRAP0, 0},
    };
    for (const auto& s : kStates)
        d->SetRenderState(s.state, s.value);
}

// The card's texture point-sampled and taken as it is by the fixed function.
void set_texturing(IDirect3DDevice9* d) {
    static const struct {
        D3DSAMPLERSTATETYPE state;
        DWORD value;
    } kSamplers[] = {
        {D3DSAMP_MINFILTER, D3DTEXF_POINT},
        {D3DSAMP_MAGFILTER, D3DTEXF_POINT},
        {D3DSAMP_MIPFILTER, D3DTEXF_NONE},
        {D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP},
        {D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP},
        {D3DSAMP_SRGBTEXTURE, 0},
        {D3DSAMP_MAXMIPLEVEL, 0},
    };
    for (const auto& s : kSamplers)
        d->SetSamplerState(0, s.state, s.value);
    d->SetTexture(0, g_texture);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// The whole target as one quad of pre-transformed vertices, no shader.
void draw_quad(IDirect3DDevice9* d, const D3DSURFACE_DESC& desc) {
    d->SetVertexShader(nullptr);
    d->SetPixelShader(nullptr);
    d->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    const D3DVIEWPORT9 viewport = {0, 0, desc.Width, desc.Height, 0.0f, 1.0f};
    d->SetViewport(&viewport);
    // Pixel edges lie at p - 0.5, so pixel (x, y) samples texel (x, y) at its centre.
    struct Corner {
        float x, y, z, rhw, u, v;
    };
    const float r = static_cast<float>(desc.Width) - 0.5f;
    const float b = static_cast<float>(desc.Height) - 0.5f;
    const Corner quad[4] = {{-0.5f, -0.5f, 0, 1, 0, 0},
                            {r, -0.5f, 0, 1, 1, 0},
                            {-0.5f, b, 0, 1, 0, 1},
                            {r, b, 0, 1, 1, 1}};
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Corner));
}

} // namespace

std::string command(const std::string& args) {
    const std::vector<std::string> w = words_of(args);
    const std::string kind = w.empty() ? "" : w[0];
    const size_t n = w.size();
    if (kind == "off" && n == 1) {
        start(Kind::Off);
        release();
        return "ok";
    }
    if (kind == "flat")
        return flat_card(w);
    if (kind == "bars") {
        if (n != 1)
            return "err testcard bars takes nothing more";
        start(Kind::Bars);
        return "ok";
    }
    if (kind == "grating")
        return grating_card(w);
    if (kind == "edge")
        return edge_card(w);
    if (kind == "box")
        return add_box(w);
    return "err testcard off|flat|bars|grating|edge|box";
}

bool draw(IDirect3DDevice9* d) {
    if (g_card.kind == Kind::Off || !d)
        return false;
    D3DSURFACE_DESC desc{};
    if (!target_size(d, desc))
        return false;
    IDirect3DStateBlock9* saved = nullptr;
    if (FAILED(d->CreateStateBlock(D3DSBT_ALL, &saved)))
        return false;
    set_render_states(d);
    set_texturing(d);
    draw_quad(d, desc);
    saved->Apply();
    saved->Release();
    return true;
}

// Keeps the card's description, so the next draw can build the texture again. Also used when the
// target's size changes, and harmless to repeat because the pointer is cleared.
void release() {
    if (g_texture)
        g_texture->Release();
    g_texture = nullptr;
    g_width = g_height = 0;
    g_stale = true;
}

} // namespace test_card
