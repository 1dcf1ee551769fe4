// Native code from codelets: NCompile, the compiled functions NCompiledFunction[a, b, id] and how their code is called.
#pragma once
#include <cstdint>

#include "modules/isp/isp.h"

// NCompile[x1, ..., xn] evaluates DoCompile[Object[this context], x1, ..., xn] in the compiler
// context "~/Isp/Compiler"; a result Comp[a, b, {codelets}] is assembled into a block of code and the call
// becomes NCompiledFunction[a, b, id], id naming the block in a registry (never its address).
// Every failure after the script ran gives Function[x1, ..., xn] instead, after the messages.

// How compiled code is entered (through the one trampoline, ISP_CallCode): with rsp 8 below a
// 16-byte boundary, and
//   [rsp]        the return address
//   [rsp + 8]    the calling context's object handle (32 bits, the upper half zero)
//   [rsp + 16]   R, the address of the result area: the code writes its result values
//                downward from R, the first just below R (a list result's further values below
//                it), in the native forms of the type descriptors
//   [rsp + 24]   the last argument value, the first argument value highest
// The code must keep rbx, rbp and r12 to r15 (or leave them restored) and return with rsp where
// it found it; it may change every other register. The trampoline reads one value from the x87
// stack after the code and drops it: code that leaves none is called correctly but pays for an
// x87 stack fault there, so code that is called often leaves one (fldz). Arguments take at most
// ISP_NativeArgumentBytes, results at most ISP_NativeResultBytes.
enum : uint32_t {
  ISP_NativeHeaderBytes = 16,
  ISP_NativeArgumentBytes = 65536 - ISP_NativeHeaderBytes,
  ISP_NativeResultBytes = 4096
};

// Releases every block that NCompile made, and the uses of other modules' exports that their
// code held; ids name nothing from then on. The language's clean-up runs it once no expression
// of the language is left. 1.
uint32_t ISP_NCompileCleanup();

// The code of a block that NCompile made, by its id, with the code's size in *size when asked;
// null for an id that names none.
const void *ISP_LookupNCompiledCode(uint32_t id, uint32_t *size = nullptr);
