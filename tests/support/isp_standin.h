// A stand-in IspClass for tests and benchmarks of the language without its module: a record of the
// object system's part followed by the context, set up and cleaned up by the language's own
// context functions.
#pragma once
#include <cstring>

#include "kernel/memory/memory.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/isp_internal.h"
#include "modules/objsys/block/block.h"

inline uint32_t IspStandInCreate(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                                 OBJSYS_MethodBlock *block) {
  void **slot = static_cast<void **>(static_cast<OBJSYS_PointerBlock *>(block)->pointer);
  void *record = MEM_GetMem((uint32_t)sizeof(ISP_ObjectRecord));
  if (!record) return 0;
  std::memset(record, 0, sizeof(ISP_ObjectRecord));
  *slot = record;
  return 1;
}
inline uint32_t IspStandInStartup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                                  OBJSYS_MethodBlock *) {
  return ISP_StartupContext(object, nullptr, &ISP_GlobalContextId);
}
inline uint32_t IspStandInCleanup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                                  OBJSYS_MethodBlock *) {
  return ISP_CleanupContext(object);
}
