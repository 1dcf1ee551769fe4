// The sound client's class levels: their records, hook slots and handlers, made from the server's member lists, and what the classes' hooks share.
#include "modules/dsclient/levels.h"

#include <cstddef>

#include "kernel/error/error.h"
#include "modules/objsys/update/update.h"

// The levels: class, parent level, server level, the record's pointer to the private block, the
// hook slots (all empty until the registration fills them).
#define DSCLN_DEFINE_LEVEL(S, parent)                                                                           \
  namespace {                                                                                                   \
  SRV_NotifyCallback S##_Hooks[S##_RowCount + 1];                                                               \
  }                                                                                                             \
  CLN_ClientLevel S##DsLevel = {#S "DsClientClass", parent, &S##Interface, (uint32_t)offsetof(S##DsClientClass_Record, S), \
                                S##_Hooks, nullptr};
// The parent arguments follow the class tree in module.cpp: Micro and Source continue the Prs
// level, while Prs and TargetSpeaker each begin a chain of their own.
DSCLN_DEFINE_LEVEL(Prs, nullptr)
DSCLN_DEFINE_LEVEL(Micro, &PrsDsLevel)
DSCLN_DEFINE_LEVEL(TargetSpeaker, nullptr)
DSCLN_DEFINE_LEVEL(Source, &PrsDsLevel)
#undef DSCLN_DEFINE_LEVEL

#define DSCLN_DEFINE_MEMBER(S, M, F, D, N) CLN_LEVEL_MEMBER_DEFINE_##N(S##DsClientClass, S##DsLevel, S, M)
#define DSCLN_DEFINE_HANDLERS(S, LIST) \
  LIST(DSCLN_DEFINE_MEMBER)            \
  CLN_DEFINE_LEVEL_UPDATE(S##DsClientClass, S##DsLevel)
DSCLN_LEVELS(DSCLN_DEFINE_HANDLERS)
#undef DSCLN_DEFINE_HANDLERS

OBJSYS_ObjectRecord *DSCLN_ClientOfHandle(uint32_t handle, const char *className) {
  // Notify lists keep their hooks after the module's clean-up, so the started check comes before
  // any lookup.
  if (!DSCLN_IsStarted() || !handle) return nullptr;
  OBJSYS_ObjectRecord *object = CLN_ObjectOfHandle(handle);
  // The class is checked before Closing is read, because that flag is reached by treating the
  // object as a client record.
  if (!object || !CLN_IsOfClass(object, className) || CLN_ClientRecord(object)->Closing) return nullptr;
  return object;
}

// Who is both the name given to the lock and the mark that it was entered. DSCLN_Started becomes
// true only after the lock is made and false before it is removed.
DSCLN_LockScope::DSCLN_LockScope(const char *who) : Who(DSCLN_IsStarted() ? who : nullptr) {
  if (Who) SYNC_EnterCriticalSection(&DSCLN_Lock, Who);
}

// Tests the saved Who rather than the started state, so a change of that state within the scope
// cannot unbalance enter and leave.
DSCLN_LockScope::~DSCLN_LockScope() {
  if (Who) SYNC_LeaveCriticalSection(&DSCLN_Lock, Who);
}

void DSCLN_Report(const char *function, const char *text) {
  // The line number is the same for every report, so the function argument is what tells them
  // apart.
  ERR_PushMessageDefine("dsclient", (uint16_t)__LINE__, function, ERR_Error, ERR_Administrator, text);
}

uint32_t DSCLN_StartupUpdated(const CLN_ClientLevel *level, OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  // Registration waits for the chain to succeed, so an object that was refused gets no per-frame
  // Update.
  if (!CLN_StartupChain(level, nullptr, nullptr, object, source, classRecord, block)) return 0;
  const OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  OBJSYS_InstallUpdateCallback(&self, classRecord);
  return 1;
}

uint32_t DSCLN_CleanupUpdated(void (*own)(OBJSYS_ObjectRecord *), bool parentFirst, OBJSYS_ObjectRecord *object,
                              OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                              OBJSYS_MethodBlock *block) {
  const OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  // Removed before the chain runs, since own may release what the class's Update works with.
  OBJSYS_RemoveUpdateCallback(&self, classRecord);
  return CLN_CleanupChain(own, parentFirst, object, source, classRecord, block);
}
