// What the assembler's units share: the state of one code generation, the two passes and their codelet handlers, labels, references and external symbols.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kernel/memory/tree/tree.h"
#include "modules/isp/isp.h"

struct EXT_ModuleDriverRecord;

// A module that one generation loaded for ExternalSymbol: it is loaded once, whatever the
// number of codelets and passes that copy from it, and stays loaded.
struct ISP_GeneratedModule {
  char *Name;  // as the codelet names it, owned
  void *Handle;
};

// One code generation. The code block is mapped in the low 2 GB, so that every address in it
// fits a 32-bit Integer; it holds the code (exactly the measured size) followed by the jump
// entries through which the code reaches the program's exports, and it is written while it is
// writable and sealed before anything runs it.
struct ISP_CodeGeneration {
  ISP_Expression *List;  // the codelet list
  uint32_t Offset;       // pass 1: the size so far; pass 2: the bytes written so far
  uint32_t Size;         // the size pass 1 measured
  uint8_t *Base;         // the block, null until it is mapped
  size_t Mapped;         // the size it was mapped with
  uint32_t Jumps;        // jump entries the block has room for
  uint32_t JumpsUsed;
  MEM_StringTree Labels;  // label name -> offset + 1 until relocation, then the absolute address
  uint32_t LabelsUp;
  ISP_GeneratedModule *Modules;
  uint32_t ModuleCount;
  char **Uses;  // the exports of other modules that the code reaches: one use of each is counted
  uint32_t UseCount;
};

// One jump entry: jmp [rip + 0] followed by the 64-bit target, padded with int3. The code of
// one block is at most ISP_LongestCode bytes.
enum : uint32_t { ISP_JumpEntryBytes = 16, ISP_LongestCode = 1u << 30 };

// The whole generation on the codelet list: 1 with the code block made, sealed and registered
// and the list node turned into the Integer atom of the block's id; 0 after the reports, with
// nothing left behind (the block released, the labels gone).
uint32_t ISP_GenerateCode(ISP_Expression *list);

// The two passes. 1, or 0 after a message at the first codelet that fails.
uint32_t ISP_SizeCode(ISP_CodeGeneration *generation);
uint32_t ISP_AddCode(ISP_CodeGeneration *generation);
// The place of the next count bytes of pass 2, the offset grown by count; null after a message
// when they would pass the measured size.
uint8_t *ISP_ReserveCode(ISP_CodeGeneration *generation, uint32_t count);
// The value 0 to 15 of one hex digit in *value. 0 after a message for any other character.
uint32_t ISP_HexValue(uint8_t *value, char digit);

// Labels and references.
uint32_t ISP_SizeLabel(ISP_CodeGeneration *generation, ISP_Expression *codelet);
// Maps the block for the measured size and the jump entries, and turns every label's offset
// into its address. 0 after a message.
uint32_t ISP_RelocateLabels(ISP_CodeGeneration *generation);
// The number of external references in the expression, as the resolution step will meet them.
uint32_t ISP_CountExternalReferences(const ISP_Expression *node);
// Replaces every label and external reference inside the expression by the Integer atom of its
// address; one that cannot be resolved is reported and left as it is. 1.
uint32_t ISP_ResolveReferences(ISP_CodeGeneration *generation, ISP_Expression *node);
uint32_t ISP_ResolveLabel(ISP_CodeGeneration *generation, ISP_Expression *node);
uint32_t ISP_ResolveExternalReference(ISP_CodeGeneration *generation, ISP_Expression *node);
// The node becomes the Integer atom of the value (flags 0x0304), without arguments.
void ISP_BecomeInteger(ISP_Expression *node, uint32_t value);

// External symbols.
uint32_t ISP_SizeExternalSymbol(ISP_CodeGeneration *generation, ISP_Expression *codelet);
uint32_t ISP_AddExternalSymbol(ISP_CodeGeneration *generation, ISP_Expression *codelet);
// The size of the piece at the address: the distance to the first piece above it in the
// module's order of exports; 0 when none can be determined.
uint32_t ISP_GetExternalSymbolSize(const EXT_ModuleDriverRecord *driver, void *module, const void *address);
// Calls the initialisation function of the piece with its arguments, from the first one on (null:
// none); 1 when it ran or was not asked for, 0 after a message.
uint32_t ISP_InitExternalSymbol(const EXT_ModuleDriverRecord *driver, void *module, const char *symbol,
                                void *destination, const ISP_Expression *first);
// Unloads nothing: the modules stay loaded; their names are freed.
void ISP_ForgetGeneratedModules(ISP_CodeGeneration *generation);
// Gives back the use of every export in the list and frees it.
void ISP_ReleaseExportUses(char **uses, uint32_t count);

// The registry of finished code blocks: an opaque 32-bit id for each, never an address.
// Registers the sealed block with the size of its code and the export uses it holds, which the
// registry takes over on success; the id, or 0 when the registry is full.
uint32_t ISP_RegisterNCompiledCode(void *block, size_t mapped, uint32_t size, char **uses, uint32_t useCount);

// The context DoCompile and SizeOf are evaluated in. 0 after a message when there is none.
uint32_t ISP_FindCompilerContext(OBJSYS_ObjectIdClass *context);

// The built-ins and their steps.
uint32_t ISP_EvaluateNCompile(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
// The codelet list of the script's result Comp[a, b, list]; null after the Warning for any other.
ISP_Expression *ISP_PostCompile(ISP_Expression *call);
// The call becomes Function[...] of the copy's arguments; the copy is released. 1.
uint32_t ISP_RestoreFunction(ISP_Expression *call, ISP_Expression *copy);
uint32_t ISP_EvaluateNCompiledFunction(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
