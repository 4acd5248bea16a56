#include "paths.h"

#include <windows.h>

#include <cstdio>

namespace paths {

namespace {

// The module that contains this code. A failed lookup leaves the handle null, which names the
// executable itself.
HMODULE self_module() {
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&self_module), &self);
    return self;
}

} // namespace

size_t mod_dir(char (&out)[kDirSize]) {
    const DWORD n = GetModuleFileNameA(self_module(), out, MAX_PATH);
    const size_t length = dir_length(std::string_view(out, n < MAX_PATH ? n : MAX_PATH));
    out[length] = '\0';
    return length;
}

size_t mod_dir_wide(wchar_t (&out)[kDirSize]) {
    const DWORD n = GetModuleFileNameW(self_module(), out, MAX_PATH);
    const size_t length = dir_length(std::wstring_view(out, n < MAX_PATH ? n : MAX_PATH));
    out[length] = L'\0';
    return length;
}

void mod_file(char (&out)[kFileSize], const char* name) {
    char dir[kDirSize];
    mod_dir(dir);
    std::snprintf(out, sizeof out, "%s\\%s", dir, name);
}

} // namespace paths
