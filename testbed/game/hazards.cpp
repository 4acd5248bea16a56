#include "hazards.h"

#include "entities.h"
#include "game_time.h"
#include "game_vars.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace game_vars;
using records::Entity;

// The result is the number of bytes the stack pointer is off after the call, 0 when it is right.
// The function's own answer comes back through eax_out.
extern "C" int tb_checked_call(const void* fn, void* this_ecx, const uint32_t* args, int count,
                               int callee_cleans, uint32_t* eax_out);

namespace {

// Explosion slot fields.
constexpr int kExplosionType = 0, kExplosionPos = 4, kExplosionRadius = 16, kExplosionActive = 40;
// Fire fields.
constexpr int kFireFlags = 0, kFirePos = 4, kFireEntity = 16;
constexpr int32_t kExplosionLasts = 3000; // milliseconds of game time

// The index is not checked, so callers keep it within 0 and kExplosionSlots - 1. Slot 2 lies 248
// bytes in, at 0xC88A48.
uint8_t* explosion_slot(int i) {
    return &var<uint8_t>(kExplosions + static_cast<uint32_t>(i * kExplosionSize));
}
// Unchecked like explosion_slot: slot 3 lies 120 bytes in, at 0xB71FF8.
uint8_t* fire_slot(int i) {
    return &var<uint8_t>(kFires + static_cast<uint32_t>(i * kFireSize));
}
// The offset counts bytes, and the reference points into the record itself, so assigning to it
// changes game memory. The caller has to name the type that is really stored there.
template <class T> T& field(uint8_t* record, int offset) {
    return *reinterpret_cast<T*>(record + offset);
}

// Kept beside the slots under the same index. add_explosion sets an entry and step compares it
// with the present game time.
int32_t g_explosion_began[kExplosionSlots]; // game time of each slot's explosion

// Radius in metres by explosion type: a molotov's 2, a small explosion's 1, every other 4.
float radius_of(int type) {
    return type == 1 ? 2.0f : type == 11 ? 1.0f : 4.0f;
}

// A flat sheet of water over a level rectangle, its edges included. The water command only takes
// one with x0 <= x1 and y0 <= y1.
struct WaterRect {
    float x0, y0, x1, y1, level;
};
// Rectangles may overlap; tb_water_level then answers the highest one.
std::vector<WaterRect> g_water;

// What the game's functions were called with, the entities named as entities::name does.
struct Push {
    // The log records hold names as text instead of pointers, so a listing can still be printed
    // after the entity has left the world.
    std::string who;
    float force[3];
};
// Holds the arguments as they were passed, not the health that was really lost: 40 damage to a
// pedestrian with 25 health is logged as 40.
struct PedDamage {
    std::string victim, attacker;
    int weapon, damage, part, direction;
};
struct VehicleDamage {
    std::string vehicle, attacker;
    int weapon;
    float intensity, at[3];
};
// The position and normal are copied out of the caller's vectors, which need not outlive the call.
struct Hit {
    std::string e1, e2;
    int surface1, surface2;
    float pos[3], normal[3], speed, volume;
    bool b1, b2;
};
struct Bullet {
    std::string shooter, victim;
    float start[3], end[3];
    // Whether a collision point was passed. Without one, at holds zeros, which would otherwise
    // look like a real point at the origin.
    bool point;
    float at[3];
    int increment;
};
// These logs grow with every call of their tb_ function until the matching verb is given the word
// clear.
std::vector<Push> g_pushes;
std::vector<PedDamage> g_ped_damage;
std::vector<VehicleDamage> g_vehicle_damage;
std::vector<Hit> g_hits;
std::vector<Bullet> g_bullets;

// The game's weapon record (28 bytes: type, state, ammo in the clip, ammo in all); the
// stand-in's shooters fire an M4 (31).
struct Weapon {
    int32_t type, state, clip, total;
    uint8_t pad16[12];
};
static_assert(sizeof(Weapon) == 28);
// One weapon serves every bullet command, whoever the shooter is, and nothing here takes rounds
// from it.
Weapon g_weapon = {31, 0, 30, 300, {}};
constexpr float kBulletDamage = 10.0f;

// A null source gives three zeros, which lets the tb_ functions pass on vectors their caller left
// out.
void copy3(float* to, const float* from) {
    for (int i = 0; i < 3; ++i)
        to[i] = from ? from[i] : 0.0f;
}

// Three decimals each, parted by spaces. The buffer cuts off text past 95 characters, which only
// enormous values reach.
std::string vec3(const float* v) {
    char t[96];
    std::snprintf(t, sizeof t, "%.3f %.3f %.3f", v[0], v[1], v[2]);
    return t;
}

// The float's bit pattern, not its rounded value, because call() passes each argument as a raw
// 32-bit word: 1.0f becomes 0x3F800000.
uint32_t bits(float f) {
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}
// An address as an argument word. This keeps the whole pointer only where pointers are 32 bits
// wide.
uint32_t word(const void* p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

// Splits at any white space, so repeated or trailing spaces give no empty words, and a blank text
// gives an empty list.
std::vector<std::string> tokens(const char* text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string t; in >> t;)
        out.push_back(t);
    return out;
}

// An entity from the words at t[i]: "cj", "none", or "ped|vehicle|object H"; i moves past it.
// False when the words name nothing of the world.
bool entity_at(const std::vector<std::string>& t, size_t& i, Entity*& e) {
    // Running out of words is a failure like any other, so callers need not count the words first.
    if (i >= t.size())
        return false;
    const std::string& kind = t[i];
    if (kind == "none" || kind == "cj") {
        e = kind == "cj" ? entities::player() : nullptr;
        ++i;
        // "none" succeeds with a null entity while "cj" fails when he does not exist. Callers that
        // need a real entity therefore test for null as well.
        return kind == "none" || e;
    }
    if (i + 1 >= t.size() || (kind != "ped" && kind != "vehicle" && kind != "object"))
        return false;
    // Base 0 reads the handle as decimal, or as hex after 0x.
    e = entities::named(kind.c_str(), static_cast<int>(std::strtol(t[i + 1].c_str(), nullptr, 0)));
    i += 2;
    return e != nullptr;
}

// Reads n numbers and leaves i after the last. On failure i stays at the bad word and out may be
// partly filled, so callers drop it all; they also compare i with the word count to refuse surplus
// words.
bool floats_at(const std::vector<std::string>& t, size_t& i, float* out, int n) {
    for (int k = 0; k < n; ++k, ++i) {
        char* end = nullptr;
        if (i >= t.size())
            return false;
        out[k] = std::strtof(t[i].c_str(), &end);
        // The whole word must be a number: "1.5" passes, "1.5m" stops at the m and fails.
        if (*end)
            return false;
    }
    return true;
}

// The same contract as floats_at, for whole numbers; a word such as "2.5" fails at its point.
bool ints_at(const std::vector<std::string>& t, size_t& i, int* out, int n) {
    for (int k = 0; k < n; ++k, ++i) {
        char* end = nullptr;
        if (i >= t.size())
            return false;
        // Base 0 again, so 0x10 is read as 16.
        out[k] = static_cast<int>(std::strtol(t[i].c_str(), &end, 0));
        if (*end)
            return false;
    }
    return true;
}

// Calls a game function through its address; "" when the stack came back as its convention
// leaves it, else what went wrong.
std::string call(uint32_t address, void* self, const std::vector<uint32_t>& args, bool thiscall,
                 uint32_t* eax = nullptr) {
    // A thiscall function removes its own stack arguments and a cdecl one leaves them to the
    // caller, so the thiscall flag also says who cleans up. A wrong flag or argument count would
    // show up as a stack difference.
    const int off =
        tb_checked_call(reinterpret_cast<const void*>(static_cast<uintptr_t>(address)), self,
                        args.data(), static_cast<int>(args.size()), thiscall, eax);
    // The empty string means success throughout; callers put their own "ok" in its place.
    if (!off)
        return "";
    char t[80];
    std::snprintf(t, sizeof t, "err stack off by %d bytes after %06X", off, address);
    return t;
}

// The pickups: the game's 32-byte entries at kPickups, and beside them what the stand-in keeps
// of each (its exact position and weapon) and the order they were created in.
struct Pickup {
    // Mirrors the game's entry byte for byte, so the order and width of the fields must not
    // change.
    float revenue;
    void* object;
    int32_t ammo;
    uint32_t regeneration;
    // Coarse on purpose of the format: distances are measured with the exact position in
    // PickupKept instead.
    int16_t pos[3]; // eighths of a metre
    uint16_t money;
    int16_t model;
    uint16_t reference; // counts the slot's uses; a handle is reference << 16 | slot
    uint8_t type;       // kPickupNone when the slot is free or its pickup was collected
    uint8_t flags;
    uint8_t pad30[2];
};
// The second part holds only with 4-byte pointers, since object comes before type; a wider pointer
// would shift every later field and stop the build here.
static_assert(sizeof(Pickup) == kPickupSize && offsetof(Pickup, type) == 28);
// Ties the two addresses together: 0x9788C0 plus 28 is 0x9788DC.
static_assert(kPickups + offsetof(Pickup, type) == kPickupTypes);
constexpr uint8_t kPickupNone = 0;
constexpr float kPickupReach = 1.5f, kPickupHeight = 2.0f; // metres from CJ, level and up
constexpr int16_t kPistolModel = 346;
// The entry itself has room for neither: its position is rounded to eighths, and its model is -1
// for any weapon that is not a pistol.
struct PickupKept {
    float at[3];
    int weapon;
};
// Indexed by slot, as the game's entries are.
PickupKept g_pickup_kept[kPickupSlots];
// Handles are only added, never taken out, so pickups already collected still appear in the
// listing, with type 0.
std::vector<int> g_pickup_order; // handles, in the order they were created

// The pistols, the weapons of CJ's weapon slot 2.
bool is_pistol(int weapon) {
    return weapon >= 22 && weapon <= 24;
}

// The slot must lie within 0 and kPickupSlots - 1; nothing is checked here.
Pickup& pickup(int slot) {
    return reinterpret_cast<Pickup*>(static_cast<uintptr_t>(kPickups))[slot];
}

// Each pickup lying within reach of CJ on foot is collected: its type turns to none (the game
// removes a one-time pickup that way) and a pistol's (weapons 22 to 24, his weapon slot 2)
// ammunition goes to his.
void collect_pickups() {
    Entity* cj = entities::player();
    // Without CJ or his matrix there is no position to measure from, and while he sits in a
    // vehicle nothing is collected.
    if (!cj || !cj->matrix || entities::player_vehicle())
        return;
    const float* p = cj->matrix->pos;
    for (int i = 0; i < kPickupSlots; ++i) {
        Pickup& k = pickup(i);
        const float* at = g_pickup_kept[i].at;
        // The reach is an upright cylinder: level distance and height are tested apart. From CJ at
        // 0 0 0, a pickup at 1 1 1 is 1.414 away and is taken; one at 1.2 1 0 is 1.562 away and
        // stays.
        if (k.type == kPickupNone || std::hypot(at[0] - p[0], at[1] - p[1]) > kPickupReach ||
            std::fabs(at[2] - p[2]) > kPickupHeight)
            continue;
        // Only the type changes. This frees the slot, while its ammunition and use count remain
        // readable until tb_create_pickup takes the slot again.
        k.type = kPickupNone;
        const int weapon = g_pickup_kept[i].weapon;
        if (is_pistol(weapon)) {
            // The new pistol replaces the type he carries, but its ammunition is added to what he
            // has: 20 rounds and a pickup of 34 make 54. Other weapons vanish without giving him
            // anything.
            cj->pistol_type = weapon;
            cj->pistol_ammo += k.ammo;
        }
    }
}

// The wanted level as the game's setter left it: the level stored, the one last asked, on
// whom, how often it was called.
struct Wanted {
    // asked keeps the raw number and level the clamped one, so a request outside the range stays
    // visible.
    int level, asked;
    unsigned calls;
    std::string on = "none";
} g_wanted{};
constexpr int kMaxWantedLevel = 6;
std::vector<int> g_area_changes;

// The clock goes a minute per second of game time.
constexpr int32_t kMsPerGameMinute = 1000;
// g_clock_ms is the game time not yet turned into a minute, g_clock_seen the game time at the last
// step.
int32_t g_clock_ms = 0, g_clock_seen = 0;

void step_clock() {
    const int32_t now = var<int32_t>(kGameTime);
    // Carrying the remainder over keeps short passes from losing time. Three passes of 400 ms add
    // up to 1200: one minute goes on the clock and 200 ms wait for the next pass.
    g_clock_ms += now - g_clock_seen;
    g_clock_seen = now;
    // A loop, since one long pass can cover several minutes: 2500 ms advance the clock by two and
    // leave 500.
    for (; g_clock_ms >= kMsPerGameMinute; g_clock_ms -= kMsPerGameMinute) {
        uint8_t& minute = var<uint8_t>(kClockMinute);
        uint8_t& hour = var<uint8_t>(kClockHour);
        // 23:59 turns to 00:00; no day is counted.
        if (++minute >= 60) {
            minute = 0;
            hour = static_cast<uint8_t>((hour + 1) % 24);
        }
    }
}

// A forced weather is the current and the next one at once.
void step_weather() {
    const int16_t forced = var<int16_t>(kForcedWeather);
    // A negative value means nothing is forced, and the current and next types are then left as
    // they are.
    if (forced >= 0)
        var<int16_t>(kCurrentWeather) = var<int16_t>(kNextWeather) = forced;
}

std::string pickup_command(const char* rest) {
    float at[3] = {};
    int weapon = 22, type = 3, ammo = 34;
    const int n =
        std::sscanf(rest, "%f %f %f %d %d %d", &at[0], &at[1], &at[2], &weapon, &type, &ammo);
    // Either the position alone, with the defaults above, or all six values. Four or five are
    // refused, so that a half-given weapon is not mixed with defaults.
    if (n != 3 && n != 6)
        return "err pickup X Y Z [WEAPON TYPE AMMO]";
    uint32_t handle = 0;
    // The numbers go as raw words, the floats through bits(). The two closing zeros fill
    // parameters that tb_create_pickup does not use.
    const std::string failed =
        call(kCreatePickup, nullptr,
             {bits(at[0]), bits(at[1]), bits(at[2]), static_cast<uint32_t>(weapon),
              static_cast<uint32_t>(type), static_cast<uint32_t>(ammo), 0, 0},
             false, &handle);
    // The cast back to signed makes a full table read as "ok -1" and not as 4294967295.
    return failed.empty() ? "ok " + std::to_string(static_cast<int32_t>(handle)) : failed;
}

std::string pickups_answer() {
    const Entity* cj = entities::player();
    char t[160];
    std::snprintf(t, sizeof t, "ok %zu cj_ammo %d", g_pickup_order.size(),
                  cj ? cj->pistol_ammo : 0);
    std::string out = t;
    for (int handle : g_pickup_order) {
        // The low half of the handle is the slot, the high half its use count: 131077 is 2 * 65536
        // + 5, the second use of slot 5.
        const int i = handle & 0xFFFF;
        const Pickup& k = pickup(i);
        // A handle whose slot has been used again since names a pickup that is gone.
        const bool current = k.reference == (handle >> 16);
        // A handle from an earlier use shows type 0, the same as a collected pickup.
        std::snprintf(t, sizeof t, "; %d type %d weapon %d ammo %d at %s", handle,
                      current ? k.type : kPickupNone, g_pickup_kept[i].weapon, k.ammo,
                      vec3(g_pickup_kept[i].at).c_str());
        out += t;
    }
    return out;
}

// Gives "ok N" and then "; " with each record's text, oldest first; an empty log gives "ok 0". The
// line function turns one record into its text.
template <class R, class F> std::string listing(const std::vector<R>& records, F line) {
    std::string out = "ok " + std::to_string(records.size());
    for (const R& r : records)
        out += "; " + line(r);
    return out;
}

std::string explosion_command(const char* rest) {
    if (std::strcmp(rest, "clear") == 0) {
        // Only the active byte is cleared, so the old type, position and radius can still be read
        // in explosion_slots.
        for (int i = 0; i < kExplosionSlots; ++i)
            field<uint8_t>(explosion_slot(i), kExplosionActive) = 0;
        return "ok";
    }
    float p[4] = {};
    int type = 0;
    const int n = std::sscanf(rest, "%f %f %f %d %f", &p[0], &p[1], &p[2], &type, &p[3]);
    // The radius is optional: four values leave the one chosen by type, a fifth replaces it below.
    if (n < 4)
        return "err explosion X Y Z TYPE [RADIUS] | explosion clear";
    // Through the game's function, as its own callers add one; it fills the slot.
    int before[kExplosionSlots];
    // The game's function answers only whether it added one, not where. The slot is found by
    // looking for one that was free before the call and is active after it.
    for (int i = 0; i < kExplosionSlots; ++i)
        before[i] = field<uint8_t>(explosion_slot(i), kExplosionActive);
    uint32_t added = 0;
    const std::string wrong = call(kAddExplosion, nullptr,
                                   {0, 0, static_cast<uint32_t>(type), bits(p[0]), bits(p[1]),
                                    bits(p[2]), 0, 1, bits(0.0f), 0},
                                   false, &added);
    if (!wrong.empty())
        return wrong;
    for (int i = 0; i < kExplosionSlots; ++i)
        if (!before[i] && field<uint8_t>(explosion_slot(i), kExplosionActive)) {
            // Written after the call, because filling the slot sets the radius from the type and
            // would overwrite an earlier value.
            if (n == 5)
                field<float>(explosion_slot(i), kExplosionRadius) = p[3];
            return "ok " + std::to_string(i);
        }
    // Only the low byte of the answer counts, as for a bool. Nonzero here means the function
    // reported success though no slot became active; zero means it found no room.
    return (added & 0xFF) ? "err no slot filled" : "err no free slot";
}

std::string fire_command(const char* rest) {
    const std::vector<std::string> t = tokens(rest);
    if (t.size() == 1 && t[0] == "none") {
        // Clears bit 0 and keeps the other flag bits. The position and entity stay behind in the
        // slot but are ignored while it does not burn.
        for (int i = 0; i < kFireSlots; ++i)
            field<uint8_t>(fire_slot(i), kFireFlags) &= static_cast<uint8_t>(~1u);
        return "ok";
    }
    float at[3] = {};
    Entity* on = nullptr;
    size_t i = 0;
    if (!t.empty() && t[0] == "on") {
        i = 1;
        // "on none" names no entity and is refused too, since entity_at accepts it with a null
        // result.
        if (!entity_at(t, i, on) || !on || i != t.size())
            return std::string("err no entity ") + rest;
        copy3(at, on->matrix->pos);
    } else if (!floats_at(t, i, at, 3) || i != t.size()) {
        return "err fire X Y Z | fire on cj | fire on vehicle H | fire none";
    }
    // Takes the first slot that is not burning, and answers its number.
    for (int k = 0; k < kFireSlots; ++k) {
        uint8_t* f = fire_slot(k);
        if (field<uint8_t>(f, kFireFlags) & 1)
            continue;
        field<uint8_t>(f, kFireFlags) |= 1;
        copy3(&field<float>(f, kFirePos), at);
        // Null for a fire set at a place. It has to be written in that case as well, or step would
        // move the new fire along with the entity of the slot's previous one.
        field<Entity*>(f, kFireEntity) = on;
        return "ok " + std::to_string(k);
    }
    return "err no free fire";
}

// shoot bullet SHOOTER SX SY SZ EX EY EZ: the game's line of sight finds the victim, then the
// weapon's bullet impact is called through its address.
std::string bullet_command(const char* rest) {
    const std::vector<std::string> t = tokens(rest);
    // Starts after the word "bullet", which command has already checked.
    size_t i = 1;
    Entity* shooter = nullptr;
    float line[6] = {};
    if (!entity_at(t, i, shooter) || !floats_at(t, i, line, 6) || i != t.size())
        return "err shoot bullet cj|none|ped H|vehicle H SX SY SZ EX EY EZ";
    // The line-of-sight call gets the addresses of these two locals and writes its result there.
    uint8_t colpoint[entities::kColPointSize] = {};
    Entity* victim = nullptr;
    Entity*& ignore = var<Entity*>(kIgnore);
    // The ignored entity is a variable of the game, so its earlier value is saved for the code
    // that set it.
    Entity* const ignored = ignore;
    ignore = shooter; // the shooter's own body does not stop his bullet
    uint32_t hit = 0;
    std::string wrong =
        call(kProcessLineOfSight, nullptr,
             {word(line), word(line + 3), word(colpoint), word(&victim), 1, 1, 1, 1, 1, 0, 0, 1},
             false, &hit);
    // Put back before the error check, so a failed call does not leave the shooter ignored by
    // later tests.
    ignore = ignored;
    if (!wrong.empty())
        return wrong;
    // A bool answer fills only the low byte of the register; the rest may hold anything. When
    // nothing was hit, the victim is made null whatever the call left there.
    if (!(hit & 0xFF))
        victim = nullptr;
    // A miss is reported as well, with null for both the victim and the collision point, so the
    // impact function runs for every shot.
    wrong = call(kBulletImpact, &g_weapon,
                 {word(shooter), word(victim), word(line), word(line + 3),
                  word(victim ? colpoint : nullptr), 1},
                 true);
    if (!wrong.empty())
        return wrong;
    return victim ? "ok hit " + entities::name(victim) : std::string("ok clear");
}

// push WHO FX FY FZ through the game's function.
std::string push_command(const char* rest) {
    const std::vector<std::string> t = tokens(rest);
    size_t i = 0;
    Entity* e = nullptr;
    float f[3] = {};
    // A push needs a real entity, as the function is called on it; "none" is refused by the null
    // test.
    if (!entity_at(t, i, e) || !e || !floats_at(t, i, f, 3) || i != t.size())
        return "err push cj|ped H|vehicle H|object H FX FY FZ";
    const std::string wrong = call(kApplyMoveForce, e, {bits(f[0]), bits(f[1]), bits(f[2])}, true);
    return wrong.empty() ? "ok" : wrong;
}

// damage ped VICTIM ATTACKER WEAPON DAMAGE PART DIR | damage vehicle H ATTACKER WEAPON INTENSITY
// X Y Z, through the game's functions.
std::string damage_command(const char* rest) {
    const std::vector<std::string> t = tokens(rest);
    if (t.empty() || (t[0] != "ped" && t[0] != "vehicle"))
        return "err damage ped|vehicle ...";
    const bool ped = t[0] == "ped";
    // The words "ped H" and "vehicle H" are read together with the kind, so parsing normally
    // starts at 0. "damage ped cj none 31 20 3 0" has no handle: there i is 1, which skips "ped"
    // and reads "cj". Then "none" is the attacker and four numbers follow.
    size_t i = ped && t.size() > 1 && t[1] == "cj" ? 1 : 0;
    Entity *victim = nullptr, *attacker = nullptr;
    // The attacker may be none, the victim may not.
    if (!entity_at(t, i, victim) || !victim || !entity_at(t, i, attacker))
        return std::string("err no entity in ") + rest;
    std::string wrong;
    if (ped) {
        // Weapon, damage, part and direction, in the order the function takes them.
        int v[4] = {};
        if (!ints_at(t, i, v, 4) || i != t.size())
            return "err damage ped VICTIM ATTACKER WEAPON DAMAGE PART DIR";
        // The pedestrian's function is a plain one with the victim as first argument. The
        // vehicle's below is a member, so the victim goes as its this pointer.
        wrong = call(kPedDamageEvent, nullptr,
                     {word(victim), word(attacker), static_cast<uint32_t>(v[0]),
                      static_cast<uint32_t>(v[1]), static_cast<uint32_t>(v[2]),
                      static_cast<uint32_t>(v[3])},
                     false);
    } else {
        int weapon = 0;
        // The intensity first, then the point.
        float f[4] = {};
        if (!ints_at(t, i, &weapon, 1) || !floats_at(t, i, f, 4) || i != t.size())
            return "err damage vehicle H ATTACKER WEAPON INTENSITY X Y Z";
        wrong = call(kVehicleDamage, victim,
                     {word(attacker), static_cast<uint32_t>(weapon), bits(f[0]), bits(f[1]),
                      bits(f[2]), bits(f[3])},
                     true);
    }
    return wrong.empty() ? "ok" : wrong;
}

// hit E1 E2 S1 S2 PX PY PZ NX NY NZ SPEED VOLUME B1 B2 through the audio engine's function.
std::string hit_command(const char* rest) {
    const std::vector<std::string> t = tokens(rest);
    size_t i = 0;
    Entity *e1 = nullptr, *e2 = nullptr;
    int s[2] = {}, b[2] = {};
    // 0 to 2 are the position, 3 to 5 the normal, 6 the speed and 7 the volume. The vectors go by
    // address, the last two by value.
    float v[8] = {};
    if (!entity_at(t, i, e1) || !entity_at(t, i, e2) || !ints_at(t, i, s, 2) ||
        !floats_at(t, i, v, 8) || !ints_at(t, i, b, 2) || i != t.size())
        return "err hit E1 E2 S1 S2 PX PY PZ NX NY NZ SPEED VOLUME B1 B2";
    const std::string wrong =
        call(kCollisionSound, &var<uint8_t>(kAudioEngine),
             {word(e1), word(e2), static_cast<uint32_t>(s[0]), static_cast<uint32_t>(s[1]), word(v),
              word(v + 3), bits(v[6]), bits(v[7]), static_cast<uint32_t>(b[0] != 0),
              static_cast<uint32_t>(b[1] != 0)},
             true);
    return wrong.empty() ? "ok" : wrong;
}

} // namespace

// The game's functions.
extern "C" {

// The height is ignored, so a point far above or below the water still gets its level. The
// caller's level is written only when water was found.
bool tb_water_level(float x, float y, float, float* level, bool, void*) {
    game_time::Scope scope;
    bool found = false;
    float best = 0;
    for (const WaterRect& w : g_water)
        if (x >= w.x0 && x <= w.x1 && y >= w.y0 && y <= w.y1 && (!found || w.level > best)) {
            best = w.level;
            found = true;
        }
    if (found && level)
        *level = best;
    return found;
}

// A damage event on a pedestrian: his health goes down by the damage, to 0 at the lowest.
void tb_ped_damage_event(Entity* victim, Entity* attacker, int weapon, int damage, int part,
                         int direction) {
    game_time::Scope scope;
    // Logged before any check, so a call with an unknown or null entity is on record even though
    // it changes no health.
    g_ped_damage.push_back(
        {entities::name(victim), entities::name(attacker), weapon, damage, part, direction});
    // exists comes first, so the kind is read only from an entity of the world. With 25 health and
    // 40 damage, fmax turns -15 into 0.
    if (entities::exists(victim) && records::kind_of(victim) == 3)
        victim->health = std::fmax(victim->health - static_cast<float>(damage), 0.0f);
}

// Damage on a vehicle: its health goes down by the intensity, to 0 at the lowest.
void THISCALL tb_vehicle_damage(Entity* vehicle, Entity* attacker, int weapon, float intensity,
                                float x, float y, float z) {
    game_time::Scope scope;
    // The log keeps the full intensity, even where the vehicle has less health left.
    g_vehicle_damage.push_back(
        {entities::name(vehicle), entities::name(attacker), weapon, intensity, {x, y, z}});
    // Anything but a vehicle of the pool is logged but not changed.
    if (entities::is_vehicle(vehicle))
        vehicle->vehicle_health = std::fmax(vehicle->vehicle_health - intensity, 0.0f);
}

// A push: the move speed changes by the force over the mass.
void THISCALL tb_apply_move_force(Entity* e, float fx, float fy, float fz) {
    game_time::Scope scope;
    g_pushes.push_back({entities::name(e), {fx, fy, fz}});
    // A mass of 0 or less would divide by zero or turn the push around, so such an entity keeps
    // its speed.
    if (!entities::exists(e) || e->mass <= 0)
        return;
    // A force of 300 on a mass of 1500 adds 0.2. The change adds to the present speed, so pushes
    // in one pass build up.
    e->move_speed[0] += fx / e->mass;
    e->move_speed[1] += fy / e->mass;
    e->move_speed[2] += fz / e->mass;
}

void THISCALL tb_collision_sound(void*, Entity* e1, Entity* e2, int surface1, int surface2,
                                 const float* pos, const float* normal, float speed, float volume,
                                 bool b1, bool b2) {
    game_time::Scope scope;
    // The vectors start as zeros and are filled next; either pointer may be null.
    Hit h{
        entities::name(e1), entities::name(e2), surface1, surface2, {}, {}, speed, volume, b1, b2};
    copy3(h.pos, pos);
    copy3(h.normal, normal);
    g_hits.push_back(h);
}

// A bullet's impact: recorded; a pedestrian hit loses 10 health.
void THISCALL tb_bullet_impact(Weapon*, Entity* shooter, Entity* victim, const float* start,
                               const float* end, const uint8_t* colpoint, int increment) {
    game_time::Scope scope;
    Bullet b{entities::name(shooter),
             entities::name(victim),
             {},
             {},
             colpoint != nullptr,
             {},
             increment};
    copy3(b.start, start);
    copy3(b.end, end);
    // The collision point record is read as beginning with its three position floats; a null one
    // gives zeros, told apart by point.
    copy3(b.at, reinterpret_cast<const float*>(colpoint));
    g_bullets.push_back(b);
    // The damage is the same for every weapon and shooter, and needs a victim that is a pedestrian
    // of the world.
    if (entities::exists(victim) && records::kind_of(victim) == 3)
        victim->health = std::fmax(victim->health - kBulletDamage, 0.0f);
}

// Places a pickup of a weapon with its ammunition in the first free entry; answers its handle
// (the slot in the low 16 bits, the slot's use count above), -1 when all are taken.
int tb_create_pickup(float x, float y, float z, int weapon, int type, int ammo, int, int) {
    game_time::Scope scope;
    for (int i = 0; i < kPickupSlots; ++i) {
        Pickup& k = pickup(i);
        // A type of 0 marks the slot free, whether never used or collected, so collected slots are
        // used again from the lowest up.
        if (k.type != kPickupNone)
            continue;
        // Runs from 1 to 32767 and then starts again at 1. It is never 0, and staying below 0x8000
        // keeps the handle positive, apart from the -1 of a full table.
        const uint16_t reference = static_cast<uint16_t>(k.reference % 0x7FFF + 1);
        // Clears what the last pickup left. The use count had to be read before this, or each use
        // would be numbered 1.
        k = {};
        k.reference = reference;
        k.type = static_cast<uint8_t>(type);
        k.ammo = ammo;
        k.model = is_pistol(weapon) ? kPistolModel : -1;
        const float at[3] = {x, y, z};
        for (int c = 0; c < 3; ++c)
            k.pos[c] = static_cast<int16_t>(std::lround(at[c] * 8));
        g_pickup_kept[i] = {{x, y, z}, weapon};
        // Slot 5 on its second use gives 2 << 16 | 5, or 131077.
        const int handle = reference << 16 | i;
        g_pickup_order.push_back(handle);
        return handle;
    }
    return -1;
}

// The player's wanted level (a member of the player): stored within 0 and 6.
void THISCALL tb_set_wanted_level(Entity* self, int level) {
    game_time::Scope scope;
    ++g_wanted.calls;
    // Both values are stored: a request for 9 gives asked 9 and level 6, one for -1 gives level 0.
    g_wanted.asked = level;
    g_wanted.level = std::clamp(level, 0, kMaxWantedLevel);
    g_wanted.on = entities::name(self);
}

// The game's removal of the buildings that are not in an area (0 outside). The stand-in has
// no buildings per area: it records the area and takes it as the current one.
void tb_area_change(int area) {
    game_time::Scope scope;
    var<int32_t>(kCurrentArea) = area;
    // Logged even when the area is the one already set, so the list shows the calls and not only
    // real changes.
    g_area_changes.push_back(area);
}

} // extern "C"

namespace hazards {

void init() {
    // Starts the clock from the present game time; otherwise the first step would count all the
    // time before it as minutes passed.
    g_clock_seen = var<int32_t>(kGameTime);
    for (int i = 0; i < kExplosionSlots; ++i)
        field<uint8_t>(explosion_slot(i), kExplosionActive) = 0;
}

void step() {
    // The clock and weather go first, then the pickups, all by CJ's position and the game time as
    // they are at this step.
    step_clock();
    step_weather();
    collect_pickups();
    const int32_t now = var<int32_t>(kGameTime);
    for (int i = 0; i < kExplosionSlots; ++i)
        if (now - g_explosion_began[i] >= kExplosionLasts)
            field<uint8_t>(explosion_slot(i), kExplosionActive) = 0;
    for (int i = 0; i < kFireSlots; ++i) {
        uint8_t* f = fire_slot(i);
        Entity* on = field<Entity*>(f, kFireEntity);
        // A fire without an entity has nothing to follow and burns where it is until "fire none".
        if (!(field<uint8_t>(f, kFireFlags) & 1) || !on)
            continue;
        // exists is asked before the matrix is touched, because the entity may have gone since the
        // fire was lit. In that case the fire goes out.
        if (entities::exists(on) && on->matrix)
            copy3(&field<float>(f, kFirePos), on->matrix->pos);
        else
            field<uint8_t>(f, kFireFlags) &= static_cast<uint8_t>(~1u);
    }
}

// Fills the first inactive slot and answers its number, or -1 when all 16 are active. It logs
// nothing and harms nobody by itself.
int add_explosion(int type, float x, float y, float z) {
    for (int i = 0; i < kExplosionSlots; ++i) {
        uint8_t* s = explosion_slot(i);
        if (field<uint8_t>(s, kExplosionActive))
            continue;
        field<int32_t>(s, kExplosionType) = type;
        const float at[3] = {x, y, z};
        copy3(&field<float>(s, kExplosionPos), at);
        field<float>(s, kExplosionRadius) = radius_of(type);
        field<uint8_t>(s, kExplosionActive) = 1;
        // Without this the slot would keep the start time of its previous explosion, and the next
        // step could end the new one at once.
        g_explosion_began[i] = var<int32_t>(kGameTime);
        return i;
    }
    return -1;
}

namespace {

// The wind and the weather, and the clock.
bool weather_command(const std::string& verb, const char* rest, std::string& answer) {
    char t[512];
    if (verb == "weather") { // DX DY STRENGTH
        float w[3] = {};
        if (std::sscanf(rest, "%f %f %f", &w[0], &w[1], &w[2]) != 3) {
            answer = "err weather DX DY STRENGTH";
            return true;
        }
        var<float>(kWindDirX) = w[0];
        var<float>(kWindDirY) = w[1];
        var<float>(kWind) = w[2];
        answer = "ok";
    } else if (verb == "clock") { // [HH MM]
        int hour = 0, minute = 0;
        if (!*rest) {
            std::snprintf(t, sizeof t, "ok %02d:%02d", var<uint8_t>(kClockHour),
                          var<uint8_t>(kClockMinute));
            answer = t;
        } else if (std::sscanf(rest, "%d %d", &hour, &minute) == 2 && hour >= 0 && hour < 24 &&
                   minute >= 0 && minute < 60) {
            var<uint8_t>(kClockHour) = static_cast<uint8_t>(hour);
            var<uint8_t>(kClockMinute) = static_cast<uint8_t>(minute);
            g_clock_ms = 0;
            answer = "ok";
        } else {
            answer = "err clock [HH MM]";
        }
    } else if (verb == "weather_ids") {
        std::snprintf(t, sizeof t, "ok forced %d current %d next %d", var<int16_t>(kForcedWeather),
                      var<int16_t>(kCurrentWeather), var<int16_t>(kNextWeather));
        answer = t;
    } else {
        return false;
    }
    return true;
}

// The area (interior) and the wanted level, set through the game's functions.
bool area_command(const std::string& verb, const char* rest, std::string& answer) {
    char t[512];
    if (verb == "area") {
        var<int32_t>(kCurrentArea) = std::atoi(rest);
        answer = "ok";
    } else if (verb == "area_change") { // N through the game's function
        char* end = nullptr;
        const long area = std::strtol(rest, &end, 0);
        answer = end == rest ? "err area_change N"
                             : call(kRemoveBuildingsNotInArea, nullptr,
                                    {static_cast<uint32_t>(area)}, false);
        if (answer.empty())
            answer = "ok";
    } else if (verb == "area_changes") {
        answer = listing(g_area_changes, [](int a) { return std::to_string(a); });
    } else if (verb == "wanted") { // [set N]: through the game's setter on CJ
        int level = 0;
        if (!*rest) {
            std::snprintf(t, sizeof t, "ok calls %u on %s asked %d level %d", g_wanted.calls,
                          g_wanted.on.c_str(), g_wanted.asked, g_wanted.level);
            answer = t;
        } else if (std::sscanf(rest, "set %d", &level) == 1 && entities::player()) {
            answer =
                call(kSetWantedLevel, entities::player(), {static_cast<uint32_t>(level)}, true);
            if (answer.empty())
                answer = "ok";
        } else {
            answer = "err wanted [set N]";
        }
    } else {
        return false;
    }
    return true;
}

// Pickups, explosions and fires.
bool hazard_command(const std::string& verb, const char* rest, std::string& answer) {
    char t[512];
    if (verb == "pickup") {
        answer = pickup_command(rest);
    } else if (verb == "pickups") {
        answer = pickups_answer();
    } else if (verb == "explosion") {
        answer = explosion_command(rest);
    } else if (verb == "explosion_slots") {
        answer = "ok";
        for (int i = 0; i < kExplosionSlots; ++i) {
            uint8_t* s = explosion_slot(i);
            std::snprintf(t, sizeof t, "%s %d %d %s %.3f %d", i ? ";" : "", i,
                          field<int32_t>(s, kExplosionType),
                          vec3(&field<float>(s, kExplosionPos)).c_str(),
                          field<float>(s, kExplosionRadius), field<uint8_t>(s, kExplosionActive));
            answer += t;
        }
    } else if (verb == "fire") {
        answer = fire_command(rest);
    } else if (verb == "fires") {
        answer = "ok";
        int n = 0;
        std::string list;
        for (int i = 0; i < kFireSlots; ++i) {
            uint8_t* f = fire_slot(i);
            if (!(field<uint8_t>(f, kFireFlags) & 1))
                continue;
            ++n;
            list += "; " + std::to_string(i) + " " + vec3(&field<float>(f, kFirePos)) + " on " +
                    entities::name(field<Entity*>(f, kFireEntity));
        }
        answer = "ok " + std::to_string(n) + list;
    } else {
        return false;
    }
    return true;
}

// The water and its level.
bool water_command(const std::string& verb, const char* rest, std::string& answer) {
    char t[512];
    if (verb == "water") { // X0 Y0 X1 Y1 LEVEL | none
        WaterRect w{};
        if (std::strcmp(rest, "none") == 0) {
            g_water.clear();
        } else if (std::sscanf(rest, "%f %f %f %f %f", &w.x0, &w.y0, &w.x1, &w.y1, &w.level) == 5 &&
                   w.x0 <= w.x1 && w.y0 <= w.y1) {
            g_water.push_back(w);
        } else {
            answer = "err water X0 Y0 X1 Y1 LEVEL | water none";
            return true;
        }
        answer = "ok";
    } else if (verb == "waterlevel") { // X Y Z through the game's function
        float p[3] = {}, level = -1;
        if (std::sscanf(rest, "%f %f %f", &p[0], &p[1], &p[2]) != 3) {
            answer = "err waterlevel X Y Z";
            return true;
        }
        uint32_t found = 0;
        answer = call(kWaterLevel, nullptr,
                      {bits(p[0]), bits(p[1]), bits(p[2]), word(&level), 0, 0}, false, &found);
        if (answer.empty()) {
            std::snprintf(t, sizeof t, "ok %.3f", level);
            answer = (found & 0xFF) ? t : "ok none";
        }
    } else {
        return false;
    }
    return true;
}

// Bullets, pushes, damage and hits made through the game's functions.
bool impact_command(const std::string& verb, const char* rest, std::string& answer) {
    if (verb == "shoot" && std::strncmp(rest, "bullet", 6) == 0 && (rest[6] == ' ' || !rest[6])) {
        answer = bullet_command(rest);
    } else if (verb == "push") {
        answer = push_command(rest);
    } else if (verb == "damage") {
        answer = damage_command(rest);
    } else if (verb == "hit") {
        answer = hit_command(rest);
    } else {
        return false;
    }
    return true;
}

// What the game recorded of pushes, damage, hits and bullets; clear forgets it.
bool impact_record_command(const std::string& verb, const char* rest, std::string& answer) {
    const bool clear = std::strcmp(rest, "clear") == 0;
    if (verb == "pushes") {
        if (clear)
            g_pushes.clear();
        answer = clear
                     ? "ok"
                     : listing(g_pushes, [](const Push& p) { return p.who + " " + vec3(p.force); });
    } else if (verb == "ped_damage") {
        if (clear)
            g_ped_damage.clear();
        answer = clear ? "ok" : listing(g_ped_damage, [](const PedDamage& d) {
            return d.victim + " " + d.attacker + " " + std::to_string(d.weapon) + " " +
                   std::to_string(d.damage) + " " + std::to_string(d.part) + " " +
                   std::to_string(d.direction);
        });
    } else if (verb == "vehicle_damage") {
        if (clear)
            g_vehicle_damage.clear();
        answer = clear ? "ok" : listing(g_vehicle_damage, [](const VehicleDamage& d) {
            char n[32];
            std::snprintf(n, sizeof n, "%.3f", d.intensity);
            return d.vehicle + " " + d.attacker + " " + std::to_string(d.weapon) + " " + n + " " +
                   vec3(d.at);
        });
    } else if (verb == "hits") {
        if (clear)
            g_hits.clear();
        answer = clear ? "ok" : listing(g_hits, [](const Hit& h) {
            char n[64];
            std::snprintf(n, sizeof n, "%.3f %.3f %d %d", h.speed, h.volume, h.b1, h.b2);
            return h.e1 + " " + h.e2 + " " + std::to_string(h.surface1) + " " +
                   std::to_string(h.surface2) + " " + vec3(h.pos) + " " + vec3(h.normal) + " " + n;
        });
    } else if (verb == "bullets") {
        if (clear)
            g_bullets.clear();
        answer = clear ? "ok" : listing(g_bullets, [](const Bullet& b) {
            return b.shooter + " " + b.victim + " " + vec3(b.start) + " " + vec3(b.end) +
                   (b.point ? " point " + vec3(b.at) : std::string(" nopoint"));
        });
    } else {
        return false;
    }
    return true;
}

} // namespace

bool command(const std::string& verb, const char* rest, std::string& answer) {
    return weather_command(verb, rest, answer) || area_command(verb, rest, answer) ||
           hazard_command(verb, rest, answer) || water_command(verb, rest, answer) ||
           impact_command(verb, rest, answer) || impact_record_command(verb, rest, answer);
}

} // namespace hazards
