#include "player.h"

#include "anims.h"
#include "entities.h"
#include "game_time.h"
#include "game_vars.h"
#include "world.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace game_vars;
using records::AudioEntity;
using records::Entity;
using records::TaskManager;

namespace player {
const float kSecondPlayer[3] = {-100.0f, 250.0f, 12.0f};
}

namespace {

float g_centre[3], g_centre_no_sniper[3]; // what the two centre functions answer a pointer to
bool g_fail_getout = false, g_fail_seat = false;

struct Counts {
    unsigned flush, seat, damage, radio_on, radio_off;
} g_counts;

// Where the game takes a player to be: the second player's own place, the local player's
// vehicle while he is in one, else him; nowhere without him.
void position_of(int player, float* out) {
    if (player >= 1) {
        std::memcpy(out, player::kSecondPlayer, 3 * sizeof(float));
        return;
    }
    const Entity* e = entities::player_vehicle() ? entities::player_vehicle() : entities::player();
    const float* p = !e ? nullptr : e->matrix ? e->matrix->pos : e->placement;
    for (int i = 0; i < 3; ++i)
        out[i] = p ? p[i] : 0.0f;
}

// The damage calculator and the damage response, as the game lays them out.
struct DamageCalculator {
    Entity* source;
    float damage;
    int32_t body_part;
    int32_t weapon;
    uint8_t speak;
    uint8_t pad17[3];
};
static_assert(offsetof(DamageCalculator, damage) == 4 && offsetof(DamageCalculator, weapon) == 12);
struct DamageResponse {
    float health_loss;
    float armour_loss;
    uint8_t health_zero;
    uint8_t force_death;
    uint8_t calculated;
    uint8_t pad11;
};
static_assert(offsetof(DamageResponse, armour_loss) == 4 &&
              offsetof(DamageResponse, health_zero) == 8 &&
              offsetof(DamageResponse, calculated) == 10);
constexpr float kInstantKill = 1000.0f;
constexpr int32_t kTorso = 3;

// The game's task that sets a pedestrian into a vehicle as its driver, 64 bytes. Byte 0x1C
// makes it put him into the seat at once; without it he would walk to the door first.
struct DriverTask {
    const void* kind;
    uint8_t pad4[4];
    Entity* vehicle;
    int32_t arg;
    uint8_t pad16[12];
    uint8_t at_once;
    uint8_t pad29[35];
};
static_assert(sizeof(DriverTask) == 64 && offsetof(DriverTask, at_once) == 0x1C);
const char kDriverTaskKind[] = "set in as driver";

// The vehicle the audio code last saw the player in, and the one it is still to turn off
// (pool handles, -1 for none).
int g_audio_vehicle = -1, g_radio_off_due = -1;

Entity* audio_vehicle(AudioEntity* a) {
    Entity* v = a ? a->vehicle : nullptr;
    return entities::is_vehicle(v) && &v->audio == a ? v : nullptr;
}

// Puts CJ into his last vehicle through the game's set-in-as-driver task, as a script does.
bool seat_cj(bool at_once) {
    Entity* cj = entities::player();
    Entity* car = entities::last_vehicle();
    if (!cj || !car)
        return false;
    DriverTask task{};
    using ConstructFn = DriverTask*(THISCALL*)(DriverTask*, Entity*, int);
    using ProcessFn = bool(THISCALL*)(DriverTask*, Entity*);
    using DestroyFn = void(THISCALL*)(DriverTask*);
    reinterpret_cast<ConstructFn>(kDriverTaskConstruct)(&task, car, 0);
    task.at_once = at_once;
    const bool done = reinterpret_cast<ProcessFn>(kDriverTaskProcess)(&task, cj);
    reinterpret_cast<DestroyFn>(kDriverTaskDestroy)(&task);
    return done && entities::player_vehicle() == car;
}

} // namespace

// The game's functions.
extern "C" {

extern float tb_player_coors[3], tb_second_player_coors[3];

// The world's processing asks for the local player (-1) into one vector and for the second
// player (1) into another.
float* tb_find_player_coors(float* out, int player) {
    game_time::Scope scope;
    if (!(out == tb_player_coors && player == -1) &&
        !(out == tb_second_player_coors && player == 1))
        world::bad_call("coors", "out %p player %d", static_cast<void*>(out), player);
    position_of(player, out);
    return out;
}
// Players are -1 (the local one), 0 and 1.
const float* tb_find_player_centre(int player) {
    game_time::Scope scope;
    if (player < -1 || player > 1)
        world::bad_call("centre", "player %d", player);
    if (player >= 1)
        return player::kSecondPlayer;
    position_of(player, g_centre);
    return g_centre;
}
const float* tb_find_player_centre_no_sniper(int player) {
    game_time::Scope scope;
    if (player < -1 || player > 1)
        world::bad_call("centre_no_sniper", "player %d", player);
    if (player >= 1)
        return player::kSecondPlayer;
    position_of(player, g_centre_no_sniper);
    return g_centre_no_sniper;
}

// The pedestrian whose control the world's processing runs: the player.
Entity* tb_player_to_process() {
    game_time::Scope scope;
    return entities::player();
}

// The player's per-frame control processing (his virtual table's slot, called on him): on foot
// he walks at the velocity a script gave him, and his move and turn speeds move him.
void THISCALL tb_player_process_control(Entity* self) {
    game_time::Scope scope;
    if (!self || self != entities::player() || self->vtable != &var<void*>(kPlayerVtable)) {
        world::bad_call("control", "this %p", static_cast<void*>(self));
        return;
    }
    if (!self->matrix || (self == entities::player() && entities::player_vehicle()))
        return;
    if (self->walk[0] != 0 || self->walk[1] != 0) {
        self->move_speed[0] = self->walk[0] * 0.02f;
        self->move_speed[1] = self->walk[1] * 0.02f;
        self->move_speed[2] = 0;
    }
    for (int i = 0; i < 3; ++i)
        self->matrix->pos[i] += self->move_speed[i];
    if (self->turn_speed[2] != 0) {
        self->rotation += self->turn_speed[2];
        self->wanted_rotation = self->rotation;
        entities::set_heading(self, self->rotation);
    }
    anims::sync_model(self);
}

// Works out what a hit does to a pedestrian. The stand-in's pedestrians wear no armour. Its
// one caller, the shot at CJ, asks for him to speak.
void THISCALL tb_compute_damage_response(DamageCalculator* calc, Entity* ped, DamageResponse* r,
                                         bool speak) {
    game_time::Scope scope;
    ++g_counts.damage;
    if (!calc || ped != entities::player() || !r || !speak)
        world::bad_call("damage", "this %p ped %p response %p speak %d", static_cast<void*>(calc),
                        static_cast<void*>(ped), static_cast<void*>(r), speak);
    if (!calc || !ped || !r)
        return;
    r->health_loss = calc->damage;
    r->armour_loss = 0.0f;
    r->health_zero = ped->health - calc->damage <= 0.0f;
    r->force_death = calc->damage >= kInstantKill;
    r->calculated = 1;
}

// Ends a pedestrian's tasks; at once, that takes the player out of his vehicle.
void THISCALL tb_flush_tasks(TaskManager* tasks, bool at_once) {
    game_time::Scope scope;
    ++g_counts.flush;
    Entity* ped = tasks ? tasks->ped : nullptr;
    if (at_once && ped && ped == entities::player() && !g_fail_getout)
        entities::take_player_out();
}

DriverTask* THISCALL tb_driver_task_construct(DriverTask* task, Entity* vehicle, int arg) {
    game_time::Scope scope;
    task->kind = kDriverTaskKind;
    task->vehicle = vehicle;
    task->arg = arg;
    task->at_once = 0;
    return task;
}
bool THISCALL tb_driver_task_process(DriverTask* task, Entity* ped) {
    game_time::Scope scope;
    ++g_counts.seat;
    if (!task || task->kind != kDriverTaskKind || !task->at_once || g_fail_seat ||
        !entities::is_vehicle(task->vehicle) || !ped || ped != entities::player())
        return false;
    entities::put_player_in(task->vehicle, records::Seat::Driver);
    return true;
}
void THISCALL tb_driver_task_destroy(DriverTask* task) {
    game_time::Scope scope;
    if (task)
        task->kind = nullptr;
}

// Members of a vehicle's own audio entity.
void THISCALL tb_radio_on(AudioEntity* audio) {
    game_time::Scope scope;
    ++g_counts.radio_on;
    if (Entity* v = audio_vehicle(audio))
        v->radio_on = true;
    else
        world::bad_call("radio_on", "this %p", static_cast<void*>(audio));
}
void THISCALL tb_radio_off(AudioEntity* audio) {
    game_time::Scope scope;
    ++g_counts.radio_off;
    if (Entity* v = audio_vehicle(audio))
        v->radio_on = false;
    else
        world::bad_call("radio_off", "this %p", static_cast<void*>(audio));
}

// For the vehicle audio code, once a pass: on (1), the audio entity of the vehicle the player
// has got into since it last looked; then off (0), that of the one he left. Null for none.
AudioEntity* tb_radio_change(int on) {
    game_time::Scope scope;
    if (!on) {
        Entity* left = entities::vehicle(g_radio_off_due);
        g_radio_off_due = -1;
        return left ? &left->audio : nullptr;
    }
    Entity* now = entities::player_vehicle();
    const int handle = now ? now->handle : -1;
    if (handle == g_audio_vehicle)
        return nullptr;
    g_radio_off_due = g_audio_vehicle;
    g_audio_vehicle = handle;
    return now ? &now->audio : nullptr;
}

} // extern "C"

namespace player {

std::string counts() {
    char t[128];
    std::snprintf(t, sizeof t, "flush=%u seat=%u damage=%u radio_on=%u radio_off=%u",
                  g_counts.flush, g_counts.seat, g_counts.damage, g_counts.radio_on,
                  g_counts.radio_off);
    return t;
}

namespace {

// shoot cj DAMAGE WEAPON: the game's damage response, then what it says.
void shoot_cj(Entity* cj, const char* word, const char* rest, std::string& answer) {
    float damage = 0;
    int weapon = 0;
    if (std::strcmp(word, "cj") != 0 || !cj ||
        std::sscanf(rest, "%*s %f %d", &damage, &weapon) != 2) {
        answer = "err shoot cj DAMAGE WEAPON";
        return;
    }
    DamageCalculator calc{nullptr, damage, kTorso, weapon, 1, {}};
    DamageResponse response{};
    using Fn = void(THISCALL*)(DamageCalculator*, Entity*, DamageResponse*, bool);
    reinterpret_cast<Fn>(kComputeDamageResponse)(&calc, cj, &response, true);
    if (response.calculated) {
        cj->health -= response.health_loss;
        if (response.health_zero || response.force_death)
            cj->health = 0;
    } else {
        cj->health -= damage; // nothing worked the hit out: it counts in full
    }
    cj->health = std::fmax(cj->health, 0.0f);
}

// cj walk VX VY in metres a second; 0 0 stops him where he is.
void walk_cj(Entity* cj, const char* rest, std::string& answer) {
    float v[2] = {};
    if (!cj || std::sscanf(rest, "%*s %f %f", &v[0], &v[1]) != 2) {
        answer = "err cj walk VX VY";
        return;
    }
    cj->walk[0] = v[0];
    cj->walk[1] = v[1];
    if (v[0] == 0 && v[1] == 0)
        cj->move_speed[0] = cj->move_speed[1] = 0;
}

// cj walk|getout|getin|flags; false for the other words, which are not this module's.
bool cj_command(Entity* cj, const char* word, const char* arg, const char* rest,
                std::string& answer) {
    if (std::strcmp(word, "walk") == 0) {
        walk_cj(cj, rest, answer);
    } else if (std::strcmp(word, "getout") == 0) { // through the game's flush
        if (cj && cj->tasks)
            reinterpret_cast<void(THISCALL*)(TaskManager*, bool)>(kFlushTasks)(cj->tasks, true);
        if (entities::player_vehicle())
            answer = "err still in the vehicle";
    } else if (std::strcmp(word, "getin") == 0) { // [walk]: into his last car
        if (!seat_cj(std::strcmp(arg, "walk") != 0))
            answer = "err not seated";
    } else if (std::strcmp(word, "flags") == 0) { // HEX: his flags word
        unsigned flags = 0;
        if (!cj || std::sscanf(arg, "%x", &flags) != 1)
            answer = "err cj flags HEX";
        else
            cj->flags = flags;
    } else {
        return false;
    }
    return true;
}

} // namespace

bool command(const std::string& verb, const char* rest, std::string& answer) {
    char word[32] = {}, arg[32] = {};
    const int words = std::sscanf(rest, "%31s %31s", word, arg);
    const bool on = std::strcmp(arg, "on") == 0, off = std::strcmp(arg, "off") == 0;
    Entity* cj = entities::player();
    answer = "ok";
    if (verb == "shoot") {
        shoot_cj(cj, word, rest, answer);
        return true;
    }
    if (verb == "cj")
        return cj_command(cj, word, arg, rest, answer);
    if (verb == "mission" && (std::strcmp(word, "on") == 0 || !std::strcmp(word, "off"))) {
        var<int32_t>(kScriptSpace + var<uint32_t>(kMissionOffset)) = std::strcmp(word, "on") == 0;
        return true;
    }
    if (verb == "fail" && words == 2 && (on || off) &&
        (std::strcmp(word, "getout") == 0 || std::strcmp(word, "seat") == 0)) {
        (std::strcmp(word, "getout") == 0 ? g_fail_getout : g_fail_seat) = on;
        return true;
    }
    if (verb == "mission" || verb == "fail") {
        answer = "err " + verb + " " + rest;
        return true;
    }
    return false;
}

} // namespace player
