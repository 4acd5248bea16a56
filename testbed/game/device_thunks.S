// Timing thunks for the Direct3D objects' methods: thunk i stands in a method table in place of
// tb_dt_original[i]. It asks tb_dt_enter whether to time this call (which then starts the clock
// and puts tb_dt_after in place of the caller's return address), then goes on into the original
// with the caller's stack as it was, so every method's arguments pass through unchanged, however
// many there are. tb_dt_after stops the clock and returns to the caller. The methods are
// stdcall and return in EAX (and EDX), which both paths keep.
//
//   void* tb_dt_enter(unsigned index, void** return_slot);  the method to run
//   void* tb_dt_leave();                                    the caller's return address

    .text
    .globl _tb_dt_thunks
    .globl _tb_dt_after
    .p2align 4
_tb_dt_thunks:
    .set index, 0
    .rept 512
    .p2align 4
    pushl $index
    jmp dt_common
    .set index, index + 1
    .endr

dt_common:
    // [esp] index, [esp+4] the caller's return address, then the method's arguments
    pushl %eax
    pushl %ecx
    pushl %edx
    leal 16(%esp), %eax             // the return address's slot
    pushl %eax
    pushl 16(%esp)                  // the index
    call _tb_dt_enter
    addl $8, %esp
    movl %eax, 12(%esp)             // the method, in the index's slot
    popl %edx
    popl %ecx
    popl %eax
    ret                             // into the method

_tb_dt_after:
    // the method has returned and removed its arguments
    pushl %eax                      // room for the caller's return address
    pushl %eax
    pushl %edx
    pushl %ecx
    call _tb_dt_leave
    movl %eax, 12(%esp)
    popl %ecx
    popl %edx
    popl %eax
    ret
