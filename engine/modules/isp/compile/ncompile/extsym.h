// What a module offers to the codelet ExternalSymbol: the order of its exported pieces of code and the shape of their initialisation functions.
#pragma once
#include <cstdint>

// A module that ExternalSymbol copies from is a shared object in the engine's own directory,
// named plainly (no "/", "\" or ".."). Its pieces of code are exported symbols whose bytes are
// copied into the code block as they are after the piece's initialisation has run, so a piece
// that its initialisation patches lies in writable data, not in the module's code.
//
// ISP_ExportOrder: the module's exported pieces in a fixed order, standing for the export
// ordinals 1, 2, 3 ... that this platform's shared objects do not have: a null-terminated array
// of the pieces' names. A piece reaches from its address up to the address of the first piece
// in this order that lies above it; a name the module does not export ends the search.
#define ISP_EXPORT_ORDER_NAME "ISP_ExportOrder"

// One initialisation argument of the codelet ExternalSymbol[module, piece, i1, i2, ...]: an
// Integer (labels and external references arrive as the Integer of their 32-bit address) or a
// Real.
enum : uint32_t { ISP_InitInteger = 0, ISP_InitReal = 1 };
struct ISP_InitArgument {
  uint32_t Kind;  // ISP_InitInteger or ISP_InitReal
  int32_t Integer;
  double Real;
};

// The initialisation function of a piece, exported under the piece's name followed by "Init".
// It is called once per code generation that copies the piece and has initialisation arguments,
// before the copy, with the place in the code block where the piece's bytes will lie and the
// arguments in the order the script wrote them. No lock of the engine is held while it runs.
extern "C" typedef void ISP_ExternalSymbolInit(void *destination, uint32_t count, const ISP_InitArgument *arguments);
