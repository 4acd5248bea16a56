// Code patching on live code in this process: small functions assembled into executable memory.

#include "patch.h"
#include "harness.h"
#include "paths.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <vector>

namespace {

// Assembles tiny x86 functions in executable memory, patches them through the patch module and
// calls them, so both the bytes and the resulting behaviour are checked. The hooks reach the code
// they replaced through g_trampoline or g_previous, which must be set before the patched function
// is called. Recorded patches pile up in a list shared by the whole process; restore_all empties
// it, and each Code object calls that before freeing its memory. Addresses are handled as 32-bit
// numbers, so this holds for a 32-bit process.
uint32_t addr(const void* p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}
// Deduces the function's type so that any hook can be passed as the plain pointer the patch
// functions take.
template <class F> const void* fn(F* f) {
    return reinterpret_cast<const void*>(f);
}

// Executable memory holding the given code at offset 0.
struct Code {
    uint8_t* base = nullptr;
    explicit Code(std::vector<uint8_t> bytes) {
        base = static_cast<uint8_t*>(
            VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
        // The rest of the page is filled with int3, so running past the given code traps at once
        // instead of executing leftovers.
        std::memset(base, 0xCC, 4096);
        std::memcpy(base, bytes.data(), bytes.size());
    }
    // Patches on this code are undone before the code goes away.
    ~Code() {
        // This undoes every recorded patch, including those on other Code objects. It must come
        // before the free, or a later undo would write to memory that is gone.
        patch::restore_all();
        VirtualFree(base, 0, MEM_RELEASE);
    }
    // The code at the offset must be a complete function without arguments that returns its result
    // in eax.
    int call(size_t offset = 0) const { return reinterpret_cast<int (*)()>(base + offset)(); }
    std::vector<uint8_t> bytes(size_t n, size_t offset = 0) const {
        return {base + offset, base + offset + n};
    }
};

void* g_trampoline = nullptr;
// Reaches the original through the trampoline, so a result of original + 100 proves that both ran.
int hook_adds_100() {
    return reinterpret_cast<int (*)()>(g_trampoline)() + 100;
}

// mov eax, 42 (5 bytes); ret
const std::vector<uint8_t> kMovRet = {0xB8, 42, 0, 0, 0, 0xC3};
// push ebx; or ecx, -1; xor ebx, ebx (6 bytes); mov eax, ecx; pop ebx; ret
const std::vector<uint8_t> kSixBytePrologue = {0x53, 0x83, 0xC9, 0xFF, 0x33,
                                               0xDB, 0x89, 0xC8, 0x5B, 0xC3};

TEST(Patch, FiveByteDetourWritesNoFillerAndTheTrampolineRunsTheFunction) {
    Code f(kMovRet);
    // The five bytes cover exactly the mov, which is also the length of the jump, so no filler is
    // needed and the ret stays in place.
    g_trampoline = patch::detour(addr(f.base), kMovRet.data(), 5, fn(&hook_adds_100));
    ASSERT_NE(g_trampoline, nullptr);
    EXPECT_EQ(f.base[0], 0xE9);
    EXPECT_EQ(f.base[5], 0xC3) << "the byte after the jump is the function's own";
    EXPECT_EQ(f.call(), 142);
    patch::restore_all();
    EXPECT_EQ(f.bytes(6), kMovRet);
    EXPECT_EQ(f.call(), 42);
}

TEST(Patch, SixByteDetourPadsWithOneNop) {
    Code f(kSixBytePrologue);
    // Six bytes are taken because the instructions are 1, 3 and 2 bytes long; five would cut the
    // xor in half. The jump fills five and a nop the sixth, and the trampoline goes on at offset
    // 6.
    g_trampoline = patch::detour(addr(f.base), kSixBytePrologue.data(), 6, fn(&hook_adds_100));
    ASSERT_NE(g_trampoline, nullptr);
    EXPECT_EQ(f.base[0], 0xE9);
    EXPECT_EQ(f.base[5], 0x90);
    EXPECT_EQ(f.base[6], 0x89);
    EXPECT_EQ(f.call(), -1 + 100);
}

TEST(Patch, DetourIsRefusedForBadSizesAndOtherBytes) {
    const size_t mark = harness::log_size(paths::mod_dir());
    std::vector<uint8_t> seventeen(17, 0x90);
    seventeen.push_back(0xC3);
    Code nops(seventeen);
    Code f(kMovRet);
    const std::vector<uint8_t> other = {0xB8, 43, 0, 0, 0};
    // The expected bytes match here, so the size is what gets these two refused: 17 is too many,
    // and 4 cannot hold a five-byte jump.
    EXPECT_EQ(patch::detour(addr(nops.base), seventeen.data(), 17, fn(&hook_adds_100)), nullptr);
    EXPECT_EQ(patch::detour(addr(nops.base), seventeen.data(), 4, fn(&hook_adds_100)), nullptr);
    // The second byte differs, 43 against 42, as if someone else had changed the function.
    EXPECT_EQ(patch::detour(addr(f.base), other.data(), 5, fn(&hook_adds_100)), nullptr);
    EXPECT_EQ(nops.bytes(17), std::vector<uint8_t>(17, 0x90));
    EXPECT_EQ(f.bytes(6), kMovRet);
    // A refused detour must leave nothing for restore_all to undo.
    EXPECT_EQ(patch::saved_count(), 0u);
    const std::string log = harness::log_since(paths::mod_dir(), mark);
    const std::string line = harness::format(
        "patch: unexpected code at %08X (another mod?); detour skipped\n", addr(nops.base));
    EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_NE(log.find(harness::format("unexpected code at %08X", addr(f.base))), std::string::npos)
        << "the mismatched function is reported too";
}

// Does not call on, so while it is the newest hook the call gives 1000 instead of 42.
int hook_a() {
    return 1000;
}
void* g_previous = nullptr;
// Adds 1 to whatever the call site went to before; 1001 therefore shows that hook_a ran beneath
// it.
int hook_b() {
    return reinterpret_cast<int (*)()>(g_previous)() + 1;
}

TEST(Patch, RedirectChainsAndRestoreAllUndoesNewestFirst) {
    const size_t mark = harness::log_size(paths::mod_dir());
    // 0: call 16; ret     16: mov eax, 42; ret
    std::vector<uint8_t> code = {0xE8, 11, 0, 0, 0, 0xC3};
    // The displacement 11 counts from the end of the five-byte call, so the target is 5 + 11 = 16,
    // and the gap up to there is padded with int3.
    code.resize(16, 0xCC);
    code.insert(code.end(), kMovRet.begin(), kMovRet.end());
    Code f(code);
    const auto original = f.bytes(5);
    const uint32_t vanilla = addr(f.base + 16);
    ASSERT_EQ(f.call(), 42);

    EXPECT_EQ(patch::redirect_call(addr(f.base), vanilla, fn(&hook_a)), f.base + 16);
    EXPECT_EQ(f.call(), 1000);
    const auto after_first = f.bytes(5);
    g_previous = patch::redirect_call(addr(f.base), vanilla, fn(&hook_b));
    EXPECT_EQ(g_previous, fn(&hook_a)) << "returns the other hook";
    EXPECT_EQ(f.call(), 1001);
    EXPECT_EQ(patch::saved_count(), 2u);

    // The second patch saved the call to hook_a, the first saved the original. Undone oldest
    // first, the site would end up calling hook_a again.
    patch::restore_all();
    EXPECT_EQ(f.bytes(5), original);
    EXPECT_EQ(f.call(), 42);
    EXPECT_EQ(patch::saved_count(), 0u);
    patch::restore_all(); // a second undo finds nothing to do
    EXPECT_EQ(f.bytes(5), original);
    EXPECT_NE(after_first, original);

    const std::string log = harness::log_since(paths::mod_dir(), mark);
    const std::string chain = harness::format(
        "patch: call at %08X already goes to %08X in %s\\tarnfly_unit_tests.exe (vanilla %08X); "
        "chaining\n",
        addr(f.base), addr(fn(&hook_a)), paths::mod_dir().c_str(), vanilla);
    EXPECT_NE(log.find(chain), std::string::npos) << chain << "in\n" << log;
    // The first redirect found the vanilla target in place, and that must not be logged as
    // chaining.
    EXPECT_EQ(log.find("already goes to " + harness::format("%08X", vanilla)), std::string::npos)
        << "the vanilla target is not reported";
}

TEST(Patch, RedirectOfNonCallChangesNothing) {
    const size_t mark = harness::log_size(paths::mod_dir());
    Code f(kMovRet);
    // The site starts with B8, a mov, so it has no call displacement to replace.
    EXPECT_EQ(patch::redirect_call(addr(f.base), 0x12345678, fn(&hook_a)), nullptr);
    EXPECT_EQ(f.bytes(6), kMovRet);
    EXPECT_EQ(patch::saved_count(), 0u);
    const std::string line =
        harness::format("patch: %08X is not a call (opcode B8); hook skipped\n", addr(f.base));
    EXPECT_NE(harness::log_since(paths::mod_dir(), mark).find(line), std::string::npos) << line;
}

TEST(Patch, WriteIsNotRecordedAndReplacePointerIs) {
    Code f({1, 2, 3, 4, 5, 6, 7, 8});
    const uint8_t a[2] = {0xAA, 0xBB};
    // Null means that the old bytes are not wanted.
    patch::write(addr(f.base), a, 2, nullptr);
    uint8_t old[2] = {};
    patch::write(addr(f.base + 2), a, 2, old);
    EXPECT_EQ(old[0], 3);
    EXPECT_EQ(old[1], 4);
    EXPECT_EQ(patch::saved_count(), 0u);

    // The bytes 5, 6, 7, 8 read as a little-endian word give 08070605h. The second replacement
    // returns the first one's value, and undoing both brings back the original.
    EXPECT_EQ(patch::replace_pointer(addr(f.base + 4), 0x11223344), 0x08070605u);
    EXPECT_EQ(patch::replace_pointer(addr(f.base + 4), 0x55667788), 0x11223344u);
    EXPECT_EQ(patch::saved_count(), 2u);
    patch::restore_all();
    // The four bytes changed by plain writes stay changed, because keeping and restoring their old
    // values is left to the caller.
    EXPECT_EQ(f.bytes(8), (std::vector<uint8_t>{0xAA, 0xBB, 0xAA, 0xBB, 5, 6, 7, 8}));
}

// Code whose pages allow no access at all (as another plug-in may leave them) is made
// accessible before its old bytes are read, and left as it was found.
TEST(PatchWrite, ReadsTheOldBytesOnlyOnceThePageIsAccessible) {
    auto* page = static_cast<uint8_t*>(
        VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
    ASSERT_NE(page, nullptr);
    std::memset(page, 0x90, 4096);
    DWORD was = 0;
    ASSERT_TRUE(VirtualProtect(page, 4096, PAGE_NOACCESS, &was));
    const uint8_t bytes[4] = {1, 2, 3, 4};
    uint8_t old[4] = {};
    // Reading the old bytes before lifting the protection would fault here.
    patch::write(addr(page + 16), bytes, sizeof bytes, old);
    EXPECT_EQ(std::vector<uint8_t>(old, old + 4), std::vector<uint8_t>(4, 0x90));
    MEMORY_BASIC_INFORMATION info{};
    VirtualQuery(page, &info, sizeof info);
    EXPECT_EQ(info.Protect, static_cast<DWORD>(PAGE_NOACCESS)) << "the protection is put back";
    // The page is still without access, so the test has to open it before it can look at the
    // written bytes.
    VirtualProtect(page, 4096, PAGE_READWRITE, &was);
    EXPECT_EQ(std::vector<uint8_t>(page + 16, page + 20), std::vector<uint8_t>(bytes, bytes + 4));
    VirtualFree(page, 0, MEM_RELEASE);
}

} // namespace
