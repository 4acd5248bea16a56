// Screenshots without a key: an empty ryx-data\shot.txt asks for one picture of the goggles as
// they are presented. The trigger is looked for every tenth frame.

#include "internal.h"
#include "paths.h"
#include "picture.h"
#include "ryxlog.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace render {

namespace internal {
namespace {

using internal::release;

bool write_bitmap(const char* path, uint32_t width, uint32_t height, const D3DLOCKED_RECT& rect) {
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    uint8_t header[kBmpHeaderSize];
    bmp_header(width, height, header);
    bool ok = std::fwrite(header, 1, sizeof header, file) == sizeof header;
    for (uint32_t y = 0; ok && y < height; ++y)
        ok = std::fwrite(static_cast<const uint8_t*>(rect.pBits) +
                             static_cast<size_t>(rect.Pitch) * y,
                         1, width * 4, file) == width * 4;
    return std::fclose(file) == 0 && ok;
}

// Reads the back buffer back and writes it; every object it made is released.
void take(IDirect3DDevice9* d, IDirect3DSurface9* back, const D3DSURFACE_DESC& desc,
          const std::string& data) {
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* copy = nullptr;
    D3DLOCKED_RECT rect{};
    const bool read =
        SUCCEEDED(d->CreateRenderTarget(desc.Width, desc.Height, D3DFMT_X8R8G8B8,
                                        D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr)) &&
        SUCCEEDED(d->StretchRect(back, nullptr, target, nullptr, D3DTEXF_NONE)) &&
        SUCCEEDED(d->CreateOffscreenPlainSurface(desc.Width, desc.Height, D3DFMT_X8R8G8B8,
                                                 D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
        SUCCEEDED(d->GetRenderTargetData(target, copy)) &&
        SUCCEEDED(copy->LockRect(&rect, nullptr, D3DLOCK_READONLY));
    if (!read) {
        ryxlog::write("render: screenshot failed (format %d)", static_cast<int>(desc.Format));
    } else {
        CreateDirectoryA((data + "\\shots").c_str(), nullptr);
        SYSTEMTIME t;
        GetLocalTime(&t);
        char path[MAX_PATH];
        const int n = std::snprintf(path, sizeof path, "%s\\shots\\%02d%02d%02d-%03d.bmp",
                                    data.c_str(), t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
        if (n < 0 || n >= static_cast<int>(sizeof path))
            ryxlog::write("render: screenshot path longer than %d characters: skipped",
                          static_cast<int>(sizeof path) - 1);
        else if (write_bitmap(path, desc.Width, desc.Height, rect))
            ryxlog::write("render: screenshot %s", path);
        else
            ryxlog::write("render: cannot write %s: no screenshot", path);
        copy->UnlockRect();
    }
    release(copy);
    release(target);
}

} // namespace

void save_screenshot(IDirect3DDevice9* d, IDirect3DSurface9* back, const D3DSURFACE_DESC& desc) {
    static const std::string data = paths::mod_dir() + "\\ryx-data";
    static const std::string trigger = data + "\\shot.txt";
    static uint32_t frames = 0;
    static bool stuck = false; // the trigger could not be deleted; said once
    if (++frames % 10 != 0)
        return;
    if (GetFileAttributesA(trigger.c_str()) == INVALID_FILE_ATTRIBUTES) {
        stuck = false;
        return;
    }
    // A delete can answer success and leave the file where the folder cannot be written
    // (Wine removes it only when the last handle closes): the trigger must be gone, or every
    // tenth frame would take another picture.
    const BOOL deleted = DeleteFileA(trigger.c_str());
    const DWORD error = GetLastError();
    if (!deleted || GetFileAttributesA(trigger.c_str()) != INVALID_FILE_ATTRIBUTES) {
        if (!stuck)
            ryxlog::write("render: cannot delete %s (error %lu): no screenshot", trigger.c_str(),
                          deleted ? 0UL : static_cast<unsigned long>(error));
        stuck = true;
        return;
    }
    stuck = false;
    take(d, back, desc, data);
}

} // namespace internal
} // namespace render
