// Relinking steps of the list built-ins: shared nodes replaced by writable copies before a chain is changed, and the atom refusal.
#include "modules/isp/evaluate/List/relink.h"

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/symbolid/symbolid.h"

uint32_t ISP_WritableAt(ISP_Expression **link) {
  ISP_Expression *node = *link;
  if (!ISP_IsStatic(node) && !ISP_IsBuiltInRecord(node)) return 1;
  ISP_Expression *copy = ISP_DynamicExpressionDefine(node);
  if (!copy) return 0;
  // The shared node lives for the whole run: its text is shared too, never freed by the copy.
  copy->Flags |= ISP_FlagNotOwned;
  copy->Args = nullptr;
  if (node->Head && !ISP_IsStatic(node->Head)) {
    copy->Head = ISP_DupExpressionDefine(node->Head);
    if (!copy->Head) {
      ISP_RemoveExpressionDefine(copy);
      return 0;
    }
  }
  if (node->Args) {
    copy->Args = ISP_DupFullExpressionDefine(node->Args);
    if (!copy->Args) {
      ISP_FreeExpressionDefine(copy);
      return 0;
    }
  }
  // What follows stays the chain's, as the release of a chain takes it.
  copy->Next = node->Next;
  *link = copy;
  return 1;
}

uint32_t ISP_WritableChain(ISP_Expression **link) {
  for (; *link; link = &(*link)->Next)
    if (!ISP_WritableAt(link)) return 0;
  return 1;
}

void ISP_ReportAtomDefine(const char *sourceUnit, uint16_t line, const char *function, const char *name) {
  GUI_StringClass text;
  text.AddString(name).AddString(", An atom cannot hold elements.\n");
  ERR_PushMessageDefine(sourceUnit, line, function, ERR_Error, ERR_User, text.GetData());
}
