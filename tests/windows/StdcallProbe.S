/*
 * The stdcall probe of tests/abi/StdcallThunk.S for 32-bit Windows objects
 * (COFF, leading underscores): calls a function the way a 32-bit stdcall
 * host does and records what the callee left behind. cdecl itself:
 *   void spyr_abi_call(void* fn, const uint32_t* args, uint32_t nargs);
 * Results go to spyr_abi_state (layout in WineHost.c); a global, so that a
 * callee that leaves the stack wrong cannot hide it from us. The caller's
 * x87 control word and MXCSR are whatever the host set before the call;
 * the stack is only 4-byte aligned at the call, by spyr_abi_misalign bytes
 * (0, 4, 8 or 12) below a 16-byte boundary before the arguments.
 */
    .text
    .globl _spyr_abi_call
    .def _spyr_abi_call; .scl 2; .type 32; .endef
_spyr_abi_call:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 20(%esp), %eax
    movl %eax, _spyr_abi_state+0        /* callee */
    movl 24(%esp), %ecx                 /* args */
    movl 28(%esp), %edx                 /* nargs */
    movl %esp, _spyr_abi_state+4        /* to return on whatever happens */

    /* Only 4-byte aligned at the call: Windows hosts need not keep more. */
    andl $-16, %esp
    subl _spyr_abi_misalign, %esp
1:  testl %edx, %edx
    jz 2f
    decl %edx
    pushl (%ecx,%edx,4)
    jmp 1b
2:
    fnstcw _spyr_abi_state+36
    stmxcsr _spyr_abi_state+40
    movl %esp, _spyr_abi_state+8
    movl $0x0BADB0B1, %ebx
    movl $0x0BADB0B2, %esi
    movl $0x0BADB0B3, %edi
    movl $0x0BADB0B4, %ebp
    movl $0xFFFFFFFF, %eax
    call *_spyr_abi_state+0
    movl %esp, _spyr_abi_state+12
    movl %ebx, _spyr_abi_state+16
    movl %esi, _spyr_abi_state+20
    movl %edi, _spyr_abi_state+24
    movl %ebp, _spyr_abi_state+28
    movl %eax, _spyr_abi_state+32
    fnstcw _spyr_abi_state+38
    stmxcsr _spyr_abi_state+44

    movl _spyr_abi_state+4, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret

    .data
    .balign 16
    .globl _spyr_abi_state
_spyr_abi_state:
    .space 48
    .globl _spyr_abi_misalign
_spyr_abi_misalign:
    .long 4
