/*
 * Calls a function the way a 32-bit stdcall host does and records what the
 * callee left behind. cdecl itself:
 *   void spyr_abi_call(void* fn, const uint32_t* args, uint32_t nargs);
 * Results go to spyr_abi_state (see AbiTest.cpp for the layout); a global,
 * so that a callee that leaves the stack wrong cannot hide it from us.
 */
    .text
    .globl spyr_abi_call
    .type spyr_abi_call, @function
spyr_abi_call:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 20(%esp), %eax
    movl %eax, spyr_abi_state+0         /* callee */
    movl 24(%esp), %ecx                 /* args */
    movl 28(%esp), %edx                 /* nargs */
    movl %esp, spyr_abi_state+4         /* to return on whatever happens */

    /* 16-byte aligned at the call, as the System V and Darwin ABIs want */
    andl $-16, %esp
    leal (,%edx,4), %eax
    negl %eax
    andl $15, %eax
    subl %eax, %esp
1:  testl %edx, %edx
    jz 2f
    decl %edx
    pushl (%ecx,%edx,4)
    jmp 1b
2:
    fnstcw spyr_abi_state+36
    stmxcsr spyr_abi_state+40
    movl %esp, spyr_abi_state+8
    movl $0x0BADB0B1, %ebx
    movl $0x0BADB0B2, %esi
    movl $0x0BADB0B3, %edi
    movl $0x0BADB0B4, %ebp
    movl $0xFFFFFFFF, %eax
    call *spyr_abi_state+0
    movl %esp, spyr_abi_state+12
    movl %ebx, spyr_abi_state+16
    movl %esi, spyr_abi_state+20
    movl %edi, spyr_abi_state+24
    movl %ebp, spyr_abi_state+28
    movl %eax, spyr_abi_state+32
    fnstcw spyr_abi_state+38
    stmxcsr spyr_abi_state+44

    movl spyr_abi_state+4, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
    .size spyr_abi_call, .-spyr_abi_call

    .data
    .align 16
    .globl spyr_abi_state
    .type spyr_abi_state, @object
spyr_abi_state:
    .space 48
    .size spyr_abi_state, 48

    .section .note.GNU-stack,"",@progbits
