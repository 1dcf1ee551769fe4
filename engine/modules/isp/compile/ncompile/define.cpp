// What a variable of Define is made from: its type evaluated in the compiler context, and the size that SizeOf gives for it, checked against the type.
#include "kernel/error/error.h"
#include "kernel/string/string.h"
#include "modules/isp/compile/ncompile/generate.h"
#include "modules/isp/compile/ncompile/marshal.h"
#include "modules/isp/evaluate/builtin.h"

namespace {

uint32_t ISP_Fail(const char *text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "ISP_InitDefineData", ERR_Error, ERR_User, text);
  return 0;
}

}  // namespace

uint32_t ISP_InitDefineData(ISP_Expression *type, ISP_Expression **typeList, uint32_t *size) {
  OBJSYS_ObjectIdClass compiler{};
  if (!type || !ISP_FindCompilerContext(&compiler)) return 0;
  ISP_Evaluate(type, &compiler);
  ISP_Expression *name = ISP_CreateSymbol((char *)"SizeOf", 1);
  ISP_Expression *sizeOf = name ? ISP_CreateExpression(name) : nullptr;
  ISP_Expression *copy = sizeOf ? ISP_DupExpressionDefine(type) : nullptr;
  if (!copy) {
    if (sizeOf) ISP_FreeExpressionDefine(sizeOf);
    else if (name) ISP_FreeExpressionDefine(name);
    return ISP_Fail("Define, Failed to allcoate memory for Symbol definition.\n");
  }
  sizeOf->Args = copy;
  ISP_Evaluate(sizeOf, &compiler);
  const uint32_t sized = ISP_IsInteger(sizeOf) && !ISP_IsBuiltIn(sizeOf) && ISP_GetInteger(sizeOf) >= 0;
  const uint32_t given = sized ? (uint32_t)ISP_GetInteger(sizeOf) : 0;
  ISP_FreeExpressionDefine(sizeOf);
  if (!sized) return ISP_Fail("Define, SizeOf gives no size for the type.\n");
  // A record smaller than the type's values would be written past its end.
  uint32_t needed = 0;
  if (!ISP_TypeSize(type, &needed)) return ISP_Fail("Define, The type has no native form.\n");
  if (given < needed) return ISP_Fail("Define, SizeOf gives fewer bytes than a value of the type occupies.\n");
  ISP_Expression *list = ISP_CreateList();
  ISP_Expression *element = list ? ISP_DupExpressionDefine(type) : nullptr;
  if (!element) {
    ISP_FreeExpressionDefine(list);
    return ISP_Fail("Define, Failed to allcoate memory for Symbol definition.\n");
  }
  list->Args = element;
  *typeList = list;
  *size = given;
  return 1;
}
