#include "world.h"

#include <d3d9.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#pragma GCC diagnostic ignored "-Wattributes" // thiscall on a free function

namespace {

HWND g_window = nullptr;
IDirect3D9* g_d3d = nullptr;
D3DPRESENT_PARAMETERS g_present{};
std::vector<std::string> g_trace;
std::string g_last_trace;
std::string g_last_los;
std::vector<std::string> g_help;

struct Counts {
    unsigned idle, frontend, process, pads, fov, scene, present, hud, radio, pickup, messages,
        garage, hud_after_fade, mouse, hide_peds, line_of_sight, flush_text, release_video_memory,
        pause_menu;
};
Counts g_counts;

void event(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
void event(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_trace.push_back(text);
}

void begin_pass() {
    g_trace.clear();
}

void end_pass() {
    g_last_trace.clear();
    for (const std::string& e : g_trace)
        g_last_trace += (g_last_trace.empty() ? "" : ",") + e;
}

LRESULT CALLBACK window_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    return DefWindowProcA(w, msg, wp, lp);
}

struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR color;
};

} // namespace

extern "C" {

// Variables of the game that the image's code reads.
IDirect3DDevice9* tb_device = nullptr;
float tb_fov_request = 70.0f;
uint8_t tb_radio_object[64];
uint8_t tb_mouse_position[8];
uint8_t tb_hide_peds_a[4], tb_hide_peds_b[4], tb_hide_peds_c[4];
float tb_los_from[3] = {0.0f, 0.0f, 10.0f};
float tb_los_to[3] = {10.0f, 10.0f, 10.0f};
uint8_t tb_los_flags[7] = {1, 0, 1, 0, 1, 0, 1};
uint8_t tb_los_result = 0;
float tb_render_camera[32] = {}; // the view window is the float at byte 108
extern volatile int16_t tb_esc_key;

// The game's functions.
void tb_idle_begin() {
    ++g_counts.idle;
    begin_pass();
}
void tb_frontend_begin() {
    ++g_counts.frontend;
    begin_pass();
    event("frontend");
    if (tb_device) {
        tb_device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(20, 20, 40), 1.0f, 0);
    }
}
void tb_process_begin() {
    ++g_counts.process;
    event("process");
}
void tb_process_end() {
    // The pause menu opens while the game sees Esc.
    if (tb_esc_key != 0) {
        ++g_counts.pause_menu;
        event("pause");
    }
}
void tb_update_pads() {
    ++g_counts.pads;
    tb_esc_key = (GetAsyncKeyState(VK_ESCAPE) & 0x8000) ? 255 : 0;
    event("pads");
}
void tb_set_fov(float fov) {
    ++g_counts.fov;
    event("fov:%g", fov);
}
void tb_hide_peds(void* a, void* b, void* c) {
    ++g_counts.hide_peds;
    event("hide_peds:%s",
          a == tb_hide_peds_a && b == tb_hide_peds_b && c == tb_hide_peds_c ? "args" : "BAD");
}
bool tb_line_of_sight(const float* from, const float* to, bool f1, bool f2, bool f3, bool f4,
                      bool f5, bool f6, bool f7) {
    ++g_counts.line_of_sight;
    char text[160];
    std::snprintf(text, sizeof text, "%g,%g,%g>%g,%g,%g:%d%d%d%d%d%d%d", from[0], from[1], from[2],
                  to[0], to[1], to[2], f1, f2, f3, f4, f5, f6, f7);
    g_last_los = text;
    event("los");
    return true;
}
int tb_set_mouse_position(void* position) {
    ++g_counts.mouse;
    event("mouse:%s", position == tb_mouse_position ? "args" : "BAD");
    return 0;
}
void tb_render_scene() {
    ++g_counts.scene;
    event("scene");
    if (!tb_device)
        return;
    tb_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(90, 140, 200),
                     1.0f, 0);
    if (SUCCEEDED(tb_device->BeginScene())) {
        const float w = static_cast<float>(g_present.BackBufferWidth);
        const float h = static_cast<float>(g_present.BackBufferHeight);
        const D3DCOLOR ground = D3DCOLOR_XRGB(60, 110, 50);
        const Vertex quad[4] = {{0, h * 0.6f, 0.5f, 1, ground},
                                {w, h * 0.6f, 0.5f, 1, ground},
                                {0, h, 0.5f, 1, ground},
                                {w, h, 0.5f, 1, ground}};
        tb_device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        tb_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
        tb_device->EndScene();
    }
}
void tb_draw_pickup_text() {
    ++g_counts.pickup;
    event("pickup");
}
void __attribute__((thiscall)) tb_draw_radio_name(void* self) {
    ++g_counts.radio;
    event("radio:%s", self == tb_radio_object ? "this" : "BAD");
}
void tb_draw_hud() {
    ++g_counts.hud;
    event("hud");
}
void tb_draw_messages(bool flag) {
    ++g_counts.messages;
    event("messages:%d", flag);
}
void tb_draw_garage_text() {
    ++g_counts.garage;
    event("garage");
}
void tb_draw_hud_after_fade() {
    ++g_counts.hud_after_fade;
    event("hud_after_fade");
}
void* tb_camera_end_update() {
    event("end_update");
    if (tb_device && SUCCEEDED(tb_device->Present(nullptr, nullptr, nullptr, nullptr)))
        ++g_counts.present;
    end_pass();
    return nullptr;
}
void tb_flush_text() {
    ++g_counts.flush_text;
    event("flush_text");
}
void tb_show_help_message(const char* text, bool, bool, bool) {
    g_help.push_back(text);
}
int tb_release_video_memory() {
    ++g_counts.release_video_memory;
    return 1;
}
}

namespace world {

bool open_window(bool with_device) {
    tb_render_camera[108 / 4] = 0.5f;
    WNDCLASSA wc{};
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "gta_sa_standin";
    RegisterClassA(&wc);
    g_window = CreateWindowA(wc.lpszClassName, "GTA: San Andreas (stand-in)",
                             WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                             wc.hInstance, nullptr);
    if (!g_window)
        return false;
    SetForegroundWindow(g_window);
    SetFocus(g_window);
    pump_messages();
    if (!with_device)
        return true;
    g_d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!g_d3d)
        return false;
    g_present.Windowed = TRUE;
    g_present.SwapEffect = D3DSWAPEFFECT_DISCARD;
    g_present.BackBufferFormat = D3DFMT_X8R8G8B8;
    g_present.BackBufferWidth = 640;
    g_present.BackBufferHeight = 480;
    g_present.EnableAutoDepthStencil = TRUE;
    g_present.AutoDepthStencilFormat = D3DFMT_D24S8;
    g_present.hDeviceWindow = g_window;
    return SUCCEEDED(g_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, g_window,
                                         D3DCREATE_SOFTWARE_VERTEXPROCESSING, &g_present,
                                         &tb_device));
}

void close_window() {
    if (tb_device)
        tb_device->Release();
    if (g_d3d)
        g_d3d->Release();
    tb_device = nullptr;
    g_d3d = nullptr;
    // The window goes with the process: under Wine, destroying it first makes the exit wait
    // about two seconds.
}

void pump_messages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool reset_device() {
    return !tb_device || SUCCEEDED(tb_device->Reset(&g_present));
}

std::string last_trace() {
    return g_last_trace;
}

std::string counts() {
    char text[512];
    const Counts& c = g_counts;
    std::snprintf(text, sizeof text,
                  "idle=%u frontend=%u process=%u pads=%u fov=%u scene=%u present=%u hud=%u "
                  "radio=%u pickup=%u messages=%u garage=%u hud_after_fade=%u mouse=%u "
                  "hide_peds=%u los=%u flush_text=%u release_video_memory=%u pause=%u",
                  c.idle, c.frontend, c.process, c.pads, c.fov, c.scene, c.present, c.hud, c.radio,
                  c.pickup, c.messages, c.garage, c.hud_after_fade, c.mouse, c.hide_peds,
                  c.line_of_sight, c.flush_text, c.release_video_memory, c.pause_menu);
    return text;
}

bool run_cover_search(const LosRequest& request, void (*cover_search)()) {
    float from[3], to[3];
    uint8_t flags[7];
    std::memcpy(from, tb_los_from, sizeof from);
    std::memcpy(to, tb_los_to, sizeof to);
    std::memcpy(flags, tb_los_flags, sizeof flags);
    std::memcpy(tb_los_from, request.from, sizeof from);
    std::memcpy(tb_los_to, request.to, sizeof to);
    for (int i = 0; i < 7; ++i)
        tb_los_flags[i] = request.flags[i];
    tb_los_result = 0xEE;
    cover_search();
    const bool result = tb_los_result != 0;
    std::memcpy(tb_los_from, from, sizeof from);
    std::memcpy(tb_los_to, to, sizeof to);
    std::memcpy(tb_los_flags, flags, sizeof flags);
    return result;
}

unsigned line_of_sight_calls() {
    return g_counts.line_of_sight;
}
std::string last_line_of_sight() {
    return g_last_los;
}

unsigned help_count() {
    return static_cast<unsigned>(g_help.size());
}
std::string last_help() {
    return g_help.empty() ? "" : g_help.back();
}

} // namespace world
