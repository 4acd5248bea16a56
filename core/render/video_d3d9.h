#pragma once

// The video feed's device module: the picture, display and pass-through shaders compiled with
// D3DCompile (or the build's byte code of them), the device test and object creation, and the
// sensor, signal and display passes. Procedural: every function takes the one state record.

#include "sim/ryx_types.h"

#include <d3d9.h>

#include <cstdint>

struct ryx_video_d3d9 {
    void* code[6];
    uint32_t code_size[6];
    int32_t compiled;             // 0 not yet, 1 compiled (or the built-in set), -1 failed
    uint32_t builtin;             // the code is the built-in set
    uint32_t tested;              // the device test and object creation were tried on this device
    uint32_t ready;               // and succeeded
    IDirect3DPixelShader9* ps[5]; // plain, analog, digital, display scaler, camera sensor
    IDirect3DVertexShader9* vs;
    IDirect3DVertexDeclaration9* decl;
    IDirect3DStateBlock9* state;
    IDirect3DTexture9* signal[2]; // the newest and the previous signal picture, in turn
    uint32_t current;
    uint32_t signal_w, signal_h;
    IDirect3DTexture9* sensor;
    uint32_t sensor_w, sensor_h;
    IDirect3DTexture9* osd; // the OSD chip's picture, 360 wide
    uint32_t osd_lines;
    uint8_t osd_chars[480];
    IDirect3DTexture9* lines; // 2 x 512: the per-line signal records
    uint32_t last_field;
    uint32_t last_flags;
    uint32_t history; // signal[current] holds a valid picture
    uint32_t warmed;  // the warm-up on this device: 0 not yet, 1 drawn, 2 done or not possible
    IDirect3DQuery9* warm_event; // the event after the warm-up's passes, while the device works
};

// Draws the on-screen display the library gives over a width x height target.
typedef void (*ryx_video_d3d9_osd_fn)(void* context, IDirect3DDevice9* device,
                                      const ryx_draw_data* data, float width, float height);

// Compiles the six shaders once; later calls answer the stored outcome.
int ryx_video_d3d9_compile(ryx_video_d3d9* v);
// Takes the built-in byte code for all six shaders in place of any compiled; 1 when the core
// holds it. A device then draws with it only when each shader fits its instruction slots.
int ryx_video_d3d9_builtin(ryx_video_d3d9* v);
// The frame's video flags, 0 when its record is too short to hold them.
uint32_t ryx_video_d3d9_flags(const ryx_frame* frame);
int ryx_video_d3d9_usable(const ryx_video_d3d9* v);
// Draws the received picture into the current render target; 1 when it did.
int ryx_video_d3d9_draw(ryx_video_d3d9* v, IDirect3DDevice9* device, const ryx_frame* frame,
                        IDirect3DTexture9* scene, unsigned scene_w, unsigned scene_h,
                        IDirect3DTexture9* ui, unsigned out_w, unsigned out_h,
                        ryx_video_d3d9_osd_fn callback, void* context);
// Draws each pass a flight may draw once into small targets of the warm-up's own, with the
// shaders, textures' formats and states of the real passes, inside the state's save and restore:
// a device that builds its pipelines when a state combination is first drawn builds them now.
// back describes the back buffer, the display pass's target. Once per device; 1 when drawn.
int ryx_video_d3d9_warm(ryx_video_d3d9* v, IDirect3DDevice9* device, const D3DSURFACE_DESC* back);
// After a drawn warm-up: 1 once the device has done its work (or cannot say), 0 while not yet.
int ryx_video_d3d9_warm_done(ryx_video_d3d9* v);
// The same draws again once that warm-up is done (a device may have replaced the pipelines it
// built then); 1 when drawn.
int ryx_video_d3d9_warm_again(ryx_video_d3d9* v, IDirect3DDevice9* device,
                              const D3DSURFACE_DESC* back);
// Frees the device objects; the byte code stays.
void ryx_video_d3d9_release(ryx_video_d3d9* v);
void ryx_video_d3d9_shutdown(ryx_video_d3d9* v);

// The pure parts of a draw, for tests.
struct ryx_video_d3d9_layout {
    uint32_t mode; // 0 plain, 1 analog, 2 digital
    uint32_t noise, res, chip, sensor_pass;
    uint32_t frame_lines, active_lines, total_lines;
    float pic_aspect, osd_aspect;
    float rect[4]; // left, top, width, height of the picture in output pixels
    uint32_t signal_w, signal_h;
    uint32_t sensor_w, sensor_h;
    uint32_t osd_rows, osd_lines;
};
// The configuration, geometry and raster sizes of a frame drawn at out_w x out_h; chip_wanted
// says whether an OSD callback was given.
void ryx_video_d3d9_layout_of(const ryx_frame* frame, float out_w, float out_h, int chip_wanted,
                              ryx_video_d3d9_layout* out);
