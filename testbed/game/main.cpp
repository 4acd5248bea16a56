// The stand-in game executable. It creates its window and Direct3D 9 device, loads the
// plug-ins of its folder as the game's plug-in loader does, then runs frames of the game loop
// or the menu loop on command. Commands come one per line on standard input; each gets one
// answer line on standard output.
//
//   game N                   run N passes of the game loop
//   pace MS                  make every pass take at least MS milliseconds; sleep MS
//   pass_times               game passes since last asked, their mean and longest time in us,
//                            the heap allocations counted meanwhile, the mean and longest time
//                            per pass spent outside the game's functions, the median and 99th
//                            percentile of the pass, of that time and of that time less the
//                            plug-ins' time inside Direct3D's methods (their own), the mean of
//                            their own time, their Direct3D calls per pass and what timing one
//                            of those adds (ns); with time_windows_calls, the median and 99th
//                            percentile of their time in Windows' functions, those calls per
//                            pass, and the median and percentile of their own time less that
//   slow_passes US           the game passes since pass_times was last asked that took longer
//                            than US microseconds, in order: "ok N I:PASS/MOD/OWN ...", each
//                            pass's number, its time, the part outside the game's functions and
//                            that part less the plug-ins' time inside Direct3D's methods (us)
//   count_allocations MODULE count the heap allocations of a loaded module from now on
//   time_windows_calls MODULE
//                            time a loaded module's calls into kernel32, user32 and winmm
//                            from now on, as part of its own time
//   windows_profile PASSES   the timed Windows functions called since last asked: calls and us
//                            per pass over PASSES passes ("NAME=CALLS/US ...")
//   menu N                   run N passes of the menu loop
//   trace                    what the game's functions did in the last pass, in order ("BAD
//                            FUNCTION TEXT" where one was called with arguments other than
//                            the game's, see bad_calls)
//   bad_calls                the calls of the game's functions with arguments or answers other
//                            than the game passes or expects, since start: "ok N[ FUNCTION,...]
//                            [; FUNCTION FIRST; ...]", the functions in name order, each with
//                            what its first such call was given (the image's call sites push what
//                            the game's do, and each function checks what it got against that)
//   counts                   how often the game's functions ran
//   peek ADDR N              N bytes at ADDR, as hex
//   poke ADDR HEXBYTES       write the bytes at ADDR (two hex digits each), as --poke does at
//                            start
//   sym MODULE EXPORT        address of an export of a loaded module, 0 when absent
//   module NAME              base address and size of a loaded module
//   module_file NAME         the file a loaded module came from ("none" when not loaded)
//   call MODULE EXPORT INT   call a void(int) export of a loaded module
//   load FILE                load a library of the game folder, as another host would
//   key VK down|up           send a key event to the game window (SendInput)
//   los FX FY FZ TX TY TZ FLAGS N
//                            run the cover search's line-of-sight test N times with these
//                            ends and flags (seven 0/1 digits); answers the last result and
//                            how often the game's test ran (the stand-in's test is the world's:
//                            false when a building, vehicle, pedestrian or object of a kind the
//                            flags name lies between the ends)
//   los_flags                the eight flags of the last call of the game's line-of-sight test
//                            (0x56BA00) as 0 and 1: buildings, vehicles, pedestrians, objects,
//                            dummies, see-through, camera-ignore, shoot-through checks; the kinds
//                            it hits are those the first five name
//   help                     number of help messages shown, and the last one
//   reset [W H]              release video memory and reset the device, as on device loss;
//                            with a new back-buffer size
//   libryx_log LEVEL TEXT    call Tarnfly.asi's log export as the simulation library does
//   ground Z | box X0 Y0 Z0 X1 Y1 Z1
//                            the ground's height; a building
//   cj X Y Z HEADING | cj none | cj health H
//                            place CJ (heading in degrees, 0 north, positive west)
//   cj walk VX VY            his control processing walks him at VX VY m/s (0 0 stops him)
//   cj getout | cj getin [walk]
//                            out of his vehicle through the game's task flush; into his last
//                            car through the set-in-as-driver task (walk: without its at-once
//                            byte); err when he did not move
//   cj flags HEX             his entity flags word (0x01 collision, 0x80 visible)
//   car X Y Z HEADING | car passenger X Y Z HEADING | car none
//                            a new vehicle (created by 1, random) with CJ in it as its driver
//                            or a passenger; CJ out at once, where he sits
//   car destroy | car created_by N | car road
//                            his car (the one he is in or was in last): freed from its pool
//                            slot; its created-by byte; put on the road through the game's
//                            function
//   vehicle HANDLE [created_by N | destroy]
//                            a vehicle: "X Y Z created_by N radio on|off driver cj|none|other
//                            inworld 0|1" or "gone"; its created-by byte; freed
//   entity cj|car remove|add CJ or his car out of the world or into it again, through the
//                            game's functions (not drawn and not hit while out)
//   spawn ped|vehicle|object X Y Z
//                            another entity; answers its pointer and pool handle (a vehicle is
//                            created by 1, random)
//   mission on|off           the script variable of the mission flag
//   shoot cj DAMAGE WEAPON   the game's damage response works the hit out, then it is applied
//   fail getout on|off | fail seat on|off
//                            getting CJ out of his vehicle, seating him as a driver fails
//   anim                     CJ's animations ("anims NAME:BLEND[:p],..."), his bones with the
//                            keep-rotation flag ("keep ID,..."), the blocks ("blocks NAME refs N
//                            loaded|requested|unloaded; ...")
//   anim request NAME | anim ref NAME add|remove | anim blend NAME
//                            through the game's functions: stream a block, reference it, blend
//                            one of its animations into CJ
//   anim unload NAME [force] the block goes (err while referenced, unless forced)
//   anim play NAME BLEND [partial]
//                            an animation held on CJ at that blend amount
//   anim keep BONE on|off    a bone's keep-rotation flag
//   bone ID [update]         CJ's bone in the world from his skeleton (update: through the
//                            game's bone position, which updates the skin first)
//   mode live|frozen|slow|replay
//                            the world mode: the timer's user pause, time scale 0.001 or replay
//   camera X Y Z HEADING     put the game camera there (it stops following CJ)
//   audio_sites              what the audio code's 85 camera reads (sa_image.S) read in the
//                            last pass, each of the four groups as
//                            "gN COUNT ptr 0xVALUE at X Y Z": group 0 (34 loads of the camera's
//                            matrix pointer at 0xB6F03C) the pointer loaded and the position row
//                            at 48 of what it points to, group 1 (39 moves of 0xB6F02C) the
//                            address and the three floats there, group 2 (9 pushes of 0xB6F99C)
//                            the address and the position row at 48, group 3 (3 moves of
//                            0xB6F028) the address and the placement position at 4 of what it
//                            points to; the groups joined by "; " after "ok". The position is the
//                            one at the time of the pass ("at unreadable" when it could not be
//                            read). When the group's sites did not all read one value:
//                            "gN COUNT mixed AGREEING/COUNT ptr 0xVALUE at X Y Z odd 0xSITE read
//                            0xOTHER", VALUE the one most read, SITE the operand address of the
//                            first site that read OTHER, or "odd 0xSITE unrun" when that site's
//                            instruction bytes were not the game's or its load pointed at
//                            memory that cannot be read, so it was not run; "gN COUNT none"
//                            before any pass (or when no site of the group ran)
//   audio_sites passes       how many passes ran the audio code's camera reads
//   colpoint X Y Z NX NY NZ N
//                            the next N line-of-sight tests hit there with that normal
//   view_window_factor F     the render camera's view window is tan(fov / 2) * F
//   explosions               the explosions the game was asked to add
//   explosion X Y Z TYPE [RADIUS]
//                            an explosion through the game's add-explosion function (0x736A50,
//                            no victim or creator, time 0, sound 1, shake 0, flag 0), which
//                            takes the lowest free of the 16 slots at 0xC88950; RADIUS over the
//                            type's (1 molotov 2 m, 11 small 1 m, every other 4 m). "ok SLOT"
//                            or "err no free slot". A slot ends 3000 ms of game time after it
//                            began; its type, position and radius stay
//   explosion clear          every slot inactive, their positions kept
//   explosion_slots          "ok 0 TYPE X Y Z RADIUS ACTIVE; 1 ...; ...; 15 ..."
//   fire X Y Z | fire on cj | fire on ped|vehicle|object H | fire none
//                            a fire in the next free of the 60 slots at 0xB71F80, on the ground
//                            or burning on an entity at its position (it follows the entity
//                            each pass and goes out with it): "ok SLOT"; none: all out
//   fires                    "ok N; SLOT X Y Z on ENTITY; ..." of the burning ones
//   weather DX DY STRENGTH   the wind's direction (0xC813E0, 0xC813E4; 0.7071 0.7071 at start)
//                            and strength (0xC812F0, 0 to 1; 0 at start)
//   area N                   the current area (0xB72914; 0 outside, as at start)
//   water X0 Y0 X1 Y1 LEVEL | water none
//                            a rectangle of water at that level (where they overlap, the
//                            highest level counts); no water
//   waterlevel X Y Z         through the game's water level function (0x6EB690): "ok LEVEL"
//                            or "ok none"
//   heli X Y Z [MASS ROTOR BOXW BOXD BOXH] [nomodel] | heli none
//                            a helicopter (vehicle sub-class 3, created by 2, upright, facing
//                            north; 1500 kg, rotor 0.2, a box 5 m wide, 5 m deep and 2.5 m high
//                            standing on its position unless given): "ok HANDLE". Its model
//                            index (byte 34) has model information (0xA9B0C8) whose collision
//                            box is that box, as every vehicle's and object's has theirs
//                            (entities with one box share a model, from 15000 on; pedestrians
//                            have none); nomodel: model 14999, which has no entry. It is hit and
//                            drawn as that box. none: all helicopters go
//   vehicle HANDLE rotor S   a vehicle's rotor speed (the float at byte 2124)
//   body cj | body ped|vehicle|object H
//                            "ok health H speed VX VY VZ mass M handle H" (a vehicle's health is
//                            its vehicle health at byte 1216; new pedestrians have 100 and 70 kg,
//                            vehicles 1000 and 1500 kg, objects 50 kg)
//   request_model ID FLAGS | load_models | create_car MODEL X Y Z
//                            through the game's model request (0x4087E0), its loading of every
//                            requested model (0x40EA10) and its vehicle creation (0x431F80):
//                            "ok" | "ok" | "ok HANDLE" or "ok refused". A vehicle is made only of
//                            a model of 400 to 611 that is no train's, once requested and
//                            loaded: upright, facing north, with its model's box, created by 1;
//                            automobiles (sub-class 0) carry the table at 0x871120, the others
//                            (monster trucks 1, quad 2, helicopters 3, planes 4, boats 5, bikes
//                            9, BMX 10, trailers 11) the stand-in's other table
//   created                  every creation asked: "ok N; MODEL HANDLE X Y Z; MODEL refused X Y
//                            Z; ..." with the position asked
//   car_model H              "ok MODEL", the vehicle's model index (byte 34)
//   vehicle H speed          "ok speed KMH at X Y Z": its move speed * 50 * 3.6 and position. A
//                            vehicle on loaded ground moves by its move speed and turns by its
//                            turn speed (z) about its up row each pass; its vertical speed is 0
//                            there and the speeds stay; none of that while bit 2 (static) of
//                            its flags byte is set
//   ped H lookat [cj|none|auto]
//                            "ok cj" or "ok none": whom the look-at query (0x6181D0, thiscall
//                            on 0xC15448) answers for him; pedestrians within 20 m of CJ look
//                            at him (auto). With a word: he always looks at CJ, at nobody, or
//                            as the distance says
//   pickup X Y Z [WEAPON TYPE AMMO]
//                            through the game's pickup creation (0x457380; pistol 22, type 3,
//                            34 rounds unless given): "ok HANDLE", slot | uses << 16, or "ok -1"
//                            when all 620 entries (32 bytes from 0x9788C0, type byte at 28) are
//                            taken. CJ on foot within 1.5 m (and 2 m of height) collects one:
//                            its type turns 0 and a pistol's (22 to 24) rounds add to his at
//                            byte 1508, its weapon goes to byte 1496
//   pickups                  "ok N cj_ammo A; HANDLE type T weapon W ammo A at X Y Z; ..." in
//                            the order created
//   wanted | wanted set N    "ok calls N on ENTITY asked A level L" of the wanted level setter
//                            (0x609F10, thiscall on CJ; stores the level within 0 and 6, the
//                            level last); a call of it through its address
//   clock [HH MM]            "ok HH:MM" of the clock bytes (minute 0xB70152, hour 0xB70153;
//                            12:00 at start, a minute per 1000 ms of game time); sets them
//   weather_ids              "ok forced F current C next N" (int16 at 0xC81318, 0xC81320,
//                            0xC8131C); a forced weather other than -1 becomes the current and
//                            the next one each pass
//   area_change N | area_changes
//                            through the game's removal of the buildings not in an area
//                            (0x4094B0; the stand-in's sets the current area at 0xB72914);
//                            "ok N; AREA; ..." of its calls
//   shoot bullet SHOOTER SX SY SZ EX EY EZ
//                            SHOOTER cj, none, ped H or vehicle H: the game's line of sight
//                            (0x56BA00, the shooter ignored) from start to end, then the weapon
//                            bullet impact (0x73B550, on the stand-in's M4) with what it hit and
//                            its collision point; "ok hit ENTITY" or "ok clear". A pedestrian
//                            hit loses 10 health
//   push ENTITY FX FY FZ     through the game's push function (0x5429F0): the move speed
//                            changes by the force over the mass
//   damage ped VICTIM ATTACKER WEAPON DAMAGE PART DIR
//                            through the pedestrian damage event (0x73A530); VICTIM cj or H
//   damage vehicle H ATTACKER WEAPON INTENSITY X Y Z
//                            through the vehicle's damage function (0x6D7C90)
//   hit E1 E2 S1 S2 PX PY PZ NX NY NZ SPEED VOLUME B1 B2
//                            through the audio engine's collision sound (0x506EB0)
//   bullets | pushes | ped_damage | vehicle_damage | hits
//                            what the game's functions were called with, "ok N; CALL; CALL":
//                            bullets "SHOOTER VICTIM SX SY SZ EX EY EZ point X Y Z|nopoint",
//                            pushes "ENTITY FX FY FZ", ped_damage "VICTIM ATTACKER WEAPON DAMAGE
//                            PART DIR", vehicle_damage "VEHICLE ATTACKER WEAPON INTENSITY X Y Z",
//                            hits "E1 E2 S1 S2 PX PY PZ NX NY NZ SPEED VOLUME B1 B2" (null
//                            vectors as zeros); each with clear: forgotten
//                            An ENTITY is given and answered as cj, none, ped H, vehicle H or
//                            object H; answered also as building (the ground too) or, for none
//                            of the world's, its address in hex. The commands that call a game
//                            function through its address answer "err stack off by N bytes
//                            after ADDRESS" when it left the stack other than its calling
//                            convention does
//   state | sounds | matrix cj|car
//                            CJ, his car, the pad lock, the camera, the clock, what the mouse
//                            and hide-pedestrians calls answered, then what the find-player
//                            functions answered in the last pass (coors, centre, stream;
//                            player1, player1_centre, player1_stream), CJ's flags word, whether
//                            he is in the world, his vehicle's handle and seat, his last car's
//                            handle, radio and created-by, where his weapon hung; frontend
//                            sounds played; an entity's forward row and position
//   ryx_cast FX FY FZ DX DY DZ MAX SIZE
//                            cast a ray through the callback the library was given, with a hit
//                            record of SIZE bytes
//   simtime                  the stand-in library's simulated time
//   ryx_keys                 the key events the stand-in library received since last asked
//   ryx_state                the GPS home and pilot position the stand-in library was given
//   ryx_text EXPORT          the text void EXPORT(char* out, int size) of libryx.dll writes:
//                            tb_ryx_raycast (the callback registered, every registration, the
//                            casts the library made between passes: once loaded it casts a ray
//                            through the registered callback after every pass), tb_ryx_config
//                            (the numbers its initialisation was given), tb_ryx_steps (the time
//                            steps it was ticked with since last asked)
//   ryx_place X Y Z          the stand-in library's drone is at X Y Z from its next tick on
//   ryx_mouse                the stand-in library's overlay display, mouse position, render
//                            count, first dt and button events since last asked
//   ryx_video NAME VALUE     set a value of the stand-in library's video block (err for an
//                            unknown name or a value it does not take); osd_style is the
//                            style the library's OSD draw is given back (0 draws its
//                            crosshair white, any other green). Once the warhead variant's
//                            drone has detonated, every line's picture level is 0 (the
//                            receiver's snow) until the drone is reset
//   ryx_video_line N HEX     the stand-in library's record of line N, 16 hex digits
//   ryx_osd_text ROW COL TEXT
//                            the stand-in library's OSD characters from there, TEXT to the end
//                            of the line (answers how many characters it wrote);
//                            ryx_osd_char INDEX GLYPH one character; ryx_osd_clear
//   ryx_video_get            the stand-in library's video values as name=value pairs
//   touch FILE               create an empty file, FILE relative to the game folder
//   write FILE TEXT          FILE (relative to the game folder) holds TEXT, the rest of the
//                            line, with "\n" standing for a line break
//   ryx_do EXPORT ARGS       call int EXPORT(const char* args, char* out, int size) of libryx.dll:
//                            "ok OUT" when it answered non-zero, "err OUT" when 0, "err no
//                            EXPORT" without the library or the export; OUT's lines are joined
//                            by "; "
//   ryx_listener             the stand-in library's listener calls: count, then "none",
//                            "cleared" or "at X Y Z q X Y Z W"
//   screenshot FILE          save the picture of the next game pass as a BMP
//   focus other | focus back another program's window takes the focus; the game gets it back
//   mouse X Y                move the cursor to a point of the client area
//   button N down|up         press or release mouse button N (0 left, 1 right, 2 middle)
//   client                   the game window's client-area size
//   light R1 G1 B1 R2 G2 B2  the frame's two lighting colours
//   foreign_target N         for the next N game-loop passes, another render target is render
//                            target 0 at the end of the frame
//   check_state on|off       arm or disarm the device state check at its four checkpoints
//   check_state              checks completed per checkpoint and the states found changed, since
//                            last asked: "checks scene=N kept=N frame=N menu=N changed LIST"
//   check_state disturb CP   the stand-in itself changes ZFUNC and texture 0 before the next
//                            check at checkpoint CP (scene, kept, frame or menu)
//   device_fail KIND N [WxH] the next N device calls of this kind made by a plug-in fail:
//                            rt_texture, managed_texture, render_target, offscreen, stretch_rect,
//                            declaration, state_block; with a size, only those of that size
//   device_counts            how many calls of each kind the plug-ins made
//   device_probe             one call of each kind, as a plug-in would, and two draw calls that
//                            belong to the next pass; answers the calls' results
//   draw_calls               the plug-ins' draw calls of the last pass of either loop
//   caps                     the device's shader versions and shader model 3 instruction slots:
//                            "ok ps VERSION slots N vs VERSION slots N"
//   device_slots PS [VS]     from now on the device's caps report PS pixel and VS vertex shader
//                            slots (VS as PS when not given; 0 the device's own), for the mod too
//   shader FILE PROFILE [MODE]
//                            compile FILE through the d3dcompiler_47.dll LoadLibraryA finds and
//                            create the shader on the device: "ok bytes N [messages TEXT]"
//   testcard KIND ARGS       the scene draws a known picture instead of the world (off, flat,
//                            bars, grating, edge, box: see test_card.h)
//   tone HZ MS               play MS ms through waveOut as the mod does (the default device,
//                            16-bit stereo at 44100 Hz, four 2048-byte buffers, an event):
//                            frame i's left sample is 8192, or -8192 where i * 2 * HZ / 44100
//                            is odd, its right one i's low 16 bits; "ok FRAMES" once played,
//                            "err waveOutOpen N" without a device
//   thread TID               whether a thread of the process with that id still runs: "ok
//                            running", "ok ended" or "ok none" (no such thread)
//   process [types]          the process's committed private memory in bytes, its handles and
//                            its threads: "ok commit N handles N threads N"; types: its handles
//                            by object type, "ok NAME:N NAME:N ..."
//   image save | image diff  keep a copy of the game's code (0x401000 to 0x858000, the audio
//                            sites, call sites and detoured functions among it); the ranges that
//                            differ from the copy now: "ok N ADDR+LENGTH ..." (the first 32)
//   quit
//
// Options: --other-version (no 1.0 US marker), --poke ADDR=HEXBYTES (alter the image before
// the plug-ins load), --no-device (the device getter answers null).

#include "anims.h"
#include "device_hooks.h"
#include "device_time.h"
#include "entities.h"
#include "game_time.h"
#include "hazards.h"
#include "imports.h"
#include "player.h"
#include "shader_probe.h"
#include "state_check.h"
#include "test_card.h"
#include "world.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mmsystem.h>
#include <psapi.h>
#include <string>
#include <tlhelp32.h>
#include <vector>

extern "C" {
void tb_sa_idle();
void tb_sa_frontend_idle();
void tb_sa_cover_search();
void tb_sa_release_video_memory();
}

namespace {

int g_pace_ms = 0; // each pass takes at least this long, as at a steady frame rate

// Time spent in game-loop passes (the pacing sleep excluded), for benchmarks, the part of it
// spent outside the game's functions (the plug-ins'), and the part of that spent outside
// Direct3D's methods (the plug-ins' own).
struct PassTimes {
    unsigned passes;
    double total_us;
    double max_us;
    double mod_total_us;
    double mod_max_us;
    double own_total_us;
    uint64_t device_calls;
    uint64_t system_calls;
} g_pass_times;

// The last passes' figures, in a ring that is filled without allocating, for the medians and
// percentiles.
struct PassSample {
    float us, mod_us, own_us, system_us;
};
constexpr unsigned kSamples = 4096;
PassSample g_samples[kSamples];

// The q-quantile (nearest rank) of the first n values, which it reorders.
float quantile(float* values, unsigned n, double q) {
    if (n == 0)
        return 0;
    const unsigned rank = std::min(n - 1, static_cast<unsigned>(q * n));
    std::nth_element(values, values + rank, values + n);
    return values[rank];
}
std::string g_desktop; // the desktop of --desktop, if any

// --desktop puts the main thread on a desktop of its own; the threads the process starts later
// are on the process's desktop, as in a game started without it. The first window there (the sound
// system's, when the mod starts its sound at a launch) makes Wine start that desktop's shell
// process, forking the game mid-flight (30 ms of standstill measured). A game has that desktop's
// shell from its start, so a thread of the process opens a window there at once.
DWORD WINAPI window_on_process_desktop(void*) {
    if (HWND w =
            CreateWindowA("STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr))
        DestroyWindow(w);
    return 0;
}
void start_process_desktop() {
    if (HANDLE t = CreateThread(nullptr, 0, &window_on_process_desktop, nullptr, 0, nullptr)) {
        WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
    }
}

PROCESS_INFORMATION g_focus_thief; // another program that has taken the focus

// Heap allocations of one module, counted by replacing its imports of the C runtime's
// allocators (libstdc++'s operator new comes through malloc).
unsigned g_allocations = 0;
void* (*g_malloc)(size_t) = nullptr;
void* (*g_calloc)(size_t, size_t) = nullptr;
void* (*g_realloc)(void*, size_t) = nullptr;
void* counting_malloc(size_t n) {
    ++g_allocations;
    return g_malloc(n);
}
void* counting_calloc(size_t n, size_t size) {
    ++g_allocations;
    return g_calloc(n, size);
}
void* counting_realloc(void* p, size_t n) {
    ++g_allocations;
    return g_realloc(p, n);
}

// Points the module's import slots of malloc, calloc and realloc at the counting wrappers;
// answers how many slots it replaced.
int count_allocations_of(HMODULE module) {
    int replaced = 0;
    imports::for_each(module, [&](const char*, const char* name, IMAGE_THUNK_DATA* slot) {
        void* wrapper = nullptr;
        if (std::strcmp(name, "malloc") == 0) {
            g_malloc = reinterpret_cast<void* (*)(size_t)>(slot->u1.Function);
            wrapper = reinterpret_cast<void*>(&counting_malloc);
        } else if (std::strcmp(name, "calloc") == 0) {
            g_calloc = reinterpret_cast<void* (*)(size_t, size_t)>(slot->u1.Function);
            wrapper = reinterpret_cast<void*>(&counting_calloc);
        } else if (std::strcmp(name, "realloc") == 0) {
            g_realloc = reinterpret_cast<void* (*)(void*, size_t)>(slot->u1.Function);
            wrapper = reinterpret_cast<void*>(&counting_realloc);
        }
        if (wrapper) {
            imports::set(slot, wrapper);
            ++replaced;
        }
        return true;
    });
    return replaced;
}

// Another program's window takes the focus, on this game's desktop.
bool take_focus_away() {
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string cmdline = std::string("\"") + exe + "\" --focus-thief";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    if (!g_desktop.empty())
        si.lpDesktop = g_desktop.data();
    if (!CreateProcessA(nullptr, cmdline.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &g_focus_thief))
        return false;
    // Wait until its window is in front.
    for (int i = 0; i < 200; ++i) {
        DWORD pid = 0;
        GetWindowThreadProcessId(GetForegroundWindow(), &pid);
        if (pid == g_focus_thief.dwProcessId)
            return true;
        world::pump_messages();
        Sleep(10);
    }
    return false;
}

void take_focus_back() {
    if (g_focus_thief.hProcess) {
        TerminateProcess(g_focus_thief.hProcess, 0);
        WaitForSingleObject(g_focus_thief.hProcess, 5000);
        CloseHandle(g_focus_thief.hProcess);
        CloseHandle(g_focus_thief.hThread);
        g_focus_thief = {};
    }
    world::bring_to_front();
}

// The focus thief: a window in front, until it is ended.
int run_focus_thief() {
    HWND w = CreateWindowA("STATIC", "another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50,
                           200, 100, nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(w);
    for (int i = 0; i < 6000; ++i) {
        world::pump_messages();
        Sleep(10);
    }
    return 0;
}

// The process's figures for soaks. Wine answers 0 for the private usage of
// GetProcessMemoryInfo and for GetProcessHandleCount, so the committed private bytes are summed
// over the address space and the handles counted value by value.
unsigned long committed_private_bytes() {
    unsigned long total = 0;
    MEMORY_BASIC_INFORMATION region{};
    for (auto* at = static_cast<uint8_t*>(nullptr);
         VirtualQuery(at, &region, sizeof region) == sizeof region;) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            total += static_cast<unsigned long>(region.RegionSize);
        auto* next = static_cast<uint8_t*>(region.BaseAddress) + region.RegionSize;
        if (next <= at)
            break;
        at = next;
    }
    return total;
}

// The name of a handle's object type ("Event", "Key", ...), "" when it cannot be read.
std::string type_name(uintptr_t handle) {
    struct Name {
        USHORT length, max;
        const wchar_t* text;
    };
    using QueryFn = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    static const auto query = reinterpret_cast<QueryFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryObject")));
    alignas(8) uint8_t info[512] = {};
    ULONG got = 0;
    // Class 2: the object's type information, its name first.
    if (!query || query(reinterpret_cast<HANDLE>(handle), 2, info, sizeof info, &got) != 0)
        return "";
    const auto* name = reinterpret_cast<const Name*>(info);
    char text[64] = {};
    WideCharToMultiByte(CP_ACP, 0, name->text, name->length / 2, text, sizeof text - 1, nullptr,
                        nullptr);
    return text;
}

// The handles of this process, found by asking for each handle value's flags in turn (Wine
// hands out the lowest free value, so the search ends 1024 values past the last one found), or
// -1 when there is none; types: how many of each object type, as " NAME:N". The system's
// handle table (NtQuerySystemInformation) would list them too, but asking Wine's server for
// every process's handles while other games start and end beside this one is not safe there.
long handle_count(std::string* types = nullptr) {
    long mine = 0;
    std::vector<std::pair<std::string, unsigned>> per_type;
    uintptr_t misses = 0;
    for (uintptr_t value = 4; value < (1u << 24) && misses < 1024; value += 4) {
        DWORD flags = 0;
        if (!GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++misses;
            continue;
        }
        misses = 0;
        ++mine;
        if (!types)
            continue;
        const std::string name = type_name(value);
        auto it = std::find_if(per_type.begin(), per_type.end(),
                               [&](const auto& e) { return e.first == name; });
        if (it == per_type.end())
            per_type.emplace_back(name, 1);
        else
            ++it->second;
    }
    for (const auto& [name, n] : per_type)
        *types += " " + (name.empty() ? std::string("?") : name) + ":" + std::to_string(n);
    return mine > 0 ? mine : -1;
}

// process: the handles, the committed private bytes and the threads of this process (counted
// in a snapshot of all threads, after the handles, as the snapshot is one).
std::string process_figures() {
    // The handles first, so that the memory counted after them includes what asking for them
    // allocated.
    const long handles = handle_count();
    if (handles < 0)
        return "err no handle table";
    const unsigned long commit = committed_private_bytes();
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return "err CreateToolhelp32Snapshot " + std::to_string(GetLastError());
    unsigned threads = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId())
            ++threads;
    CloseHandle(snapshot);
    char text[96];
    std::snprintf(text, sizeof text, "ok commit %lu handles %ld threads %u", commit, handles,
                  threads);
    return text;
}

// image save | image diff: the game's code against a copy of it.
constexpr uint32_t kCodeBegin = 0x401000, kCodeEnd = 0x858000;
std::vector<uint8_t> g_image_copy;
std::string image_command(const char* rest) {
    const auto* code = reinterpret_cast<const uint8_t*>(kCodeBegin);
    if (std::strcmp(rest, "save") == 0) {
        g_image_copy.assign(code, code + (kCodeEnd - kCodeBegin));
        return "ok";
    }
    if (std::strcmp(rest, "diff") != 0 || g_image_copy.empty())
        return "err image save, then image diff";
    unsigned ranges = 0;
    std::string list;
    for (uint32_t i = 0; i < g_image_copy.size();) {
        if (code[i] == g_image_copy[i]) {
            ++i;
            continue;
        }
        uint32_t end = i;
        while (end < g_image_copy.size() && code[end] != g_image_copy[end])
            ++end;
        char item[32];
        std::snprintf(item, sizeof item, " %06X+%u", kCodeBegin + i, end - i);
        if (++ranges <= 32)
            list += item;
        i = end;
    }
    return "ok " + std::to_string(ranges) + list;
}

// False, with nothing written, where the bytes do not lie in memory of the process.
bool poke(uint32_t address, const std::vector<uint8_t>& bytes) {
    DWORD old = 0;
    auto* p = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address));
    if (!VirtualProtect(p, bytes.size(), PAGE_EXECUTE_READWRITE, &old))
        return false;
    std::memcpy(p, bytes.data(), bytes.size());
    VirtualProtect(p, bytes.size(), old, &old);
    FlushInstructionCache(GetCurrentProcess(), p, bytes.size());
    return true;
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

void send_key(int vk, bool down) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = static_cast<WORD>(vk);
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyA(static_cast<UINT>(vk), MAPVK_VK_TO_VSC));
    in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &in, sizeof in);
    // The event reaches the key state through the message queue; wait until it shows.
    for (int i = 0; i < 200; ++i) {
        world::pump_messages();
        if (((GetAsyncKeyState(vk) & 0x8000) != 0) == down)
            return;
        Sleep(5);
    }
}

// Presses or releases mouse button 0 (left), 1 (right) or 2 (middle); false when the button
// state never showed it.
bool send_button(int button, bool down) {
    static const DWORD kFlags[3][2] = {{MOUSEEVENTF_LEFTUP, MOUSEEVENTF_LEFTDOWN},
                                       {MOUSEEVENTF_RIGHTUP, MOUSEEVENTF_RIGHTDOWN},
                                       {MOUSEEVENTF_MIDDLEUP, MOUSEEVENTF_MIDDLEDOWN}};
    static const int kKeys[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = kFlags[button][down];
    SendInput(1, &in, sizeof in);
    for (int i = 0; i < 200; ++i) {
        world::pump_messages();
        if (((GetAsyncKeyState(kKeys[button]) & 0x8000) != 0) == down)
            return true;
        Sleep(5);
    }
    return false;
}

HMODULE module_named(const char* name) {
    return GetModuleHandleA(name);
}

void* export_of(const char* module, const char* name) {
    HMODULE m = module_named(module);
    return m ? reinterpret_cast<void*>(GetProcAddress(m, name)) : nullptr;
}

// A text that the stand-in library writes through one of its testbed exports, or `fallback`
// without that library.
std::string library_text(const char* name, const char* fallback) {
    using TextFn = void (*)(char*, int);
    char text[1024];
    std::snprintf(text, sizeof text, "%s", fallback);
    if (auto fn = reinterpret_cast<TextFn>(export_of("libryx.dll", name)))
        fn(text, sizeof text);
    return text;
}

typedef void(__cdecl* LogSink)(void*, int, const char*);
typedef void(__cdecl* IntFn)(int);

// The stand-in library's video controls: ryx_video NAME VALUE, ryx_video_line N HEX,
// ryx_osd_text ROW COL TEXT, ryx_osd_char INDEX GLYPH, ryx_osd_clear and ryx_video_get.
std::string video_command(const std::string& cmd, const char* rest) {
    using SetFn = int (*)(const char*, float);
    using LineFn = int (*)(int, const char*);
    using TextFn = int (*)(int, int, const char*);
    using CharFn = int (*)(int, int);
    using ClearFn = void (*)();
    const char* name = cmd == "ryx_video"        ? "tb_ryx_video_set"
                       : cmd == "ryx_video_line" ? "tb_ryx_video_line"
                       : cmd == "ryx_osd_text"   ? "tb_ryx_video_text"
                       : cmd == "ryx_osd_char"   ? "tb_ryx_video_char"
                       : cmd == "ryx_osd_clear"  ? "tb_ryx_video_clear"
                       : cmd == "ryx_video_get"  ? "tb_ryx_video_get"
                                                 : nullptr;
    if (!name)
        return "err unknown command " + cmd;
    void* fn = export_of("libryx.dll", name);
    if (!fn)
        return "err no export " + std::string(name) + " in libryx.dll";
    char word[64] = {};
    float value = 0;
    int a = 0, b = 0, used = -1, result = 0; // used: where the text begins, if it does
    if (cmd == "ryx_video") {
        if (std::sscanf(rest, "%63s %f", word, &value) != 2)
            return "err ryx_video takes a name and a value";
        result = reinterpret_cast<SetFn>(fn)(word, value);
    } else if (cmd == "ryx_video_line") {
        if (std::sscanf(rest, "%d %n", &a, &used) != 1)
            return "err ryx_video_line takes a line and 16 hex digits";
        result = reinterpret_cast<LineFn>(fn)(a, used > 0 ? rest + used : "");
    } else if (cmd == "ryx_osd_text") {
        if (std::sscanf(rest, "%d %d %n", &a, &b, &used) != 2)
            return "err ryx_osd_text takes a row, a column and a text";
        result = reinterpret_cast<TextFn>(fn)(a, b, used > 0 ? rest + used : "");
    } else if (cmd == "ryx_osd_char") {
        if (std::sscanf(rest, "%i %i", &a, &b) != 2)
            return "err ryx_osd_char takes an index and a glyph";
        result = reinterpret_cast<CharFn>(fn)(a, b);
    } else if (cmd == "ryx_osd_clear") {
        reinterpret_cast<ClearFn>(fn)();
    } else {
        return "ok " + library_text(name, "");
    }
    if (result < 0)
        return "err " + cmd + " " + rest;
    return cmd == "ryx_osd_text" ? "ok " + std::to_string(result) : "ok"; // the count written
}

// The wave output functions of winmm.dll, loaded on first use: the stand-in game imports no
// sound library.
struct WaveOut {
    using OpenFn = MMRESULT(WINAPI*)(HWAVEOUT*, UINT, const WAVEFORMATEX*, DWORD_PTR, DWORD_PTR,
                                     DWORD);
    using HeaderFn = MMRESULT(WINAPI*)(HWAVEOUT, WAVEHDR*, UINT);
    using CloseFn = MMRESULT(WINAPI*)(HWAVEOUT);
    OpenFn open;
    HeaderFn prepare, unprepare, write;
    CloseFn close;
};

// False when winmm.dll or one of its functions is missing.
bool bind_wave_out(WaveOut& w) {
    HMODULE winmm = LoadLibraryA("winmm.dll");
    const auto fn = [winmm](const char* name) {
        return winmm ? reinterpret_cast<void*>(GetProcAddress(winmm, name)) : nullptr;
    };
    w.open = reinterpret_cast<WaveOut::OpenFn>(fn("waveOutOpen"));
    w.prepare = reinterpret_cast<WaveOut::HeaderFn>(fn("waveOutPrepareHeader"));
    w.unprepare = reinterpret_cast<WaveOut::HeaderFn>(fn("waveOutUnprepareHeader"));
    w.write = reinterpret_cast<WaveOut::HeaderFn>(fn("waveOutWrite"));
    w.close = reinterpret_cast<WaveOut::CloseFn>(fn("waveOutClose"));
    return w.open && w.prepare && w.unprepare && w.write && w.close;
}

// A tone being played: a square wave on the left, the frame's number on the right, queued in
// a few buffers that are filled again as they are played.
struct Tone {
    static constexpr int kRate = 44100, kBuffers = 4, kFrames = 512; // 2048 bytes a buffer
    const WaveOut& w;
    HWAVEOUT out;
    int hz;
    int64_t total, next;
    WAVEHDR headers[kBuffers];
};

// Fills buffer b with the next frames and queues it; false when every frame is queued.
bool queue_tone(Tone& t, int b) {
    static int16_t samples[Tone::kBuffers][Tone::kFrames * 2];
    const int n = static_cast<int>(std::min<int64_t>(Tone::kFrames, t.total - t.next));
    if (n <= 0)
        return false;
    for (int i = 0; i < n; ++i, ++t.next) {
        samples[b][2 * i] =
            static_cast<int16_t>(t.next * 2 * t.hz / Tone::kRate % 2 ? -8192 : 8192);
        samples[b][2 * i + 1] = static_cast<int16_t>(t.next & 0xFFFF);
    }
    WAVEHDR& h = t.headers[b];
    h = WAVEHDR{};
    h.lpData = reinterpret_cast<LPSTR>(samples[b]);
    h.dwBufferLength = static_cast<DWORD>(n * 4);
    return t.w.prepare(t.out, &h, sizeof h) == MMSYSERR_NOERROR &&
           t.w.write(t.out, &h, sizeof h) == MMSYSERR_NOERROR;
}

// Every buffer queued, then each played one filled again until every frame is played.
void play_tone(Tone& t, HANDLE done) {
    for (int b = 0; b < Tone::kBuffers; ++b)
        queue_tone(t, b);
    for (bool playing = true; playing;) {
        playing = false;
        for (int b = 0; b < Tone::kBuffers; ++b) {
            WAVEHDR& h = t.headers[b];
            if (!(h.dwFlags & WHDR_PREPARED))
                continue;
            if (h.dwFlags & WHDR_DONE) {
                t.w.unprepare(t.out, &h, sizeof h);
                playing |= queue_tone(t, b);
            } else {
                playing = true;
            }
        }
        if (playing)
            WaitForSingleObject(done, 1000);
    }
}

// tone HZ MS, through winmm.dll.
std::string tone_command(const char* rest) {
    int hz = 0, ms = 0;
    if (std::sscanf(rest, "%d %d", &hz, &ms) != 2 || hz <= 0 || ms <= 0)
        return "err tone HZ MS";
    WaveOut w{};
    if (!bind_wave_out(w))
        return "err no winmm.dll";
    constexpr int kRate = Tone::kRate;
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, kRate, kRate * 4, 4, 16, 0};
    HANDLE done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HWAVEOUT out = nullptr;
    const MMRESULT opened =
        w.open(&out, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(done), 0, CALLBACK_EVENT);
    if (opened != MMSYSERR_NOERROR) {
        CloseHandle(done);
        return "err waveOutOpen " + std::to_string(opened);
    }
    Tone t{w, out, hz, int64_t{kRate} * ms / 1000, 0, {}};
    play_tone(t, done);
    w.close(out);
    CloseHandle(done);
    return t.next == t.total ? "ok " + std::to_string(t.total) : "err waveOutWrite";
}

// The ticks of one pass and of the calls timed in it.
struct PassTicks {
    int64_t pass, game, device, system;
    unsigned device_calls, system_calls;
};

// One pass of the game's loop (or of its menu's), the window's messages first, then the
// simulation library's own piece of work.
PassTicks one_pass(bool game) {
    world::pump_messages();
    LARGE_INTEGER t0, t1;
    game_time::take_ticks();
    for (const auto kind : {device_time::kDevice, device_time::kSystem}) {
        device_time::take_ticks(kind);
        device_time::take_calls(kind);
    }
    QueryPerformanceCounter(&t0);
    (game ? tb_sa_idle : tb_sa_frontend_idle)();
    QueryPerformanceCounter(&t1);
    PassTicks p{};
    p.pass = t1.QuadPart - t0.QuadPart;
    p.game = game_time::take_ticks();
    p.device = device_time::take_ticks(device_time::kDevice);
    p.device_calls = device_time::take_calls(device_time::kDevice);
    p.system = device_time::take_ticks(device_time::kSystem);
    p.system_calls = device_time::take_calls(device_time::kSystem);
    // The simulation library, once loaded, does a piece of its own work between passes.
    using PassFn = void (*)();
    if (auto pass = reinterpret_cast<PassFn>(export_of("libryx.dll", "tb_ryx_game_pass")))
        pass();
    return p;
}

// A game pass's times in the ring and in the totals pass_times answers.
void record_pass(const PassTicks& p, const LARGE_INTEGER& frequency) {
    const double us_per_tick = 1e6 / static_cast<double>(frequency.QuadPart);
    const double us = static_cast<double>(p.pass) * us_per_tick;
    const double mod_us = static_cast<double>(p.pass - p.game) * us_per_tick;
    // What timing the calls added is taken off as well.
    const double own_us =
        mod_us - (static_cast<double>(p.device) +
                  (p.device_calls + p.system_calls) * device_time::overhead_ticks_per_call()) *
                     us_per_tick;
    const double system_us = static_cast<double>(p.system) * us_per_tick;
    PassTimes& t = g_pass_times;
    g_samples[t.passes % kSamples] = {static_cast<float>(us), static_cast<float>(mod_us),
                                      static_cast<float>(own_us), static_cast<float>(system_us)};
    ++t.passes;
    t.total_us += us;
    t.max_us = std::max(t.max_us, us);
    t.mod_total_us += mod_us;
    t.mod_max_us = std::max(t.mod_max_us, mod_us);
    t.own_total_us += own_us;
    t.device_calls += p.device_calls;
    t.system_calls += p.system_calls;
}

// game N | menu N: N passes of the game's loop (or of its menu's), each at least the pace long.
void run_passes(const std::string& cmd, const char* rest) {
    const int n = std::atoi(rest);
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    for (int i = 0; i < n; ++i) {
        LARGE_INTEGER start;
        QueryPerformanceCounter(&start);
        const PassTicks ticks = one_pass(cmd == "game");
        if (cmd == "game")
            record_pass(ticks, frequency);
        // The pass takes at least the pace, however coarse Sleep is.
        const LONGLONG until =
            start.QuadPart + frequency.QuadPart * static_cast<LONGLONG>(g_pace_ms) / 1000;
        for (LARGE_INTEGER now; QueryPerformanceCounter(&now), now.QuadPart < until;)
            Sleep(1);
    }
    answer("ok");
}

// slow_passes US: the passes since pass_times was last asked that took longer than US.
void answer_slow_passes(const char* rest) {
    const double threshold = std::atof(rest);
    const PassTimes& t = g_pass_times;
    // The ring holds the last passes; numbers count from the first since pass_times.
    const unsigned first = t.passes > kSamples ? t.passes - kSamples : 0;
    std::string list;
    unsigned count = 0;
    char item[64];
    for (unsigned i = first; i < t.passes; ++i) {
        const PassSample& p = g_samples[i % kSamples];
        if (p.us <= threshold)
            continue;
        ++count;
        std::snprintf(item, sizeof item, " %u:%.0f/%.0f/%.0f", i, p.us, p.mod_us, p.own_us);
        list += item;
    }
    answer("ok %u%s", count, list.c_str());
}

// pass_times: since last asked, passes, mean and longest pass in us and more.
void answer_pass_times() {
    const PassTimes t = g_pass_times;
    g_pass_times = {};
    const unsigned allocations = g_allocations;
    g_allocations = 0;
    // The passes the ring still holds (the last ones, when there were more).
    const unsigned n = std::min(t.passes, kSamples);
    static float values[5][kSamples];
    for (unsigned i = 0; i < n; ++i) {
        const PassSample& p = g_samples[i];
        values[0][i] = p.us;
        values[1][i] = p.mod_us;
        values[2][i] = p.own_us;
        values[3][i] = p.system_us;
        values[4][i] = p.own_us - p.system_us;
    }
    float median[5], p99[5];
    for (int k = 0; k < 5; ++k) {
        median[k] = quantile(values[k], n, 0.5);
        p99[k] = quantile(values[k], n, 0.99);
    }
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    const double passes = t.passes ? t.passes : 1;
    answer("ok passes %u mean %.1f max %.1f allocations %u mod_mean %.1f mod_max %.1f "
           "median %.1f p99 %.1f mod_median %.1f mod_p99 %.1f own_median %.1f own_p99 %.1f "
           "own_mean %.1f device_calls %.1f timing_ns %.0f windows_median %.1f windows_p99 "
           "%.1f windows_calls %.1f code_median %.1f code_p99 %.1f",
           t.passes, t.total_us / passes, t.max_us, allocations, t.mod_total_us / passes,
           t.mod_max_us, median[0], p99[0], median[1], p99[1], median[2], p99[2],
           t.own_total_us / passes, static_cast<double>(t.device_calls) / passes,
           device_time::overhead_ticks_per_call() * 1e9 / static_cast<double>(frequency.QuadPart),
           median[3], p99[3], static_cast<double>(t.system_calls) / passes, median[4], p99[4]);
}

// poke ADDR HEXBYTES
void run_poke(const char* rest) {
    unsigned address = 0;
    char hex[512] = {};
    const bool given = std::sscanf(rest, "%x %511s", &address, hex) == 2;
    const size_t n = std::strlen(hex);
    const bool digits = std::all_of(hex, hex + n, [](unsigned char c) { return std::isxdigit(c); });
    if (!given || !n || n % 2 || !digits)
        answer("err poke takes an address and pairs of hex digits");
    else if (!poke(address, parse_hex(hex)))
        answer("err cannot write at %X", address);
    else
        answer("ok");
}

// write FILE TEXT: the file holds the rest of the line
void run_write(const char* rest) {
    char name[MAX_PATH] = {};
    int used = 0;
    std::sscanf(rest, "%259s %n", name, &used);
    std::string text;
    for (const char* c = rest + used; *c; ++c) {
        if (c[0] == '\\' && c[1] == 'n') {
            text += '\n';
            ++c;
        } else {
            text += *c;
        }
    }
    const std::string path = exe_dir() + "\\" + name;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (h == INVALID_HANDLE_VALUE) {
        answer("err cannot create %s (error %lu)", path.c_str(), GetLastError());
    } else {
        WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(h);
        answer("ok %lu", static_cast<unsigned long>(written));
    }
}

// ryx_do EXPORT ARGS: int EXPORT(const char* args, char* out, int size)
void run_ryx_do(const char* rest) {
    char name[128] = {};
    std::sscanf(rest, "%127s", name);
    const char* args = std::strstr(rest, name) + std::strlen(name);
    while (*args == ' ')
        ++args;
    using DoFn = int(__cdecl*)(const char*, char*, int);
    auto fn = name[0] ? reinterpret_cast<DoFn>(export_of("libryx.dll", name)) : nullptr;
    if (!name[0]) {
        answer("err ryx_do EXPORT ARGS");
    } else if (!fn) {
        answer("err no %s", name);
    } else {
        char out[4096] = {};
        const int done = fn(args, out, sizeof out);
        out[sizeof out - 1] = 0;
        // One answer line: the export's lines are joined by "; ".
        std::string text = out;
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        for (size_t at; (at = text.find('\n')) != std::string::npos;)
            text.replace(at, 1, "; ");
        answer("%s %s", done ? "ok" : "err", text.c_str());
    }
}

// The game's passes, their pace and what they cost.
bool pass_command(const std::string& cmd, const char* rest) {
    if (cmd == "game" || cmd == "menu") {
        run_passes(cmd, rest);
    } else if (cmd == "pass_times") { // since last asked: passes, mean and longest pass in us
        answer_pass_times();
    } else if (cmd == "slow_passes") { // US
        answer_slow_passes(rest);
    } else if (cmd == "time_windows_calls") { // MODULE
        answer("ok %d", device_time::wrap_imports(module_named(rest)));
    } else if (cmd == "windows_profile") { // PASSES
        answer("ok %s",
               device_time::windows_profile(static_cast<unsigned>(std::atoi(rest))).c_str());
    } else if (cmd == "count_allocations") { // MODULE
        HMODULE m = module_named(rest);
        answer("ok %d", m ? count_allocations_of(m) : 0);
    } else if (cmd == "pace") {
        g_pace_ms = std::atoi(rest);
        answer("ok");
    } else if (cmd == "sleep") {
        Sleep(static_cast<DWORD>(std::atoi(rest)));
        answer("ok");
    } else {
        return false;
    }
    return true;
}

// The game's memory, its modules and their exports.
bool memory_command(const std::string& cmd, const char* rest) {
    if (cmd == "peek") {
        unsigned address = 0, count = 0;
        std::sscanf(rest, "%x %u", &address, &count);
        answer("ok %s", hex_bytes(address, count).c_str());
    } else if (cmd == "poke") { // ADDR HEXBYTES
        run_poke(rest);
    } else if (cmd == "sym") {
        char module[MAX_PATH] = {}, name[128] = {};
        std::sscanf(rest, "%259s %127s", module, name);
        answer("ok %08X",
               static_cast<unsigned>(reinterpret_cast<uintptr_t>(export_of(module, name))));
    } else if (cmd == "module") {
        MODULEINFO info{};
        HMODULE m = module_named(rest);
        if (m && GetModuleInformation(GetCurrentProcess(), m, &info, sizeof info))
            answer("ok %08X %08X",
                   static_cast<unsigned>(reinterpret_cast<uintptr_t>(info.lpBaseOfDll)),
                   static_cast<unsigned>(info.SizeOfImage));
        else
            answer("ok 00000000 00000000");
    } else if (cmd == "module_file") { // NAME: the file the module was loaded from
        char path[MAX_PATH] = {};
        HMODULE m = module_named(rest);
        if (m && GetModuleFileNameA(m, path, sizeof path))
            answer("ok %s", path);
        else
            answer("ok none");
    } else if (cmd == "load") {
        if (LoadLibraryA((exe_dir() + "\\" + rest).c_str()))
            answer("ok");
        else
            answer("err cannot load %s (error %lu)", rest, GetLastError());
    } else if (cmd == "call") {
        char module[MAX_PATH] = {}, name[128] = {};
        int value = 0;
        std::sscanf(rest, "%259s %127s %d", module, name, &value);
        if (auto fn = reinterpret_cast<IntFn>(export_of(module, name))) {
            fn(value);
            answer("ok");
        } else {
            answer("err no export %s in %s", name, module);
        }
    } else {
        return false;
    }
    return true;
}

// The process's threads and figures, files in the game folder, a tone.
bool process_command(const std::string& cmd, const char* rest) {
    if (cmd == "thread") { // TID: still running?
        const DWORD id = std::strtoul(rest, nullptr, 0);
        HANDLE t = OpenThread(THREAD_QUERY_INFORMATION, FALSE, id);
        DWORD code = 0;
        if (!t)
            answer("ok none");
        else
            answer("ok %s",
                   GetExitCodeThread(t, &code) && code == STILL_ACTIVE ? "running" : "ended");
        if (t)
            CloseHandle(t);
    } else if (cmd == "process") { // [types]
        std::string types;
        if (std::strcmp(rest, "types") == 0 && handle_count(&types) >= 0)
            answer("ok%s", types.c_str());
        else
            answer("%s", process_figures().c_str());
    } else if (cmd == "touch") { // an empty file, the path relative to the game folder
        const std::string path = exe_dir() + "\\" + rest;
        HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            answer("err cannot create %s (error %lu)", path.c_str(), GetLastError());
        } else {
            CloseHandle(h);
            answer("ok");
        }
    } else if (cmd == "write") { // FILE TEXT: the file holds the rest of the line
        run_write(rest);
    } else if (cmd == "tone") {
        answer("%s", tone_command(rest).c_str());
    } else {
        return false;
    }
    return true;
}

// The keyboard, the mouse and the focus.
bool input_command(const std::string& cmd, const char* rest) {
    if (cmd == "key") {
        int vk = 0;
        char state[8] = {};
        std::sscanf(rest, "%i %7s", &vk, state);
        send_key(vk, std::strcmp(state, "down") == 0);
        answer("ok");
    } else if (cmd == "focus") {
        if (std::strcmp(rest, "other") == 0) {
            if (take_focus_away())
                answer("ok");
            else
                answer("err the other window did not come to the front");
        } else {
            take_focus_back();
            answer("ok");
        }
    } else if (cmd == "mouse") { // X Y in the client area
        int x = 0, y = 0;
        std::sscanf(rest, "%d %d", &x, &y);
        if (world::move_cursor(x, y))
            answer("ok");
        else
            answer("err the cursor did not get to %d %d", x, y);
    } else if (cmd == "button") { // N down|up
        int button = -1;
        char state[8] = {};
        std::sscanf(rest, "%d %7s", &button, state);
        if (button < 0 || button > 2)
            answer("err no button %d", button);
        else if (send_button(button, std::strcmp(state, "down") == 0))
            answer("ok");
        else
            answer("err button %d did not go %s", button, state);
    } else if (cmd == "client") {
        int w = 0, h = 0;
        world::client_size(w, h);
        answer("ok %d %d", w, h);
    } else {
        return false;
    }
    return true;
}

// The stand-in world's records and its line of sight.
bool world_command(const std::string& cmd, const char* rest) {
    if (cmd == "trace") {
        answer("ok %s", world::last_trace().c_str());
    } else if (cmd == "counts") {
        answer("ok %s", world::counts().c_str());
    } else if (cmd == "bad_calls") {
        answer("ok %s", world::bad_calls().c_str());
    } else if (cmd == "los") {
        world::LosRequest r{};
        char flags[16] = {};
        int n = 1;
        std::sscanf(rest, "%f %f %f %f %f %f %15s %d", &r.from[0], &r.from[1], &r.from[2], &r.to[0],
                    &r.to[1], &r.to[2], flags, &n);
        for (int i = 0; i < 7; ++i)
            r.flags[i] = flags[i] == '1';
        const unsigned before = world::line_of_sight_calls();
        bool result = false;
        for (int i = 0; i < n; ++i)
            result = world::run_cover_search(r, &tb_sa_cover_search);
        answer("ok result=%d reached=%u args=%s", result, world::line_of_sight_calls() - before,
               world::last_line_of_sight().c_str());
    } else if (cmd == "los_flags") {
        answer("ok %s", entities::last_los_flags().c_str());
    } else if (cmd == "help") {
        answer("ok %u %s", world::help_count(), world::last_help().c_str());
    } else if (cmd == "foreign_target") {
        world::bind_foreign_target(std::atoi(rest));
        answer("ok");
    } else {
        return false;
    }
    return true;
}

// Calls into the simulation library and the loader's log of it.
bool library_command(const std::string& cmd, const char* rest) {
    if (cmd == "ryx_cast") {
        float from[3], dir[3], range = 0;
        int size = 0;
        std::sscanf(rest, "%f %f %f %f %f %f %f %d", &from[0], &from[1], &from[2], &dir[0], &dir[1],
                    &dir[2], &range, &size);
        using CastFn = void (*)(const float*, const float*, float, int, char*, int);
        char text[512] = "no library";
        if (auto cast = reinterpret_cast<CastFn>(export_of("libryx.dll", "tb_ryx_cast")))
            cast(from, dir, range, size, text, sizeof text);
        answer("ok %s", text);
    } else if (cmd == "ryx_place") { // X Y Z: the stand-in library's drone is put there
        float at[3] = {};
        std::sscanf(rest, "%f %f %f", &at[0], &at[1], &at[2]);
        using PlaceFn = void (*)(const float*);
        if (auto place = reinterpret_cast<PlaceFn>(export_of("libryx.dll", "tb_ryx_place"))) {
            place(at);
            answer("ok");
        } else {
            answer("err no library");
        }
    } else if (cmd == "ryx_do") { // EXPORT ARGS: int EXPORT(const char* args, char* out, int size)
        run_ryx_do(rest);
    } else if (cmd.rfind("ryx_video", 0) == 0 || cmd.rfind("ryx_osd_", 0) == 0) {
        answer("%s", video_command(cmd, rest).c_str());
    } else if (cmd == "libryx_log") {
        int level = 0, used = 0;
        std::sscanf(rest, "%d %n", &level, &used);
        if (auto sink = reinterpret_cast<LogSink>(export_of("Tarnfly.asi", "tarnfly_libryx_log"))) {
            sink(nullptr, level, rest + used);
            answer("ok");
        } else {
            answer("err no log export");
        }
    } else {
        return false;
    }
    return true;
}

// What the simulation library recorded.
bool library_text_command(const std::string& cmd, const char* rest) {
    if (cmd == "ryx_state") {
        answer("ok %s", library_text("tb_ryx_state", "no library").c_str());
    } else if (cmd == "ryx_text") { // EXPORT: void EXPORT(char* out, int size) of libryx.dll
        if (export_of("libryx.dll", rest))
            answer("ok %s", library_text(rest, "").c_str());
        else
            answer("err no %s", rest);
    } else if (cmd == "ryx_mouse") {
        answer("ok %s", library_text("tb_ryx_mouse", "no library").c_str());
    } else if (cmd == "ryx_listener") {
        answer("ok %s", library_text("tb_ryx_listener", "no listener").c_str());
    } else if (cmd == "ryx_keys") {
        const std::string keys = library_text("tb_ryx_key_log", "");
        answer("ok%s%s", keys.empty() ? "" : " ", keys.c_str());
    } else if (cmd == "simtime") {
        const auto* t = static_cast<const double*>(export_of("libryx.dll", "tb_ryx_sim_time"));
        answer("ok %.9f", t ? *t : -1.0);
    } else {
        return false;
    }
    return true;
}

// The device: its reset, its failed calls, its counts and draws.
bool device_command(const std::string& cmd, const char* rest) {
    if (cmd == "reset") { // [W H]
        int w = 0, h = 0;
        const int given = std::sscanf(rest, "%d %d", &w, &h);
        if (given > 0 && (given != 2 || w <= 0 || h <= 0)) {
            answer("err reset takes no size or a width and a height");
            return true;
        }
        if (given == 2)
            world::set_back_buffer_size(static_cast<unsigned>(w), static_cast<unsigned>(h));
        tb_sa_release_video_memory();
        answer(world::reset_device() ? "ok" : "err reset failed");
    } else if (cmd == "device_fail") { // KIND N [WxH]
        char kind[32] = {};
        int n = 0;
        unsigned w = 0, h = 0;
        if (std::sscanf(rest, "%31s %d %ux%u", kind, &n, &w, &h) == 3) {
            answer("err device_fail takes a size as WxH");
            return true;
        }
        if (device_hooks::fail_next(kind, n, w, h))
            answer("ok");
        else
            answer("err no call %s", kind);
    } else if (cmd == "device_counts") {
        answer("ok %s", device_hooks::counts().c_str());
    } else if (cmd == "device_probe") {
        answer("ok %s", world::probe_device().c_str());
    } else if (cmd == "draw_calls") {
        answer("ok %s", device_hooks::last_draws().c_str());
    } else {
        return false;
    }
    return true;
}

// The picture: screenshots, images, the test card, the shaders, the device's state check.
bool picture_command(const std::string& cmd, const char* rest) {
    if (cmd == "screenshot") {
        world::request_screenshot(rest);
        answer("ok");
    } else if (cmd == "image") { // save | diff
        answer("%s", image_command(rest).c_str());
    } else if (cmd == "testcard") {
        answer("%s", test_card::command(rest).c_str());
    } else if (cmd == "caps") {
        answer("%s", shader_probe::caps().c_str());
    } else if (cmd == "device_slots") { // PS [VS]
        unsigned ps = 0, vs = 0;
        const int given = std::sscanf(rest, "%u %u", &ps, &vs);
        if (given < 1) {
            answer("err device_slots takes the pixel and vertex shader slots");
            return true;
        }
        device_hooks::set_shader_slots(ps, given == 2 ? vs : ps);
        answer("ok");
    } else if (cmd == "shader") { // FILE PROFILE [MODE]
        answer("%s", shader_probe::compile(rest).c_str());
    } else if (cmd == "check_state") { // [on|off|disturb CHECKPOINT]
        char word[16] = {}, checkpoint[16] = {};
        std::sscanf(rest, "%15s %15s", word, checkpoint);
        const bool on = std::strcmp(word, "on") == 0;
        if (!word[0]) {
            answer("ok %s", state_check::report().c_str());
        } else if (on || std::strcmp(word, "off") == 0) {
            state_check::arm(on);
            answer("ok");
        } else if (std::strcmp(word, "disturb") == 0 && state_check::disturb(checkpoint)) {
            answer("ok");
        } else {
            answer("err check_state %s", rest);
        }
    } else {
        return false;
    }
    return true;
}

bool run_command(const std::string& line) {
    char verb[32] = {};
    std::sscanf(line.c_str(), "%31s", verb);
    const std::string cmd = verb;
    const char* rest = line.c_str() + std::min(line.size(), cmd.size() + 1);
    if (cmd == "quit") {
        answer("ok");
        return false;
    }
    if (pass_command(cmd, rest) || memory_command(cmd, rest) || process_command(cmd, rest) ||
        input_command(cmd, rest) || world_command(cmd, rest) || library_command(cmd, rest) ||
        library_text_command(cmd, rest) || device_command(cmd, rest) || picture_command(cmd, rest))
        return true;
    std::string reply;
    if (hazards::command(cmd, rest, reply) || player::command(cmd, rest, reply) ||
        anims::command(cmd, rest, reply) || entities::command(cmd, rest, reply))
        answer("%s", reply.c_str());
    else
        answer("err unknown command %s", verb);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    bool device = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--other-version") {
            poke(0x82457C, {0, 0, 0, 0});
        } else if (arg == "--no-device") {
            device = false;
        } else if (arg == "--focus-thief") {
            return run_focus_thief();
        } else if (arg == "--desktop" && i + 1 < argc) {
            // A desktop of its own keeps this game's key state apart from other programs'.
            g_desktop = argv[i + 1];
            HDESK desk = CreateDesktopA(argv[++i], nullptr, nullptr, 0, GENERIC_ALL, nullptr);
            if (!desk || !SetThreadDesktop(desk)) {
                answer("err no desktop");
                return 1;
            }
            start_process_desktop();
        } else if (arg == "--poke" && i + 1 < argc) {
            const std::string spec = argv[++i];
            const size_t eq = spec.find('=');
            poke(static_cast<uint32_t>(std::stoul(spec.substr(0, eq), nullptr, 16)),
                 parse_hex(spec.substr(eq + 1)));
        }
    }
    const std::string failed = world::open_window(device);
    if (!failed.empty()) {
        answer("err %s", failed.c_str());
        return 1;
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
    world::close_window();
    return 0;
}
