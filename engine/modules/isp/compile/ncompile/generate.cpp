// The codelet assembler: the frame of a generation, pass 1 and pass 2 with their dispatch, the number, CString and hex-string codelets.
#include "modules/isp/compile/ncompile/generate.h"

#include <cstring>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/code.h"
#include "modules/isp/evaluate/builtin.h"

namespace {

// The number codelets: each argument must be an atom of the kind and emits width bytes.
struct ISP_NumberCodelet {
  uint8_t Id;
  const char *Name;
  uint32_t Width;
  uint8_t Kind;  // ISP_IdInteger or ISP_IdReal
};
const ISP_NumberCodelet ISP_NumberCodelets[] = {
    {ISP_IdInt8, "Int8", 1, ISP_IdInteger},     {ISP_IdSignedInt8, "SignedInt8", 1, ISP_IdInteger},
    {ISP_IdInt16, "Int16", 2, ISP_IdInteger},   {ISP_IdSignedInt16, "SignedInt16", 2, ISP_IdInteger},
    {ISP_IdInt32, "Int32", 4, ISP_IdInteger},   {ISP_IdSignedInt32, "SignedInt32", 4, ISP_IdInteger},
    {ISP_IdInt64, "Int64", 8, ISP_IdInteger},   {ISP_IdSignedInt64, "SignedInt64", 8, ISP_IdInteger},
    {ISP_IdSingle, "Single", 4, ISP_IdReal},    {ISP_IdDouble, "Double", 8, ISP_IdReal},
};

// Null means the id is no number codelet, which is how both passes know to go on to the other
// kinds.
const ISP_NumberCodelet *ISP_FindNumberCodelet(uint8_t id) {
  for (const ISP_NumberCodelet &row : ISP_NumberCodelets)
    if (row.Id == id) return &row;
  return nullptr;
}

// Returns 0 so that a caller can report and fail in one statement. The recorded line is the one in
// this helper, so the function name passed in is what tells the callers apart.
uint32_t ISP_Fail(const char *function, const char *text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_User, text);
  return 0;
}

// "Size Int32, Only Integers expected as arguments.\n" and its siblings.
uint32_t ISP_FailNumber(const char *function, const char *pass, const ISP_NumberCodelet &row) {
  GUI_StringClass text;
  text.AddString(pass).AddString(row.Name).AddString(", Only ");
  text.AddString(row.Kind == ISP_IdInteger ? "Integer" : "Real").AddString("s expected as arguments.\n");
  return ISP_Fail(function, text.GetData());
}

// Makes the same kind check as ISP_AddNumbers, so a wrong argument is refused before a block
// exists. Int16[1, 2, 3] moves the offset by 6; a codelet without arguments moves it by 0.
uint32_t ISP_SizeNumbers(ISP_CodeGeneration *generation, const ISP_Expression *codelet, const ISP_NumberCodelet &row) {
  for (const ISP_Expression *arg = codelet->Args; arg; arg = arg->Next) {
    if (!ISP_HasHeadId(arg, row.Kind) || ISP_IsBuiltIn(arg)) return ISP_FailNumber(__func__, "Size ", row);
    generation->Offset += row.Width;
  }
  return 1;
}

// Signed and unsigned codelets of one width write the same bytes: -2 gives FE FF for both Int16
// and SignedInt16. A value wider than the codelet keeps its low bytes, so 300 (hex 12C) in an Int8
// becomes 2C.
uint32_t ISP_AddNumbers(ISP_CodeGeneration *generation, const ISP_Expression *codelet, const ISP_NumberCodelet &row) {
  for (const ISP_Expression *arg = codelet->Args; arg; arg = arg->Next) {
    if (!ISP_HasHeadId(arg, row.Kind) || ISP_IsBuiltIn(arg)) return ISP_FailNumber(__func__, "Add ", row);
    uint8_t bytes[8];
    if (row.Kind == ISP_IdReal && row.Width == 4) {
      // The conversion comes first because a Single stores the value rounded to float, not the
      // first four bytes of the double.
      const float value = (float)ISP_GetReal(arg);
      std::memcpy(bytes, &value, 4);
    } else if (row.Kind == ISP_IdReal) {
      const double value = ISP_GetReal(arg);
      std::memcpy(bytes, &value, 8);
    } else {
      // Little-endian, the value sign-extended to the widest width and cut to the codelet's.
      const int64_t value = ISP_GetInteger(arg);
      // All eight bytes are filled here; the copy below takes the first Width of them, which are
      // the low ones in little-endian order.
      std::memcpy(bytes, &value, 8);
    }
    uint8_t *place = ISP_ReserveCode(generation, row.Width);
    if (!place) return 0;
    std::memcpy(place, bytes, row.Width);
  }
  return 1;
}

uint32_t ISP_IsStringAtom(const ISP_Expression *e) { return ISP_HasHeadId(e, ISP_IdString) && !ISP_IsBuiltIn(e); }

// An atom without Data counts as empty text. Both passes measure through this function, so their
// lengths agree.
uint32_t ISP_TextLength(const ISP_Expression *e) { return e->Data ? (uint32_t)std::strlen(e->Data) : 0; }

uint32_t ISP_SizeCString(ISP_CodeGeneration *generation, const ISP_Expression *codelet) {
  for (const ISP_Expression *arg = codelet->Args; arg; arg = arg->Next) {
    if (!ISP_IsStringAtom(arg)) return ISP_Fail(__func__, "Size CString, Only strings expected as arguments.\n");
    // The extra byte is the terminator, written after each argument separately: CString["ab", "c"]
    // takes 3 + 2 = 5 bytes.
    generation->Offset += ISP_TextLength(arg) + 1;
  }
  return 1;
}

uint32_t ISP_AddCString(ISP_CodeGeneration *generation, const ISP_Expression *codelet) {
  for (const ISP_Expression *arg = codelet->Args; arg; arg = arg->Next) {
    if (!ISP_IsStringAtom(arg)) return ISP_Fail(__func__, "Add CString, Only strings expected as arguments.\n");
    const uint32_t length = ISP_TextLength(arg);
    uint8_t *place = ISP_ReserveCode(generation, length + 1);
    if (!place) return 0;
    // Data may be null when the length is 0, so the copy is skipped and only the terminator is
    // written.
    if (length) std::memcpy(place, arg->Data, length);
    place[length] = 0;
  }
  return 1;
}

// The codelet here is the string atom itself, not a call with arguments. Only the number of digits
// matters for the size; whether each one is a hex digit is checked in pass 2.
uint32_t ISP_SizeString(ISP_CodeGeneration *generation, const ISP_Expression *atom) {
  const uint32_t length = ISP_TextLength(atom);
  if (length % 2)
    return ISP_Fail(__func__, "Size String, An even number of hex digits expected in a hex string.\n");
  generation->Offset += length / 2;
  return 1;
}

uint32_t ISP_AddString(ISP_CodeGeneration *generation, const ISP_Expression *atom) {
  const uint32_t length = ISP_TextLength(atom);
  if (length % 2)
    return ISP_Fail(__func__, "Add String, An even number of hex digits expected in a hex string.\n");
  uint8_t *place = ISP_ReserveCode(generation, length / 2);
  // An empty string has nothing to write, so a null place is no failure for it and the loop below
  // does not run.
  if (!place && length) return 0;
  for (uint32_t i = 0; i < length; i += 2) {
    uint8_t high = 0, low = 0;
    if (!ISP_HexValue(&high, atom->Data[i]) || !ISP_HexValue(&low, atom->Data[i + 1])) return 0;
    // Two digits make one byte, the high one first: "4F" gives 4 * 16 + 15 = 79.
    place[i / 2] = (uint8_t)(high * 16 + low);
  }
  return 1;
}

// The name of a codelet's head for the invalid-codelet message; null for a head without one.
const char *ISP_HeadName(const ISP_Expression *codelet) {
  const ISP_Expression *head = codelet->Head;
  return head && ISP_HasHeadId(head, ISP_IdSymbol) ? head->Data : nullptr;
}

uint32_t ISP_InvalidCodelet(const char *function, const ISP_Expression *codelet) {
  const char *name = ISP_HeadName(codelet);
  if (!name) return ISP_Fail(function, "NCompile, Invalid codelet given.\n");
  GUI_StringClass text;
  text.AddString("NCompile, Invalid codelet given (").AddString(name).AddString(").\n");
  return ISP_Fail(function, text.GetData());
}

// The head's built-in id, or -1 when the head is no built-in symbol.
int ISP_CodeletId(const ISP_Expression *codelet) {
  // Both passes must test for -1 before they narrow the id to uint8_t, where it would turn into
  // 255 and could be taken for a real id.
  const ISP_Expression *head = codelet->Head;
  return head && ISP_IsBuiltIn(head) && ISP_HasHeadId(head, ISP_IdSymbol) ? head->SymbolId : -1;
}

}  // namespace

// Writes *value only for a valid digit. A bad digit is reported here, so the caller just returns
// 0.
uint32_t ISP_HexValue(uint8_t *value, char digit) {
  if (digit >= '0' && digit <= '9') {
    *value = (uint8_t)(digit - '0');
  } else if (digit >= 'A' && digit <= 'F') {
    *value = (uint8_t)(digit - 'A' + 10);
  } else if (digit >= 'a' && digit <= 'f') {
    *value = (uint8_t)(digit - 'a' + 10);
  } else {
    const char one[2] = {digit, 0};
    GUI_StringClass text;
    text.AddString("Add String, Invalid hex digit \"").AddString(one).AddString("\".\n");
    return ISP_Fail(__func__, text.GetData());
  }
  return 1;
}

// Hands out the next count bytes of the block and moves the offset past them. The caller must fill
// all of them, since nothing here clears them.
uint8_t *ISP_ReserveCode(ISP_CodeGeneration *generation, uint32_t count) {
  // The room is checked before every write: pass 2 never writes past what pass 1 measured.
  if (!generation->Base || (uint64_t)generation->Offset + count > generation->Size) {
    ISP_Fail(__func__, "NCompile, Wrong size of code added.\n");
    return nullptr;
  }
  uint8_t *place = generation->Base + generation->Offset;
  generation->Offset += count;
  return place;
}

// Pass 1 writes no code. It leaves the total in Offset, which ISP_GenerateCode then takes as the
// size of the block.
uint32_t ISP_SizeCode(ISP_CodeGeneration *generation) {
  generation->Offset = 0;
  for (ISP_Expression *codelet = generation->List->Args; codelet; codelet = codelet->Next) {
    const int id = ISP_CodeletId(codelet);
    if (id < 0) return ISP_InvalidCodelet(__func__, codelet);
    const ISP_NumberCodelet *row = ISP_FindNumberCodelet((uint8_t)id);
    // Kept for the test below: a codelet of less than 4 GiB that wraps the 32-bit offset leaves it
    // smaller than before, which the upper limit alone could let through.
    const uint32_t before = generation->Offset;
    uint32_t ok = 0;
    if (row)
      ok = ISP_SizeNumbers(generation, codelet, *row);
    else if (id == ISP_IdExternalSymbol)
      ok = ISP_SizeExternalSymbol(generation, codelet);
    else if (id == ISP_IdString && ISP_IsStringAtom(codelet))
      ok = ISP_SizeString(generation, codelet);
    else if (id == ISP_IdCString)
      ok = ISP_SizeCString(generation, codelet);
    else if (id == ISP_IdLabel)
      ok = ISP_SizeLabel(generation, codelet);
    else
      return ISP_InvalidCodelet(__func__, codelet);
    if (!ok) return 0;
    // A block holds at most ISP_LongestCode bytes; the count never wraps.
    if (generation->Offset < before || generation->Offset > ISP_LongestCode)
      return ISP_Fail(__func__, "Failed to allocate memory for compiled code.\n");
  }
  return 1;
}

// The dispatch mirrors ISP_SizeCode, so a new kind of codelet needs a branch in both, with equal
// byte counts. Labels are the exception: pass 1 meets ISP_IdLabel, pass 2 an Integer that takes no
// bytes.
uint32_t ISP_AddCode(ISP_CodeGeneration *generation) {
  // Pass 1 left the offset at the total, where the first reservation of any byte would be refused.
  generation->Offset = 0;
  for (ISP_Expression *codelet = generation->List->Args; codelet; codelet = codelet->Next) {
    const int id = ISP_CodeletId(codelet);
    if (id < 0) return ISP_InvalidCodelet(__func__, codelet);
    const ISP_NumberCodelet *row = ISP_FindNumberCodelet((uint8_t)id);
    uint32_t ok = 0;
    if (row)
      ok = ISP_AddNumbers(generation, codelet, *row);
    else if (id == ISP_IdExternalSymbol)
      ok = ISP_AddExternalSymbol(generation, codelet);
    else if (id == ISP_IdString && ISP_IsStringAtom(codelet))
      ok = ISP_AddString(generation, codelet);
    else if (id == ISP_IdCString)
      ok = ISP_AddCString(generation, codelet);
    else if (id == ISP_IdInteger && !ISP_IsBuiltIn(codelet))
      ok = 1;  // a label definition, already turned into its address
    else
      return ISP_InvalidCodelet(__func__, codelet);
    if (!ok) return 0;
  }
  // ISP_ReserveCode already refuses too many bytes; this catches too few, which would leave the
  // end of the block unwritten. It can matter for an external symbol, whose size is looked up anew
  // in each pass.
  if (generation->Offset != generation->Size) return ISP_Fail(__func__, "NCompile, Wrong size of code added.\n");
  return 1;
}

namespace {

// Shared by success and failure, so it frees only the working data, the labels and the module
// list. The block and the export uses are left alone because a registered code still needs them.
void ISP_EndGeneration(ISP_CodeGeneration *generation) {
  if (generation->LabelsUp) MEM_CleanupStringTree(&generation->Labels);
  generation->LabelsUp = 0;
  ISP_ForgetGeneratedModules(generation);
}

// A failed generation leaves nothing: its block is released and its uses of exports given back.
uint32_t ISP_FailGeneration(ISP_CodeGeneration *generation) {
  // Works at whatever step the generation failed, because the structure starts zeroed: a null Base
  // means there is no block to release yet.
  if (generation->Base) MEM_ReleaseCode(generation->Base, generation->Mapped);
  generation->Base = nullptr;
  ISP_ReleaseExportUses(generation->Uses, generation->UseCount);
  generation->Uses = nullptr;
  generation->UseCount = 0;
  ISP_EndGeneration(generation);
  return 0;
}

}  // namespace

// Runs the steps in a fixed order: measure, place, resolve, write, seal, register. On success the
// list itself becomes the Integer id of the code; on failure the result is 0 and no code is
// registered.
uint32_t ISP_GenerateCode(ISP_Expression *list) {
  ISP_CodeGeneration generation{};
  generation.List = list;
  if (!MEM_StartupStringTree(&generation.Labels,
                             MEM_StringTreeLowerCase | MEM_StringTreeUpperCase | MEM_StringTreeDigits)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "NCompile, Failed to startup labels tree.\n");
    // Nothing has been acquired yet, so this is the one failure that returns without
    // ISP_FailGeneration.
    return 0;
  }
  // Set only once the tree exists, since ISP_EndGeneration cleans it up on the strength of this
  // flag.
  generation.LabelsUp = 1;
  if (ISP_IsAtom(list) || !ISP_HasHeadId(list, ISP_IdList)) {
    ISP_Fail(__func__, "NCompile, Expecting list of codelets for code generation.\n");
    return ISP_FailGeneration(&generation);
  }
  if (!ISP_SizeCode(&generation)) return ISP_FailGeneration(&generation);
  // Fixed from here on: it bounds every reservation in pass 2 and is what the final offset must
  // equal.
  generation.Size = generation.Offset;
  generation.Jumps = ISP_CountExternalReferences(list);
  // This work lies between the passes because pass 2 needs the block in place and the label
  // definitions already replaced by their addresses.
  if (!ISP_RelocateLabels(&generation)) return ISP_FailGeneration(&generation);
  ISP_ResolveReferences(&generation, list);
  if (!ISP_AddCode(&generation)) return ISP_FailGeneration(&generation);
  // Written while writable; from here on readable and executable only.
  if (!MEM_SealCode(generation.Base, generation.Mapped)) {
    ISP_Fail(__func__, "NCompile, Failed to make the code executable.\n");
    return ISP_FailGeneration(&generation);
  }
  // Once registered, the block and the export uses are no longer this function's to release. An id
  // of 0 means they were not taken over, so the failure path still gives them back.
  const uint32_t id = ISP_RegisterNCompiledCode(generation.Base, generation.Mapped, generation.Size, generation.Uses,
                                                generation.UseCount);
  if (!id) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "NCompile, Failed to register the compiled code.\n");
    return ISP_FailGeneration(&generation);
  }
  // The codelets are overwritten only now, when no step that can fail remains.
  ISP_BecomeInteger(list, id);
  ISP_EndGeneration(&generation);
  return 1;
}
