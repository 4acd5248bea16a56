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

} // namespace

void parse(const char* raw, unsigned length, Config& c, drone::Tuning& t) {
    Text text{};
    const unsigned n = length < kMaxText ? length : kMaxText;
    std::memcpy(text.buffer, raw, n);
    const char* s = text.buffer;

    c = Config{};
    c.hover = has(s, "hover");
    c.still = has(s, "still");
    c.roll = has(s, "roll");
    c.cj = has(s, "cj");
    c.osdoff = has(s, "osdoff");
    c.boom = has(s, "boom");
    c.incar = has(s, "incar");
    c.perch = has(s, "perch");
    read_float(s, "secs=", c.secs, c);
    read_float(s, "height=", c.height, c);
    read_float(s, "cruise=", c.cruise, c);
    read_float(s, "pitch=", c.pitch, c);
    read_float(s, "yaw=", c.yaw, c);
    read_float(s, "yawdur=", c.yawdur, c);
    read_float(s, "ped=", c.ped, c);
    read_float(s, "car=", c.car, c);
    read_float(s, "pickup=", c.pickup, c);
    read_float(s, "perchat=", c.perchat, c);
    read_float(s, "perchx=", c.perchx, c);
    read_float(s, "perchy=", c.perchy, c);
    read_float(s, "perchh=", c.perchh, c);
    read_int(s, "model=", c.model);
    read_float(s, "driveat=", c.driveat, c);
    read_float(s, "drive=", c.drive, c);
    read_float(s, "turn=", c.turn, c);
    if (c.perch)
        c.still = true;
    c.rayplain = has(s, "rayplain");
    read_int(s, "time=", c.time);
    read_int(s, "weather=", c.weather);
    read_int(s, "wanted=", c.wanted);
    if (const char* v = value_of(s, "endact=")) {
        if (*v)
            c.endact = *v == 'f' ? '7' : *v;
    }
    read_float(s, "endwait=", c.endwait, c);
    if (const char* v = value_of(s, "at=")) {
        float a[4];
        if (std::sscanf(v, "%f,%f,%f,%f", &a[0], &a[1], &a[2], &a[3]) == 4) {
            if (std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]) &&
                std::isfinite(a[3])) {
                std::memcpy(c.at, a, sizeof a);
                c.at_valid = true;
            } else {
                refuse(c, "at=");
            }
        }
    }
    if (const char* v = value_of(s, "shots=")) {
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

} // namespace autotest
