// The stand-in game's image: code and data at the addresses of the 1.0 US executable.
// Everything here lies in section .sa, which the linker script places at 0x401000 and which
// reaches 0xD00000. Pieces go in increasing address order; gaps inside a routine are filled
// with NOPs so execution runs through them.

    .section .sa,"xw"
    .set BASE, 0x401000

// 0x53BEE0: the per-frame process function. The pad update is called from inside it at
// 0x53BEE6.
    .org 0x53BEE0 - BASE
    .globl _tb_sa_game_process
_tb_sa_game_process:
    call _tb_process_begin          // 0x53BEE0, 5 bytes
    nop                             // 0x53BEE5
    .org 0x53BEE6 - BASE, 0x90
    call 0x541DD0                   // pad update
    call _tb_process_end
    ret

// 0x53E770: the menu (front-end) loop's per-frame routine.
    .org 0x53E770 - BASE, 0xCC
    .globl _tb_sa_frontend_idle
_tb_sa_frontend_idle:
    call _tb_frontend_begin
    .org 0x53E78B - BASE, 0x90
    call 0x541DD0                   // pad update
    call _tb_frontend_end
    ret

// 0x53E920: the game loop's per-frame routine.
    .org 0x53E920 - BASE, 0xCC
    .globl _tb_sa_idle
_tb_sa_idle:
    call _tb_idle_begin
    .org 0x53E981 - BASE, 0x90
    call 0x53BEE0                   // per-frame process function
    call _tb_idle_end
    ret

// 0x541DD0: the pad update.
    .org 0x541DD0 - BASE, 0xCC
    jmp _tb_update_pads

// 0x82457C: the 1.0 US marker.
    .org 0x82457C - BASE, 0
    .long 0x94BF

    .org 0xD00000 - BASE, 0
