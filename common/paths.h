#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The mod folder. The buffer forms are for code that links no C++ strings (the loader and the
// log); the string forms wrap them.
namespace paths {

// A folder has at most MAX_PATH (260) characters.
constexpr size_t kDirSize = 261;
// Room for a file name of up to 63 characters in the folder; a longer one is cut short.
constexpr size_t kFileSize = kDirSize + 64;

// Folder of the module that contains this code, without a trailing separator, in out; answers
// its length.
size_t mod_dir(char (&out)[kDirSize]);
// The same folder from the module's wide name: every letter of it, whatever the ANSI code page.
size_t mod_dir_wide(wchar_t (&out)[kDirSize]);
// A file in that folder: "<folder>\<name>".
void mod_file(char (&out)[kFileSize], const char* name);

// The length of the part of a file name before its last '\' or '/'; all of it when it has
// neither.
template <class Char> constexpr size_t dir_length(std::basic_string_view<Char> file_name) {
    const Char separators[] = {'\\', '/', '\0'};
    const size_t cut = file_name.find_last_of(separators);
    return cut == std::basic_string_view<Char>::npos ? file_name.size() : cut;
}

inline std::string mod_dir() {
    char dir[kDirSize];
    const size_t length = mod_dir(dir);
    return std::string(dir, length);
}

inline std::wstring mod_dir_wide() {
    wchar_t dir[kDirSize];
    const size_t length = mod_dir_wide(dir);
    return std::wstring(dir, length);
}

// The part of a file name before its last '\' or '/'; the whole name when it has neither.
inline std::string dir_of(std::string_view file_name) {
    return std::string(file_name.data(), dir_length(file_name));
}

} // namespace paths
