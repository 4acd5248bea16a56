#include "autotest_config.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace autotest {
namespace {

struct Text {
    char buffer[kMaxText + 1];
};

bool is_word_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// Anywhere in the text (flags).
bool has(const char* text, const char* key) {
    return std::strstr(text, key) != nullptr;
}

// The first place of a valued key that no letter or digit precedes: right after it, or null.
const char* value_of(const char* text, const char* key) {
    for (const char* at = std::strstr(text, key); at; at = std::strstr(at + 1, key))
        if (at == text || !is_word_char(at[-1]))
            return at + std::strlen(key);
    return nullptr;
}

void refuse(Config& c, const char* key) {
    const size_t used = std::strlen(c.refused);
    std::snprintf(c.refused + used, sizeof c.refused - used, "%s%s", used ? " " : "", key);
}

void read_float(const char* text, const char* key, float& out, Config& c) {
    const char* v = value_of(text, key);
    if (!v)
        return;
    const float f = std::strtof(v, nullptr); // text that is no number gives 0
    if (std::isfinite(f))
        out = f;
    else
        refuse(c, key);
}

void read_int(const char* text, const char* key, int& out) {
    if (const char* v = value_of(text, key)) {
        const long n = std::strtol(v, nullptr, 10);
        out = n > 1000000 ? 1000000 : n < -1000000 ? -1000000 : static_cast<int>(n);
    }
}

// The configuration's flags, numbers and whole numbers, each read the same way. The numbers
// are read in this order, which is the order the refused ones are named in.
constexpr struct {
    const char* key;
    bool Config::*field;
} kFlags[] = {
    {"hover", &Config::hover}, {"still", &Config::still},   {"roll", &Config::roll},
    {"cj", &Config::cj},       {"osdoff", &Config::osdoff}, {"boom", &Config::boom},
    {"incar", &Config::incar}, {"perch", &Config::perch},   {"rayplain", &Config::rayplain},
};
constexpr struct {
    const char* key;
    float Config::*field;
} kNumbers[] = {
    {"secs=", &Config::secs},       {"height=", &Config::height},   {"cruise=", &Config::cruise},
    {"pitch=", &Config::pitch},     {"yaw=", &Config::yaw},         {"yawdur=", &Config::yawdur},
    {"ped=", &Config::ped},         {"car=", &Config::car},         {"pickup=", &Config::pickup},
    {"perchat=", &Config::perchat}, {"perchx=", &Config::perchx},   {"perchy=", &Config::perchy},
    {"perchh=", &Config::perchh},   {"driveat=", &Config::driveat}, {"drive=", &Config::drive},
    {"turn=", &Config::turn},       {"endwait=", &Config::endwait},
};
constexpr struct {
    const char* key;
    int Config::*field;
} kWholeNumbers[] = {
    {"model=", &Config::model},
    {"time=", &Config::time},
    {"weather=", &Config::weather},
    {"wanted=", &Config::wanted},
};

// The player's action after the blast, by its first character; "f" (the F7 key) is kept as
// '7'.
void read_endact(const char* s, Config& c) {
    if (const char* v = value_of(s, "endact=")) {
        if (*v)
            c.endact = *v == 'f' ? '7' : *v;
    }
}

// The start place: all four numbers or none.
void read_at(const char* s, Config& c) {
    const char* v = value_of(s, "at=");
    if (!v)
        return;
    float a[4];
    if (std::sscanf(v, "%f,%f,%f,%f", &a[0], &a[1], &a[2], &a[3]) != 4)
        return;
    if (std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]) && std::isfinite(a[3])) {
        std::memcpy(c.at, a, sizeof a);
        c.at_valid = true;
    } else {
        refuse(c, "at=");
    }
}

// The screenshot times: numbers separated by commas alone.
void read_shots(const char* s, Config& c) {
    const char* v = value_of(s, "shots=");
    if (!v)
        return;
    while (c.shot_count < kMaxShots) {
        char* end = nullptr;
        const float f = std::strtof(v, &end);
        if (end == v)
            break;
        if (std::isfinite(f))
            c.shots[c.shot_count++] = f;
        else
            refuse(c, "shots=");
        if (*end != ',')
            break;
        v = end + 1;
    }
}

// The flight's tuning the test overrides.
void read_tuning(const char* s, Config& c, drone::Tuning& t) {
    t = drone::Tuning{};
    read_float(s, "fov=", t.fov, c);
    read_float(s, "near=", t.near_clip, c);
    if (const char* v = value_of(s, "osd="))
        t.osd = std::strtol(v, nullptr, 10) != 0;
    t.ending = has(s, "cutscene") ? 1 : has(s, "signal") ? 0 : -1;
    read_float(s, "dur=", t.dur, c);
    if (const char* v = value_of(s, "then="))
        t.then = std::strncmp(v, "recall", 6) == 0 ? 1 : std::strncmp(v, "nothing", 7) == 0 ? 2 : 0;
    t.view = has(s, "view=chase") ? 1 : has(s, "view=los") ? 2 : 0;
}

} // namespace

void parse(const char* raw, unsigned length, Config& c, drone::Tuning& t) {
    Text text{};
    const unsigned n = length < kMaxText ? length : kMaxText;
    std::memcpy(text.buffer, raw, n);
    const char* s = text.buffer;

    c = Config{};
    for (const auto& flag : kFlags)
        c.*flag.field = has(s, flag.key);
    if (c.perch)
        c.still = true;
    for (const auto& number : kNumbers)
        read_float(s, number.key, c.*number.field, c);
    for (const auto& number : kWholeNumbers)
        read_int(s, number.key, c.*number.field);
    read_endact(s, c);
    read_at(s, c);
    read_shots(s, c);
    read_tuning(s, c, t);
}

} // namespace autotest
