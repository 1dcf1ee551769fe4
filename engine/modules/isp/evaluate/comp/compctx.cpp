// The compiler's context: the object "~/Isp/Compiler" made at the language's start-up, and its id.
#include "modules/isp/evaluate/comp/compctx.h"

#include "kernel/error/error.h"
#include "modules/objsys/base/object.h"
#include "modules/shell/shell.h"

OBJSYS_ObjectIdClass ISP_CompilerContext = {0, 0, 0, 0};

namespace {

// What the compiler prepares once its object exists; nothing so far.
uint32_t ISP_CompileStartupHook() { return 1; }

}  // namespace

uint32_t ISP_NewCompileStartup() {
  if (!SHL_CallMessageDefine("~/Isp/AddObject Compiler IspClass;")) {
    ERR_PushMessage(ERR_CriticalError, ERR_Administrator, "Failed to add Compiler object.\n");
    return 0;
  }
  if (!SHL_GetObjectDefine(&ISP_CompilerContext, "~/Isp/Compiler")) {
    ERR_PushMessage(ERR_CriticalError, ERR_Administrator, "Failed to get Compiler object.\n");
    return 0;
  }
  // Only the system level deletes the compiler's context.
  OBJSYS_SetSystemOwned(ISP_CompilerContext.handle);
  return ISP_CompileStartupHook();
}
