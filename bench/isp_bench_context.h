// The language core that the language's benchmarks run on: the pool, the built-in symbols, the
// parser, the object system with a stand-in IspClass whose objects are evaluation contexts, and
// the global context "Isp", made once for the run.
#pragma once
#include <cstring>

#include "../tests/support/isp_standin.h"
#include "../tests/support/objsys_setup.h"
#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/isp.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/pars/pars.h"
#include "modules/isp/symbolid/symbolid.h"
#include "modules/objsys/path/path.h"

namespace isp_bench {

// Starts the core once and answers the global context's id; beforeObjects (when given) runs
// after the parser's start-up and before the object system is made.
inline OBJSYS_ObjectIdClass GlobalContext(void (*beforeObjects)() = nullptr) {
  static const OBJSYS_ObjectIdClass global = [beforeObjects] {
    ERR_Startup();
    ISP_StartupPool();
    ISP_SymbolIdStartup();
    ISP_ParsStartup();
    if (beforeObjects) beforeObjects();
    OBJSYS_ClassRecord *ispClass = nullptr;
    OBJSYS_ObjectRecord *root = nullptr;
    ObjsysCreateCore();
    ObjsysAddBaseClass();
    ObjsysAddClass("IspClass", "BaseClass",
                   {{"Create", IspStandInCreate, OBJSYS_LevelSystem},
                    {"Startup", IspStandInStartup, OBJSYS_LevelSystem},
                    {"Cleanup", IspStandInCleanup, OBJSYS_LevelSystem},
                    {"Remove", BaseClass_Remove, OBJSYS_LevelSystem}},
                   &ispClass);
    ISP_IspClassRecord = ispClass;
    ObjsysStartBase(&root);
    ObjsysCall(root, "AddObject", "Isp IspClass");
    OBJSYS_ObjectIdClass parent = OBJSYS_MakeLocalObjectId(root->handle), id = OBJSYS_ClearObjectId();
    OBJSYS_GetObject("Isp", &parent, &id);
    ISP_GlobalContextId = id;
    ISP_GetContextData(&id)->Parent = nullptr;
    return id;
  }();
  return global;
}

}  // namespace isp_bench
