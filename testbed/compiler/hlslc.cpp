// hlslc: compiles a shader source through the d3dcompiler_47.dll of its own folder, to try
// shaders by hand (under wine-run.sh):
//
//   hlslc.exe [--asm] [--out CODE] FILE PROFILE [MODE]
//
// FILE is compiled for PROFILE with the entry point main, the macro MODE when given, and
// D3DCOMPILE_OPTIMIZATION_LEVEL3 as a game would ask. Prints the compiler's messages, then
// "OK bytes N instructions M (T texture)" and exits with 0, or "FAILED 0xHRESULT" and exits
// with 1. The instructions are those the code executes, counted from its tokens (declarations
// and constant definitions left out), each once, though hardware takes a few, such as sincos,
// as several slots; for shader model 1 only the size is given. --asm also prints vkd3d-shader's
// disassembly. --out writes the byte code to the file CODE (the build's built-in shaders are made
// so); without a file written there, the exit code is 1 too.

#include "bytecode.h"
#include "vkd3d_api.h"

#include <windows.h>

#include <d3dcompiler.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using CompileFn = decltype(&D3DCompile);

std::string exe_dir() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir = path;
    return dir.substr(0, dir.find_last_of("\\/"));
}

// vkd3d-shader's listing of the byte code, through the vkd3dsh.dll next to hlslc.
void print_disassembly(const void* code, size_t size) {
    HMODULE m = LoadLibraryA((exe_dir() + "\\vkd3dsh.dll").c_str());
    auto compile = m ? vkd3d::export_of<vkd3d::CompileFn>(m, "vkd3d_shader_compile") : nullptr;
    auto free_code =
        m ? vkd3d::export_of<vkd3d::FreeCodeFn>(m, "vkd3d_shader_free_shader_code") : nullptr;
    if (!compile || !free_code) {
        std::printf("no disassembly: no vkd3dsh.dll next to hlslc\n");
        return;
    }
    vkd3d::CompileInfo info{};
    info.type = vkd3d::kCompileInfo;
    info.source = {code, size};
    info.source_type = vkd3d::kSourceD3dBytecode;
    info.target_type = vkd3d::kTargetD3dAsm;
    info.log_level = vkd3d::kLogInfo;
    vkd3d::Code text{};
    if (compile(&info, &text, nullptr) != vkd3d::kOk) {
        std::printf("no disassembly: vkd3d-shader does not read the byte code\n");
        return;
    }
    std::printf("%.*s", static_cast<int>(text.size), static_cast<const char*>(text.code));
    free_code(&text);
}

// The file's bytes; false, told on stderr, when it cannot be read.
bool read_source(const char* file, std::string& source) {
    std::ifstream in(file, std::ios::binary);
    source.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in && source.empty()) {
        std::fprintf(stderr, "hlslc: cannot read %s\n", file);
        return false;
    }
    return true;
}

// D3DCompile of the d3dcompiler_47.dll found first; nullptr, told on stderr, without one.
CompileFn load_compiler() {
    HMODULE m = LoadLibraryA("d3dcompiler_47.dll");
    auto compile = m ? vkd3d::export_of<CompileFn>(m, "D3DCompile") : nullptr;
    if (!compile)
        std::fprintf(stderr, "hlslc: no D3DCompile in d3dcompiler_47.dll (error %lu)\n",
                     GetLastError());
    return compile;
}

// "OK bytes N instructions M (T texture)", the size alone for shader model 1.
void print_counts(const void* bytes, size_t size) {
    unsigned instructions = 0, texture = 0;
    const std::vector<uint32_t> opcodes = bytecode::opcodes(bytes, size);
    for (uint32_t opcode : opcodes) {
        instructions += bytecode::executes(opcode);
        texture += bytecode::samples(opcode);
    }
    if (opcodes.empty()) // shader model 1: its tokens do not give the instructions' lengths
        std::printf("OK bytes %u\n", static_cast<unsigned>(size));
    else
        std::printf("OK bytes %u instructions %u (%u texture)\n", static_cast<unsigned>(size),
                    instructions, texture);
}

// The byte code as the file's whole content; false, told on stderr, when it cannot be written.
bool write_code(const char* file, const void* code, size_t size) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(code), static_cast<std::streamsize>(size));
    out.close();
    if (!out) {
        std::fprintf(stderr, "hlslc: cannot write %s\n", file);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int first = 1;
    const bool assembly = argc > first && std::strcmp(argv[first], "--asm") == 0;
    first += assembly;
    const char* out = nullptr;
    if (argc > first + 1 && std::strcmp(argv[first], "--out") == 0) {
        out = argv[first + 1];
        first += 2;
    }
    if (argc - first < 2 || argc - first > 3) {
        std::fprintf(stderr, "usage: hlslc.exe [--asm] [--out CODE] FILE PROFILE [MODE]\n");
        return 2;
    }
    const char* file = argv[first];
    const char* profile = argv[first + 1];
    std::string source;
    if (!read_source(file, source))
        return 2;
    const CompileFn compile = load_compiler();
    if (!compile)
        return 2;
    const D3D_SHADER_MACRO defines[] = {{"MODE", argc - first == 3 ? argv[first + 2] : nullptr},
                                        {nullptr, nullptr}};
    ID3DBlob* code = nullptr;
    ID3DBlob* messages = nullptr;
    const HRESULT hr =
        compile(source.data(), source.size(), file, argc - first == 3 ? defines : nullptr, nullptr,
                "main", profile, D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, &code, &messages);
    if (messages) {
        std::printf("%s", static_cast<const char*>(messages->GetBufferPointer()));
        messages->Release();
    }
    if (FAILED(hr) || !code) {
        std::printf("FAILED 0x%08lX\n", static_cast<unsigned long>(hr));
        return 1;
    }
    if (assembly)
        print_disassembly(code->GetBufferPointer(), code->GetBufferSize());
    print_counts(code->GetBufferPointer(), code->GetBufferSize());
    const bool written = !out || write_code(out, code->GetBufferPointer(), code->GetBufferSize());
    code->Release();
    return written ? 0 : 1;
}
