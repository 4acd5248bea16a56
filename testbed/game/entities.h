#pragma once

// The stand-in game's small world: the ground, buildings as boxes, CJ, his vehicle, other
// pedestrians, vehicles and objects, the game camera, the pad, the clocks and the sounds; the
// world's processing each pass (population, collision, streaming) and the render list.

#include "records.h"

#include <string>

namespace entities {

void init();

// A world command (see main.cpp); false when the verb is not one of them.
bool command(const std::string& verb, const char* rest, std::string& answer);

// The render list, built by the game's construction of it from the entities in the world with
// their visibility flag set, as they are at that moment; the scene draws from it (calling
// draw_box for every box), and the end of the frame empties it.
void build_render_list();
void draw_render_list(void (*draw_box)(const float* lo, const float* hi, unsigned rgb));
void clear_render_list();
float ground_z();
// The game's model request (0x4087E0) asks for a model: a vehicle model is requested until the
// streaming loads everything requested (0x40EA10).
void request_model(int model);

// "name=count ..." of the world's functions.
std::string counts();

// CJ (null without him), the vehicle he is in (null on foot), and the one he was in last while
// it exists.
records::Entity* player();
records::Entity* player_vehicle();
records::Entity* last_vehicle();
// A vehicle of the pool by its handle, null when it is gone; whether one is.
records::Entity* vehicle(int handle);
bool is_vehicle(const records::Entity* e);
// A vehicle's rotor speed (raw offset 2124), null for anything but a vehicle of the pool.
float* rotor_speed(records::Entity* v);
// An entity in words: "cj", "ped H", "vehicle H", "object H", "building", "none", or its
// address in hex when it is none of the world's.
std::string name(const records::Entity* e);
// Whether the entity is one of the world's now.
bool exists(const records::Entity* e);
// The entity of a kind ("cj", "ped", "vehicle", "object") by its handle; null when none.
records::Entity* named(const char* kind, int handle);
// The line-of-sight test's collision point record (the game's 44 bytes).
constexpr int kColPointSize = 44;
// The first entity the segment from start to end meets, with the fraction of the segment at
// which it meets it and the surface normal there; null when it meets none. kinds[0..4] say
// whether buildings (the ground too), vehicles, pedestrians, objects and dummies can block it.
records::Entity* first_hit(const float* start, const float* end, const bool* kinds, float& at,
                           float* normal);
// The eight flags of the last call of the game's line-of-sight test (0x56BA00), as 0 and 1.
std::string last_los_flags();
// Seats CJ in the vehicle (he sits down at once); takes him out to stand beside it.
void put_player_in(records::Entity* vehicle, records::Seat seat);
void take_player_out();
void set_heading(records::Entity* e, float heading);

} // namespace entities
