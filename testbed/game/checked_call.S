// tb_checked_call: calls a function with its arguments as the game's code would, and answers by
// how much the stack pointer differs after the call from where that calling convention leaves
// it, so that a stand-in's convention can be checked through its address.
//
//   int tb_checked_call(void* fn, void* this_ecx, const uint32_t* args, int count,
//                       int callee_cleans, uint32_t* eax_out)
//
// The arguments are pushed last first (args[0] ends on top), ECX holds this_ecx. The answer is
// 0 when the callee removed exactly 4 * count bytes (callee_cleans) or none (otherwise); the
// stack is put right again in either case.

    .text
    .globl _tb_checked_call
_tb_checked_call:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 16(%ebp), %esi             // args
    movl 20(%ebp), %eax             // count
1:
    testl %eax, %eax
    jz 2f
    decl %eax
    pushl (%esi,%eax,4)
    jmp 1b
2:
    movl %esp, %edi                 // the stack with the arguments on it
    movl 12(%ebp), %ecx
    call *8(%ebp)
    movl 28(%ebp), %ebx
    testl %ebx, %ebx
    jz 3f
    movl %eax, (%ebx)
3:
    xorl %eax, %eax
    cmpl $0, 24(%ebp)
    jz 4f
    movl 20(%ebp), %eax
    shll $2, %eax
4:
    addl %edi, %eax                 // where the convention leaves the stack
    negl %eax
    addl %esp, %eax                 // esp - expected
    leal -12(%ebp), %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
