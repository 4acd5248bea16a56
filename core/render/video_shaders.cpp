/*
 * Finds a shader source by index among the resources of the module holding this code and returns a
 * pointer straight into them, so nothing is copied or freed and the text lasts only while that
 * module stays loaded.
 */
#include "video_shaders.h"

#include "shaders/shaders.h"

#include <windows.h>

namespace {
// The module this code is in: the resources are the core's own.
HMODULE own_module() {
    HMODULE module = nullptr;
    // The function's own address identifies the module; the refcount stays unchanged, so no
    // FreeLibrary is due.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&own_module), &module);
    return module;
}
} // namespace

const char* video_shader_source(int shader, size_t* length) {
    // Indexed by VideoShader, so the order must match that enum.
    static const int kIds[3] = {TARNFLY_PICTURE_SHADER, TARNFLY_DISPLAY_SHADER,
                                TARNFLY_PASS_THROUGH_SHADER};
    if (shader < 0 || shader > 2)
        return nullptr;
    HMODULE module = own_module();
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(kIds[shader]), MAKEINTRESOURCEA(10));
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* text = loaded ? LockResource(loaded) : nullptr;
    if (!text)
        return nullptr;
    *length = SizeofResource(module, found);
    return static_cast<const char*>(text);
}
