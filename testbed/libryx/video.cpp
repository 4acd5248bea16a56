// The stand-in library's video feed: the frame's video block as a real library fills it (the
// signal's system and raster, its impairments, a field counter with its noise seed, a record
// per transmitted line), the OSD chip's characters, the record size it reports, and the
// controls that set them (tb_ryx_video_*).
//
// The system (0 NTSC, 1 PAL, 2 digital) gives the raster, the cycles per line, the line count
// and the OSD's rows unless a control sets them. With all flags 0 the frame says there is no
// video feed and the block stays zero; the field counter runs on all the same. Once the drone's
// transmitter is gone (the warhead variant's detonation) the lines carry picture level 0: the
// goggles show the receiver's snow until the drone is reset.

#include "shared.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

using namespace libryx;

namespace {

constexpr uint32_t kFullRecord = sizeof(ryx_frame);
constexpr uint32_t kSmallestRecord = 4; // the size field alone
constexpr double kMaxCount = 4294967295.0;
constexpr uint8_t kBlank = 0x20;

// What a video system gives unless a control says otherwise.
struct System {
    double width, height, luma, chroma, subcarrier, line_count, osd_rows;
};
constexpr System kSystems[] = {
    {720, 480, 220, 60, 188.5, 263, 13}, // NTSC
    {720, 576, 240, 60, 230, 313, 16},   // PAL
    {1280, 720, 640, 320, 0, 320, 16},   // digital: no subcarrier, its 720 lines capped
};

// How a control takes its value.
enum class Kind {
    real,        // any number, NaN and the infinities too
    count,       // a whole number from 0 to 2^32 - 1
    system,      // 0, 1 or 2
    preset,      // a whole number up to the cap; negative: the system's own
    preset_real, // any number; negative: the system's own
    step,        // a whole number, negative too
    counter,     // the field counter the next frame carries
    seed,        // -1: a new seed every field; any other number: that seed in every field
    line_byte,   // 0 to 255, into that byte of every line's record
    shift,       // 0 to 65535, into every line's horizontal shift
    size,        // 0: the whole record; else 4 to 4864 bytes
};

enum Id : uint32_t {
    kFlags,
    kSystem,
    kCameraAspect,
    kDisplayAspect,
    kWidth,
    kHeight,
    kLuma,
    kChroma,
    kSubcarrier,
    kSharpen,
    kFieldStep,
    kCounter,
    kSeed,
    kRoll,
    kInterference0,
    kInterference1,
    kInterference2,
    kInterference3,
    kBlocks,
    kSoftness,
    kHold,
    kOsdStyle,
    kOsdRowsId,
    kLineCount,
    kGrain,
    kClicks,
    kChromaGain,
    kLevel,
    kShift,
    kLumaOffset,
    kHue,
    kUpset0,
    kUpset1,
    kUpset2,
    kUpset3,
    kSize,
    kControlCount
};

struct Control {
    Id id;
    const char* name;
    Kind kind;
    double initial;
    double System::*system_value = nullptr; // preset kinds: the system's own value
    double cap = kMaxCount;                 // preset: the largest value taken
    uint32_t byte = 0;                      // line_byte: the byte of the line record
};

// In the order tb_ryx_video_get answers them.
constexpr Control kControls[] = {
    {kFlags, "flags", Kind::count, 7},
    {kSystem, "system", Kind::system, 0},
    {kCameraAspect, "camera_aspect", Kind::real, 4.0 / 3.0},
    {kDisplayAspect, "display_aspect", Kind::real, 4.0 / 3.0},
    {kWidth, "width", Kind::preset, -1, &System::width},
    {kHeight, "height", Kind::preset, -1, &System::height},
    {kLuma, "luma", Kind::preset_real, -1, &System::luma},
    {kChroma, "chroma", Kind::preset_real, -1, &System::chroma},
    {kSubcarrier, "subcarrier", Kind::preset_real, -1, &System::subcarrier},
    {kSharpen, "sharpen", Kind::real, 0.3},
    {kFieldStep, "field_step", Kind::step, 1},
    {kCounter, "counter", Kind::counter, 0},
    {kSeed, "seed", Kind::seed, -1},
    {kRoll, "roll", Kind::real, 0},
    {kInterference0, "interf0", Kind::real, 0},
    {kInterference1, "interf1", Kind::real, 0},
    {kInterference2, "interf2", Kind::real, 0},
    {kInterference3, "interf3", Kind::real, 0},
    {kBlocks, "blocks", Kind::real, 0},
    {kSoftness, "softness", Kind::real, 0},
    {kHold, "hold", Kind::count, 0},
    {kOsdStyle, "osd_style", Kind::count, 0},
    {kOsdRowsId, "osd_rows", Kind::preset, -1, &System::osd_rows, kOsdRows},
    {kLineCount, "line_count", Kind::preset, -1, &System::line_count, RYX_MAX_LINES},
    {kGrain, "grain", Kind::line_byte, 20, nullptr, 0, offsetof(ryx_line, grain)},
    {kClicks, "clicks", Kind::line_byte, 0, nullptr, 0, offsetof(ryx_line, clicks)},
    {kChromaGain, "chroma_gain", Kind::line_byte, 255, nullptr, 0, offsetof(ryx_line, chroma_gain)},
    {kLevel, "level", Kind::line_byte, 255, nullptr, 0, offsetof(ryx_line, level)},
    {kShift, "shift", Kind::shift, 0x8000},
    {kLumaOffset, "luma_offset", Kind::line_byte, 128, nullptr, 0, offsetof(ryx_line, luma_offset)},
    {kHue, "hue", Kind::line_byte, 128, nullptr, 0, offsetof(ryx_line, burst_hue)},
    {kUpset0, "upset0", Kind::real, 0},
    {kUpset1, "upset1", Kind::real, 0},
    {kUpset2, "upset2", Kind::real, 0},
    {kUpset3, "upset3", Kind::real, 0},
    {kSize, "size", Kind::size, 0},
};
static_assert(std::size(kControls) == kControlCount);
static_assert([] {
    for (uint32_t i = 0; i < kControlCount; ++i)
        if (kControls[i].id != i)
            return false;
    return true;
}());

double g_values[kControlCount] = {};
bool g_values_set = false;
uint32_t g_counter = 0; // the field the next frame carries
ryx_line g_lines[RYX_MAX_LINES];
uint8_t g_osd[kOsdColumns * kOsdRows];
bool g_osd_default = true; // the default text, its throttle kept up; else the controls' own
float g_throttle = 0;      // the last frame's

uint8_t& line_byte(ryx_line& line, uint32_t byte) {
    return reinterpret_cast<uint8_t*>(&line)[byte];
}

void set_shift(uint32_t shift) {
    for (ryx_line& l : g_lines) {
        l.shift_high = static_cast<uint8_t>(shift >> 8);
        l.shift_low = static_cast<uint8_t>(shift);
    }
}

void restore_defaults() {
    for (const Control& c : kControls) {
        g_values[c.id] = c.initial;
        if (c.kind == Kind::line_byte)
            for (ryx_line& l : g_lines)
                line_byte(l, c.byte) = static_cast<uint8_t>(c.initial);
    }
    set_shift(static_cast<uint32_t>(kControls[kShift].initial));
    g_osd_default = true;
    g_values_set = true;
}

void ensure_values() {
    if (!g_values_set)
        restore_defaults();
}

const System& video_system() {
    return kSystems[static_cast<size_t>(g_values[kSystem])];
}

// The value a control gives now: for the preset kinds, the system's own unless set.
double current(Id id) {
    const Control& c = kControls[id];
    const double v = g_values[id];
    if ((c.kind == Kind::preset || c.kind == Kind::preset_real) && v < 0)
        return video_system().*c.system_value;
    return v;
}

uint32_t current_count(Id id) {
    return static_cast<uint32_t>(current(id));
}

float current_real(Id id) {
    return static_cast<float>(current(id));
}

bool whole(double v, double low, double high) {
    return v >= low && v <= high && v == std::floor(v);
}

// A value kept among the values, checked and brought to what is kept (the preset kinds' -1
// for the system's own, capped); false when its kind does not take it.
bool keep(const Control& c, double& v) {
    switch (c.kind) {
    case Kind::count:
        return whole(v, 0, kMaxCount);
    case Kind::system:
        return whole(v, 0, std::size(kSystems) - 1);
    case Kind::preset:
        if (v < 0)
            v = -1;
        else if (!whole(v, 0, kMaxCount))
            return false;
        else
            v = std::min(v, c.cap);
        return true;
    case Kind::preset_real:
        if (v < 0)
            v = -1;
        return true;
    case Kind::step:
        return whole(v, INT32_MIN, INT32_MAX);
    case Kind::size:
        return v == 0 || whole(v, kSmallestRecord, kFullRecord);
    default: // real, seed
        return true;
    }
}

// A value that lives in the field counter or the lines, written there.
int write_through(const Control& c, double v) {
    switch (c.kind) {
    case Kind::counter:
        if (!whole(v, 0, kMaxCount))
            return kInvalid;
        g_counter = static_cast<uint32_t>(v);
        return kOk;
    case Kind::line_byte:
        if (!whole(v, 0, 255))
            return kInvalid;
        for (ryx_line& l : g_lines)
            line_byte(l, c.byte) = static_cast<uint8_t>(v);
        return kOk;
    default: // shift
        if (!whole(v, 0, 65535))
            return kInvalid;
        set_shift(static_cast<uint32_t>(v));
        return kOk;
    }
}

int set_value(const Control& c, double v) {
    if (c.kind == Kind::counter || c.kind == Kind::line_byte || c.kind == Kind::shift)
        return write_through(c, v);
    if (!keep(c, v))
        return kInvalid;
    g_values[c.id] = v;
    return kOk;
}

// The seed of a field: the counter's bits mixed, as a fraction in [0, 1).
float field_seed(uint32_t counter) {
    uint32_t h = counter * 0x9E3779B9u;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return static_cast<float>(h >> 8) / 16777216.0f;
}

// Writes text from (row, column) to the end of the text or of the row; answers how many
// characters it wrote.
int put_text(uint32_t row, uint32_t column, const char* text) {
    int written = 0;
    for (uint32_t c = column; c < kOsdColumns && text[written]; ++c)
        g_osd[row * kOsdColumns + c] = static_cast<uint8_t>(text[written++]);
    return written;
}

// A goggle OSD's few words: the battery and the signal at the top, the throttle at the
// bottom left.
void default_text(float throttle) {
    std::memset(g_osd, kBlank, sizeof g_osd);
    put_text(1, 1, "BAT 16.4V");
    put_text(1, 22, "RSSI 99");
    const float t = std::isnan(throttle) ? 0.0f : std::clamp(throttle, 0.0f, 1.0f);
    char text[16];
    std::snprintf(text, sizeof text, "THR %3d%%", static_cast<int>(std::lround(t * 100)));
    const uint32_t rows = std::clamp(current_count(kOsdRowsId), 2u, kOsdRows);
    put_text(rows - 2, 1, text);
}

// The controls' own text from now on, beginning with what the OSD shows.
void own_text() {
    ensure_values();
    if (g_osd_default)
        default_text(g_throttle);
    g_osd_default = false;
}

} // namespace

namespace libryx {

void fill_video(ryx_frame& f, bool transmitter_gone) {
    ensure_values();
    const uint32_t counter = g_counter;
    g_counter += static_cast<uint32_t>(static_cast<int32_t>(g_values[kFieldStep]));
    g_throttle = f.throttle;
    if (g_osd_default)
        default_text(f.throttle);
    std::memcpy(f.osd_chars, g_osd, sizeof f.osd_chars);

    const auto flags = static_cast<uint32_t>(g_values[kFlags]);
    if (flags == 0)
        return;
    f.video_flags = flags;
    f.video_system = static_cast<uint32_t>(g_values[kSystem]);
    f.camera_aspect = current_real(kCameraAspect);
    f.display_aspect = current_real(kDisplayAspect);
    f.video_width = current_count(kWidth);
    f.video_height = current_count(kHeight);
    f.luma_cycles = current_real(kLuma);
    f.chroma_cycles = current_real(kChroma);
    f.subcarrier_cycles = current_real(kSubcarrier);
    f.sharpen = current_real(kSharpen);
    f.field_counter = counter;
    f.field_parity = counter & 1u;
    f.roll = current_real(kRoll);
    f.noise_seed = g_values[kSeed] == -1 ? field_seed(counter) : current_real(kSeed);
    for (uint32_t i = 0; i < 4; ++i) {
        f.interference[i] = current_real(static_cast<Id>(kInterference0 + i));
        f.upset[i] = current_real(static_cast<Id>(kUpset0 + i));
    }
    f.block_errors = current_real(kBlocks);
    f.softness = current_real(kSoftness);
    f.hold = current_count(kHold);
    f.osd_style = current_count(kOsdStyle);
    f.osd_rows = current_count(kOsdRowsId);
    f.line_count = current_count(kLineCount);
    // The records of the lines transmitted; the rest stay zero.
    std::copy(g_lines, g_lines + f.line_count, f.lines);
    if (transmitter_gone)
        for (uint32_t i = 0; i < f.line_count; ++i)
            f.lines[i].level = 0;
}

uint32_t reported_size(uint32_t caller_size) {
    ensure_values();
    const uint32_t size = std::min(caller_size, kFullRecord);
    const auto limit = static_cast<uint32_t>(g_values[kSize]);
    return limit ? std::min(size, limit) : size;
}

} // namespace libryx

// Test control: sets the video value of that name (see kControls), or with "defaults" every
// value, line record and the OSD text back to the defaults. Answers 0, or kNotFound for an
// unknown name, kInvalid for a value the name does not take.
RYX_EXPORT int tb_ryx_video_set(const char* name, float value) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    ensure_values();
    if (!name)
        return kInvalid;
    if (std::strcmp(name, "defaults") == 0) {
        restore_defaults();
        return kOk;
    }
    for (const Control& c : kControls)
        if (std::strcmp(name, c.name) == 0)
            return set_value(c, value);
    return kNotFound;
}

// Test control: one line's record as 16 hex digits, its eight bytes in the record's order
// (spaces between them are skipped).
RYX_EXPORT int tb_ryx_video_line(int line, const char* hex) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    ensure_values();
    if (line < 0 || line >= static_cast<int>(RYX_MAX_LINES) || !hex)
        return kInvalid;
    uint8_t bytes[sizeof(ryx_line)] = {};
    size_t digits = 0;
    for (const char* p = hex; *p; ++p) {
        if (*p == ' ')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(*p)) || digits == 2 * sizeof bytes)
            return kInvalid;
        const char digit[2] = {*p, 0};
        bytes[digits / 2] =
            static_cast<uint8_t>(bytes[digits / 2] * 16 + std::strtoul(digit, nullptr, 16));
        ++digits;
    }
    if (digits != 2 * sizeof bytes)
        return kInvalid;
    std::memcpy(&g_lines[line], bytes, sizeof bytes);
    return kOk;
}

// Test control: writes the text's bytes into the OSD from (row, column) on, to the end of the
// text or of the row; answers how many it wrote, or kInvalid. The text is the controls' own
// from then on: the throttle no longer updates it.
RYX_EXPORT int tb_ryx_video_text(int row, int column, const char* text) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!text || row < 0 || row >= static_cast<int>(kOsdRows) || column < 0 ||
        column >= static_cast<int>(kOsdColumns))
        return kInvalid;
    own_text();
    return put_text(static_cast<uint32_t>(row), static_cast<uint32_t>(column), text);
}

// Test control: any glyph (0 to 255) at a character index (row * 30 + column).
RYX_EXPORT int tb_ryx_video_char(int index, int glyph) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (index < 0 || index >= static_cast<int>(sizeof g_osd) || glyph < 0 || glyph > 255)
        return kInvalid;
    own_text();
    g_osd[index] = static_cast<uint8_t>(glyph);
    return kOk;
}

// Test control: blanks the whole OSD, which stays the controls' own.
RYX_EXPORT void tb_ryx_video_clear() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    own_text();
    std::memset(g_osd, kBlank, sizeof g_osd);
}

// The current values as "name=value" pairs in kControls' order (the values a system gives
// where none is set, the line values those of line 0), then "osd=default" or "osd=own".
RYX_EXPORT void tb_ryx_video_get(char* out, int size) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    ensure_values();
    if (!out || size <= 0)
        return;
    std::string text;
    char pair[64];
    for (const Control& c : kControls) {
        const double v = current(c.id);
        switch (c.kind) {
        case Kind::real:
        case Kind::preset_real:
        case Kind::seed:
            std::snprintf(pair, sizeof pair, "%s=%g", c.name, v);
            break;
        case Kind::counter:
            std::snprintf(pair, sizeof pair, "%s=%u", c.name, g_counter);
            break;
        case Kind::line_byte:
            std::snprintf(pair, sizeof pair, "%s=%u", c.name, line_byte(g_lines[0], c.byte));
            break;
        case Kind::shift:
            std::snprintf(pair, sizeof pair, "%s=%u", c.name,
                          g_lines[0].shift_high * 256u + g_lines[0].shift_low);
            break;
        default:
            std::snprintf(pair, sizeof pair, "%s=%.0f", c.name, v);
            break;
        }
        text += pair;
        text += ' ';
    }
    text += g_osd_default ? "osd=default" : "osd=own";
    std::snprintf(out, static_cast<size_t>(size), "%s", text.c_str());
}
