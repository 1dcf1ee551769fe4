// The trampoline: the one way from C++ into compiled code, with its own floating-point control words and the callee-saved registers kept.
#include "modules/isp/isp.h"

// It lives beside the templates, not in the platform layer: it is the other half of the
// compiled code's calling convention (where the arguments lie, the control words the templates
// assume, the result in st0), which only this module defines.
//
// double ISP_CallCode(const void *code, const double *arguments, uint32_t count), System V: rdi
// code, rsi arguments, edx count. The arguments are copied onto this frame's stack, the first at
// the lowest address, so that argument k lies at rsp + 8k when the code starts. The x87 control
// word becomes 0x027F (every exception masked, rounding to nearest, and the significand of a
// double, so that compiled arithmetic gives the interpreter's doubles) and the MXCSR 0x1F80 for
// the code, which is called with the x87 stack as
// the caller left it (empty, as System V has it). Its result (st0) comes back in xmm0. Whatever
// the code does to them, rbx, r12 to r15, the direction flag and the caller's control words are
// restored and the x87 stack is left empty: code that did not leave exactly one value gives the
// NaN 0xFFF8000000000000. rsp is restored from rbp, so the code must keep rbp and return with
// rsp where it found it.
asm(R"(
  .intel_syntax noprefix
  .pushsection .rodata.isp_trampoline, "a"
  .balign 4
.LISP_CodeControlWord:
  .word 0x027F
  .balign 4
.LISP_CodeMxcsr:
  .long 0x1F80
  .popsection

  .text
  .balign 16
  .globl ISP_CallCode
  .type ISP_CallCode, @function
ISP_CallCode:
  .cfi_startproc
  push rbp
  .cfi_def_cfa_offset 16
  .cfi_offset rbp, -16
  mov rbp, rsp
  .cfi_def_cfa_register rbp
  push rbx
  push r12
  push r13
  push r14
  push r15
  sub rsp, 24                 # rbp-48: x87 control word, rbp-46: x87 status word, rbp-44: MXCSR, rbp-56: result
  fnstcw word ptr [rbp - 48]
  fnstsw word ptr [rbp - 46]
  stmxcsr dword ptr [rbp - 44]
  fldcw word ptr [rip + .LISP_CodeControlWord]
  # Loading the MXCSR stalls the processor for tens of nanoseconds when it changes the register:
  # it is loaded only when the caller's control bits differ from the code's.
  mov eax, dword ptr [rbp - 44]
  and eax, -64
  cmp eax, dword ptr [rip + .LISP_CodeMxcsr]
  je 5f
  ldmxcsr dword ptr [rip + .LISP_CodeMxcsr]
5:
  mov r11, rdi
  mov ecx, edx
  lea rax, [rcx * 8]
  sub rsp, rax
  and rsp, -16
  xor eax, eax                # the copy is a plain loop: rep movsq costs more than a few moves
  test ecx, ecx
  jz 2f
3:
  mov r10, qword ptr [rsi + rax * 8]
  mov qword ptr [rsp + rax * 8], r10
  inc rax
  cmp rax, rcx
  jb 3b
2:
  call r11
  cld
  fstp qword ptr [rbp - 56]
  fnstsw ax
  xor ax, word ptr [rbp - 46]
  test ax, 0x3800             # the stack top is back where it was before the call
  jz 1f
  fninit
  movabs rax, 0xFFF8000000000000
  mov qword ptr [rbp - 56], rax
1:
  # The exception flags the code raised are the caller's to clear (System V keeps only the
  # control bits); they are cleared here only when the caller unmasks an exception, which they
  # would otherwise raise at its next x87 instruction.
  mov ax, word ptr [rbp - 48]
  and ax, 0x3F
  cmp ax, 0x3F
  je 4f
  fnclex
4:
  fldcw word ptr [rbp - 48]
  ldmxcsr dword ptr [rbp - 44]
  movsd xmm0, qword ptr [rbp - 56]
  lea rsp, [rbp - 40]
  pop r15
  pop r14
  pop r13
  pop r12
  pop rbx
  pop rbp
  .cfi_def_cfa rsp, 8
  ret
  .cfi_endproc
  .size ISP_CallCode, . - ISP_CallCode
  .att_syntax prefix
)");
