#pragma once

#include <string>
#include <string_view>

namespace paths {

// Folder of the module that contains this code, without a trailing separator.
std::string mod_dir();
// The same folder from the module's wide name: every letter of it, whatever the ANSI code page.
std::wstring mod_dir_wide();

// The part of a file name before its last '\' or '/'; the whole name when it has neither.
std::string dir_of(std::string_view file_name);

} // namespace paths
