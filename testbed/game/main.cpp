// The stand-in game executable. It loads the plug-ins of its folder as the game's plug-in
// loader does, then runs frames of the game loop or the menu loop on command. Commands come
// one per line on standard input; each gets one answer line on standard output.
//
//   game N                run N passes of the game loop
//   menu N                run N passes of the menu loop
//   peek ADDR N           N bytes at ADDR, as hex
//   sym MODULE EXPORT     address of an export of a loaded module, 0 when absent
//   counts                how often each game function ran
//   libryx_log LEVEL TEXT call Tarnfly.asi's log export as the simulation library does
//   quit
//
// Options: --other-version (no 1.0 US marker), --poke ADDR=HEXBYTES (alter the image before
// the plug-ins load).

#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
void tb_sa_idle();
void tb_sa_frontend_idle();
}

namespace {

struct Counts {
    unsigned idle;
    unsigned frontend;
    unsigned process;
    unsigned pads;
};
Counts g_counts;

void poke(uint32_t address, const std::vector<uint8_t>& bytes) {
    DWORD old = 0;
    auto* p = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address));
    VirtualProtect(p, bytes.size(), PAGE_EXECUTE_READWRITE, &old);
    std::memcpy(p, bytes.data(), bytes.size());
    VirtualProtect(p, bytes.size(), old, &old);
    FlushInstructionCache(GetCurrentProcess(), p, bytes.size());
}

std::vector<uint8_t> parse_hex(const std::string& text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return out;
}

std::string exe_dir() {
    char name[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, name, MAX_PATH);
    std::string dir = name;
    return dir.substr(0, dir.find_last_of("\\/"));
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Loads every .asi of the game folder, in name order.
void load_plugins() {
    const std::string dir = exe_dir();
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir + "\\*.asi").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do
            names.push_back(found.cFileName);
        while (FindNextFileA(h, &found));
        FindClose(h);
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
    for (const std::string& n : names) {
        HMODULE m = LoadLibraryA((dir + "\\" + n).c_str());
        std::fprintf(stderr, "testbed: plug-in %s %s\n", n.c_str(), m ? "loaded" : "failed");
    }
}

std::string hex_bytes(uint32_t address, unsigned count) {
    std::string out;
    char b[4];
    for (unsigned i = 0; i < count; ++i) {
        std::snprintf(b, sizeof b, "%02X", reinterpret_cast<uint8_t*>(address)[i]);
        out += b;
    }
    return out;
}

void answer(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
void answer(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

typedef void(__cdecl* LogSink)(void*, int, const char*);

bool run_command(const std::string& line) {
    char verb[32] = {};
    std::sscanf(line.c_str(), "%31s", verb);
    const std::string cmd = verb;
    const char* rest = line.c_str() + std::min(line.size(), cmd.size() + 1);
    if (cmd == "quit") {
        answer("ok");
        return false;
    }
    if (cmd == "game" || cmd == "menu") {
        const int n = std::atoi(rest);
        for (int i = 0; i < n; ++i)
            (cmd == "game" ? tb_sa_idle : tb_sa_frontend_idle)();
        answer("ok");
    } else if (cmd == "peek") {
        unsigned address = 0, count = 0;
        std::sscanf(rest, "%x %u", &address, &count);
        answer("ok %s", hex_bytes(address, count).c_str());
    } else if (cmd == "sym") {
        char module[MAX_PATH] = {}, name[128] = {};
        std::sscanf(rest, "%259s %127s", module, name);
        HMODULE m = GetModuleHandleA(module);
        const void* p = m ? reinterpret_cast<const void*>(GetProcAddress(m, name)) : nullptr;
        answer("ok %08X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)));
    } else if (cmd == "counts") {
        answer("ok idle=%u frontend=%u process=%u pads=%u", g_counts.idle, g_counts.frontend,
               g_counts.process, g_counts.pads);
    } else if (cmd == "libryx_log") {
        int level = 0, used = 0;
        std::sscanf(rest, "%d %n", &level, &used);
        HMODULE m = GetModuleHandleA("Tarnfly.asi");
        auto sink = m ? reinterpret_cast<LogSink>(
                            reinterpret_cast<void*>(GetProcAddress(m, "tarnfly_libryx_log")))
                      : nullptr;
        if (!sink) {
            answer("err no log export");
        } else {
            sink(nullptr, level, rest + used);
            answer("ok");
        }
    } else {
        answer("err unknown command %s", verb);
    }
    return true;
}

} // namespace

// Game functions the image's code calls.
extern "C" {
void tb_idle_begin() {
    ++g_counts.idle;
}
void tb_idle_end() {}
void tb_frontend_begin() {
    ++g_counts.frontend;
}
void tb_frontend_end() {}
void tb_process_begin() {
    ++g_counts.process;
}
void tb_process_end() {}
void tb_update_pads() {
    ++g_counts.pads;
}
}

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--other-version") {
            poke(0x82457C, {0, 0, 0, 0});
        } else if (arg == "--poke" && i + 1 < argc) {
            const std::string spec = argv[++i];
            const size_t eq = spec.find('=');
            poke(static_cast<uint32_t>(std::stoul(spec.substr(0, eq), nullptr, 16)),
                 parse_hex(spec.substr(eq + 1)));
        }
    }
    load_plugins();
    answer("ready");
    char line[4096];
    while (std::fgets(line, sizeof line, stdin)) {
        std::string l = line;
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
            l.pop_back();
        if (!run_command(l))
            break;
    }
    return 0;
}
