/* rt_callCheckingStack(fn, words, count, calleePops, misalign, stackError)
 *
 * Calls fn with `count` 32-bit argument words, as a host calls a plug-in,
 * and reports in *stackError how far the stack pointer after the call lies
 * from where the callee's convention says it must be: 0 for a caller-cleans
 * routine that left it alone, or for a callee-cleans routine (calleePops != 0)
 * that removed exactly its arguments. The call is made with the stack
 * pointer `misalign` bytes below a 16-byte boundary, so that routines that
 * assume more alignment than a Windows caller gives show it.
 * Returns what the routine left in eax.
 */
#if defined(_WIN32)
#define SYMBOL(name) _##name
#else
#define SYMBOL(name) name
#endif

    .text
    .globl SYMBOL(rt_callCheckingStack)
SYMBOL(rt_callCheckingStack):
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 16(%ebp), %ecx          /* word count */
    leal 0(,%ecx,4), %edx        /* argument bytes */
    subl %edx, %esp
    andl $-16, %esp
    subl 24(%ebp), %esp          /* misalign the call on purpose */
    movl %esp, %edi
    movl 12(%ebp), %esi
    cld
    rep movsl
    movl %esp, %ebx              /* where the stack pointer must be afterwards */
    cmpl $0, 20(%ebp)
    je 1f
    addl %edx, %ebx              /* the callee removes its arguments */
1:
    call *8(%ebp)
    movl %esp, %ecx
    subl %ebx, %ecx
    movl 28(%ebp), %esi
    movl %ecx, (%esi)
    leal -12(%ebp), %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret

#if !defined(_WIN32)
    .section .note.GNU-stack,"",@progbits
#endif
