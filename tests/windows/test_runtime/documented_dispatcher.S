/* The documented stand-in's dispatcher: entered by a jump like ours, with the selector in EAX and
 * the caller's stack untouched. DocumentedRoutine finds the routine of a selector of the original
 * table, or records the selector and answers none; the routine is then jumped to, so that it
 * returns straight to the caller, or badComponentSelector (0x80008002) is returned. */

    .text
    .globl _DocumentedDispatcher
    .def _DocumentedDispatcher; .scl 2; .type 32; .endef
    .p2align 4
_DocumentedDispatcher:
    pushl %eax
    call _DocumentedRoutine
    addl $4, %esp
    testl %eax, %eax
    jz 1f
    jmp *%eax
1:
    movl $0x80008002, %eax
    ret
