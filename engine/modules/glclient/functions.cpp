// The compiled functions of client members: the one guard of every record and frame that computes, the records' replacement and accessors, and a frame's calls with their refusals.
#include "modules/glclient/functions.h"

#include <mutex>

#include "modules/isp/isp.h"
#include "modules/isputil/isputil.h"

namespace {

// The mutex is made on first use and is not recursive: a thread that already holds a
// GLCLN_FunctionGuard must not call GLCLN_ReplaceFunction, GLCLN_SetFunction or GLCLN_GetFunction,
// which take it again.
std::mutex &GLCLN_FunctionLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

GLCLN_FunctionGuard::GLCLN_FunctionGuard() { GLCLN_FunctionLock().lock(); }
GLCLN_FunctionGuard::~GLCLN_FunctionGuard() { GLCLN_FunctionLock().unlock(); }

void GLCLN_ReplaceFunction(ISP_CompiledFunctionRecord *record, const ISP_CompiledFunctionRecord &with) {
  ISP_CompiledFunctionRecord old;
  {
    // Only the swap is done under the guard. Once it ends, no frame can still be calling the old
    // code, so the releases below need no lock.
    GLCLN_FunctionGuard hold;
    old = *record;
    *record = with;
  }
  // Without the tag the old record held no function, so its Code and Source are not touched.
  if (old.Tag != ISP_CompiledFunctionTag) return;
  ISP_ReleaseCode(old.Code);
  if (old.Source) ISP_FreeExpressionDefine(old.Source);
}

uint32_t GLCLN_SetFunction(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value) {
  ISP_CompiledFunctionRecord made{};
  // Compiled into a local record before the guard is taken, so a frame is not held up by the
  // compiler and a failure leaves the member's record as it was.
  if (!ISP_SetFunction(call, context, depth, &made)) return 0;
  GLCLN_ReplaceFunction((ISP_CompiledFunctionRecord *)value, made);
  return 1;
}

uint32_t GLCLN_GetFunction(ISP_Expression *target, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value) {
  GLCLN_FunctionGuard hold;
  return ISP_GetFunction(target, context, depth, value);
}

const void *GLCLN_FrameFunction(const ISP_CompiledFunctionRecord &record, const void **refused, uint32_t count) {
  const void *code = record.Tag == ISP_CompiledFunctionTag ? record.Code : nullptr;
  if (!code) return nullptr;
  // Only the code noted in refused is asked about again. If it is still refused, refused stays
  // set; different code goes through untested, and its first failing call notes it in
  // GLCLN_CallFrameFunction.
  if (*refused == code && !ISP_CompiledCodeCallable(code, count)) return nullptr;
  *refused = nullptr;
  return code;
}

uint32_t GLCLN_CallFrameFunction(const void *code, const double *arguments, uint32_t count, double *result,
                                 const void **refused) {
  if (ISP_CallCompiledCode(code, arguments, count, result)) return 1;
  *refused = code;
  return 0;
}
