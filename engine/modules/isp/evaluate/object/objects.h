// The built-ins that reach engine objects: class queries, object contexts, method calls with the raw call block, and navigation of the object tree.
#pragma once
#include <cstdint>

#include "modules/isp/isp.h"
#include "modules/objsys/block/block.h"

// Class queries: IsObjectOf[object, "Class"], ClassOf[object], DerivedFromQ["A", "B"].
uint32_t ISP_EvaluateIsObjectOf(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateClassOf(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateDerivedFromQ(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);

// Context[object, expression] evaluates the expression in the object's context; Local[expression]
// evaluates it in the current context with its parent link cut for this evaluation.
uint32_t ISP_EvaluateContext(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateLocal(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);

// CallMethod[object, "Method", "arguments"] calls synchronously and gives the answer's text or
// Null; CallMethodRaw[object, "Method", values...] sends the values as packed 4-byte cells and
// gives Null. Both call at the level the evaluation runs at, never above it.
uint32_t ISP_EvaluateCallMethod(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateCallMethodRaw(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);

// The block CallMethodRaw builds in its own storage: the header and room for 64 cells.
enum : uint32_t { ISP_RawCallRoom = 256 };
#pragma pack(push, 1)
struct ISP_RawCallBlock {
  OBJSYS_MethodBlock Header;
  uint8_t Payload[ISP_RawCallRoom];
};
#pragma pack(pop)
static_assert(sizeof(ISP_RawCallBlock) == (uint32_t)OBJSYS_BlockHeaderSize + (uint32_t)ISP_RawCallRoom);

// Appends a 4-byte little-endian cell to the block's payload for every value of the expression
// and of its later siblings: True 1, False 0, an Integer its 32 bits, a Real as a single; other
// nodes add nothing, their arguments are still walked. All siblings come before the arguments,
// and the arguments of a later sibling before those of an earlier one. 1; 0 when the cells do
// not fit the block's room, which then holds the cells that fit and nothing past it. Null
// appends nothing.
uint32_t ISP_AppendRawValues(const ISP_Expression *expression, ISP_RawCallBlock *block);

// Navigation: GetObject["path"], the symbols This and Global, GetChildren[object],
// GetObjectName[object], GetRelativePath[from, to].
uint32_t ISP_EvaluateGetObject(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateThis(ISP_Expression *symbol, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateGlobal(ISP_Expression *symbol, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateGetChildren(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateGetObjectName(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateGetRelativePath(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
