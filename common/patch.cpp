#include "patch.h"

#include "ryxlog.h"
#include "sa_interface.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace patch {
namespace {

constexpr uint8_t kCall = 0xE8; // call rel32
constexpr uint8_t kJmp = 0xE9;  // jmp rel32
constexpr uint8_t kNop = 0x90;
constexpr size_t kRel32Size = 5;
constexpr size_t kMaxDetour = 16;

struct Saved {
    uint32_t address;
    uint8_t bytes[kMaxDetour];
    uint32_t size;
    void* trampoline; // owned; released on undo
};

// The records, oldest first: a plain array grown with realloc (Saved is trivially copyable),
// as the loader links this code and none of the C++ runtime that a container brings along.
Saved* g_saved = nullptr;
size_t g_saved_count = 0;
size_t g_saved_capacity = 0;

uint8_t* at(uint32_t address) {
    return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address));
}

uint32_t address_of(const void* p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

// Copies into possibly protected code and makes the new bytes visible to the processor. The
// old bytes, when asked for, are read once the range is accessible: it may be guarded code.
void write_code(uint32_t address, const void* bytes, size_t count, void* old_out = nullptr) {
    DWORD old_protect = 0;
    VirtualProtect(at(address), count, PAGE_EXECUTE_READWRITE, &old_protect);
    if (old_out)
        std::memcpy(old_out, at(address), count);
    std::memcpy(at(address), bytes, count);
    // VirtualProtect fails when its last argument is null, so old_protect doubles as the place for
    // the protection being replaced.
    VirtualProtect(at(address), count, old_protect, &old_protect);
    FlushInstructionCache(GetCurrentProcess(), at(address), count);
}

void put_rel32(uint8_t* out, uint8_t opcode, uint32_t from, uint32_t to) {
    // The processor counts the operand from the end of the five-byte instruction. A call at
    // 0x53E981 to 0x53BEE0 stores 0x53BEE0 - 0x53E986 = -0x2AA6; unsigned wraparound gives
    // backward targets the right bits.
    const int32_t operand = static_cast<int32_t>(to - (from + kRel32Size));
    out[0] = opcode;
    std::memcpy(out + 1, &operand, sizeof operand);
}

// Appends the record of a patch about to be written: the bytes at address now. False (and a
// log line, and nothing to patch) when there is no memory for it.
bool record(uint32_t address, size_t size, void* trampoline) {
    if (g_saved_count == g_saved_capacity) {
        const size_t capacity = g_saved_capacity ? 2 * g_saved_capacity : 16;
        void* grown = std::realloc(g_saved, capacity * sizeof(Saved));
        if (!grown) {
            ryxlog::write("patch: no memory to record a patch at %08X; patch skipped", address);
            return false;
        }
        g_saved = static_cast<Saved*>(grown);
        g_saved_capacity = capacity;
    }
    Saved& s = g_saved[g_saved_count++];
    s = Saved{};
    s.address = address;
    s.size = static_cast<uint32_t>(size);
    std::memcpy(s.bytes, at(address), size);
    s.trampoline = trampoline;
    return true;
}

} // namespace

bool is_sa_10_us() {
    uint32_t marker = 0;
    std::memcpy(&marker, at(sa::kVersionMarkerAddress), sizeof marker);
    return marker == sa::kVersionMarker10Us;
}

void write(uint32_t address, const void* bytes, size_t count, void* old_out) {
    write_code(address, bytes, count, old_out);
}

void* redirect_call(uint32_t site, uint32_t vanilla, const void* hook) {
    const uint8_t opcode = *at(site);
    if (opcode != kCall) {
        ryxlog::write("patch: %08X is not a call (opcode %02X); hook skipped", site, opcode);
        return nullptr;
    }
    int32_t operand = 0;
    std::memcpy(&operand, at(site + 1), sizeof operand);
    const uint32_t current = site + kRel32Size + static_cast<uint32_t>(operand);
    if (current != vanilla) {
        HMODULE owner = nullptr;
        char name[MAX_PATH] = "?";
        if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                   GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               reinterpret_cast<LPCSTR>(at(current)), &owner) &&
            GetModuleFileNameA(owner, name, MAX_PATH) == 0)
            std::strcpy(name, "?");
        ryxlog::write("patch: call at %08X already goes to %08X in %s (vanilla %08X); chaining",
                      site, current, name, vanilla);
    }
    if (!record(site, kRel32Size, nullptr))
        return nullptr;
    uint8_t call[kRel32Size];
    put_rel32(call, kCall, site, address_of(hook));
    write_code(site, call, sizeof call);
    return at(current);
}

void* detour(uint32_t site, const void* expected, size_t count, const void* hook) {
    if (count < kRel32Size || count > kMaxDetour || std::memcmp(at(site), expected, count) != 0) {
        ryxlog::write("patch: unexpected code at %08X (another mod?); detour skipped", site);
        return nullptr;
    }
    auto* trampoline = static_cast<uint8_t*>(VirtualAlloc(
        nullptr, count + kRel32Size, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
    if (!trampoline)
        return nullptr;
    // The displaced instructions, then a jump back to the first byte after them.
    std::memcpy(trampoline, expected, count);
    put_rel32(trampoline + count, kJmp, address_of(trampoline + count), site + count);
    FlushInstructionCache(GetCurrentProcess(), trampoline, count + kRel32Size);

    uint8_t jump[kMaxDetour];
    put_rel32(jump, kJmp, site, address_of(hook));
    std::memset(jump + kRel32Size, kNop, count - kRel32Size);
    if (!record(site, count, trampoline)) {
        VirtualFree(trampoline, 0, MEM_RELEASE);
        return nullptr;
    }
    write_code(site, jump, count);
    return trampoline;
}

uint32_t replace_pointer(uint32_t address, uint32_t value) {
    uint32_t previous = 0;
    std::memcpy(&previous, at(address), sizeof previous);
    if (record(address, sizeof value, nullptr))
        write_code(address, &value, sizeof value);
    return previous;
}

void restore_all() {
    while (g_saved_count > 0) {
        const Saved& s = g_saved[--g_saved_count];
        write_code(s.address, s.bytes, s.size);
        if (s.trampoline)
            VirtualFree(s.trampoline, 0, MEM_RELEASE);
    }
}

size_t saved_count() {
    return g_saved_count;
}

} // namespace patch
