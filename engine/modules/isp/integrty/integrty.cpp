// Debug checks of the language core: the built-in records against their snapshot, and the pool links of a node.
#include "modules/isp/integrty/integrty.h"

#include <cstring>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/tool/tool.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/symbolid/symbolid.h"

namespace {

// One entry per row of the built-in table, laid out like a pool record; only the node is used.
ISP_PoolRecord ISP_StaticExpressionShadow[ISP_BuiltinCount];
// Set by the first snapshot: a check against an empty shadow would "repair" every record to zeros.
uint32_t ISP_SnapshotTaken = 0;

// Every field but Spare, which nothing reads.
uint32_t ISP_SameRecord(const ISP_Expression &a, const ISP_Expression &b) {
  return a.Next == b.Next && a.SymbolId == b.SymbolId && a.Flags == b.Flags && a.Length == b.Length &&
         a.Data == b.Data && a.Head == b.Head && a.Args == b.Args && std::memcmp(&a.Real, &b.Real, sizeof(a.Real)) == 0;
}

}  // namespace

uint32_t ISP_StaticExpressionSnapshot() {
  for (uint32_t row = 0; row < ISP_BuiltinCount; row++)
    if (ISP_BuiltinTable[row].Record) ISP_StaticExpressionShadow[row].Node = *ISP_BuiltinTable[row].Record;
  ISP_SnapshotTaken = 1;
  return 1;
}

uint32_t ISP_StaticExpressionCheck() {
  if (!ISP_SnapshotTaken) {
    ERR_PushMessage(ERR_Error, ERR_Administrator,
                    "ISP_StaticExpressionCheck, No snapshot of the static expressions taken.\n");
    return 0;
  }
  uint32_t result = 1;
  for (uint32_t row = 0; row < ISP_BuiltinCount; row++) {
    ISP_Expression *record = ISP_BuiltinTable[row].Record;
    const ISP_Expression &shadow = ISP_StaticExpressionShadow[row].Node;
    if (!record || ISP_SameRecord(*record, shadow)) continue;
    GUI_StringClass text;
    text.AddString("ISP_StaticExpressionCheck, Invalid static expression change in \"")
        .AddString(shadow.Data)
        .AddString("\".\n");
    ERR_PushMessage(ERR_Error, ERR_Administrator, text.GetData());
    TOOL_BreakPoint();
    *record = shadow;
    result = 0;
  }
  return result;
}

uint32_t ISP_PoolIntegrityCheck(const ISP_Expression *node) {
  // A record in use, or one on the free list.
  const ISP_PoolRecord *record = ISP_RecordOf(node);
  if (ISP_IsPoolNode(node) || ISP_IsFreeRecord(record)) return 1;
  ERR_PushMessage(ERR_Error, ERR_Administrator, "Invalid expression pool state.\n");
  TOOL_BreakPoint();
  return 0;
}
