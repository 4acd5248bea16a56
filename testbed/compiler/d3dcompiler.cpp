// d3dcompiler_47.dll for the tests. D3DCompile compiles HLSL for shader model 1 to 3 with the
// HLSL compiler of vkd3d-shader (vkd3dsh.dll, loaded from this DLL's folder at the first call)
// and answers as Microsoft's does: the byte code as a blob, the compiler's errors and warnings
// as a second blob (text with its terminating zero), E_FAIL when the source does not compile.
// The environment of the process makes it a fixture:
//
//   TB_COMPILER_LOG=PATH     appends one line per call to PATH:
//                            "SOURCE MODE PROFILE ENTRY 0xFLAGS1 RESULT", "-" for a name that
//                            was not given (MODE: the value of the macro MODE), RESULT one of
//                            ok, error (the compiler refused the source), refused
//                            (TB_COMPILER_FAIL_AT), no-vkd3dsh, invalid (no source or profile)
//   TB_COMPILER_FAIL_AT=N    the N-th call in this process (from 1) fails with E_FAIL and the
//                            message "fixture: refused call N"
//   TB_COMPILER_WARN=1       every call that succeeds also gives the message
//                            "fixture: warning for MODE=VALUE", after the compiler's own
//   TB_COMPILER_DELAY_MS=N   every call sleeps N ms first
//   TB_COMPILER_BAD_CODE=N   the N-th call succeeds with byte code that no device takes
//   TB_COMPILER_CACHE=1      a call without includes that repeats an earlier successful one of
//                            this process (the same source, macros, entry point, profile and
//                            flags) answers its byte code and messages again without compiling,
//                            as a compile with the same result: soaks that load the shaders
//                            hundreds of times spend no time on compiling them again
//
// Built with TB_COMPILER_NO_D3DCOMPILE the DLL does not export D3DCompile (D3DCreateBlob only).

#include "vkd3d_api.h"

#include <windows.h>

#include <d3dcommon.h>
#include <d3dcompiler.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#ifdef TB_COMPILER_NO_D3DCOMPILE
#define TB_COMPILE_EXPORT
#else
#define TB_COMPILE_EXPORT __declspec(dllexport)
#endif

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

// A blob with its bytes in the same allocation, after the object.
struct Blob final : ID3DBlob {
    static constexpr size_t kDataOffset = 16;

    explicit Blob(SIZE_T n) : size(n) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        if (iid == __uuidof(IUnknown) || iid == __uuidof(ID3D10Blob)) {
            AddRef();
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return static_cast<ULONG>(InterlockedIncrement(&refs));
    }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&refs);
        if (left == 0) {
            this->~Blob();
            std::free(this);
        }
        return static_cast<ULONG>(left);
    }
    LPVOID STDMETHODCALLTYPE GetBufferPointer() override {
        return reinterpret_cast<char*>(this) + kDataOffset;
    }
    SIZE_T STDMETHODCALLTYPE GetBufferSize() override { return size; }

    LONG refs = 1;
    SIZE_T size;
};
static_assert(sizeof(Blob) <= Blob::kDataOffset);

// A new blob holding a copy of n bytes (zeros without bytes); null without memory.
Blob* new_blob(const void* bytes, size_t n) {
    void* memory = std::malloc(Blob::kDataOffset + n);
    if (!memory)
        return nullptr;
    Blob* blob = new (memory) Blob(n);
    if (bytes)
        std::memcpy(blob->GetBufferPointer(), bytes, n);
    else
        std::memset(blob->GetBufferPointer(), 0, n);
    return blob;
}

LONG g_calls = 0; // D3DCompile calls in this process

// TB_COMPILER_CACHE: the byte code and messages of each successful call, by its inputs.
struct Cached {
    std::string key, code, messages;
};
std::vector<Cached> g_cache;
SRWLOCK g_cache_lock = SRWLOCK_INIT;

std::string cache_key(const void* source, size_t size, const D3D_SHADER_MACRO* defines,
                      const char* entry_point, const char* profile, UINT flags1) {
    std::string key(static_cast<const char*>(source), size);
    for (const D3D_SHADER_MACRO* d = defines; d && d->Name; ++d)
        key += std::string(1, '\0') + d->Name + "=" + (d->Definition ? d->Definition : "");
    key += std::string(1, '\0') + (entry_point ? entry_point : "-") + "," + profile + "," +
           std::to_string(flags1);
    return key;
}

// vkd3dsh.dll, loaded once at the first call; failure says why it is not there.
struct Library {
    vkd3d::CompileFn compile = nullptr;
    vkd3d::FreeMessagesFn free_messages = nullptr;
    vkd3d::FreeCodeFn free_code = nullptr;
    std::string failure;
} g_library;
INIT_ONCE g_library_once = INIT_ONCE_STATIC_INIT;

std::string own_dir() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(reinterpret_cast<HMODULE>(&__ImageBase), path, MAX_PATH);
    std::string dir = path;
    return dir.substr(0, dir.find_last_of("\\/"));
}

BOOL CALLBACK load_library(PINIT_ONCE, PVOID, PVOID*) {
    const std::string path = own_dir() + "\\vkd3dsh.dll";
    HMODULE m = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!m) {
        g_library.failure = "d3dcompiler_47 (testbed): cannot load the HLSL compiler " + path +
                            " (error " + std::to_string(GetLastError()) +
                            "); scripts/sm3-compiler.sh builds it\n";
        return TRUE;
    }
    g_library.compile = vkd3d::export_of<vkd3d::CompileFn>(m, "vkd3d_shader_compile");
    g_library.free_messages =
        vkd3d::export_of<vkd3d::FreeMessagesFn>(m, "vkd3d_shader_free_messages");
    g_library.free_code = vkd3d::export_of<vkd3d::FreeCodeFn>(m, "vkd3d_shader_free_shader_code");
    if (!g_library.compile || !g_library.free_messages || !g_library.free_code) {
        g_library.failure = "d3dcompiler_47 (testbed): " + path + " lacks the vkd3d_shader API\n";
        g_library.compile = nullptr;
    }
    return TRUE;
}

bool library_loaded() {
    InitOnceExecuteOnce(&g_library_once, &load_library, nullptr, nullptr);
    return g_library.compile != nullptr;
}

std::string env(const char* name) {
    char value[1024];
    const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

// A name as one word of the log line: "-" when not given, blanks made underscores.
std::string word(const char* text) {
    if (!text)
        return "-";
    if (!*text)
        return "\"\"";
    std::string w = text;
    for (char& c : w)
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            c = '_';
    return w;
}

// The value of the macro MODE (the last definition counts, as in the compiler), or null.
const char* mode_of(const D3D_SHADER_MACRO* defines) {
    const char* mode = nullptr;
    for (const D3D_SHADER_MACRO* d = defines; d && d->Name; ++d)
        if (std::strcmp(d->Name, "MODE") == 0)
            mode = d->Definition ? d->Definition : "";
    return mode;
}

void log_call(const char* source_name, const char* mode, const char* profile,
              const char* entry_point, UINT flags1, const char* result) {
    const std::string path = env("TB_COMPILER_LOG");
    if (path.empty())
        return;
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%X", flags1);
    const std::string line = word(source_name) + " " + word(mode) + " " + word(profile) + " " +
                             word(entry_point) + " " + flags + " " + result + "\n";
    HANDLE h = CreateFileA(path.c_str(), FILE_APPEND_DATA,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(h);
}

// Includes go through the caller's ID3DInclude; without one an #include fails.
int open_include(const char* filename, bool local, const char* parent_data, void* context,
                 vkd3d::Code* out) {
    auto* include = static_cast<ID3DInclude*>(context);
    const void* data = nullptr;
    UINT size = 0;
    if (!include || FAILED(include->Open(local ? D3D_INCLUDE_LOCAL : D3D_INCLUDE_SYSTEM, filename,
                                         parent_data, &data, &size)))
        return vkd3d::kErrorNotFound;
    out->code = data;
    out->size = size;
    return vkd3d::kOk;
}

void close_include(const vkd3d::Code* code, void* context) {
    static_cast<ID3DInclude*>(context)->Close(code->code);
}

// Shader model 1 to 3: vs_1_1 to vs_3_0, ps_1_1 to ps_3_0 and their _a, _b, _sw forms.
bool d3d9_profile(const char* profile) {
    return (profile[0] == 'v' || profile[0] == 'p') && profile[1] == 's' && profile[2] == '_' &&
           profile[3] >= '1' && profile[3] <= '3' && profile[4] == '_';
}

HRESULT hresult_of(int result) {
    if (result == vkd3d::kOk)
        return S_OK;
    return result == vkd3d::kErrorOutOfMemory ? E_OUTOFMEMORY : E_FAIL;
}

// One D3DCompile call's arguments.
struct Request {
    const void* source;
    size_t size;
    const char* source_name;
    const D3D_SHADER_MACRO* defines;
    ID3DInclude* include;
    const char* entry_point;
    const char* profile;
    UINT flags1;
};

std::vector<vkd3d::Macro> macros_of(const D3D_SHADER_MACRO* defines) {
    std::vector<vkd3d::Macro> macros;
    for (const D3D_SHADER_MACRO* d = defines; d && d->Name; ++d)
        macros.push_back({d->Name, d->Definition});
    return macros;
}

// The compiler's options for the flags: debug information, matrix packing, old semantics.
std::vector<vkd3d::Option> options_of(UINT flags1) {
    std::vector<vkd3d::Option> options = {{vkd3d::kOptionApiVersion, vkd3d::kApiVersion1_14}};
    if (!(flags1 & D3DCOMPILE_DEBUG))
        options.push_back({vkd3d::kOptionStripDebug, 1});
    if (flags1 & D3DCOMPILE_PACK_MATRIX_ROW_MAJOR)
        options.push_back({vkd3d::kOptionPackMatrixOrder, vkd3d::kPackMatrixRowMajor});
    else if (flags1 & D3DCOMPILE_PACK_MATRIX_COLUMN_MAJOR)
        options.push_back({vkd3d::kOptionPackMatrixOrder, vkd3d::kPackMatrixColumnMajor});
    if (flags1 & D3DCOMPILE_ENABLE_BACKWARDS_COMPATIBILITY)
        options.push_back(
            {vkd3d::kOptionBackwardCompatibility, vkd3d::kBackcompatMapSemanticNames});
    return options;
}

// The preprocessor's part of the compile information, the HLSL part after it.
vkd3d::PreprocessInfo preprocess_info(const vkd3d::HlslSourceInfo& hlsl,
                                      const std::vector<vkd3d::Macro>& macros,
                                      ID3DInclude* include) {
    vkd3d::PreprocessInfo preprocess{};
    preprocess.type = vkd3d::kPreprocessInfo;
    preprocess.next = &hlsl;
    preprocess.macros = macros.data();
    preprocess.macro_count = static_cast<unsigned>(macros.size());
    // The standard include opens files itself, as the compiler does without callbacks.
    if (include != D3D_COMPILE_STANDARD_FILE_INCLUDE) {
        preprocess.open_include = &open_include;
        preprocess.close_include = &close_include;
        preprocess.include_context = include;
    }
    return preprocess;
}

// The compiler run on the information; messages gets its text, code its bytecode.
HRESULT run_compiler(const vkd3d::CompileInfo& info, ID3DBlob** code, std::string& messages) {
    vkd3d::Code out{};
    char* text = nullptr;
    const int result = g_library.compile(&info, &out, &text);
    if (text) {
        messages = text;
        g_library.free_messages(text);
    }
    if (result != vkd3d::kOk)
        return hresult_of(result);
    HRESULT hr = S_OK;
    if (code && !(*code = new_blob(out.code, out.size)))
        hr = E_OUTOFMEMORY;
    g_library.free_code(&out);
    return hr;
}

// Compiles with vkd3d-shader; messages gets the compiler's text.
HRESULT compile(const Request& r, ID3DBlob** code, std::string& messages) {
    if (!d3d9_profile(r.profile)) {
        messages = std::string("d3dcompiler_47 (testbed): profile ") + r.profile +
                   " is not shader model 1 to 3\n";
        return E_FAIL;
    }
    const std::vector<vkd3d::Macro> macros = macros_of(r.defines);
    const std::vector<vkd3d::Option> options = options_of(r.flags1);

    vkd3d::HlslSourceInfo hlsl{};
    hlsl.type = vkd3d::kHlslSourceInfo;
    hlsl.entry_point = r.entry_point;
    hlsl.profile = r.profile;
    const vkd3d::PreprocessInfo preprocess = preprocess_info(hlsl, macros, r.include);

    vkd3d::CompileInfo info{};
    info.type = vkd3d::kCompileInfo;
    info.next = &preprocess;
    info.source = {r.source, r.size};
    info.source_type = vkd3d::kSourceHlsl;
    info.target_type = vkd3d::kTargetD3dBytecode;
    info.options = options.data();
    info.option_count = static_cast<unsigned>(options.size());
    info.log_level = vkd3d::kLogInfo;
    info.source_name = r.source_name;
    return run_compiler(info, code, messages);
}

// The code and messages of the cache's entry under the key; false when there is none.
bool from_cache(const std::string& key, ID3DBlob** code, std::string& messages, HRESULT& hr) {
    bool found = false;
    AcquireSRWLockShared(&g_cache_lock);
    for (const Cached& c : g_cache)
        if (c.key == key) {
            found = true;
            messages = c.messages;
            if (code && !(*code = new_blob(c.code.data(), c.code.size())))
                hr = E_OUTOFMEMORY;
        }
    ReleaseSRWLockShared(&g_cache_lock);
    return found;
}

void keep_in_cache(const std::string& key, ID3DBlob* code, const std::string& messages) {
    AcquireSRWLockExclusive(&g_cache_lock);
    g_cache.push_back(
        {key,
         std::string(static_cast<const char*>(code->GetBufferPointer()), code->GetBufferSize()),
         messages});
    ReleaseSRWLockExclusive(&g_cache_lock);
}

// Compiled, or taken from the cache when the test asks for one and no include is given; a
// compilation that worked is kept in the cache then.
HRESULT compile_cached(const Request& r, ID3DBlob** code, std::string& messages) {
    const bool cached = env("TB_COMPILER_CACHE") == "1" && !r.include;
    const std::string key =
        cached ? cache_key(r.source, r.size, r.defines, r.entry_point, r.profile, r.flags1) : "";
    HRESULT hr = S_OK;
    const bool found = cached && from_cache(key, code, messages, hr);
    if (!found)
        hr = compile(r, code, messages);
    if (cached && !found && SUCCEEDED(hr) && code && *code)
        keep_in_cache(key, *code, messages);
    return hr;
}

// What the test asked for in place of the call: the call's result ("refused", "invalid",
// "no-vkd3dsh"), or nullptr to compile.
const char* refused(LONG call, const Request& r, std::string& messages, HRESULT& hr) {
    if (std::atol(env("TB_COMPILER_FAIL_AT").c_str()) == call) {
        messages = "fixture: refused call " + std::to_string(call) + "\n";
        hr = E_FAIL;
        return "refused";
    }
    if (!r.source || !r.profile) {
        hr = E_INVALIDARG;
        return "invalid";
    }
    if (!library_loaded()) {
        messages = g_library.failure;
        hr = E_FAIL;
        return "no-vkd3dsh";
    }
    return nullptr;
}

// The call compiled, with the warning and the spoiled code a test may ask for; its result.
const char* compile_as_asked(LONG call, const Request& r, const char* mode, ID3DBlob** code,
                             std::string& messages, HRESULT& hr) {
    const char* result = "ok";
    hr = compile_cached(r, code, messages);
    if (FAILED(hr))
        result = "error";
    else if (env("TB_COMPILER_WARN") == "1")
        messages += std::string("fixture: warning for MODE=") + (mode ? mode : "-") + "\n";
    if (SUCCEEDED(hr) && code && *code && std::atol(env("TB_COMPILER_BAD_CODE").c_str()) == call) {
        // A version token of no shader model, then the end token.
        static const DWORD kBad[2] = {0x12340000, 0x0000FFFF};
        (*code)->Release();
        *code = new_blob(kBad, sizeof kBad);
        result = "bad-code";
    }
    return result;
}

} // namespace

extern "C" __declspec(dllexport) HRESULT WINAPI D3DCreateBlob(SIZE_T size, ID3DBlob** blob) {
    if (!blob)
        return E_INVALIDARG;
    *blob = new_blob(nullptr, size);
    return *blob ? S_OK : E_OUTOFMEMORY;
}

extern "C" TB_COMPILE_EXPORT HRESULT WINAPI
D3DCompile(const void* source, SIZE_T source_size, const char* source_name,
           const D3D_SHADER_MACRO* defines, ID3DInclude* include, const char* entry_point,
           const char* profile, UINT flags1, UINT /*flags2*/, ID3DBlob** code, ID3DBlob** errors) {
    const LONG call = InterlockedIncrement(&g_calls);
    if (code)
        *code = nullptr;
    if (errors)
        *errors = nullptr;
    if (const int delay = std::atoi(env("TB_COMPILER_DELAY_MS").c_str()); delay > 0)
        Sleep(static_cast<DWORD>(delay));
    const char* mode = mode_of(defines);
    const Request r{source,  source_size, source_name, defines,
                    include, entry_point, profile,     flags1};
    std::string messages;
    HRESULT hr = S_OK;
    const char* result = refused(call, r, messages, hr);
    if (!result)
        result = compile_as_asked(call, r, mode, code, messages, hr);
    log_call(source_name, mode, profile, entry_point, flags1, result);
    if (errors && !messages.empty())
        *errors = new_blob(messages.c_str(), messages.size() + 1);
    return hr;
}
