/*
 * Finds the folder of the module this code is linked into, rather than that of the host
 * executable. Both variants ask Windows for the module's file name and cut it at the last
 * separator.
 */
#include "paths.h"

#include <windows.h>

namespace paths {

std::string dir_of(std::string_view file_name) {
    const size_t cut = file_name.find_last_of("\\/");
    if (cut == std::string_view::npos)
        return std::string(file_name);
    return std::string(file_name.substr(0, cut));
}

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

std::string mod_dir() {
    char name[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(self_module(), name, MAX_PATH);
    // On failure n is 0, which yields an empty folder name. A path too long for the buffer returns
    // MAX_PATH, and the view then stays within the array.
    return dir_of(std::string_view(name, n < MAX_PATH ? n : MAX_PATH));
}

std::wstring mod_dir_wide() {
    wchar_t name[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(self_module(), name, MAX_PATH);
    const std::wstring file(name, n < MAX_PATH ? n : MAX_PATH);
    const size_t cut = file.find_last_of(L"\\/");
    return cut == std::wstring::npos ? file : file.substr(0, cut);
}

} // namespace paths
