// The video feed's device module. Up to three full-screen passes a frame: the camera sensor
// (analog at the signal's resolution), the signal (the camera, the link and the receiver at the
// signal's own raster, made only for a new field) and the display (the goggles' scaler onto the
// back buffer). The state of the device is captured before and applied after them.

#include "video_d3d9.h"

#include "picture.h"

#include "sim/ryxapi.h"
#include "ryxlog.h"
#include "shader_slots.h"
#include "video_shaders.h"

#include <d3dcompiler.h>
#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Turns a rendered scene texture into a simulated video picture on the caller's render target.
// Compiling needs no device; the first draw creates the device objects from the bytecode and
// remembers whether that worked. Each draw derives a layout from the frame, remakes targets whose
// size changed, renders a signal picture if one is due and scales the current one onto the target.
// Two signal textures alternate, so the pass can sample the previous picture while it writes the
// next. Releasing drops the device objects and keeps the bytecode; shutting down drops both.
constexpr DWORD kMinSlots = 1024;
constexpr float kMinAspect = 0.1f, kMaxAspect = 10.0f;
constexpr uint32_t kMaxRaster = 4096;
// Height of the line-record texture. The signal pass gets the same number in c21, so the shader
// follows a change made here.
constexpr uint32_t kLineRows = 512;
constexpr uint32_t kOsdWidth = 360;
// Each pass block fills c0 to c26 and the bank starts at c27, so the two uploads do not overlap.
// Raising this count means moving the bank, in the shader too.
constexpr int kRegisters = 27;
// The numbers the picture shader uses most, in the registers from c27 on (its bank K).
constexpr int kBankRegister = 27, kBankRows = 4;
constexpr float kBank[kBankRows][4] = {
    {0.5f, 1.0f, 2.0f, 0.25f},
    {1.0e6f, 360.0f, 720.0f, 0.0f},
    {0.1031f, 31.32f, 2.45f, 0.0f},
    {17.1f, 3.7f, 9.3f, 0.75f},
};

using CompileFn = HRESULT(WINAPI*)(const void*, SIZE_T, const char*, const D3D_SHADER_MACRO*,
                                   ID3DInclude*, const char*, const char*, UINT, UINT, ID3DBlob**,
                                   ID3DBlob**);

struct Compilation {
    int source;
    const char* mode;
    const char* profile;
};
// The six compilations, in order: pixel shaders 0-2, the display scaler, the vertex shader,
// the camera sensor. The build compiles the same six, in this order, into the built-in set
// (cmake/builtin_shaders.cmake).
constexpr Compilation kCompilations[kBuiltinShaders] = {
    {kPictureShader, "0", "ps_3_0"},     {kPictureShader, "1", "ps_3_0"},
    {kPictureShader, "2", "ps_3_0"},     {kDisplayShader, "0", "ps_3_0"},
    {kPassThroughShader, "0", "vs_3_0"}, {kPictureShader, "3", "ps_3_0"},
};

// Takes the pointer by reference and leaves it null, so a second release does nothing and the null
// tests below can mean "has to be created".
template <class T> void release(T*& p) {
    if (p)
        p->Release();
    p = nullptr;
}

// No byte code held, compiled or built-in.
void ryx_video_d3d9__free_code(ryx_video_d3d9* v) {
    for (int i = 0; i < 6; ++i) {
        std::free(v->code[i]);
        v->code[i] = nullptr;
        v->code_size[i] = 0;
    }
    v->builtin = 0;
}

// Compiles one entry of the table and copies the bytecode out of the compiler's blob into malloc
// memory, which the caller owns and shutdown gives to free(). The outputs are written only on
// success.
bool ryx_video_d3d9__compile1(CompileFn compile, const Compilation& c, void** code,
                              uint32_t* size) {
    size_t length = 0;
    const char* source = video_shader_source(c.source, &length);
    if (!source)
        return false;
    // MODE picks the variant of a shared source at compile time, which is how one picture source
    // yields four pixel shaders. The null pair ends the list.
    const D3D_SHADER_MACRO defines[2] = {{"MODE", c.mode}, {nullptr, nullptr}};
    ID3DBlob* blob = nullptr;
    ID3DBlob* messages = nullptr;
    const HRESULT hr = compile(source, length, "ryx_video", defines, nullptr, "main", c.profile,
                               D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, &blob, &messages);
    // The compiler can return messages with a successful result too, as warnings, so they are
    // logged before the result is looked at.
    if (messages) {
        const auto* text = static_cast<const char*>(messages->GetBufferPointer());
        size_t n = messages->GetBufferSize();
        // The text need not end in a terminator; its last line break is the log's.
        while (n && (text[n - 1] == 0 || text[n - 1] == '\n' || text[n - 1] == '\r'))
            --n;
        ryxlog::write("ryx_video_d3d9: shader %s MODE=%s: %.*s", c.profile, c.mode,
                      static_cast<int>(n), text);
        messages->Release();
    }
    if (FAILED(hr) || !blob) {
        release(blob);
        return false;
    }
    const size_t n = blob->GetBufferSize();
    void* copy = n ? std::malloc(n) : nullptr;
    if (copy)
        std::memcpy(copy, blob->GetBufferPointer(), n);
    blob->Release();
    if (!copy)
        return false;
    *code = copy;
    *size = static_cast<uint32_t>(n);
    return true;
}

// Binds a texture and sets every sampling state the passes depend on, since the host may have left
// other values. Clamping keeps filtering at an edge from wrapping to the opposite side, and sRGB
// decoding is off so the shader reads the stored values. A null texture just empties the stage.
void ryx_video_d3d9__sampler(IDirect3DDevice9* d, DWORD stage, IDirect3DBaseTexture9* texture,
                             bool linear) {
    d->SetTexture(stage, texture);
    const DWORD filter = linear ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    d->SetSamplerState(stage, D3DSAMP_MINFILTER, filter);
    d->SetSamplerState(stage, D3DSAMP_MAGFILTER, filter);
    d->SetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    d->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    d->SetSamplerState(stage, D3DSAMP_SRGBTEXTURE, 0);
}

void ryx_video_d3d9__quad(ryx_video_d3d9* v, IDirect3DDevice9* d, IDirect3DPixelShader9* ps,
                          float w, float h) {
    d->SetVertexDeclaration(v->decl);
    d->SetVertexShader(v->vs);
    d->SetPixelShader(ps);
    // Direct3D 9 puts pixel centres on whole coordinates, so the quad moves half a pixel left and
    // up to line texels up with pixels. Clip space is 2 units wide, so a pixel is 2/w and half of
    // it is 1/w: for w = 640 the shift is 1/640. Each pass must therefore give the size of its own
    // target.
    const float x = 1.0f / w, y = 1.0f / h;
    const float quad[4][4] = {
        {-1.0f - x, 1.0f + y, 0.0f, 1.0f},
        {1.0f - x, 1.0f + y, 0.0f, 1.0f},
        {-1.0f - x, -1.0f + y, 0.0f, 1.0f},
        {1.0f - x, -1.0f + y, 0.0f, 1.0f},
    };
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]);
}

// A render-target texture of the module's format, cleared.
bool ryx_video_d3d9__target(IDirect3DDevice9* d, uint32_t w, uint32_t h, IDirect3DTexture9** out) {
    *out = nullptr;
    // Render targets have to live in the default pool, which does not survive a device reset. That
    // is why they must be released before one and made again afterwards.
    if (FAILED(d->CreateTexture(w, h, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                out, nullptr)) ||
        !*out) {
        *out = nullptr;
        return false;
    }
    IDirect3DSurface9* surface = nullptr;
    if (SUCCEEDED((*out)->GetSurfaceLevel(0, &surface)) && surface) {
        // New render targets have undefined contents. The first signal pass samples the other
        // texture as its previous picture, so both start as opaque black.
        d->ColorFill(surface, nullptr, D3DCOLOR_ARGB(255, 0, 0, 0));
        surface->Release();
    }
    return true;
}

// A render target's level 0 as render target 0.
bool ryx_video_d3d9__bind(IDirect3DDevice9* d, IDirect3DTexture9* texture) {
    IDirect3DSurface9* surface = nullptr;
    if (!texture || FAILED(texture->GetSurfaceLevel(0, &surface)) || !surface)
        return false;
    const HRESULT hr = d->SetRenderTarget(0, surface);
    // GetSurfaceLevel added a reference. The device holds its own on a bound target, so this one
    // can go at once.
    surface->Release();
    return SUCCEEDED(hr);
}

// The neutral line record: no grain, no clicks, full chroma and picture, no shift or offset.
constexpr D3DCOLOR kNeutralT0 = D3DCOLOR_ARGB(255, 0, 0, 255);
constexpr D3DCOLOR kNeutralT1 = D3DCOLOR_ARGB(0x80, 0x80, 0x00, 0x80);

// Each shader of the built-in set within the device's shader model 3 slots: that byte code
// comes from the build's compiler, which need not have made it fit any device. Code whose
// tokens cannot be counted is left to the device to take or refuse.
bool ryx_video_d3d9__builtin_fits(const ryx_video_d3d9* v, const D3DCAPS9& caps) {
    for (int i = 0; i < kBuiltinShaders; ++i) {
        const bool vertex = kCompilations[i].profile[0] == 'v';
        const DWORD slots =
            vertex ? caps.MaxVertexShader30InstructionSlots : caps.MaxPixelShader30InstructionSlots;
        shader_slots::Counts counts{};
        if (shader_slots::count(v->code[i], v->code_size[i], &counts) &&
            counts.instructions > slots) {
            ryxlog::write("ryx_video_d3d9: built-in shader %d needs %lu slots, the device has "
                          "%lu: no video feed",
                          i, static_cast<unsigned long>(counts.instructions),
                          static_cast<unsigned long>(slots));
            return false;
        }
    }
    return true;
}

// The device can run the picture shader: ps_3_0 with its instruction slots, and with the
// built-in set, those of each of its shaders.
bool ryx_video_d3d9__capable(const ryx_video_d3d9* v, IDirect3DDevice9* d) {
    D3DCAPS9 caps{};
    d->GetDeviceCaps(&caps);
    if (caps.PixelShaderVersion < D3DPS_VERSION(3, 0) ||
        caps.MaxPixelShader30InstructionSlots < kMinSlots) {
        ryxlog::write("ryx_video_d3d9: no ps_3_0 with 1024 slots (version %08lx, %lu slots): no "
                      "video feed",
                      static_cast<unsigned long>(caps.PixelShaderVersion),
                      static_cast<unsigned long>(caps.MaxPixelShader30InstructionSlots));
        return false;
    }
    return !v->builtin || ryx_video_d3d9__builtin_fits(v, caps);
}

bool ryx_video_d3d9__pixel_shaders(ryx_video_d3d9* v, IDirect3DDevice9* d) {
    static const int kCode[5] = {0, 1, 2, 3, 5};
    for (int i = 0; i < 5; ++i) {
        if (FAILED(d->CreatePixelShader(static_cast<const DWORD*>(v->code[kCode[i]]), &v->ps[i])) ||
            !v->ps[i]) {
            v->ps[i] = nullptr;
            ryxlog::write("ryx_video_d3d9: pixel shader %d failed", i);
            return false;
        }
    }
    return true;
}

// Every row of the lines texture the neutral record.
void ryx_video_d3d9__neutral_lines(ryx_video_d3d9* v) {
    D3DLOCKED_RECT rect;
    if (FAILED(v->lines->LockRect(0, &rect, nullptr, 0)))
        return;
    for (uint32_t y = 0; y < kLineRows; ++y) {
        auto* row = reinterpret_cast<D3DCOLOR*>(static_cast<uint8_t*>(rect.pBits) +
                                                static_cast<size_t>(rect.Pitch) * y);
        row[0] = kNeutralT0;
        row[1] = kNeutralT1;
    }
    v->lines->UnlockRect(0);
}

bool ryx_video_d3d9__create(ryx_video_d3d9* v, IDirect3DDevice9* d) {
    if (!ryx_video_d3d9__capable(v, d) || !ryx_video_d3d9__pixel_shaders(v, d))
        return false;
    static const D3DVERTEXELEMENT9 kElements[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        D3DDECL_END(),
    };
    // A feed that is wanted and not drawn always says why, once for the device.
    const auto failed = [](const char* what) {
        ryxlog::write("ryx_video_d3d9: %s failed: no video feed", what);
        return false;
    };
    if (FAILED(d->CreateVertexShader(static_cast<const DWORD*>(v->code[4]), &v->vs)) || !v->vs)
        return failed("CreateVertexShader");
    if (FAILED(d->CreateVertexDeclaration(kElements, &v->decl)) || !v->decl)
        return failed("CreateVertexDeclaration");
    if (FAILED(d->CreateTexture(2, kLineRows, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &v->lines,
                                nullptr)) ||
        !v->lines)
        return failed("the lines texture");
    ryx_video_d3d9__neutral_lines(v);
    if (FAILED(d->CreateStateBlock(D3DSBT_ALL, &v->state)) || !v->state)
        return failed("the state block");
    return true;
}

// Reorders four R, G, B, A bytes into the packed value that A8R8G8B8 expects. Bytes 1, 2, 3, 4
// become 0x04010203, stored in memory as B, G, R, A.
D3DCOLOR bgra(const uint8_t* rgba) {
    return D3DCOLOR_ARGB(rgba[3], rgba[0], rgba[1], rgba[2]);
}

void ryx_video_d3d9__write_lines(ryx_video_d3d9* v, const ryx_frame* frame) {
    D3DLOCKED_RECT rect;
    if (FAILED(v->lines->LockRect(0, &rect, nullptr, 0)))
        return;
    // The count comes with the frame, so it is capped before it indexes the records.
    const uint32_t n = frame->line_count < RYX_MAX_LINES ? frame->line_count : RYX_MAX_LINES;
    for (uint32_t i = 0; i < n; ++i) {
        // A record is taken as eight raw bytes: the first four go into the left texel and the next
        // four into the right. The field order of the record is thus part of the contract with the
        // shader.
        const auto* record = reinterpret_cast<const uint8_t*>(&frame->lines[i]);
        auto* row = reinterpret_cast<D3DCOLOR*>(static_cast<uint8_t*>(rect.pBits) +
                                                static_cast<size_t>(rect.Pitch) * i);
        row[0] = bgra(record);
        row[1] = bgra(record + 4);
    }
    v->lines->UnlockRect(0);
}

// The OSD chip's picture from the frame's character memory and the library's font; false when
// the chip cannot be drawn this call.
bool ryx_video_d3d9__osd(ryx_video_d3d9* v, IDirect3DDevice9* d, const ryx_frame* frame,
                         uint32_t rows, uint32_t lines) {
    // With the same characters and the same height the texture is still right, so unchanged text
    // costs one comparison and no upload.
    if (v->osd && v->osd_lines == lines &&
        std::memcmp(v->osd_chars, frame->osd_chars, sizeof v->osd_chars) == 0)
        return true;
    ryx_texture_info font{};
    if (!ryxapi::ryx.ryx_texture_get || ryxapi::ryx.ryx_texture_get(2, &font) != 0 || !font.pixels)
        return false;
    // A size no texture has cannot be what its pixels hold: no glyph is read from it.
    if (!render::texture_usable(font, render::kMaxTextureSide))
        return false;
    // The height switches between 234 and 288 lines, and a texture cannot be resized. Zeroing
    // osd_lines keeps the cache test above from matching if the new texture cannot be made.
    if (v->osd && v->osd_lines != lines) {
        release(v->osd);
        v->osd_lines = 0;
    }
    if (!v->osd && (FAILED(d->CreateTexture(kOsdWidth, lines, 1, 0, D3DFMT_A8R8G8B8,
                                            D3DPOOL_MANAGED, &v->osd, nullptr)) ||
                    !v->osd)) {
        v->osd = nullptr;
        return false;
    }
    D3DLOCKED_RECT rect;
    if (FAILED(v->osd->LockRect(0, &rect, nullptr, 0)))
        return false;
    auto* bits = static_cast<uint8_t*>(rect.pBits);
    // Clears the old text to transparent, which is also what the skipped cells below keep. It goes
    // row by row because the pitch may be larger than 360 * 4 = 1440 bytes.
    for (uint32_t y = 0; y < lines; ++y)
        std::memset(bits + static_cast<size_t>(rect.Pitch) * y, 0, kOsdWidth * 4);
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < 30; ++c) {
            // The character memory is 30 cells a row, and 30 cells of 12 pixels make the texture's
            // 360. Rows are 18 lines high, so 13 rows fill 234 lines and 16 fill 288.
            const uint8_t g = frame->osd_chars[30 * r + c];
            if (g == 0x00 || g == 0x20)
                continue;
            // The font is a sheet of 16 glyphs a row: the low four bits of the code give the
            // column, the high four the row. Code 0x41 is column 1, row 4, so its pixels start at
            // x = 12, y = 72.
            const uint32_t fx = 12u * (g & 15u), fy = 18u * (g >> 4);
            if (fx + 12 > font.width || fy + 18 > font.height)
                continue; // a glyph the font does not hold
            for (uint32_t y = 0; y < 18 && 18 * r + y < lines; ++y) {
                const uint8_t* src =
                    font.pixels + (static_cast<size_t>(fy + y) * font.width + fx) * 4;
                auto* dst = reinterpret_cast<D3DCOLOR*>(bits + static_cast<size_t>(rect.Pitch) *
                                                                   (18 * r + y)) +
                            12 * c;
                for (uint32_t x = 0; x < 12; ++x)
                    dst[x] = bgra(src + 4 * x);
            }
        }
    v->osd->UnlockRect(0);
    // Remembered only after a complete redraw, so a call that failed earlier is tried again next
    // time.
    std::memcpy(v->osd_chars, frame->osd_chars, sizeof v->osd_chars);
    v->osd_lines = lines;
    return true;
}

// Values up to and including 1 count as not given. NaN fails the comparison and gets the fallback
// as well.
float positive_or(float value, float fallback) {
    return value > 1.0f ? value : fallback;
}

// An aspect from the frame, or 0 when it is not given (or not a sane number).
float aspect_of(float value) {
    // Written as a negated comparison so that NaN is refused too. A value of exactly the minimum
    // also counts as not given, while a finite one above the maximum is cut to 10.
    if (!(value > kMinAspect) || !std::isfinite(value))
        return 0.0f;
    return value > kMaxAspect ? kMaxAspect : value;
}

// Gives a texture side from 1 to 4096. NaN, negative and small values become 1, and the upper
// limit is tested before the cast because converting a float out of range is undefined. Fractions
// are cut: 719.8 gives 719.
uint32_t raster_side(float value) {
    if (!(value >= 1.0f))
        return 1;
    return value >= static_cast<float>(kMaxRaster) ? kMaxRaster : static_cast<uint32_t>(value);
}

// The configuration: the system's line counts and which of the feed's effects are on.
void layout_mode(const ryx_frame* frame, bool chip_wanted, ryx_video_d3d9_layout& l) {
    const uint32_t flags = ryx_video_d3d9_flags(frame);
    const uint32_t system = frame->video_system;
    const bool pal = system == 1;
    l.frame_lines = pal ? 576 : 480;
    l.active_lines = pal ? 288 : 240;
    l.total_lines = pal ? 313 : 263;
    const bool noise = flags & 1u, res = flags & 2u, chip = flags & 4u;
    if (flags == 0) {
        l.mode = 0;
    } else if (system == 2) {
        l.mode = 2;
        l.noise = noise;
        l.res = res;
    } else {
        l.mode = 1;
        l.noise = noise;
        l.res = res;
        l.sensor_pass = res;
        l.chip = chip && chip_wanted;
    }
}

// The picture rectangle and the aspects.
void layout_rect(const ryx_frame* frame, float w, float h, ryx_video_d3d9_layout& l) {
    const float a0 = w / h;
    const float d = aspect_of(frame->camera_aspect);
    const float e = ryx::has_display_aspect(*frame) ? aspect_of(frame->display_aspect) : 0.0f;
    float fit = 0.0f;
    l.pic_aspect = a0;
    if (e > 0.0f) {
        l.osd_aspect = e;
        if (l.res && d > 0.0f) {
            fit = e;
            l.pic_aspect = d;
        }
    } else if (d > 0.0f) {
        l.osd_aspect = d;
        if (l.res) {
            fit = d;
            l.pic_aspect = d;
        }
    } else {
        l.osd_aspect = 4.0f / 3.0f;
    }
    l.rect[0] = 0.0f;
    l.rect[1] = 0.0f;
    l.rect[2] = w;
    l.rect[3] = h;
    if (fit > 0.0f) {
        if (a0 > fit) {
            l.rect[2] = h * fit;
            l.rect[0] = (w - h * fit) / 2.0f;
        } else {
            l.rect[3] = w / fit;
            l.rect[1] = (h - w / fit) / 2.0f;
        }
    }
}

// The signal's raster (a width or height of 0 means the picture's own) and the sensor's.
void layout_raster(const ryx_frame* frame, ryx_video_d3d9_layout& l) {
    const float vw = frame->video_width ? static_cast<float>(frame->video_width) : l.rect[2];
    const float vh = frame->video_height ? static_cast<float>(frame->video_height) : l.rect[3];
    if (l.mode == 1 && l.res) {
        l.signal_w = raster_side(vw);
        l.signal_h = l.active_lines;
    } else if (l.mode == 2 && l.res) {
        l.signal_w = raster_side(vw);
        l.signal_h = raster_side(vh);
    } else {
        l.signal_w = raster_side(l.rect[2]);
        l.signal_h = raster_side(l.rect[3]);
    }
    if (l.sensor_pass) {
        l.sensor_w = (4 * l.signal_w) / 3;
        l.sensor_h = l.frame_lines;
    }
}

// The OSD chip's rows and lines.
void layout_osd(const ryx_frame* frame, ryx_video_d3d9_layout& l) {
    if (ryx::has_osd_rows(*frame) && frame->osd_rows != 0) {
        l.osd_rows = frame->osd_rows < 16 ? 13 : 16;
    } else {
        l.osd_rows = frame->video_system == 1 ? 16 : 13;
    }
    l.osd_lines = l.osd_rows == 16 ? 288 : 234;
}

// What the passes of one draw share.
struct Draw {
    const ryx_frame* frame;
    IDirect3DTexture9* scene;
    unsigned scene_w, scene_h;
    IDirect3DTexture9* ui;
    float w, h; // the output's size
    ryx_video_d3d9_layout l;
    uint32_t flags;
    bool chip; // the OSD chip's picture is drawn into the signal
};

// 3-5: the targets and textures of this configuration.
bool ryx_video_d3d9__targets(ryx_video_d3d9* v, IDirect3DDevice9* d,
                             const ryx_video_d3d9_layout& l) {
    if (!v->signal[0] || !v->signal[1] || v->signal_w != l.signal_w || v->signal_h != l.signal_h) {
        release(v->signal[0]);
        release(v->signal[1]);
        v->signal_w = v->signal_h = 0;
        v->history = 0;
        if (!ryx_video_d3d9__target(d, l.signal_w, l.signal_h, &v->signal[0]) ||
            !ryx_video_d3d9__target(d, l.signal_w, l.signal_h, &v->signal[1])) {
            release(v->signal[0]);
            release(v->signal[1]);
            return false;
        }
        v->signal_w = l.signal_w;
        v->signal_h = l.signal_h;
    }
    if (l.sensor_pass && (!v->sensor || v->sensor_w != l.sensor_w || v->sensor_h != l.sensor_h)) {
        release(v->sensor);
        v->sensor_w = v->sensor_h = 0;
        if (!ryx_video_d3d9__target(d, l.sensor_w, l.sensor_h, &v->sensor))
            return false;
        v->sensor_w = l.sensor_w;
        v->sensor_h = l.sensor_h;
    }
    return true;
}

// 6: the device as the passes want it; the caller's target and depth surface are kept in
// *target and *depth and the rest of its state in the state block.
bool ryx_video_d3d9__begin(ryx_video_d3d9* v, IDirect3DDevice9* d, IDirect3DSurface9** target,
                           IDirect3DSurface9** depth) {
    if (FAILED(d->GetRenderTarget(0, target)) || !*target)
        return false;
    if (FAILED(d->GetDepthStencilSurface(depth)))
        *depth = nullptr;
    v->state->Capture();
    d->SetDepthStencilSurface(nullptr);
    static const D3DRENDERSTATETYPE kOff[] = {
        D3DRS_ZENABLE,           D3DRS_ZWRITEENABLE,  D3DRS_ALPHABLENDENABLE, D3DRS_ALPHATESTENABLE,
        D3DRS_SCISSORTESTENABLE, D3DRS_STENCILENABLE, D3DRS_FOGENABLE,        D3DRS_SRGBWRITEENABLE,
    };
    for (D3DRENDERSTATETYPE s : kOff)
        d->SetRenderState(s, FALSE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    return true;
}

// The signal pass's registers.
void ryx_video_d3d9__signal_constants(const Draw& p, float (&c)[kRegisters][4]) {
    const ryx_frame* frame = p.frame;
    const ryx_video_d3d9_layout& l = p.l;
    const ryx_camera& lens = frame->cameras[0];
    c[1][0] = l.noise ? 1.0f : 0.0f;
    c[2][0] = l.res ? 1.0f : 0.0f;
    c[3][0] = p.chip ? 1.0f : 0.0f;
    c[4][0] = l.pic_aspect;
    c[5][0] = static_cast<float>(p.scene_w) / static_cast<float>(p.scene_h);
    c[6][0] = std::isfinite(lens.lens_k1) ? lens.lens_k1 : 0.0f;
    c[6][1] = std::isfinite(lens.lens_k2) ? lens.lens_k2 : 0.0f;
    c[7][0] = lens.lens_scale > 0.0f && std::isfinite(lens.lens_scale) ? lens.lens_scale : 1.0f;
    c[8][0] = positive_or(frame->luma_cycles, 250.0f);
    c[9][0] = positive_or(frame->chroma_cycles, 53.0f);
    c[10][0] = positive_or(frame->subcarrier_cycles, 188.5f);
    c[11][0] = frame->sharpen;
    c[12][0] = static_cast<float>(frame->field_parity & 1u);
    c[13][0] = frame->roll;
    c[14][0] = frame->noise_seed;
    c[15][0] = static_cast<float>(l.active_lines);
    c[16][0] = static_cast<float>(l.total_lines);
    for (int i = 0; i < 4; ++i)
        c[17][i] = frame->interference[i];
    c[18][0] = frame->video_width ? static_cast<float>(frame->video_width)
                                  : static_cast<float>(l.signal_w);
    c[18][1] = frame->video_height ? static_cast<float>(frame->video_height)
                                   : static_cast<float>(l.signal_h);
    c[19][0] = frame->block_errors;
    // A bitrate drop from 0 to 1; anything else would blow the picture out.
    const float softness = frame->softness;
    c[20][0] = l.noise && softness > 0.0f ? (softness < 1.0f ? softness : 1.0f) : 0.0f;
    c[21][0] = static_cast<float>(kLineRows);
    if (p.ui) {
        c[22][0] = l.rect[0] / p.w;
        c[22][1] = l.rect[1] / p.h;
        c[22][2] = l.rect[2] / p.w;
        c[22][3] = l.rect[3] / p.h;
    }
    c[23][0] = static_cast<float>(l.osd_lines);
    if (l.noise && ryx::has_upset(*frame))
        for (int i = 0; i < 4; ++i)
            c[24][i] = frame->upset[i];
    c[26][0] = l.osd_aspect;
}

// The camera sensor pass from the scene into v->sensor; afterwards c tells the signal pass that
// its source is the sensor's picture, which already holds the picture rectangle.
bool ryx_video_d3d9__sensor_pass(ryx_video_d3d9* v, IDirect3DDevice9* d, const Draw& p,
                                 float (&c)[kRegisters][4]) {
    const ryx_video_d3d9_layout& l = p.l;
    float s[kRegisters][4] = {};
    s[0][0] = static_cast<float>(l.sensor_w);
    s[0][1] = static_cast<float>(l.sensor_h);
    for (int i = 4; i <= 7; ++i)
        std::memcpy(s[i], c[i], sizeof s[i]);
    std::memcpy(s[22], c[22], sizeof s[22]);
    std::memcpy(s[26], c[26], sizeof s[26]);
    const bool ok = ryx_video_d3d9__bind(d, v->sensor);
    if (ok) {
        ryx_video_d3d9__sampler(d, 0, p.scene, true);
        ryx_video_d3d9__sampler(d, 4, p.ui, true);
        d->SetPixelShaderConstantF(0, &s[0][0], kRegisters);
        d->SetPixelShaderConstantF(kBankRegister, &kBank[0][0], kBankRows);
        ryx_video_d3d9__quad(v, d, v->ps[4], static_cast<float>(l.sensor_w),
                             static_cast<float>(l.sensor_h));
    }
    c[25][0] = 1.0f;
    for (float& x : c[22])
        x = 0.0f;
    return ok;
}

// 7-8: a new signal picture (the signal pass, after the sensor pass for analog at the signal's
// resolution), or the last one again.
bool ryx_video_d3d9__signal(ryx_video_d3d9* v, IDirect3DDevice9* d, const Draw& p) {
    const ryx_frame* frame = p.frame;
    const ryx_video_d3d9_layout& l = p.l;
    const bool digital_hold = l.mode == 2 && l.noise && frame->hold != 0;
    const bool same =
        v->history &&
        ((frame->field_counter == v->last_field && p.flags == v->last_flags) || digital_hold);
    if (same)
        return true;
    if (l.mode == 1 && l.noise)
        ryx_video_d3d9__write_lines(v, frame);
    float c[kRegisters][4] = {};
    ryx_video_d3d9__signal_constants(p, c);
    bool ok = true;
    IDirect3DTexture9* source = p.scene;
    if (l.sensor_pass) {
        ok = ryx_video_d3d9__sensor_pass(v, d, p, c);
        source = v->sensor;
    }
    const uint32_t next = v->history ? 1 - v->current : v->current;
    if (ok)
        ok = ryx_video_d3d9__bind(d, v->signal[next]);
    if (!ok)
        return false;
    c[0][0] = static_cast<float>(l.signal_w);
    c[0][1] = static_cast<float>(l.signal_h);
    ryx_video_d3d9__sampler(d, 0, source, true);
    ryx_video_d3d9__sampler(d, 1, p.chip ? v->osd : nullptr, false);
    ryx_video_d3d9__sampler(d, 2, v->lines, false);
    ryx_video_d3d9__sampler(d, 3, v->signal[1 - next], true);
    ryx_video_d3d9__sampler(d, 4, p.ui, true);
    d->SetPixelShaderConstantF(0, &c[0][0], kRegisters);
    d->SetPixelShaderConstantF(kBankRegister, &kBank[0][0], kBankRows);
    ryx_video_d3d9__quad(v, d, v->ps[l.mode], static_cast<float>(l.signal_w),
                         static_cast<float>(l.signal_h));
    v->current = next;
    v->history = 1;
    v->last_field = frame->field_counter;
    v->last_flags = p.flags;
    return true;
}

// 9: the display pass onto the caller's target.
bool ryx_video_d3d9__display(ryx_video_d3d9* v, IDirect3DDevice9* d, const Draw& p,
                             IDirect3DSurface9* target) {
    if (FAILED(d->SetRenderTarget(0, target)))
        return false;
    const ryx_video_d3d9_layout& l = p.l;
    ryx_video_d3d9__sampler(d, 0, v->signal[v->current], true);
    for (DWORD s = 1; s <= 4; ++s)
        d->SetTexture(s, nullptr);
    const float c[3][4] = {
        {l.rect[0], l.rect[1], l.rect[2], l.rect[3]},
        {l.mode == 1 && l.res ? static_cast<float>(l.active_lines) : 0.0f,
         static_cast<float>(p.frame->field_parity & 1u), p.h, 0.0f},
        {static_cast<float>(l.signal_w), static_cast<float>(l.signal_h), 0.0f, 0.0f},
    };
    d->SetPixelShaderConstantF(0, &c[0][0], 3);
    ryx_video_d3d9__quad(v, d, v->ps[3], p.w, p.h);
    return true;
}

// 10: everything back.
void ryx_video_d3d9__restore(ryx_video_d3d9* v, IDirect3DDevice9* d, IDirect3DSurface9*& target,
                             IDirect3DSurface9*& depth) {
    d->SetRenderTarget(0, target);
    d->SetDepthStencilSurface(depth);
    v->state->Apply();
    release(target);
    release(depth);
}

// 11: the library's on-screen display over the picture.
void ryx_video_d3d9__library_osd(IDirect3DDevice9* d, const Draw& p, unsigned out_w, unsigned out_h,
                                 ryx_video_d3d9_osd_fn callback, void* context) {
    if (!ryxapi::ryx.ryx_osd_draw_data)
        return;
    const ryx_draw_data* data =
        ryxapi::ryx.ryx_osd_draw_data(p.frame, static_cast<int>(out_w), static_cast<int>(out_h),
                                      p.flags ? p.frame->osd_style : 0);
    if (data)
        callback(context, d, data, p.w, p.h);
}

// The warm-up's targets and textures: small, of the formats the real passes draw into and
// sample, so that the pipelines built for them are the flight's. Their sides are no powers of
// two, as the flight's are not: a software driver builds its code for those apart.
constexpr uint32_t kWarmW = 24, kWarmH = 18;

struct Warm {
    IDirect3DTexture9* target;  // the signal's and the sensor's format
    IDirect3DTexture9* picture; // that format too: the sensor's picture, the last signal, the UI
    IDirect3DTexture9* scene;   // the back buffer's format: the scene's copy
    IDirect3DTexture9* osd;     // the OSD chip's
    IDirect3DSurface9* display; // the back buffer's format and multisampling
};

void ryx_video_d3d9__warm_release(Warm& w) {
    release(w.target);
    release(w.picture);
    release(w.scene);
    release(w.osd);
    release(w.display);
}

bool ryx_video_d3d9__warm_objects(IDirect3DDevice9* d, const D3DSURFACE_DESC& back, Warm& w) {
    if (!ryx_video_d3d9__target(d, kWarmW, kWarmH, &w.target) ||
        !ryx_video_d3d9__target(d, kWarmW, kWarmH, &w.picture))
        return false;
    if (FAILED(d->CreateTexture(kWarmW, kWarmH, 1, D3DUSAGE_RENDERTARGET, back.Format,
                                D3DPOOL_DEFAULT, &w.scene, nullptr)))
        w.scene = nullptr;
    if (FAILED(d->CreateTexture(kWarmW, kWarmH, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &w.osd,
                                nullptr)))
        w.osd = nullptr;
    if (FAILED(d->CreateRenderTarget(kWarmW, kWarmH, back.Format, back.MultiSampleType,
                                     back.MultiSampleQuality, FALSE, &w.display, nullptr)))
        w.display = nullptr;
    return w.scene && w.osd && w.display;
}

// The sensor pass and the signal pass of each mode a flight draws (the analog one from the
// sensor's picture or from the scene, with the OSD chip and without), each with the kept UI and
// without, as the real passes bind their textures; then the display pass. A device may build a
// pipeline for each texture left unbound. Mode 0 is drawn by no flight: without flags the feed
// is off.
void ryx_video_d3d9__warm_passes(ryx_video_d3d9* v, IDirect3DDevice9* d, const Warm& w) {
    struct Signal {
        uint32_t mode;
        bool from_sensor, chip;
    };
    static const Signal kSignals[] = {
        {1, true, false}, {1, true, true}, {1, false, false}, {1, false, true}, {2, false, false},
    };
    const float width = static_cast<float>(kWarmW), height = static_cast<float>(kWarmH);
    float c[kRegisters][4] = {};
    c[0][0] = width;
    c[0][1] = height;
    d->SetPixelShaderConstantF(0, &c[0][0], kRegisters);
    d->SetPixelShaderConstantF(kBankRegister, &kBank[0][0], kBankRows);
    ryx_video_d3d9__bind(d, w.target);
    for (IDirect3DTexture9* ui : {static_cast<IDirect3DTexture9*>(nullptr), w.picture}) {
        ryx_video_d3d9__sampler(d, 0, w.scene, true);
        ryx_video_d3d9__sampler(d, 4, ui, true);
        ryx_video_d3d9__quad(v, d, v->ps[4], width, height);
        for (const Signal& s : kSignals) {
            ryx_video_d3d9__sampler(d, 0, s.from_sensor ? w.picture : w.scene, true);
            ryx_video_d3d9__sampler(d, 1, s.chip ? w.osd : nullptr, false);
            ryx_video_d3d9__sampler(d, 2, v->lines, false);
            ryx_video_d3d9__sampler(d, 3, w.picture, true);
            ryx_video_d3d9__sampler(d, 4, ui, true);
            ryx_video_d3d9__quad(v, d, v->ps[s.mode], width, height);
        }
    }
    d->SetRenderTarget(0, w.display);
    ryx_video_d3d9__sampler(d, 0, w.picture, true);
    for (DWORD stage = 1; stage <= 4; ++stage)
        d->SetTexture(stage, nullptr);
    ryx_video_d3d9__quad(v, d, v->ps[3], width, height);
}

// The device objects, made and the device tested at the first draw or warm-up on a device.
bool ryx_video_d3d9__ready(ryx_video_d3d9* v, IDirect3DDevice9* d) {
    if (!v->tested) {
        v->tested = 1;
        v->ready = ryx_video_d3d9__create(v, d);
    }
    return v->ready != 0;
}

} // namespace

void ryx_video_d3d9_layout_of(const ryx_frame* frame, float w, float h, int chip_wanted,
                              ryx_video_d3d9_layout* out) {
    ryx_video_d3d9_layout l{};
    layout_mode(frame, chip_wanted != 0, l);
    layout_rect(frame, w, h, l);
    layout_raster(frame, l);
    layout_osd(frame, l);
    *out = l;
}

// A frame without the video block gives 0, which selects mode 0, and its video_flags are not read.
uint32_t ryx_video_d3d9_flags(const ryx_frame* frame) {
    return ryx::has_video_block(*frame) ? frame->video_flags : 0;
}

int ryx_video_d3d9_compile(ryx_video_d3d9* v) {
    if (v->compiled != 0)
        return v->compiled > 0;
    HMODULE library = LoadLibraryA("d3dcompiler_47.dll");
    const auto compile = library ? reinterpret_cast<CompileFn>(reinterpret_cast<void*>(
                                       GetProcAddress(library, "D3DCompile")))
                                 : nullptr;
    if (!compile) {
        ryxlog::write("ryx_video_d3d9: no D3DCompile in d3dcompiler_47.dll");
        v->compiled = -1;
        return 0;
    }
    for (int i = 0; i < 6; ++i)
        if (!ryx_video_d3d9__compile1(compile, kCompilations[i], &v->code[i], &v->code_size[i])) {
            v->compiled = -1;
            return 0;
        }
    v->compiled = 1;
    return 1;
}

int ryx_video_d3d9_builtin(ryx_video_d3d9* v) {
    ryx_video_d3d9__free_code(v);
    for (int i = 0; i < kBuiltinShaders; ++i) {
        size_t size = 0;
        const void* code = video_shader_builtin(i, &size);
        void* copy = code && size ? std::malloc(size) : nullptr;
        if (!copy) {
            ryx_video_d3d9__free_code(v);
            v->compiled = -1;
            return 0;
        }
        std::memcpy(copy, code, size);
        v->code[i] = copy;
        v->code_size[i] = static_cast<uint32_t>(size);
    }
    v->compiled = 1;
    v->builtin = 1;
    return 1;
}

int ryx_video_d3d9_usable(const ryx_video_d3d9* v) {
    if (v->compiled <= 0)
        return 0;
    // Until a draw has tried to create the device objects nothing speaks against the feed, so the
    // answer is yes. After that it is the result of that attempt.
    return v->tested ? static_cast<int>(v->ready) : 1;
}

int ryx_video_d3d9_draw(ryx_video_d3d9* v, IDirect3DDevice9* d, const ryx_frame* frame,
                        IDirect3DTexture9* scene, unsigned scene_w, unsigned scene_h,
                        IDirect3DTexture9* ui, unsigned out_w, unsigned out_h,
                        ryx_video_d3d9_osd_fn callback, void* context) {
    if (v->compiled <= 0 || !scene || !scene_w || !scene_h || !out_w || !out_h)
        return 0;
    if (!ryx_video_d3d9__ready(v, d))
        return 0;
    Draw p{};
    p.frame = frame;
    p.scene = scene;
    p.scene_w = scene_w;
    p.scene_h = scene_h;
    p.ui = ui;
    p.w = static_cast<float>(out_w);
    p.h = static_cast<float>(out_h);
    ryx_video_d3d9_layout_of(frame, p.w, p.h, callback != nullptr, &p.l);
    p.flags = ryx_video_d3d9_flags(frame);

    if (!ryx_video_d3d9__targets(v, d, p.l))
        return 0;
    p.chip = p.l.chip && ryx_video_d3d9__osd(v, d, frame, p.l.osd_rows, p.l.osd_lines);
    const bool callback_osd = callback && !p.chip;
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* depth = nullptr;
    if (!ryx_video_d3d9__begin(v, d, &target, &depth))
        return 0;
    bool ok = ryx_video_d3d9__signal(v, d, p);
    if (ok)
        ok = ryx_video_d3d9__display(v, d, p, target);
    ryx_video_d3d9__restore(v, d, target, depth);
    if (!ok)
        return 0;
    if (callback_osd)
        ryx_video_d3d9__library_osd(d, p, out_w, out_h, callback, context);
    return 1;
}

// The warm-up's draws between the feed's save and restore; false when its objects cannot be
// had.
bool ryx_video_d3d9__warm_draw(ryx_video_d3d9* v, IDirect3DDevice9* d,
                               const D3DSURFACE_DESC& back) {
    Warm w{};
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* depth = nullptr;
    const bool ok =
        ryx_video_d3d9__warm_objects(d, back, w) && ryx_video_d3d9__begin(v, d, &target, &depth);
    if (ok) {
        ryx_video_d3d9__warm_passes(v, d, w);
        ryx_video_d3d9__restore(v, d, target, depth);
    }
    ryx_video_d3d9__warm_release(w);
    return ok;
}

int ryx_video_d3d9_warm(ryx_video_d3d9* v, IDirect3DDevice9* d, const D3DSURFACE_DESC* back) {
    if (v->compiled <= 0 || v->warmed)
        return 0;
    v->warmed = 2;
    if (!ryx_video_d3d9__ready(v, d))
        return 0;
    if (!ryx_video_d3d9__warm_draw(v, d, *back)) {
        ryxlog::write("ryx_video_d3d9: the warm-up failed: each pass is built at its first draw");
        return 0;
    }
    // The device may work on after the calls return: an event says when it has done.
    if (SUCCEEDED(d->CreateQuery(D3DQUERYTYPE_EVENT, &v->warm_event)) && v->warm_event &&
        SUCCEEDED(v->warm_event->Issue(D3DISSUE_END)))
        v->warmed = 1;
    else
        release(v->warm_event);
    return 1;
}

int ryx_video_d3d9_warm_again(ryx_video_d3d9* v, IDirect3DDevice9* d, const D3DSURFACE_DESC* back) {
    if (v->compiled <= 0 || v->warmed != 2 || !v->ready)
        return 0;
    return ryx_video_d3d9__warm_draw(v, d, *back) ? 1 : 0;
}

int ryx_video_d3d9_warm_done(ryx_video_d3d9* v) {
    if (v->warmed != 1)
        return 1;
    if (v->warm_event->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE)
        return 0;
    release(v->warm_event);
    v->warmed = 2;
    return 1;
}

void ryx_video_d3d9_release(ryx_video_d3d9* v) {
    for (IDirect3DPixelShader9*& ps : v->ps)
        release(ps);
    release(v->vs);
    release(v->decl);
    release(v->state);
    release(v->signal[0]);
    release(v->signal[1]);
    release(v->sensor);
    release(v->osd);
    release(v->lines);
    v->tested = v->ready = 0;
    v->current = v->signal_w = v->signal_h = v->sensor_w = v->sensor_h = v->osd_lines = 0;
    v->last_field = v->last_flags = v->history = 0;
    release(v->warm_event);
    v->warmed = 0;
}

void ryx_video_d3d9_shutdown(ryx_video_d3d9* v) {
    ryx_video_d3d9_release(v);
    ryx_video_d3d9__free_code(v);
    v->compiled = 0;
}
