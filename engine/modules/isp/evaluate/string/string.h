// The string built-ins, string matching and the scrambler's built-in Encode, with the key arguments that Encode and Get share.
#pragma once
#include <cstdint>

#include "modules/isp/isp.h"

uint32_t ISP_EvaluateStringJoin(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateStringLength(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateStringTake(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateStringDrop(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateStringPosition(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateToCharacterCode(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateFromCharacterCode(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateToString(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateToSymbol(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateToExpression(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateStringMatchQ(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateEncode(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);

// 1 for a String atom (a text under the head String); its text ends at its first zero byte.
uint32_t ISP_IsStringAtom(const ISP_Expression *e);

// The key a key argument gives: a String the key of its text, an Integer its 32 bits as they
// are. 1 with *key set; 0 for an argument of any other kind.
uint32_t ISP_GetScriptKey(const ISP_Expression *argument, uint32_t *key);
// Puts the symbol <key> in the place of the key argument the link holds, so that neither a
// report that shows the call nor the call left in place shows the key; a String key's text is
// wiped before it goes. The argument keeps its place in the chain.
void ISP_HideScriptKey(ISP_Expression **link);
