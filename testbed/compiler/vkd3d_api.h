#pragma once

// The part of vkd3d-shader's C API (vkd3d_shader.h of vkd3d 1.14) that our d3dcompiler_47.dll
// and hlslc use, with the library's values, to call vkd3dsh.dll through GetProcAddress.

#include <windows.h>

#include <cstddef>

namespace vkd3d {

enum StructureType : int {
    kCompileInfo = 0,
    kHlslSourceInfo = 6,
    kPreprocessInfo = 7,
};

enum SourceType : int {
    kSourceHlsl = 2,
    kSourceD3dBytecode = 3,
};

enum TargetType : int {
    kTargetD3dAsm = 3,
    kTargetD3dBytecode = 4,
};

enum LogLevel : int {
    kLogInfo = 3,
};

enum OptionName : int {
    kOptionStripDebug = 1,
    kOptionApiVersion = 4,
    kOptionPackMatrixOrder = 7,
    kOptionBackwardCompatibility = 8,
};

constexpr unsigned kApiVersion1_14 = 14;
constexpr unsigned kPackMatrixRowMajor = 1;
constexpr unsigned kPackMatrixColumnMajor = 2;
constexpr unsigned kBackcompatMapSemanticNames = 1;

constexpr int kOk = 0;
constexpr int kError = -1;
constexpr int kErrorOutOfMemory = -2;
constexpr int kErrorNotFound = -7;

struct Code {
    const void* code;
    size_t size;
};

struct Option {
    OptionName name;
    unsigned value;
};

struct CompileInfo {
    StructureType type;
    const void* next;
    Code source;
    SourceType source_type;
    TargetType target_type;
    const Option* options;
    unsigned option_count;
    LogLevel log_level;
    const char* source_name;
};

struct Macro {
    const char* name;
    const char* value;
};

using OpenInclude = int (*)(const char* filename, bool local, const char* parent_data,
                            void* context, Code* out);
using CloseInclude = void (*)(const Code* code, void* context);

struct PreprocessInfo {
    StructureType type;
    const void* next;
    const Macro* macros;
    unsigned macro_count;
    OpenInclude open_include;
    CloseInclude close_include;
    void* include_context;
};

struct HlslSourceInfo {
    StructureType type;
    const void* next;
    const char* entry_point;
    Code secondary_code;
    const char* profile;
};

// vkd3d_shader_compile, vkd3d_shader_free_messages, vkd3d_shader_free_shader_code.
using CompileFn = int (*)(const CompileInfo* info, Code* out, char** messages);
using FreeMessagesFn = void (*)(char* messages);
using FreeCodeFn = void (*)(Code* code);

// An export of a loaded library as a function of type Fn, null when it has none.
template <typename Fn> Fn export_of(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

} // namespace vkd3d
