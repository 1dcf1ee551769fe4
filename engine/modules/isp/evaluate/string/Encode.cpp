// The built-in Encode, which writes the scrambled copy of a script file, and the key arguments that Encode and Get share.
#include <cstring>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/isp/evaluate/access.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/evaluate/io/io.h"
#include "modules/isp/evaluate/string/string.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/pars/scramble.h"
#include "modules/isp/symbolid/symbolid.h"

namespace {

// What a key shows wherever a call that holds one is printed.
char ISP_HiddenKey[] = "<key>";

void ISP_ReportEncode(uint16_t line, const char *text) {
  ERR_PushMessageDefine(__FILE__, line, "ISP_EvaluateEncode", ERR_Error, ERR_User, text);
}

// Encode after its access check. The key argument is hidden as soon as the key is known; the
// caller hides it on the paths that fail before.
uint32_t ISP_Encode(ISP_Expression *call) {
  ISP_Expression *source = call->Args;
  if (!source) {
    ISP_WrongNumberOfArgumentsDefine(__FILE__, (uint16_t)__LINE__, "ISP_EvaluateEncode", "Encode", "2");
    return 0;
  }
  if (!ISP_IsStringAtom(source)) {
    ISP_ReportEncode((uint16_t)__LINE__, "Encode, String expected.\n");
    return 0;
  }
  ISP_Expression *target = source->Next;
  if (!target) {
    ISP_WrongNumberOfArgumentsDefine(__FILE__, (uint16_t)__LINE__, "ISP_EvaluateEncode", "Encode", "2");
    return 0;
  }
  if (!ISP_IsStringAtom(target)) {
    ISP_ReportEncode((uint16_t)__LINE__, "Encode, String expected.\n");
    return 0;
  }
  uint32_t key = ISP_DefaultScriptKey();
  if (target->Next && !ISP_GetScriptKey(target->Next, &key)) {
    ISP_ReportEncode((uint16_t)__LINE__, "Encode, Integer expected.\n");
    return 0;
  }
  ISP_HideScriptKey(&target->Next);
  // Relative names are taken relative to the script being evaluated, as Get takes them; the
  // reports name the files as the call does.
  char *sourcePath = ISP_ResolveScriptPath(source->Data);
  char *targetPath = sourcePath ? ISP_ResolveScriptPath(target->Data) : nullptr;
  const uint32_t encoded = targetPath && ISP_EncodeFileNamed(sourcePath, source->Data, targetPath, target->Data, key);
  if (sourcePath) MEM_FreeMem(&sourcePath);
  if (targetPath) MEM_FreeMem(&targetPath);
  if (!encoded) return 0;
  ISP_WriteNullResult(call);
  return 1;
}

}  // namespace

uint32_t ISP_GetScriptKey(const ISP_Expression *argument, uint32_t *key) {
  if (ISP_IsStringAtom(argument)) {
    *key = ISP_TextScriptKey(argument->Data);
    return 1;
  }
  if (ISP_IsInteger(argument)) {
    *key = argument->Length;
    return 1;
  }
  return 0;
}

void ISP_HideScriptKey(ISP_Expression **link) {
  ISP_Expression *key = *link;
  if (!key || (key->Data == ISP_HiddenKey && key->Head == ISP_StaticExpression(ISP_IdSymbol))) return;
  ISP_Expression *hidden = key;
  if (ISP_IsStatic(key) || ISP_IsBuiltInRecord(key)) {
    // A shared node is never changed: a node of its own takes its place in the chain.
    if (!(hidden = ISP_NewExpressionDefine())) return;
    hidden->Next = key->Next;
    *link = hidden;
  } else {
    if (ISP_OwnsData(key)) {
      explicit_bzero(key->Data, STR_StringLen(key->Data));
      MEM_FreeMem(&key->Data);
    }
    if (key->Head && !ISP_IsStatic(key->Head)) ISP_ReleaseExpression(key->Head);
    ISP_FreeFullExpressionDefine(key->Args);
  }
  hidden->SymbolId = 0;
  hidden->Spare = 0;
  hidden->Flags = ISP_FlagDetermined | ISP_FlagNotOwned;
  hidden->Length = (uint32_t)sizeof(ISP_HiddenKey);
  hidden->Data = ISP_HiddenKey;
  hidden->Head = ISP_StaticExpression(ISP_IdSymbol);
  hidden->Args = nullptr;
  hidden->Real = 0.0;
}

uint32_t ISP_EvaluateEncode(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  const uint32_t result =
      ISP_CheckSystemLevelDefine(__FILE__, (uint16_t)__LINE__, __func__, "Encode") && ISP_Encode(call);
  if (!result && call->Args && call->Args->Next) ISP_HideScriptKey(&call->Args->Next->Next);
  return result;
}

static const ISP_EvaluatorBinding ISP_EncodeEvaluators[] = {{ISP_IdEncode, ISP_EvaluateEncode}};
ISP_BIND_EVALUATORS(ISP_EncodeEvaluators);
