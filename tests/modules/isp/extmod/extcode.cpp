// A module of pieces of code for the codelet ExternalSymbol: a call through an address and a constant result that their initialisation patches, and a piece whose initialisation records what it was given, and one without an initialisation.
#include <cstdint>
#include <cstring>

#include "modules/isp/compile/ncompile/extsym.h"

#define EXTCODE_EXPORT extern "C" __attribute__((visibility("default")))

// The pieces lie in writable data, one after the other in the order below: each one reaches up to
// the next.
asm(R"(
  .pushsection .data.extcode_pieces, "aw"
  .globl ExtCodeCallAddress
ExtCodeCallAddress:           # mov eax, <address>; call rax
  .byte 0xB8
  .long 0
  .byte 0xFF, 0xD0
  .globl ExtCodeReturnWord
ExtCodeReturnWord:            # mov eax, <word>; mov rdx, [rsp + 16]; mov [rdx - 4], eax; ret
  .byte 0xB8
  .long 0
  .byte 0x48, 0x8B, 0x54, 0x24, 0x10
  .byte 0x89, 0x42, 0xFC
  .byte 0xC3
  .globl ExtCodeRecord
ExtCodeRecord:                # nop
  .byte 0x90
  .globl ExtCodePlain
ExtCodePlain:                 # ret; a piece without an initialisation
  .byte 0xC3
  .globl ExtCodeEnd
ExtCodeEnd:
  .byte 0
  .popsection
)");

extern "C" uint8_t ExtCodeCallAddress[], ExtCodeReturnWord[];

EXTCODE_EXPORT const char *const ISP_ExportOrder[] = {"ExtCodeCallAddress", "ExtCodeReturnWord", "ExtCodeRecord",
                                                      "ExtCodePlain",       "ExtCodeEnd",        nullptr};

namespace {

// The 32-bit word after the piece's mov opcode: the first argument when it is an Integer.
void PatchWord(uint8_t *piece, uint32_t count, const ISP_InitArgument *arguments) {
  if (count && arguments[0].Kind == ISP_InitInteger) std::memcpy(piece + 1, &arguments[0].Integer, 4);
}

}  // namespace

EXTCODE_EXPORT void ExtCodeCallAddressInit(void *, uint32_t count, const ISP_InitArgument *arguments) {
  PatchWord(ExtCodeCallAddress, count, arguments);
}

EXTCODE_EXPORT void ExtCodeReturnWordInit(void *, uint32_t count, const ISP_InitArgument *arguments) {
  PatchWord(ExtCodeReturnWord, count, arguments);
}

// What the recording initialisation was given at its latest call, and how often it was called.
struct ExtCodeRecording {
  uint32_t Calls;
  void *Destination;
  uint32_t Count;
  ISP_InitArgument Arguments[8];
};
ExtCodeRecording Recording{};
// Called from the recording initialisation when set, so that a test can look at the engine's
// state while the module's own code runs.
void (*RecordingHook)() = nullptr;

EXTCODE_EXPORT void ExtCodeSetHook(void (*hook)()) { RecordingHook = hook; }

EXTCODE_EXPORT void ExtCodeRecordInit(void *destination, uint32_t count, const ISP_InitArgument *arguments) {
  if (RecordingHook) RecordingHook();
  Recording.Calls++;
  Recording.Destination = destination;
  Recording.Count = count;
  for (uint32_t i = 0; i < count && i < 8; i++) Recording.Arguments[i] = arguments[i];
}

EXTCODE_EXPORT const ExtCodeRecording *ExtCodeRecorded() { return &Recording; }
