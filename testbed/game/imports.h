#pragma once

// The import table of a loaded module, walked name by name, and its slots rewritten.

#include <windows.h>

#include <cstdint>

namespace imports {

// Calls visit(dll, name, slot) for each function the module imports by name, in table order,
// until visit answers false.
template <class Visit> void for_each(void* module, Visit visit) {
    if (!module)
        return;
    auto* base = static_cast<uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress)
        return;
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
         d->Name; ++d) {
        const char* dll = reinterpret_cast<const char*>(base + d->Name);
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const char* name =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name;
            if (!visit(dll, name, slots))
                return;
        }
    }
}

// Points an import slot at `target`.
inline void set(IMAGE_THUNK_DATA* slot, void* target) {
    DWORD old = 0;
    VirtualProtect(&slot->u1.Function, sizeof(void*), PAGE_READWRITE, &old);
    slot->u1.Function = reinterpret_cast<uintptr_t>(target);
    VirtualProtect(&slot->u1.Function, sizeof(void*), old, &old);
}

} // namespace imports
