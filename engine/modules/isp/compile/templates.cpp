// The machine-code templates of the expression compiler and the constant block the templates read.
#include <cmath>
#include <cstring>

#include "modules/isp/compile/compile.h"

// Every template is a record in the program's read-only data: a 32-bit byte count, then the
// bytes of a run of x86-64 instructions with x87 arithmetic. The instructions are written out
// here and encoded by the assembler, so that the jumps inside a template are its own relative
// ones; a template is position-independent and is copied into the code as it stands. Fields
// that the emitters patch hold placeholder values (0x1122334455667788 for a 64-bit address,
// 0x12345678 for a 32-bit field): an address is always the immediate of a movabs at the start
// of its template (bytes 2 to 9), a 32-bit field is always the template's last 4 bytes. The x87
// subtractions and divisions are written as bytes, since assemblers differ in how they read
// their operand order.
//
// The stack effect of each template (values it takes from the x87 stack, values it leaves, and
// registers it uses above the ones it takes) is kept with its emitter's row.
asm(R"(
  .pushsection .rodata.isp_templates, "a"
  .intel_syntax noprefix

  .macro ISP_TEMPLATE name
    .balign 4
    .globl \name
\name:
    .long .L\name\()_end - .L\name\()_start
.L\name\()_start:
  .endm
  .macro ISP_TEMPLATE_END name
.L\name\()_end:
  .endm

  # 2 to the power of st0, for any st0: an infinite or undefined fraction counts as 0, so that
  # +Infinity gives +Infinity, -Infinity gives 0 and a NaN stays a NaN. Uses 2 registers above t.
  .macro ISP_POWER_OF_TWO
    fld st(0)                 # t t
    frndint                   # i t
    .byte 0xDC, 0xE9          # fsub st(1), st: i f
    fxch st(1)                # f i
    fucomi st, st(0)
    jnp 81f
    fstp st(0)
    fldz                      # 0 i
81:
    f2xm1
    fld1
    faddp st(1), st           # 2^f i
    fscale
    fstp st(1)
  .endm

  ISP_TEMPLATE ISP_TemplateReturn
    ret
  ISP_TEMPLATE_END ISP_TemplateReturn

  # fld qword [rsp + d]: the slot's double; d = 8n for slot n (patched).
  ISP_TEMPLATE ISP_TemplateSlotLoad
    .byte 0xDD, 0x84, 0x24
    .long 0x12345678
  ISP_TEMPLATE_END ISP_TemplateSlotLoad

  # Call of compiled code: its address (patched), then the arguments' bytes off the stack (patched).
  ISP_TEMPLATE ISP_TemplateCall
    movabs rax, 0x1122334455667788
    call rax
    .byte 0x48, 0x81, 0xC4
    .long 0x12345678
  ISP_TEMPLATE_END ISP_TemplateCall

  ISP_TEMPLATE ISP_TemplatePush
    sub rsp, 8
    fstp qword ptr [rsp]
  ISP_TEMPLATE_END ISP_TemplatePush

  ISP_TEMPLATE ISP_TemplateDrop
    fstp st(0)
  ISP_TEMPLATE_END ISP_TemplateDrop

  ISP_TEMPLATE ISP_TemplateJump
    .byte 0xE9
    .long 0x12345678
  ISP_TEMPLATE_END ISP_TemplateJump

  ISP_TEMPLATE ISP_TemplateLoadInteger
    movabs rax, 0x1122334455667788
    fild dword ptr [rax]
  ISP_TEMPLATE_END ISP_TemplateLoadInteger

  ISP_TEMPLATE ISP_TemplateLoadReal
    movabs rax, 0x1122334455667788
    fld qword ptr [rax]
  ISP_TEMPLATE_END ISP_TemplateLoadReal

  ISP_TEMPLATE ISP_TemplateLoadExtended
    movabs rax, 0x1122334455667788
    fld tbyte ptr [rax]
  ISP_TEMPLATE_END ISP_TemplateLoadExtended

  # A Real constant: its bits are the immediate (patched) and pass through the stack.
  ISP_TEMPLATE ISP_TemplateRealConstant
    movabs rax, 0x1122334455667788
    push rax
    fld qword ptr [rsp]
    pop rax
  ISP_TEMPLATE_END ISP_TemplateRealConstant

  # An Integer constant: push sign-extends the (patched) 32-bit value, fild reads its low half.
  ISP_TEMPLATE ISP_TemplateIntegerConstant
    .byte 0x68
    .long 0x12345678
    fild dword ptr [rsp]
    pop rax
  ISP_TEMPLATE_END ISP_TemplateIntegerConstant

  ISP_TEMPLATE ISP_TemplateStoreReal
    movabs rax, 0x1122334455667788
    fst qword ptr [rax]
  ISP_TEMPLATE_END ISP_TemplateStoreReal

  # fist writes the whole 32-bit value rounded as the control word says; out of range and NaN
  # give -2147483648.
  ISP_TEMPLATE ISP_TemplateStoreInteger
    movabs rax, 0x1122334455667788
    fist dword ptr [rax]
  ISP_TEMPLATE_END ISP_TemplateStoreInteger

  ISP_TEMPLATE ISP_TemplatePlus
    faddp st(1), st
  ISP_TEMPLATE_END ISP_TemplatePlus

  ISP_TEMPLATE ISP_TemplateMinus
    .byte 0xDE, 0xE9          # fsubp st(1), st: a - b
  ISP_TEMPLATE_END ISP_TemplateMinus

  ISP_TEMPLATE ISP_TemplateTimes
    fmulp st(1), st
  ISP_TEMPLATE_END ISP_TemplateTimes

  ISP_TEMPLATE ISP_TemplateDivide
    .byte 0xDE, 0xF9          # fdivp st(1), st: a / b
  ISP_TEMPLATE_END ISP_TemplateDivide

  ISP_TEMPLATE ISP_TemplateNegate
    fchs
  ISP_TEMPLATE_END ISP_TemplateNegate

  ISP_TEMPLATE ISP_TemplateZero
    fldz
  ISP_TEMPLATE_END ISP_TemplateZero

  ISP_TEMPLATE ISP_TemplateOne
    fld1
  ISP_TEMPLATE_END ISP_TemplateOne

  ISP_TEMPLATE ISP_TemplateAbs
    fabs
  ISP_TEMPLATE_END ISP_TemplateAbs

  ISP_TEMPLATE ISP_TemplateSqrt
    fsqrt
  ISP_TEMPLATE_END ISP_TemplateSqrt

  # ln x = ln 2 * log2 x.
  ISP_TEMPLATE ISP_TemplateLog
    fldln2
    fxch st(1)
    fyl2x
  ISP_TEMPLATE_END ISP_TemplateLog

  # e^x = 2^(x log2 e).
  ISP_TEMPLATE ISP_TemplateExp
    fldl2e
    fmulp st(1), st
    ISP_POWER_OF_TWO
  ISP_TEMPLATE_END ISP_TemplateExp

  # Sine and cosine are the C library's, as the interpreter has them: fsin and fcos reduce a
  # large argument with too short a pi and compute with other digits. x goes to memory as the
  # double the interpreter would hold; the whole x87 state is saved and the register stack left
  # empty for the call, as the System V convention wants it, and comes back with the result on
  # top. The function (patched) takes the double's address and writes its result there; rbx keeps
  # the stack pointer across the call.
  .macro ISP_LIBRARY_FUNCTION
    movabs rax, 0x1122334455667788
    push rbx
    mov rbx, rsp
    sub rsp, 8
    fstp qword ptr [rsp]
    sub rsp, 112
    and rsp, -16
    fnsave [rsp]
    lea rdi, [rbx - 8]
    call rax
    frstor [rsp]
    fld qword ptr [rbx - 8]
    mov rsp, rbx
    pop rbx
  .endm

  ISP_TEMPLATE ISP_TemplateSin
    ISP_LIBRARY_FUNCTION
  ISP_TEMPLATE_END ISP_TemplateSin

  ISP_TEMPLATE ISP_TemplateCos
    ISP_LIBRARY_FUNCTION
  ISP_TEMPLATE_END ISP_TemplateCos

  # arcsin x = arctan(x / sqrt((1 - x)(1 + x))), the factored form keeping its digits near |x| = 1.
  ISP_TEMPLATE ISP_TemplateArcSin
    fld1
    fsub st, st(1)            # 1 - x
    fld1
    fadd st, st(2)            # 1 + x
    fmulp st(1), st
    fsqrt                     # r x
    fpatan
  ISP_TEMPLATE_END ISP_TemplateArcSin

  # arccos x = arctan(sqrt((1 - x)(1 + x)) / x) in the quadrant of the pair: 0 to pi.
  ISP_TEMPLATE ISP_TemplateArcCos
    fld1
    fsub st, st(1)
    fld1
    fadd st, st(2)
    fmulp st(1), st
    fsqrt
    fxch st(1)                # x r
    fpatan
  ISP_TEMPLATE_END ISP_TemplateArcCos

  # Floor toward minus infinity: the nearest integer, less 1 where that lies above x.
  ISP_TEMPLATE ISP_TemplateFloor
    fld st(0)
    frndint                   # r x
    fucomi st, st(1)
    jbe 1f
    fld1
    .byte 0xDE, 0xE9          # fsubp st(1), st: r - 1
1:
    fstp st(1)
  ISP_TEMPLATE_END ISP_TemplateFloor

  # Mod[a, b]: the remainder of |a| / |b| with the sign of b (b < 0 negative; -0.0 is not).
  ISP_TEMPLATE ISP_TemplateMod
    fxch st(1)                # a b
1:
    fprem
    fnstsw ax
    test ah, 4
    jnz 1b
    fabs                      # |r| b
    fxch st(1)                # b |r|
    fldz
    fucomip st, st(1)         # 0 against b
    fstp st(0)
    jbe 2f
    fchs
2:
  ISP_TEMPLATE_END ISP_TemplateMod

  # Power[a, b] with b on top. b = 0 and a = 1 give 1; a = 0 gives 0 for b > 0 and +Infinity for
  # b < 0; a < 0 needs an integer b and gives |a|^b, negated for an odd b; otherwise
  # 2^(b log2 a). A NaN gives a NaN except where 1 is the answer.
  ISP_TEMPLATE ISP_TemplatePower
    fldz
    fucomip st, st(1)         # 0 against b
    jp 1f
    jne 1f
    fstp st(0)
    fstp st(0)
    fld1
    jmp 9f
1:
    fld1
    fucomip st, st(2)         # 1 against a
    jp 2f
    jne 2f
    fstp st(0)
    fstp st(0)
    fld1
    jmp 9f
2:
    fldz
    fucomip st, st(2)         # 0 against a
    jp 5f
    jb 5f
    je 4f
    fld st(0)                 # negative base: b must be an integer
    frndint
    fucomip st, st(1)
    jp 3f
    jne 3f
    fld1
    fadd st, st(0)            # 2 b a
    .byte 0xD8, 0xF9          # fdivr st, st(1): b / 2
    fld st(0)
    frndint
    fucomip st, st(1)
    fstp st(0)                # b a
    setne cl                  # an odd b
    fxch st(1)
    fabs
    fxch st(1)                # b |a|
    jmp 6f
3:
    fstp st(0)
    fstp st(0)
    fldz
7:
    fldz
    .byte 0xDE, 0xF9          # 0 / 0: the indefinite NaN
    jmp 9f
4:
    fldz
    fucomip st, st(1)         # 0 against b
    fstp st(0)
    fstp st(0)
    fldz
    jp 7b
    jb 9f
    fld1
    .byte 0xDE, 0xF1          # fdivrp st(1), st: 1 / 0
    jmp 9f
5:
    xor ecx, ecx
6:
    fxch st(1)                # base b
    fyl2x                     # b log2 base
    ISP_POWER_OF_TWO
    test cl, cl
    jz 9f
    fchs
9:
  ISP_TEMPLATE_END ISP_TemplatePower

  # The compiled code's own generator: state = state * 1664525 (mod 2^32), then
  # (state - 1) / divisor, the state read with the zero word above it as a 64-bit integer.
  ISP_TEMPLATE ISP_TemplateRandom
    movabs rcx, 0x1122334455667788
    mov eax, dword ptr [rcx]
    imul eax, eax, 1664525
    mov dword ptr [rcx], eax
    fild qword ptr [rcx]
    fld1
    .byte 0xDE, 0xE9          # fsubp st(1), st
    fdiv qword ptr [rcx + 8]
  ISP_TEMPLATE_END ISP_TemplateRandom

  # The comparisons take a and b (b on top) and end in a jump, taken when the comparison is
  # false, whose displacement is patched by If. A NaN makes every comparison false except Unequal.
  ISP_TEMPLATE ISP_TemplateLess
    fucomip st, st(1)         # b against a: above when a < b
    fstp st(0)
    .byte 0x0F, 0x86          # jbe
    .long 0x12345678
  ISP_TEMPLATE_END ISP_TemplateLess

  ISP_TEMPLATE ISP_TemplateGreater
    fxch st(1)
    fucomip st, st(1)         # a against b
    fstp st(0)
    .byte 0x0F, 0x86          # jbe
    .long 0x12345678
  ISP_TEMPLATE_END ISP_TemplateGreater

  ISP_TEMPLATE ISP_TemplateLessEqual
    fucomip st, st(1)
    fstp st(0)
    .byte 0x0F, 0x82          # jb
    .long 0x12345678
  ISP_TEMPLATE_END ISP_TemplateLessEqual

  ISP_TEMPLATE ISP_TemplateGreaterEqual
    fxch st(1)
    fucomip st, st(1)
    fstp st(0)
    .byte 0x0F, 0x82          # jb
    .long 0x12345678
  ISP_TEMPLATE_END ISP_TemplateGreaterEqual

  ISP_TEMPLATE ISP_TemplateEqual
    fucomip st, st(1)
    fstp st(0)
    sete al
    setnp cl
    test al, cl
    .byte 0x0F, 0x84          # je: not equal, or unordered
    .long 0x12345678
  ISP_TEMPLATE_END ISP_TemplateEqual

  ISP_TEMPLATE ISP_TemplateUnequal
    fucomip st, st(1)
    fstp st(0)
    setne al
    setp cl
    or al, cl
    .byte 0x0F, 0x84          # je: equal and ordered
    .long 0x12345678
  ISP_TEMPLATE_END ISP_TemplateUnequal

  .popsection
  .att_syntax prefix
)");

// ISP_TemplateRandom fixes how the block begins: the 32-bit state at offset 0, the zero word at 4
// and the divisor, a double, at 8. Moving these fields means changing the template too. The state
// must not be 0, because 0 times the multiplier stays 0; a nonzero state never becomes 0, since
// the multiplier is odd. The divisor and the other constants are 0 until ISP_InitFpuConstants has
// run, so it must run before code that reads them.
alignas(64) ISP_FpuConstantBlock ISP_FpuConstants = {0xFFFFFFFEu, 0, 0.0, 0.0L, 0.0L, 0.0L, 0.0, 0.0};

// The signature is the one ISP_LIBRARY_FUNCTION calls: the address of a double arrives in rdi and
// the result goes back into the same slot, which the template then loads onto the x87 stack. A
// version that returned its result in xmm0 would leave the slot as it was, and the code would go
// on with x itself. The argument is a double, so the double overload of std::sin runs, which keeps
// the digits equal to the interpreter's.
void ISP_CompiledSin(double *x) { *x = std::sin(*x); }
// Called just as ISP_CompiledSin is: a slot holding 0.0 comes back holding 1.0. The sine and
// cosine templates expand the same macro and differ only in the address patched into them, so a
// mixed-up address would give wrong values without any failure.
void ISP_CompiledCos(double *x) { *x = std::cos(*x); }

namespace {

// An 80-bit extended real from its sign and exponent word and its 64-bit significand.
long double ISP_ExtendedFromBits(uint16_t signExponent, uint64_t significand) {
  long double value = 0.0L;
  // On x86-64 under System V a long double takes 16 bytes, of which the x87 format uses 10.
  // Starting from zeros gives the 6 padding bytes a defined value before all 16 are copied.
  unsigned char bytes[sizeof(long double)] = {};
  // The format is little-endian: the significand fills bytes 0 to 7, and the sign and exponent
  // word follows in bytes 8 and 9. Unlike in a double, the leading 1 of the significand is stored,
  // as bit 63. So 0x3FFF with 0x8000000000000000 is 1.0, and the same exponent with
  // 0xC000000000000000 is 1.5.
  std::memcpy(bytes, &significand, 8);
  std::memcpy(bytes + 8, &signExponent, 2);
  // The bytes are copied rather than read through a cast pointer, which the aliasing rules of C++
  // would not allow.
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

}  // namespace

// The fields are fixed values set by their bits, never computed: the same figures in every run
// and after every restart. The random state is left as it stands.
void ISP_InitFpuConstants() {
  // Sign 0, an exponent of all ones and a significand with nothing but its leading bit make
  // +Infinity. The leading bit has to be there: the x87 treats the same exponent with a
  // significand of 0 as an invalid operand, not as an infinity.
  ISP_FpuConstants.Infinity = ISP_ExtendedFromBits(0x7FFF, 0x8000000000000000ull);
  // Sign 1, an exponent of all ones and the top two significand bits make the x87's indefinite
  // NaN, the same value that the 0 / 0 in ISP_TemplatePower leaves when the invalid-operation
  // exception is masked. Bit 62 makes it a quiet NaN, so arithmetic on it passes it on without
  // raising that exception.
  ISP_FpuConstants.Indeterminate = ISP_ExtendedFromBits(0xFFFF, 0xC000000000000000ull);
  // The L suffix matters: without it the literal would first be rounded to the 53 significant bits
  // of a double, and the 64 bits that the field can hold would end in zeros.
  ISP_FpuConstants.E = 2.71828182845904523536028747135266250L;
  ISP_FpuConstants.PiDouble = 3.14159265358979323846;
  // This is a field of its own beside E because the load must match the format: fld qword reads 8
  // bytes as a double, and on the 80-bit E it would read only the significand. The literal is
  // rounded straight to double, not by way of the extended value.
  ISP_FpuConstants.EDouble = 2.71828182845904523536;
  // This is 2^32 - 2, which a double holds exactly. With (state - 1) on top, a state of 1 gives 0
  // and a state of 0xFFFFFFFF gives 1, so results stay within 0 to 1. From the starting state
  // 0xFFFFFFFE the first step gives 4291638246, and the result is 4291638245 / 4294967294, about
  // 0.99922.
  ISP_FpuConstants.RandomDivisor = 4294967294.0;
  // The template loads the state with a signed 64-bit fild, and this zero above it keeps the value
  // positive: 0xFFFFFFFE reads as 4294967294, where a 32-bit load would read -2. The template
  // stores only the low 32 bits, so the word stays 0 while code runs.
  ISP_FpuConstants.HighWord = 0;
}
