// The stand-in game's image: code and data at the addresses of the 1.0 US executable.
// Everything here lies in section .sa, which the linker script places at 0x401000 and which
// reaches 0xD00000. Pieces go in increasing address order; gaps inside a routine are filled
// with NOPs so execution runs through them, gaps between routines with INT3.
//
// Each call site is a CALL rel32 to the vanilla address with the game's argument passing
// around it: it pushes (and sets ECX to) what the game passes there, as its comment says, and
// where the game's function answers something, the code checks the answer. Each vanilla
// address jumps to a stand-in function (tb_*) of the C++ side, which checks what it was given
// against what its caller passed: a mismatch is a bad call (world::bad_call), so a plug-in's
// hook that drops, shifts or changes an argument on its way shows.
// Around the sites where plug-ins draw, the code also calls the stand-in's device state check
// (tb_state_mark_*, tb_state_check_*; the scene's mark is at the end of the scene function),
// which does nothing until it is armed.

    .section .sa,"xw"
    .set BASE, 0x401000

    .macro AT address, fill=0xCC
    .org \address - BASE, \fill
    .endm

    .macro STANDIN address, target
    AT \address
    jmp \target
    .endm

    // After a call: unless EAX holds expected (an operand), a bad call of the function named
    // what, whose answer was not what the game expects.
    .macro CHECK_ANSWER what, expected
    cmpl \expected, %eax
    je .Lanswered\@
    pushl %eax
    pushl $.Lwhat\@
    call _tb_sa_bad_answer          // (const char* what, answer)
    addl $8, %esp
    .section .rdata,"dr"
.Lwhat\@:
    .asciz "\what"
    .section .sa,"xw"
.Lanswered\@:
    .endm

    STANDIN 0x4087E0, _tb_request_model       // (model id, flags)
    STANDIN 0x4094B0, _tb_area_change         // removes the buildings not in (int area)
    STANDIN 0x40EA10, _tb_load_requested_models // (int)
    STANDIN 0x40EB70, _tb_load_scene_at       // (const CVector*)
    STANDIN 0x410AD0, _tb_load_collision_at   // (const CVector*)
    STANDIN 0x4154A0, _tb_hide_peds           // the camera's test of the pedestrians near it
    STANDIN 0x431F80, _tb_create_vehicle      // (model, x, y, z, int): the vehicle or null
    STANDIN 0x43E0C0, _tb_set_heading         // member function (float heading)
    STANDIN 0x446F90, _tb_matrix_to_model     // member of an entity: its matrix to its model
    STANDIN 0x447790, _tb_draw_garage_text
    STANDIN 0x455000, _tb_draw_pickup_text
    STANDIN 0x457380, _tb_create_pickup       // (x, y, z, weapon, type, ammo, int, int)

// 0x4B5AC0: the damage response calculator's working out of a hit, a member function of the
// calculator (pedestrian, response, bool speak).
    AT 0x4B5AC0
    .byte 0x64, 0xA1, 0x00, 0x00, 0x00, 0x00 // mov eax, fs:[0]
    jmp _tb_compute_damage_response

    STANDIN 0x4D15E0, _tb_first_association   // (clump)
    STANDIN 0x4D3990, _tb_anim_block_index    // (const char* name)
    STANDIN 0x4D3FB0, _tb_anim_add_ref        // (block index)
    STANDIN 0x4D3FD0, _tb_anim_remove_ref     // (block index)
    STANDIN 0x4D42F0, _tb_find_anim           // (name, block entry)
    STANDIN 0x4D4410, _tb_blend_hierarchy     // (clump, hierarchy, flags, float delta)
    STANDIN 0x4D4610, _tb_blend_by_id         // (clump, group, id, float delta)
    STANDIN 0x4D6400, _tb_bone_frame_data     // (clump, bone id)
    STANDIN 0x4D6AB0, _tb_next_association    // (association)

// The game's audio code reads the camera through 85 instructions, each with a four-byte address
// operand: loads of the camera's matrix pointer field (group 0: mov eax|ecx|esi, [camera + 20]),
// moves of its placement position's address (group 1: mov eax|ecx|edx, camera + 4), pushes of
// its view matrix's address (group 2: push camera matrix) and moves of its own address (group 3:
// mov ecx, camera). Each instruction stands at its address with the game's bytes (the operand at
// the address a site names, the opcode or ModRM byte just before it) and is followed by the few
// bytes that hand what it produced on in EAX and return: _tb_sa_audio_site runs one through its
// address. Each site also adds its entry to tb_audio_sites in .rdata: the operand's address, the
// byte before it, its group and two bytes of padding; in address order.
    .set CAMERA, 0xB6F028
    .set CAMERA_PLACEMENT, 0xB6F02C     // camera + 4: three floats
    .set CAMERA_MATRIX_FIELD, 0xB6F03C  // camera + 20: the matrix pointer
    .set CAMERA_MATRIX, 0xB6F99C        // the camera's view matrix
    .set SCENE_CAMERA, 0xC1703C         // the scene's RwCamera* (see there)
    .set AUDIO_ENGINE, 0xB6BC90         // the audio engine (its members here read nothing of it)

    .macro AUDIO_SITE operand, byte, group, value
    .if (\byte == 0x0D) || (\byte == 0x35)
    AT (\operand-2)
    .byte 0x8B, \byte                   // mov ecx|esi, [value]
    .else
    AT (\operand-1)
    .byte \byte                         // mov eax, [value]; mov eax|ecx|edx, value; push value
    .endif
    .long \value
    .if (\byte == 0x0D) || (\byte == 0xB9)
    movl %ecx, %eax
    .elseif \byte == 0x35
    movl %esi, %eax
    .elseif \byte == 0xBA
    movl %edx, %eax
    .elseif \byte == 0x68
    popl %eax
    .endif
    ret
    .section .rdata,"dr"
    .long \operand
    .byte \byte, \group, 0, 0
    .section .sa,"xw"
    .endm

    .macro MATRIX_FIELD operand, byte
    AUDIO_SITE \operand, \byte, 0, CAMERA_MATRIX_FIELD
    .endm
    .macro PLACEMENT operand, byte
    AUDIO_SITE \operand, \byte, 1, CAMERA_PLACEMENT
    .endm
    .macro VIEW_MATRIX operand, byte
    AUDIO_SITE \operand, \byte, 2, CAMERA_MATRIX
    .endm
    .macro CAMERA_SELF operand, byte
    AUDIO_SITE \operand, \byte, 3, CAMERA
    .endm

    .section .rdata,"dr"
    .balign 4
    .globl _tb_audio_sites
_tb_audio_sites:
    .section .sa,"xw"
    MATRIX_FIELD 0x4D705C, 0x0D
    PLACEMENT 0x4D706D, 0xB8
    PLACEMENT 0x4D7096, 0xB8
    MATRIX_FIELD 0x4D7306, 0xA1
    PLACEMENT 0x4D7314, 0xB8
    VIEW_MATRIX 0x4D8119, 0x68
    MATRIX_FIELD 0x4D8131, 0xA1
    PLACEMENT 0x4D815B, 0xB8
    MATRIX_FIELD 0x4D81B6, 0x0D
    PLACEMENT 0x4D81C2, 0xBA
    VIEW_MATRIX 0x4D8255, 0x68
    MATRIX_FIELD 0x4D826B, 0xA1
    PLACEMENT 0x4D8291, 0xB8
    MATRIX_FIELD 0x4DF371, 0xA1
    PLACEMENT 0x4DF37F, 0xB8
    MATRIX_FIELD 0x4DF48A, 0xA1
    PLACEMENT 0x4DF498, 0xB8
    MATRIX_FIELD 0x4DF57A, 0xA1
    PLACEMENT 0x4DF588, 0xB8
    MATRIX_FIELD 0x4DF9D2, 0xA1
    PLACEMENT 0x4DF9E0, 0xB8
    MATRIX_FIELD 0x4E51B7, 0x35
    PLACEMENT 0x4E51C3, 0xB9
    PLACEMENT 0x4E5217, 0xB9
    MATRIX_FIELD 0x4E61DF, 0xA1
    PLACEMENT 0x4E61EB, 0xB9
    MATRIX_FIELD 0x4E673D, 0xA1
    PLACEMENT 0x4E6749, 0xBA
    MATRIX_FIELD 0x4EF8B2, 0xA1
    PLACEMENT 0x4EF8C0, 0xB8
    MATRIX_FIELD 0x4EF956, 0xA1
    PLACEMENT 0x4EF964, 0xB8
    MATRIX_FIELD 0x4EF9C2, 0xA1
    PLACEMENT 0x4EF9D0, 0xB8
    STANDIN 0x4F5B20, _tb_radio_on            // member of a vehicle's audio entity
    STANDIN 0x4F5B60, _tb_radio_off           // member of a vehicle's audio entity

    MATRIX_FIELD 0x4F8BB0, 0xA1
    PLACEMENT 0x4F8BBC, 0xBA
    VIEW_MATRIX 0x4FD3A9, 0x68
    MATRIX_FIELD 0x4FD3B7, 0xA1
    PLACEMENT 0x4FD3C3, 0xB9
    MATRIX_FIELD 0x4FD522, 0xA1
    PLACEMENT 0x4FD53B, 0xBA
    VIEW_MATRIX 0x4FDAA8, 0x68
    MATRIX_FIELD 0x4FDAB6, 0xA1
    PLACEMENT 0x4FDAC2, 0xB9
    MATRIX_FIELD 0x4FDC2A, 0xA1
    PLACEMENT 0x4FDC43, 0xBA
    MATRIX_FIELD 0x4FE2E9, 0xA1
    PLACEMENT 0x4FE2F5, 0xBA
    VIEW_MATRIX 0x4FE52E, 0x68
    MATRIX_FIELD 0x4FE53C, 0xA1
    PLACEMENT 0x4FE548, 0xB9
    MATRIX_FIELD 0x4FE7E7, 0xA1
    PLACEMENT 0x4FE7F3, 0xBA
    VIEW_MATRIX 0x4FEA38, 0x68
    MATRIX_FIELD 0x4FEA46, 0xA1
    PLACEMENT 0x4FEA52, 0xB9
    MATRIX_FIELD 0x4FECC1, 0xA1
    PLACEMENT 0x4FECCD, 0xBA
    VIEW_MATRIX 0x4FEF1A, 0x68
    MATRIX_FIELD 0x4FEF28, 0xA1
    PLACEMENT 0x4FEF34, 0xB9
    MATRIX_FIELD 0x4FF11E, 0xA1
    PLACEMENT 0x4FF12A, 0xBA
    VIEW_MATRIX 0x4FF3D0, 0x68
    MATRIX_FIELD 0x4FF3DE, 0xA1
    PLACEMENT 0x4FF3EA, 0xB9
    MATRIX_FIELD 0x4FF664, 0xA1
    PLACEMENT 0x4FF670, 0xBA
    VIEW_MATRIX 0x4FFA57, 0x68
    MATRIX_FIELD 0x4FFA65, 0xA1
    PLACEMENT 0x4FFA71, 0xB9

// 0x502350: the vehicle audio's processing: the radio goes on in the vehicle the player got
// into and off in the one he left.
    AT 0x502350
_tb_sa_vehicle_audio:
    pushl $1
    call _tb_radio_change           // the audio entity of the vehicle he got into, or null
    addl $4, %esp
    testl %eax, %eax
    jz 1f
    movl %eax, %ecx
    AT 0x50237C, 0x90
    call 0x4F5B20                   // radio on: thiscall on the audio entity, void ()
1:
    pushl $0
    call _tb_radio_change           // the audio entity of the vehicle he left, or null
    addl $4, %esp
    testl %eax, %eax
    jz 2f
    movl %eax, %ecx
    AT 0x5023A3, 0x90
    call 0x4F5B60                   // radio off: thiscall on the audio entity, void ()
2:
    ret

    MATRIX_FIELD 0x505C06, 0xA1
    PLACEMENT 0x505C20, 0xB8
    CAMERA_SELF 0x505C64, 0xB9
    MATRIX_FIELD 0x505D57, 0xA1
    PLACEMENT 0x505D65, 0xB8
    CAMERA_SELF 0x505DDB, 0xB9
    MATRIX_FIELD 0x5061A6, 0xA1
    PLACEMENT 0x5061B4, 0xB8
    CAMERA_SELF 0x50622A, 0xB9
    MATRIX_FIELD 0x506529, 0x0D
    PLACEMENT 0x506535, 0xB8
    PLACEMENT 0x506557, 0xB8
    PLACEMENT 0x506587, 0xB8
    PLACEMENT 0x5065B3, 0xB8

    .section .rdata,"dr"
    .globl _tb_audio_sites_end
_tb_audio_sites_end:
    .section .sa,"xw"

// Runs one of the sites above through its address (uint32_t start, cdecl) and answers what its
// instruction produced. ESI, which one of them loads, is kept for the caller.
    .globl _tb_sa_audio_site
_tb_sa_audio_site:
    pushl %esi
    movl 8(%esp), %eax
    call *%eax
    popl %esi
    ret

    STANDIN 0x506EA0, _tb_frontend_sound      // member of the audio engine (id, float, float)
    STANDIN 0x506EB0, _tb_collision_sound     // member of the audio engine (ten arguments)
    STANDIN 0x507030, _tb_draw_radio_name     // member of the audio engine

    STANDIN 0x50AFA0, _tb_camera_copy_matrix_to_rw // member of the camera (bool)
    STANDIN 0x5150E0, _tb_camera_update_matrix  // member of the camera (bool, bool)

// 0x5170C0: the camera's near-clip work, which ends by testing the pedestrians near the
// camera: those it is inside are hidden.
    AT 0x5170C0
_tb_sa_camera_near_clip:
    pushl $0x497423F0               // a float local, nearest = 999999.0
    movl %esp, %eax
    pushl %eax                      // float* nearest
    pushl $CAMERA_MATRIX + 16       // const CVector* direction: the camera's forward row
    pushl $CAMERA_MATRIX + 48       // const CVector* position: its position row
    AT 0x517115, 0x90
    call 0x4154A0                   // bool (position, direction, nearest)
    movzbl %al, %eax
    movl %eax, _tb_hide_peds_answer // what the call answered, for the stand-in's state
    addl $16, %esp
    ret

// 0x52C900: the camera's processing, which sets the draw field of view.
    AT 0x52C900
    .globl _tb_sa_camera_process
_tb_sa_camera_process:
    call _tb_camera_follow          // the game's own camera: behind CJ
    pushl _tb_fov_request           // float, degrees
    AT 0x52C976, 0x90
    call 0x6FF410                   // set fov: void (float)
    addl $4, %esp
    ret

    STANDIN 0x532B00, _tb_update_model_frame  // member of an entity
    STANDIN 0x532B20, _tb_update_skeleton     // member of an entity: its bone matrices

// 0x53BEE0: the per-frame process function. The pad update is called from inside it at
// 0x53BEE6, then the camera, pedestrians, the cover search, the world's processing and the
// audio's run.
    AT 0x53BEE0
    .globl _tb_sa_game_process
_tb_sa_game_process:
    call _tb_process_begin          // 0x53BEE0, 5 bytes
    nop
    AT 0x53BEE6, 0x90
    call 0x541DD0                   // pad update: void ()
    call _tb_camera_runs            // the camera is not processed while the world stands still
    testl %eax, %eax
    jz 1f
    call 0x52C900                   // camera
1:
    call 0x5170C0                   // pedestrians
    call 0x62C000                   // cover search
    call 0x5684A0                   // the world
    call _tb_audio_service          // the audio: its camera reads run through their addresses
    call _tb_process_end
    ret

    STANDIN 0x53DF40, _tb_render_scene
    STANDIN 0x53E170, _tb_render_effects

// 0x53E230: the 2D drawing of the game loop. The garage text is the kept layer's checkpoint
// (marked in the five bytes before its call), and the game's text flush follows it.
    AT 0x53E230
_tb_sa_render_2d:
    pushl $1
    call _tb_in_render_2d           // the stand-in's own mark: the 2D drawing runs
    addl $4, %esp
    AT 0x53E298, 0x90
    call 0x455000                   // pickup text: void ()
    movl $AUDIO_ENGINE, %ecx        // the audio engine
    AT 0x53E4FA, 0x90
    call 0x507030                   // its radio station name: thiscall, void ()
    call 0x58FAE0                   // HUD, at 0x53E4FF: void ()
    AT 0x53E513, 0x90
    pushl $1                        // true: the big messages too
    call 0x69EFC0                   // messages: void (bool), at 0x53E515
    addl $4, %esp
    call _tb_state_mark_kept        // at 0x53E51D
    AT 0x53E522, 0x90
    call 0x447790                   // garage text: void ()
    call _tb_state_check_kept
    call 0x719840                   // text flush
    pushl $0
    call _tb_in_render_2d
    addl $4, %esp
    ret

// 0x53E770: the menu (front-end) loop's per-frame routine.
    AT 0x53E770
    .globl _tb_sa_frontend_idle
_tb_sa_frontend_idle:
    call _tb_frontend_begin
    AT 0x53E78B, 0x90
    call 0x541DD0                   // pad update: void ()
    call _tb_state_mark_menu        // checked as the end of frame begins
    pushl SCENE_CAMERA              // RwCamera*: the scene's camera
    AT 0x53E87D, 0x90
    call 0x7EE180                   // camera end of frame: RwCamera* (RwCamera*)
    addl $4, %esp
    CHECK_ANSWER end_update, SCENE_CAMERA // it answers its camera
    ret

// 0x53E920: the game loop's per-frame routine.
    AT 0x53E920
    .globl _tb_sa_idle
_tb_sa_idle:
    call _tb_idle_begin
    AT 0x53E981, 0x90
    call 0x53BEE0                   // per-frame process function: void ()
    AT 0x53E9EC, 0x90
    pushl $_tb_mouse_position       // const RwV2d*: the centre of the screen
    call 0x6194A0                   // set mouse position: void (pointer), at 0x53E9F1
    popl %ecx
    pushl %eax                      // what a plug-in answered, kept over the next two calls
    AT 0x53E9F9, 0x90
    call 0x5556E0                   // construct the render list: void ()
    AT 0x53EA03, 0x90
    call 0x563430                   // pedestrians after their pre-render step: void ()
    popl %eax
    movl %eax, _tb_mouse_answer
    AT 0x53EABF, 0x90
    call 0x53DF40                   // scene: void ()
    AT 0x53EAD3, 0x90
    call 0x53E170                   // effects, with the scene still open: void ()
    call _tb_state_check_scene      // after what a plug-in drew over the scene and the effects
    AT 0x53EB00, 0x90
    call 0x53E230                   // 2D drawing
    AT 0x53EBA2, 0x90
    call 0x58D490                   // HUD after the fade: void ()
    pushl $0                        // false: no big messages after the fade
    call 0x69EFC0                   // messages after the fade: void (bool), at 0x53EBA9
    addl $4, %esp
    call _tb_bind_foreign_target    // another plug-in's render target, when asked for
    call _tb_state_mark_frame       // checked as the end of frame begins
    pushl SCENE_CAMERA              // RwCamera*: the scene's camera
    AT 0x53EBF5, 0x90
    call 0x7EE180                   // camera end of frame: RwCamera* (RwCamera*)
    addl $4, %esp
    CHECK_ANSWER end_update, SCENE_CAMERA // it answers its camera
    ret

    STANDIN 0x53FB70, _tb_get_pad             // (int)
    STANDIN 0x541DD0, _tb_update_pads
    STANDIN 0x5429F0, _tb_apply_move_force    // member of a physical entity (fx, fy, fz)
    STANDIN 0x54FF60, _tb_ped_handle          // CPed* -> pool handle
    STANDIN 0x54FF90, _tb_ped_from_handle     // pool handle -> CPed*, null when gone
    STANDIN 0x54FFC0, _tb_vehicle_handle
    STANDIN 0x54FFF0, _tb_vehicle_from_handle
    STANDIN 0x550020, _tb_object_handle
    STANDIN 0x550050, _tb_object_from_handle
    STANDIN 0x5556E0, _tb_construct_render_list
    STANDIN 0x563220, _tb_add_entity          // (entity)
    STANDIN 0x563280, _tb_remove_entity       // (entity)
    STANDIN 0x563430, _tb_peds_after_prerender

// 0x5684A0: the world's processing: the player's control processing through his virtual
// table (slot 0x86D190), the vehicle audio, then where the player is, asked of the three
// find-player functions for the local player and for a second one; the answers go to the
// population, the collision and the streaming.
    AT 0x5684A0
_tb_sa_world_process:
    call _tb_camera_runs            // nothing moves while the world stands still
    testl %eax, %eax
    jz 1f
    call _tb_player_to_process
    testl %eax, %eax
    jz 1f
    movl %eax, %ecx
    movl (%ecx), %eax
    call *0x28(%eax)                // per-frame control processing: thiscall, void ()
1:
    call 0x502350                   // vehicle audio
    pushl $-1
    pushl $_tb_player_coors
    call 0x56E010                   // find player coors: CVector* (CVector* out, int player)
    addl $8, %esp
    CHECK_ANSWER coors, $_tb_player_coors // it answers out
    pushl $1
    pushl $_tb_second_player_coors
    call 0x56E010
    addl $8, %esp
    CHECK_ANSWER coors, $_tb_second_player_coors
    pushl $0
    call 0x56E250                   // centre of the world: CVector* (int player)
    movl %eax, _tb_centre_answer
    movl $1, (%esp)
    call 0x56E250
    movl %eax, _tb_second_centre_answer
    movl $-1, (%esp)
    call 0x56E320                   // centre of the world without the sniper shift (player)
    movl %eax, _tb_stream_answer
    movl $1, (%esp)
    call 0x56E320
    movl %eax, _tb_second_stream_answer
    addl $4, %esp
    call _tb_world_step
    ret
    STANDIN 0x56A490, _tb_line_of_sight       // bool (from&, to&, seven bools)
    STANDIN 0x56BA00, _tb_process_line_of_sight // (start&, end&, colpoint&, entity*&, 8 bools)
// 0x56E010: where the player is (CVector* out, int player); answers out.
    AT 0x56E010
    .byte 0x8B, 0x44, 0x24, 0x08    // mov eax, [esp+8]
    .byte 0x33, 0xD2                // xor edx, edx
    jmp _tb_find_player_coors

    STANDIN 0x56E0D0, _tb_find_player_vehicle // (int, bool)
    STANDIN 0x56E210, _tb_find_player_ped     // (int)

// 0x56E250: the centre of the world for a player (int player); answers a position pointer.
    AT 0x56E250
    .byte 0x8B, 0x44, 0x24, 0x04    // mov eax, [esp+4]
    .byte 0x85, 0xC0                // test eax, eax
    jmp _tb_find_player_centre

// 0x56E320: the same without the sniper's shift (int player).
    AT 0x56E320
    .byte 0xA0, 0xC1, 0x90, 0x96, 0x00 // mov al, [0x9690C1]
    jmp _tb_find_player_centre_no_sniper
    STANDIN 0x588BE0, _tb_show_help_message   // (text, bool, bool, bool)
    STANDIN 0x58D490, _tb_draw_hud_after_fade
    STANDIN 0x58FAE0, _tb_draw_hud
    STANDIN 0x5E01C0, _tb_bone_position       // member of a pedestrian (CVector*, bone, bool)
    STANDIN 0x5E4280, _tb_bone_position_fast  // the same, for a skin already updated
    STANDIN 0x601640, _tb_flush_tasks         // member of a task manager (bool at once)
    STANDIN 0x609F10, _tb_set_wanted_level    // member of the player (int level)
    STANDIN 0x6181D0, _tb_look_at_query       // member of the look-at manager (pedestrian)
    STANDIN 0x6194A0, _tb_set_mouse_position

// 0x62C000: the cover search of the pedestrian AI, testing a line of sight.
    AT 0x62C000
    .globl _tb_sa_cover_search
_tb_sa_cover_search:
    .irp i, 6, 5, 4, 3, 2, 1, 0
    movzbl _tb_los_flags+\i, %eax
    pushl %eax
    .endr
    pushl $_tb_los_to               // const CVector& to
    pushl $_tb_los_from             // const CVector& from
    AT 0x62C0A3, 0x90
    call 0x56A490                   // line of sight: bool (from, to, seven bools)
    addl $36, %esp
    movb %al, _tb_los_result
    ret

    STANDIN 0x6470E0, _tb_driver_task_construct // the set-in-as-driver task: (vehicle, int)
    STANDIN 0x647170, _tb_driver_task_destroy
    STANDIN 0x64B950, _tb_driver_task_process   // (pedestrian)
    STANDIN 0x69EFC0, _tb_draw_messages
    STANDIN 0x6AF420, _tb_place_on_road         // member of a vehicle
    STANDIN 0x6D7C90, _tb_vehicle_damage        // member of a vehicle (attacker, weapon,
                                                // intensity, x, y, z)
    STANDIN 0x6EB690, _tb_water_level           // (x, y, z, float* level, bool, CVector*)
    STANDIN 0x6FF410, _tb_set_fov             // (float)
    STANDIN 0x719840, _tb_flush_text
    STANDIN 0x734A40, _tb_bone_hierarchy      // (clump)
    STANDIN 0x736A50, _tb_add_explosion       // (victim, creator, type, x, y, z, time, ...)
    STANDIN 0x73A530, _tb_ped_damage_event    // (victim, attacker, weapon, damage, part, dir)

// 0x73B550: a weapon's bullet impact, a member of the weapon (shooter, victim, start, end,
// colpoint, increment). It opens with the game's two pushes, which a detour copies; the
// stand-in takes them back before its body.
    AT 0x73B550
    .byte 0x6A, 0xFF                      // push -1
    .byte 0x68, 0x50, 0x8E, 0x84, 0x00    // push 0x848E50
    addl $8, %esp
    jmp _tb_bullet_impact
    STANDIN 0x7C5120, _tb_hierarchy_matrices  // (bone hierarchy)
    STANDIN 0x7C51A0, _tb_bone_index          // (bone hierarchy, bone id)
    STANDIN 0x7EE180, _tb_camera_end_update   // RwCamera* (RwCamera*)
    STANDIN 0x7EE1D0, _tb_rw_camera_set_near_clip // (RwCamera*, float)

// 0x7F7F70: the release of video memory before a device reset.
    AT 0x7F7F70
    .globl _tb_sa_release_video_memory
_tb_sa_release_video_memory:
    .byte 0x53                      // push ebx
    .byte 0x83, 0xC9, 0xFF          // or ecx, -1
    .byte 0x33, 0xDB                // xor ebx, ebx
    call _tb_release_video_memory
    popl %ebx
    ret

// 0x7F9D50: returns the game's Direct3D 9 device.
    AT 0x7F9D50
    movl _tb_device, %eax
    ret

// 0x82457C: the 1.0 US marker.
    AT 0x82457C, 0
    .long 0x94BF

// 0x86D168: the player pedestrian's virtual table; its slot at 0x86D190 (10) is his per-frame
// control processing, slot 14 moves him.
    AT 0x86D168, 0
    .fill 10, 4, 0
    .long _tb_player_process_control // 0x86D190
    .fill 3, 4, 0
    .long _tb_entity_teleport        // 0x86D1A0
    .fill 17, 4, 0

// 0x871120: the automobiles' virtual table, the first word of every ordinary car; slot 14 moves
// it.
    AT 0x871120, 0
    .fill 14, 4, 0
    .long _tb_entity_teleport        // 0x871158
    .fill 17, 4, 0

// 0x8D5038: the current draw field of view.
    AT 0x8D5038, 0
    .float 70.0

// 0x9690C1: a flag byte that the centre of the world without the sniper's shift reads first.
    AT 0x9690C1, 0
    .byte 0

// 0x9788C0: the pickups, 620 of 32 bytes (the type byte at 28, so at 0x9788DC + 32 * i).
    AT 0x9788C0, 0
    .fill 620 * 32, 1, 0

// 0xA43088: replay mode.
    AT 0xA43088, 0
    .byte 0

// 0xA476AC: the mission flag's offset into the script variables at 0xA49960; the variable
// there is not 0 while a mission runs.
    AT 0xA476AC, 0
    .long 0x664
    AT 0xA49960, 0
_tb_script_space:

// 0xA9B0C8: the model information array, a pointer per model index (null: no model).
    AT 0xA9B0C8, 0
    .fill 20000, 4, 0

// 0xB5D4A0: the animation block table, 180 entries of 32 bytes, filled at start.
    AT 0xB5D4A0, 0
    .fill 180 * 32, 1, 0

// 0xB6F028: the game camera. At 4 its placement position (three floats, kept equal to its
// matrix's position row; the heading at 16 stays 0), at 20 the pointer to its matrix, which is
// its own view matrix at 0xB6F99C (rows right, forward, up and position at 0, 16, 32 and 48);
// its RenderWare camera's pointer at 0xB6F97C.
    AT 0xB6F028, 0
    .long 0                         // no virtual table
    .float 0.0, 0.0, 0.0            // placement position
    .float 0.0                      // heading
    .long CAMERA_MATRIX             // 0xB6F03C: the matrix pointer
    AT 0xB6F97C, 0
    .long _tb_rw_camera

// 0xB70152, 0xB70153: the game clock's minute and hour (12:00 at start).
    AT 0xB70152, 0
    .byte 0, 12

// 0xB71F80: the fires, 60 of 40 bytes; 0xB72914: the current area (0 outside).
    AT 0xB71F80, 0
    .fill 60 * 40, 1, 0
    AT 0xB72914, 0
    .long 0

// 0xB733A8: the Esc key's state in the current keyboard state.
    AT 0xB733A8, 0
    .globl _tb_esc_key
_tb_esc_key:
    .short 0

// 0xB7CB49 the timer's user pause, 0xB7CB64 time scale, 0xB7CB84 game time in milliseconds.
    AT 0xB7CB64, 0
    .float 1.0

// 0xC15448: the look-at manager (its query needs nothing of it).
    AT 0xC15448, 0
    .fill 64, 1, 0

// 0xC1703C: the scene's RenderWare camera, the one the game draws through (its view window
// at byte 104, the float at 108 its height).
    AT 0xC1703C, 0
    .long _tb_render_camera

// 0xC812F0: the wind's strength (0 to 1); 0xC813E0: its direction, x and y (north-east).
    AT 0xC812F0, 0
    .float 0.0
// 0xC81318 forced weather (-1: none), 0xC8131C next, 0xC81320 current (16-bit types).
    AT 0xC81318, 0
    .short -1
    AT 0xC8131C, 0
    .short 0
    AT 0xC81320, 0
    .short 0
    AT 0xC813E0, 0
    .float 0.7071, 0.7071

// 0xC886B4 and 0xC886C4: the frame's lighting colours (RGB floats): the directional light's,
// and the ambient light's for pedestrians, vehicles and objects.
    AT 0xC886B4, 0
    .float 0.5, 0.5, 0.5
    AT 0xC886C4, 0
    .float 0.8, 0.8, 0.8

// 0xC88950: the explosions, 16 slots of 124 bytes.
    AT 0xC88950, 0
    .fill 16 * 124, 1, 0

    .org 0xD00000 - BASE, 0
