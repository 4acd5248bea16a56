/*
 * Serves shader text and byte code from RCDATA resources embedded in the module. Both public
 * functions check their index, map it to a resource id and share one lookup, whose pointer leads
 * into the loaded module: callers never free it, and it lasts while the module stays loaded.
 */
#include "video_shaders.h"

#include "shaders/shaders.h"

#include <windows.h>

namespace {
// The module this code is in: the resources are the core's own.
HMODULE own_module() {
    HMODULE module = nullptr;
    // Searching by this function's address finds the containing DLL, not the host executable; the
    // unchanged reference count leaves no FreeLibrary owed.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&own_module), &module);
    return module;
}

// An RCDATA resource of the core and its size, or null.
const void* resource(int id, size_t* size) {
    HMODULE module = own_module();
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(10));
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    // On failure size stays unwritten, so test the pointer first.
    if (!data)
        return nullptr;
    *size = SizeofResource(module, found);
    return data;
}
} // namespace

const char* video_shader_source(int shader, size_t* length) {
    static const int kIds[3] = {TARNFLY_PICTURE_SHADER, TARNFLY_DISPLAY_SHADER,
                                TARNFLY_PASS_THROUGH_SHADER};
    if (shader < 0 || shader > 2)
        return nullptr;
    // Resources get no added terminator; length bounds the text.
    return static_cast<const char*>(resource(kIds[shader], length));
}

const void* video_shader_builtin(int compilation, size_t* size) {
    static const int kIds[kBuiltinShaders] = {TARNFLY_BUILTIN_SHADER_0, TARNFLY_BUILTIN_SHADER_1,
                                              TARNFLY_BUILTIN_SHADER_2, TARNFLY_BUILTIN_SHADER_3,
                                              TARNFLY_BUILTIN_SHADER_4, TARNFLY_BUILTIN_SHADER_5};
    // A bad index and an absent resource both give null.
    if (compilation < 0 || compilation >= kBuiltinShaders)
        return nullptr;
    return resource(kIds[compilation], size);
}
