/*
 * Answers two text requests against the shared device, with replies that start with "ok" or "err".
 * One reads the device's shader limits. The other takes a shader file through the compiler DLL and
 * then through the device's create call, so a shader that compiles but that the device refuses is
 * still an error. The shader object is released at once, as only the result of creating it
 * matters.
 */
#include "shader_probe.h"

#include <windows.h>

#include <d3d9.h>
#include <d3dcompiler.h>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iterator>

extern "C" IDirect3DDevice9* tb_device;

namespace shader_probe {
namespace {

std::string format(const char* fmt, ...) __attribute__((format(gnu_printf, 1, 2)));
// The text is cut at 1023 characters, which can shorten the compiler messages in an error answer.
std::string format(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

std::string game_dir() {
    char name[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, name, MAX_PATH);
    std::string dir = name;
    return dir.substr(0, dir.find_last_of("\\/"));
}

// The text of a messages blob on one line.
std::string one_line(ID3DBlob* blob) {
    std::string text(static_cast<const char*>(blob->GetBufferPointer()), blob->GetBufferSize());
    // The blob's size usually counts a closing null, and the last line its line break; left in,
    // that break would put " / " at the end. "a\nb\n" becomes "a / b".
    while (!text.empty() && (text.back() == '\0' || text.back() == '\n'))
        text.pop_back();
    std::string line;
    for (char c : text) {
        if (c == '\n')
            line += " / ";
        else if (c != '\r' && c != '\0')
            line += c;
    }
    return line;
}

} // namespace

std::string caps() {
    D3DCAPS9 c{};
    if (!tb_device || FAILED(tb_device->GetDeviceCaps(&c)))
        return "err no device";
    return format("ok ps %08lX slots %lu vs %08lX slots %lu", c.PixelShaderVersion,
                  c.MaxPixelShader30InstructionSlots, c.VertexShaderVersion,
                  c.MaxVertexShader30InstructionSlots);
}

std::string compile(const char* args) {
    char file[MAX_PATH] = {}, profile[32] = {}, mode[64] = {};
    // The widths are one less than the buffers, leaving room for the null. Two words are enough:
    // without the third, mode stays empty and no macro is passed.
    if (std::sscanf(args, "%259s %31s %63s", file, profile, mode) < 2)
        return "err shader takes FILE PROFILE [MODE]";
    std::ifstream in(game_dir() + "\\" + file, std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    // A file that did not open and an empty one both end here.
    if (source.empty())
        return format("err cannot read %s", file);
    // Loading the DLL by name at run time makes its absence an answer to the request.
    HMODULE m = LoadLibraryA("d3dcompiler_47.dll");
    if (!m)
        return format("err no d3dcompiler_47.dll (error %lu)", GetLastError());
    const auto d3d_compile = reinterpret_cast<decltype(&D3DCompile)>(
        reinterpret_cast<void*>(GetProcAddress(m, "D3DCompile")));
    if (!d3d_compile)
        return "err no D3DCompile in d3dcompiler_47.dll";
    // The compiler reads the macro list up to the pair of nulls.
    const D3D_SHADER_MACRO defines[] = {{"MODE", mode}, {nullptr, nullptr}};
    ID3DBlob* code = nullptr;
    ID3DBlob* messages = nullptr;
    const HRESULT hr =
        d3d_compile(source.data(), source.size(), file, mode[0] ? defines : nullptr, nullptr,
                    "main", profile, D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, &code, &messages);
    // A successful compile can give messages too, so they are read before the result is judged.
    const std::string said = messages ? one_line(messages) : "";
    if (messages)
        messages->Release();
    if (FAILED(hr) || !code) {
        if (code)
            code->Release();
        return format("err D3DCompile 0x%08lX %s", static_cast<unsigned long>(hr), said.c_str());
    }
    // This points into the blob's own memory, so the blob is released only after the create call.
    const auto* tokens = static_cast<const DWORD*>(code->GetBufferPointer());
    const unsigned size = static_cast<unsigned>(code->GetBufferSize());
    HRESULT created = E_FAIL;
    // A profile such as ps_3_0 makes a pixel shader; one with another first letter goes to the
    // vertex shader call.
    if (profile[0] == 'p') {
        IDirect3DPixelShader9* shader = nullptr;
        created = tb_device ? tb_device->CreatePixelShader(tokens, &shader) : E_FAIL;
        if (shader)
            shader->Release();
    } else {
        IDirect3DVertexShader9* shader = nullptr;
        created = tb_device ? tb_device->CreateVertexShader(tokens, &shader) : E_FAIL;
        if (shader)
            shader->Release();
    }
    code->Release();
    if (FAILED(created))
        return format("err Create%sShader 0x%08lX", profile[0] == 'p' ? "Pixel" : "Vertex",
                      static_cast<unsigned long>(created));
    return format("ok bytes %u", size) + (said.empty() ? "" : " messages " + said);
}

} // namespace shader_probe
