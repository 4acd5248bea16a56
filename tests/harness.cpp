/*
 * Prepares one folder per running test, starts a game in it as a child process, and talks to that
 * process over two pipes, one text line out and one line back. start() fills a Game with the
 * process and pipe handles, command() carries every later exchange, and stop() must come last, as
 * it ends the process, closes the handles and empties the Game. The helpers that read memory,
 * counters or timings build a command line and parse its answer, mostly through ok_answer(), which
 * turns an unexpected answer into a test failure. Sound, log and picture helpers read files from
 * disk instead.
 */
#include "harness.h"
#include "paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

namespace harness {
namespace {

// Wine shows the Unix root as drive Z:, so "/a/b" becomes "Z:\a\b". The path has to be absolute,
// or the result would depend on the current folder of that drive.
std::string windows_path(std::string unix_path) {
    for (char& c : unix_path)
        if (c == '/')
            c = '\\';
    return "Z:" + unix_path;
}

// Deletes the contents first, because RemoveDirectoryA refuses a folder that still holds
// something. A folder that does not exist is no error: the search fails and the last call does
// nothing, which the first run of a test relies on.
void remove_tree(const std::string& dir) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            // These two entries name the folder itself and its parent; following them would
            // recurse without end or delete outside the tree.
            if (name == "." || name == "..")
                continue;
            const std::string path = dir + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                remove_tree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(h, &found));
        // The search handle is closed before the folder is removed, as an open one can keep the
        // folder in use.
        FindClose(h);
    }
    RemoveDirectoryA(dir.c_str());
}

// The 32-bit value of four bytes in memory order, written as eight hex digits.
uint32_t little_endian32(const std::string& hex) {
    uint32_t value = 0;
    // Goes from the last byte to the first, so the highest byte is shifted in first: "78563412"
    // gives 0x12345678. The text needs eight hex digits, as stoul throws on an empty or non-hex
    // piece; callers check the length before they call.
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<uint32_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    return value;
}

// The capture file of each stream a game opens, in order: the sound device's file and, as each
// further stream finds the earlier ones there, the next free numbered name (ALSA's file
// plug-in without truncation).
std::string capture_file(const std::string& dir, int stream) {
    // Stream 0 has the bare name, stream 1 is "sound.raw.0001", stream 12 "sound.raw.0012".
    return dir + "\\sound.raw" + (stream ? format(".%04d", stream) : "");
}

// A Windows path on drive Z: as the Unix path it stands for; any other as it is.
std::string unix_path(const std::string& windows_path) {
    // rfind with position 0 can match only at the start, so this is a prefix test.
    if (windows_path.rfind("Z:", 0) != 0 && windows_path.rfind("z:", 0) != 0)
        return windows_path;
    std::string path = windows_path.substr(2);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

// A string as an ALSA configuration writes it, in double quotes.
std::string alsa_string(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        // Quotes and backslashes get a backslash in front, so that a path containing them stays
        // one string in the configuration.
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// An unknown name is a recorded failure and counts as 0, so a mistyped name cannot pass as a
// function that never ran, and the test goes on.
unsigned count_named(const std::map<std::string, unsigned>& counts, const std::string& name) {
    const auto found = counts.find(name);
    if (found == counts.end()) {
        ADD_FAILURE() << "no count " << name;
        return 0;
    }
    return found->second;
}

} // namespace

// The result holds at most 1023 characters; longer text is cut there without a failure.
std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    char text[1024];
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

std::string bin_dir() {
    return windows_path(TB_BIN_DIR);
}

// Needs a running test, since the folder is named after it; outside one there is no test info to
// read. The folder of the previous run is removed at the start and not at the end, so a test's
// files stay for inspection until it runs again.
std::string make_game_dir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string root = paths::dir_of(bin_dir()) + "\\runs";
    // The result is ignored because the folder usually exists already.
    CreateDirectoryA(root.c_str(), nullptr);
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterised tests have slashes in their names, as in "Suite/Case.Name/0"; left in, they
    // would ask for nested folders that nobody created.
    for (char& c : name)
        if (c == '/')
            c = '_';
    const std::string dir = root + "\\" + name;
    remove_tree(dir);
    CreateDirectoryA(dir.c_str(), nullptr);
    install("gta_sa.exe", dir);
    set_sound_device(dir, true);
    return dir;
}

void set_sound_device(const std::string& dir, bool present) {
    // The file plug-in writes the bytes it is given and hands them to a device that takes any
    // format and plays nothing; there is no plug-in between that could convert them.
    // Without truncation, a stream opened while the file exists writes to the next numbered
    // name, so a game that opens its device more than once keeps every stream.
    const std::string capture =
        "# The test harness's sound device: what is played lands in sound.raw, nothing is "
        "heard.\n"
        "pcm.!default {\n"
        "    type file\n"
        "    slave.pcm \"tarnfly_sink\"\n"
        "    file " +
        alsa_string(unix_path(capture_file(dir, 0))) +
        "\n"
        "    format raw\n"
        "    truncate false\n"
        "}\n"
        "pcm.tarnfly_sink {\n"
        "    type null\n"
        "}\n";
    // The file is written in both cases, so calling this again in the same folder replaces the
    // earlier choice.
    write_file(dir + "\\alsa.conf",
               present ? capture : "# The test harness's lack of a sound device: no PCM at all.\n");
}

std::vector<std::vector<int16_t>> captured_streams(const std::string& dir) {
    std::vector<std::vector<int16_t>> streams;
    // Counts up until a number has no file, so a gap in the numbering would end the list.
    for (int i = 0; GetFileAttributesA(capture_file(dir, i).c_str()) != INVALID_FILE_ATTRIBUTES;
         ++i) {
        const std::string bytes = read_file(capture_file(dir, i));
        if (bytes.size() % 2)
            ADD_FAILURE() << capture_file(dir, i) << " holds " << bytes.size()
                          << " bytes, no whole number of samples";
        // The division rounds down: a file of 5 bytes gives 2 samples besides the failure recorded
        // above, and the copy below stays within both buffers.
        std::vector<int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        streams.push_back(std::move(samples));
    }
    return streams;
}

std::vector<int16_t> captured_sound(const std::string& dir) {
    std::vector<int16_t> all;
    for (const std::vector<int16_t>& stream : captured_streams(dir))
        all.insert(all.end(), stream.begin(), stream.end());
    return all;
}

std::vector<int16_t> without_silent_frames(const std::vector<int16_t>& samples, int channels) {
    std::vector<int16_t> out;
    // Steps by whole frames and leaves out an incomplete one at the end. channels must be at least
    // 1, or the index would not advance.
    for (size_t i = 0; i + channels <= samples.size(); i += channels) {
        const auto frame = samples.begin() + static_cast<ptrdiff_t>(i);
        // A frame goes only if every channel is 0: in stereo, 0 0 0 7 0 0 becomes 0 7, so left and
        // right stay paired.
        if (!std::all_of(frame, frame + channels, [](int16_t s) { return s == 0; }))
            out.insert(out.end(), frame, frame + channels);
    }
    return out;
}

// An existing file of the target name is overwritten. A built_name with a subfolder needs the as
// argument, because the subfolder would otherwise be expected in dir too.
void install(const std::string& built_name, const std::string& dir, const std::string& as) {
    const std::string to = dir + "\\" + (as.empty() ? built_name : as);
    if (!CopyFileA((bin_dir() + "\\" + built_name).c_str(), to.c_str(), FALSE))
        ADD_FAILURE() << "cannot install " << built_name << " as " << to;
}

bool have_vkd3dsh() {
    return GetFileAttributesA((bin_dir() + "\\compiler\\vkd3dsh.dll").c_str()) !=
           INVALID_FILE_ATTRIBUTES;
}

void install_compiler(const std::string& dir, bool with_export) {
    install(with_export ? "compiler\\d3dcompiler_47.dll" : "compiler\\noexport\\d3dcompiler_47.dll",
            dir, "d3dcompiler_47.dll");
    if (have_vkd3dsh())
        install("compiler\\vkd3dsh.dll", dir, "vkd3dsh.dll");
}

const char* d3d_name(D3d d3d) {
    return d3d == D3d::dxvk ? "dxvk" : "wined3d";
}

void install_dxvk(const std::string& dir) {
    const std::string dll = paths::dir_of(bin_dir()) + "\\dxvk\\d3d9.dll";
    if (!CopyFileA(dll.c_str(), (dir + "\\d3d9.dll").c_str(), FALSE))
        ADD_FAILURE() << "cannot install " << dll << " (scripts/setup.sh unpacks it)";
}

void set_write_time(const std::string& path, int seconds_from_now) {
    // Asks only for the right to change attributes and shares reading and writing, so the time can
    // be set while another process has the file open that way.
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // A FILETIME comes in two 32-bit halves; joining them lets the addition carry from the low
    // half into the high one. Its unit is 100 ns, so one second is 10,000,000 and a negative
    // number of seconds goes back in time.
    ULARGE_INTEGER t;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart += static_cast<long long>(seconds_from_now) * 10000000LL;
    now.dwLowDateTime = t.LowPart;
    now.dwHighDateTime = t.HighPart;
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &now));
    CloseHandle(h);
}

void replace_file(const std::string& from, const std::string& to) {
    // Counts over the whole test run, so each replacement is stamped one second further ahead than
    // the one before. Two replacements within the same moment therefore still differ in time for a
    // program that watches for changes.
    static int offset = 0;
    ASSERT_TRUE(CopyFileA(from.c_str(), to.c_str(), FALSE)) << from << " -> " << to;
    set_write_time(to, ++offset);
}

// A file that is missing or cannot be opened reads as "", the same as an empty one; the log
// helpers depend on this before a log exists.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Closing flushes the buffer, so an error that shows up only then, such as a full disk, is
    // seen by the check below.
    out.close();
    if (out.fail())
        ADD_FAILURE() << "cannot write " << path;
    return !out.fail();
}

size_t log_size(const std::string& dir) {
    return read_file(dir + "\\Tarnfly.log").size();
}

std::string log_since(const std::string& dir, size_t mark) {
    const std::string log = read_file(dir + "\\Tarnfly.log");
    // A mark at or past the end gives "", which also keeps substr from throwing when the log has
    // become shorter.
    return mark < log.size() ? log.substr(mark) : "";
}

std::vector<std::string> log_lines(const std::string& dir) {
    std::vector<std::string> lines;
    std::istringstream in(read_file(dir + "\\Tarnfly.log"));
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::vector<std::string> log_messages(const std::string& dir) {
    std::vector<std::string> messages;
    // A line shorter than the time prefix is kept whole.
    for (const std::string& line : log_lines(dir))
        messages.push_back(line.size() >= 13 ? line.substr(13) : line);
    return messages;
}

int count_messages(const std::vector<std::string>& messages, const std::string& prefix) {
    int n = 0;
    for (const std::string& m : messages)
        n += m.rfind(prefix, 0) == 0;
    return n;
}

namespace {

// Starts the game process once; its first answer ("ready" when it came up).
std::string start_once(Game& game, const std::string& dir, const std::string& options) {
    // The last member makes the handles inheritable, which the child needs in order to use them as
    // its standard streams.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE child_in = nullptr, child_out = nullptr;
    if (!CreatePipe(&child_in, &game.to_game, &inherit, 0) ||
        !CreatePipe(&game.from_game, &child_out, &inherit, 0))
        return "no pipe";
    // The test's own ends must not reach the child. If it held a copy of the write end of its own
    // input, it would never see that input close.
    SetHandleInformation(game.to_game, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(game.from_game, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = child_in;
    si.hStdOutput = child_out;
    // The game's diagnostics go to a file of its folder: processes that Wine starts on the
    // game's behalf (the desktop) inherit its handles and outlive it for a while, and must not
    // hold the test runner's output open.
    HANDLE errors =
        CreateFileA((dir + "\\testbed-stderr.txt").c_str(), GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS, 0, nullptr);
    si.hStdError = errors;
    PROCESS_INFORMATION pi{};
    // Each game gets a desktop of its own, so that keys sent to one do not reach the others;
    // the name is new each time, as Wine reuses process ids and a desktop outlives its game
    // for a moment.
    static int started = 0;
    std::string cmdline = "\"" + dir + "\\gta_sa.exe\" --desktop " +
                          format("tb%lu-%lu-%d", GetCurrentProcessId(), GetTickCount(), ++started) +
                          " " + options;
    const BOOL ok = CreateProcessA(nullptr, cmdline.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   dir.c_str(), &si, &pi);
    // The child has its own copies by now. As long as a copy of child_out stayed open here,
    // reading from a game that has died would block instead of reporting the end of the pipe.
    CloseHandle(child_in);
    CloseHandle(child_out);
    CloseHandle(errors);
    if (!ok)
        return "no process";
    CloseHandle(pi.hThread);
    // Set only once the process exists, so start() and stop() can take a null process to mean that
    // none was created.
    game.process = pi.hProcess;
    game.dir = dir;
    // An empty line sends nothing and just waits for the first line the game writes.
    return command(game, "");
}

} // namespace

bool start(Game& game, const std::string& dir, const std::string& options) {
    // The sound an earlier game of this folder captured.
    for (int i = 0; DeleteFileA(capture_file(dir, i).c_str());)
        ++i;
    // On a machine loaded far beyond its cores Wine has been seen to give a new desktop no
    // window for all of the game's 15 s of retries; such a game has run nothing of the mod yet
    // (the plug-ins load after the window), so it is started again, at most twice.
    for (int attempt = 0;; ++attempt) {
        const std::string first = start_once(game, dir, options);
        if (first == "ready")
            return true;
        DWORD code = 0;
        // Waits up to 5 s for the game to end by itself, so that its exit code and error text are
        // complete when they are printed. Without a process the code stays 0.
        if (game.process) {
            WaitForSingleObject(game.process, 5000);
            GetExitCodeProcess(game.process, &code);
        }
        const std::string said = read_file(dir + "\\testbed-stderr.txt");
        std::fprintf(stderr, "the game did not start: it answered \"%s\", exit code 0x%lx\n%s",
                     first.c_str(), code, said.c_str());
        // Closes this attempt's handles and clears the Game, so the next attempt starts from an
        // empty one.
        stop(game);
        // Any other first answer ends the attempts at once. With attempts 0, 1 and 2 the game is
        // started three times at most.
        if (first.rfind("err no window", 0) != 0 || attempt == 2)
            return false;
        std::fprintf(stderr, "starting the game again\n");
    }
}

// Blocks until a full line arrives or the pipe closes; there is no time limit. Strictly one answer
// is read per command, so a command sent without reading its answer would shift all later ones.
std::string command(Game& game, const std::string& line) {
    if (!line.empty()) {
        const std::string text = line + "\n";
        DWORD written = 0;
        if (!WriteFile(game.to_game, text.data(), static_cast<DWORD>(text.size()), &written,
                       nullptr))
            return "";
    }
    std::string answer;
    char c = 0;
    DWORD got = 0;
    // Reads byte by byte so that nothing behind the line end is taken from the pipe and lost to
    // the next call. An answer cut off before its line end is dropped and reads as "".
    while (ReadFile(game.from_game, &c, 1, &got, nullptr) && got == 1) {
        if (c == '\n')
            return answer;
        if (c != '\r')
            answer += c;
    }
    return "";
}

std::string ok_answer(Game& game, const std::string& line) {
    const std::string answer = command(game, line);
    if (answer == "ok")
        return "";
    // The space belongs to the prefix: "ok 12" gives "12", while "okay" is a failure.
    if (answer.rfind("ok ", 0) == 0)
        return answer.substr(3);
    ADD_FAILURE() << "\"" << line << "\" answered \"" << answer << "\"";
    return "";
}

// Answers false without recording a failure, so the caller has to check the result.
bool run_frames(Game& game, const char* loop, int count) {
    return command(game, std::string(loop) + " " + std::to_string(count)) == "ok";
}

std::string peek_hex(Game& game, uint32_t address, unsigned count) {
    char line[64];
    std::snprintf(line, sizeof line, "peek %08X %u", address, count);
    return ok_answer(game, line);
}

uint32_t peek32(Game& game, uint32_t address) {
    const std::string hex = peek_hex(game, address, 4);
    // An answer of the wrong length gives this marker value, which memory could also hold; the
    // failure recorded by ok_answer() tells the cases apart when the command itself was refused.
    return hex.size() == 8 ? little_endian32(hex) : 0xDEADBEEF;
}

uint32_t symbol(Game& game, const std::string& module, const std::string& name) {
    const std::string hex = ok_answer(game, "sym " + module + " " + name);
    return hex.empty() ? 0 : static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
}

std::map<std::string, unsigned> counts(Game& game) {
    std::map<std::string, unsigned> by_name;
    std::istringstream in(ok_answer(game, "counts"));
    // The answer is a list of words like "idle=4". A word without an equals sign is a recorded
    // failure and skipped; if a name came twice, the later number would stay.
    for (std::string word; in >> word;) {
        const size_t equals = word.find('=');
        if (equals == std::string::npos) {
            ADD_FAILURE() << "no count in \"" << word << "\"";
            continue;
        }
        by_name[word.substr(0, equals)] =
            static_cast<unsigned>(std::stoul(word.substr(equals + 1)));
    }
    return by_name;
}

std::map<std::string, double> pass_times(Game& game) {
    std::map<std::string, double> by_name;
    std::istringstream in(ok_answer(game, "pass_times"));
    std::string name;
    // Takes name and number in pairs and stops at the first pair that does not parse, so later
    // figures would be absent from the map.
    for (double value; in >> name >> value;)
        by_name[name] = value;
    return by_name;
}

unsigned count_of(Game& game, const std::string& name) {
    return count_named(counts(game), name);
}

void PrintTo(const LoopCounts& c, std::ostream* os) {
    *os << "idle " << c.idle << ", frontend " << c.frontend << ", process " << c.process
        << ", pads " << c.pads;
}

LoopCounts loop_counts(Game& game) {
    // All four numbers come from one answer, so they belong to the same moment and can be compared
    // with each other.
    const std::map<std::string, unsigned> all = counts(game);
    return {count_named(all, "idle"), count_named(all, "frontend"), count_named(all, "process"),
            count_named(all, "pads")};
}

std::string call_bytes(uint32_t site, uint32_t target) {
    // The distance counts from the end of the five-byte instruction. Unsigned arithmetic wraps for
    // a target further down: site 0x1000 and target 0xF00 give 0xFFFFFEFB, stored low byte first
    // as E8FBFEFFFF.
    const uint32_t rel = target - (site + 5);
    return format("E8%02X%02X%02X%02X", rel & 0xFF, rel >> 8 & 0xFF, rel >> 16 & 0xFF, rel >> 24);
}

uint32_t call_target(Game& game, uint32_t site) {
    const std::string hex = peek_hex(game, site, 5);
    if (hex.size() != 10 || hex.substr(0, 2) != "E8")
        return 0;
    // Undoes call_bytes(): 0x1005 plus 0xFFFFFEFB wraps round to 0xF00.
    return site + 5 + little_endian32(hex.substr(2));
}

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

Bitmap read_bmp(const std::string& path) {
    const std::string file = read_file(path);
    Bitmap bmp;
    // These two readers assemble little-endian numbers and do not check the index, so they may be
    // used only after the size test below.
    auto u16 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(file[at]) |
                                     static_cast<uint8_t>(file[at + 1]) << 8);
    };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    // 54 bytes are the 14-byte file header and the 40-byte info header, which cover every field
    // read below.
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') {
        ADD_FAILURE() << path << " is no bitmap (" << file.size() << " bytes)";
        return bmp;
    }
    // A negative height marks rows stored top down; the sign goes into top_down and the height
    // itself is kept positive.
    const auto height = static_cast<int32_t>(u32(22));
    bmp.width = static_cast<int>(u32(18));
    bmp.height = height < 0 ? -height : height;
    bmp.top_down = height < 0;
    bmp.bits = static_cast<int>(u16(28));
    const size_t offset = u32(10);
    const size_t bytes = static_cast<size_t>(bmp.bits / 8);
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 15 bytes and take 16.
    const size_t row = (bmp.width * bytes + 3) & ~size_t{3};
    if ((bytes != 3 && bytes != 4) || file.size() < offset + row * bmp.height) {
        ADD_FAILURE() << path << ": " << bmp.bits << " bits, " << file.size() << " bytes";
        return Bitmap{};
    }
    bmp.pixels.resize(static_cast<size_t>(bmp.width) * bmp.height);
    for (int y = 0; y < bmp.height; ++y) {
        // Output rows run from the top, so a bottom-up picture of height 4 takes its row 0 from
        // stored row 3.
        const size_t stored = bmp.top_down ? y : bmp.height - 1 - y;
        const auto* p = reinterpret_cast<const uint8_t*>(file.data() + offset + stored * row);
        for (int x = 0; x < bmp.width; ++x, p += bytes)
            bmp.pixels[static_cast<size_t>(y) * bmp.width + x] = {p[2], p[1], p[0]};
    }
    return bmp;
}

bool close_to(const Rgb& a, const Rgb& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// Ends the game politely first and by force after 20 s, when the exit code passed is 0xDEAD.
// Without a process the answer is 0xFFFFFFFF.
DWORD stop(Game& game) {
    DWORD code = 0xFFFFFFFF;
    if (game.process) {
        command(game, "quit");
        if (WaitForSingleObject(game.process, 20000) != WAIT_OBJECT_0)
            TerminateProcess(game.process, 0xDEAD);
        GetExitCodeProcess(game.process, &code);
        CloseHandle(game.process);
    }
    // The pipes are checked apart from the process, as a start that failed halfway can leave them
    // open with no process.
    if (game.to_game)
        CloseHandle(game.to_game);
    if (game.from_game)
        CloseHandle(game.from_game);
    // Clearing the handles makes a second stop() do nothing and lets the Game be started again.
    game = Game{};
    return code;
}

std::optional<std::string> words_after(const std::string& text, const std::string& name,
                                       int words) {
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        // Compares whole words, so "cam" does not match "camera".
        if (word != name)
            continue;
        std::string field;
        for (int i = 0; i < words && in >> word; ++i)
            field += (i ? " " : "") + word;
        return field;
    }
    return std::nullopt;
}

std::vector<float> numbers(const std::string& text) {
    std::vector<float> out;
    // A sign directly before a digit belongs to the number, so "1-2" gives 1 and -2, and "3>4"
    // gives 3 and 4. Only a lower-case e starts an exponent, and words such as "nan" give nothing.
    static const std::regex number("[-+]?[0-9]*\\.?[0-9]+(e[-+]?[0-9]+)?");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), number);
         it != std::sregex_iterator(); ++it)
        out.push_back(std::stof(it->str()));
    return out;
}

long log_time_ms(const std::string& line) {
    int h = 0, m = 0, s = 0, ms = 0;
    if (std::sscanf(line.c_str(), "%d:%d:%d.%d", &h, &m, &s, &ms) != 4)
        return -1;
    // "01:02:03.004" gives 3723004. The count starts again at midnight, so a difference between
    // two lines holds only within one day.
    return ((h * 60L + m) * 60L + s) * 1000L + ms;
}

ProcessFigures process_figures(Game& game) {
    const std::string answer = command(game, "process");
    ProcessFigures f;
    // Uses the raw answer because the pattern includes the leading "ok". After a failure, the
    // figures that were not read stay 0.
    if (std::sscanf(answer.c_str(), "ok commit %lf handles %ld threads %ld", &f.commit, &f.handles,
                    &f.threads) != 3)
        ADD_FAILURE() << "process answered \"" << answer << "\"";
    return f;
}

} // namespace harness
