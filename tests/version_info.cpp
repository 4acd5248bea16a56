// Prints the version resource of each file named, as Windows reads it for Explorer's
// properties (GetFileVersionInfo): the fixed part's two versions, then the strings of the
// first language the file lists, one "name=value" a line after a line with the file's name:
//   FILEVERSION=1.0.0.123
//   PRODUCTVERSION=1.0.0.123
//   ProductName=Tarnfly
//   ...
// Answers 1 when a file has no version resource (or it lacks the fixed part or the language).

#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

const char* const kStrings[] = {
    "ProductName",      "ProductVersion", "FileDescription", "FileVersion",
    "OriginalFilename", "InternalName",   "Comments",        "Commit"};

void print_version(const char* name, DWORD high, DWORD low) {
    std::printf("%s=%u.%u.%u.%u\n", name, HIWORD(high), LOWORD(high), HIWORD(low), LOWORD(low));
}

bool print_file(const char* file) {
    std::printf("%s\n", file);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(file, &ignored);
    std::vector<char> data(size ? size : 1);
    if (!size || !GetFileVersionInfoA(file, 0, size, data.data())) {
        std::printf("no version resource (error %lu)\n", GetLastError());
        return false;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length) ||
        length < sizeof *fixed || fixed->dwSignature != VS_FFI_SIGNATURE) {
        std::printf("no fixed version part\n");
        return false;
    }
    print_version("FILEVERSION", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    print_version("PRODUCTVERSION", fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    WORD* language = nullptr;
    if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&language), &length) ||
        length < 2 * sizeof(WORD)) {
        std::printf("no language\n");
        return false;
    }
    for (const char* s : kStrings) {
        char path[96];
        std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", language[0], language[1],
                      s);
        char* value = nullptr;
        if (VerQueryValueA(data.data(), path, reinterpret_cast<void**>(&value), &length) &&
            length > 0)
            std::printf("%s=%s\n", s, value);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int status = 0;
    for (int i = 1; i < argc; ++i)
        if (!print_file(argv[i]))
            status = 1;
    return status;
}
