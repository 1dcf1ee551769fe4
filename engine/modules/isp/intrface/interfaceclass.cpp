// IspInterfaceClass and IspOptionsClass: scriptable objects' records, start-up and per-frame UpdateFunction[], the DoUpdate and UpdateTime setters, the script time source and the option members.
#include "modules/isp/intrface/interfaceclass.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "modules/cputime/cputime.h"
#include "modules/isp/evaluate/access.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/stack.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/isp/intrface/intrface_internal.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/pars/pars.h"
#include "modules/isp/tostring/tostring.h"
#include "modules/measure/measure.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/handle/handle.h"
#include "modules/objsys/path/path.h"
#include "modules/objsys/update/update.h"

namespace {

std::atomic<ISP_TimeFunction> ISP_TimeSource{TIME_GetTimeStamp};
// The registered IspInterfaceClass record, with which objects register for the update.
std::atomic<OBJSYS_ClassRecord *> ISP_InterfaceClassRecord{nullptr};

int64_t ISP_Now() {
  uint64_t now = 0;
  ISP_TimeSource.load()(&now);
  return (int64_t)now;
}

// base + seconds × 1,000,000, truncated toward zero; a sum outside the 64-bit range saturates.
int64_t ISP_AddSeconds(int64_t base, double seconds) {
  const double sum = (double)base + seconds * 1000000.0;
  if (sum >= 9223372036854775807.0) return INT64_MAX;
  if (sum <= -9223372036854775808.0) return INT64_MIN;
  return (int64_t)sum;
}

// The IspInterfaceClass record of the member's object, or null when the context names no
// object based on IspInterfaceClass.
IspInterfaceClass_Record *ISP_InterfaceRecord(const OBJSYS_ObjectIdClass *context) {
  OBJSYS_ObjectRecord *object = context ? OBJSYS_LookupObjectHandle(context->handle) : nullptr;
  const OBJSYS_ClassRecord *interfaceClass = ISP_InterfaceClassRecord.load();
  if (!object || !interfaceClass || !OBJSYS_IsBasedOn(object->classRecord, interfaceClass)) return nullptr;
  return (IspInterfaceClass_Record *)object;
}

uint32_t ISP_NotInterfaceObject(const char *name) {
  GUI_StringClass text;
  text.AddString(name).AddString(", Object is no IspInterfaceClass object.\n");
  ERR_PushMessage(ERR_Error, ERR_User, text.GetData() ? text.GetData() : "Object is no IspInterfaceClass object.\n");
  return 0;
}

// The value a SetUpdateTime argument would store, when it is a Real or a rational of two
// Integers; 0 for any other argument, which the Double setter judges itself.
uint32_t ISP_PeekDouble(const ISP_Expression *argument, double *value) {
  if (!argument || (argument->Flags & ISP_FlagBuiltIn)) return 0;
  if (ISP_HasHeadId(argument, ISP_IdReal)) {
    *value = ISP_GetReal(argument);
    return 1;
  }
  const ISP_Expression *n = argument->Args, *d = n ? n->Next : nullptr;
  if (!ISP_HasHeadId(argument, ISP_IdRational) || !n || !d || !ISP_HasHeadId(n, ISP_IdInteger) ||
      !ISP_HasHeadId(d, ISP_IdInteger))
    return 0;
  *value = (double)ISP_GetInteger(n) / (double)ISP_GetInteger(d);
  return 1;
}

// An update that met a refusal for its level (stored by a user and reaching past what a user
// may do, or spending a budget) would meet it again every frame: the object stops updating, with
// one line that names it. Setting DoUpdate True again starts it again.
__attribute__((noinline)) void ISP_SwitchOffRefusedUpdate(IspInterfaceClass_Record *record, OBJSYS_ObjectIdClass *id) {
  record->DoUpdate = 0;
  OBJSYS_RemoveUpdateCallback(id, ISP_InterfaceClassRecord.load());
  char *path = nullptr;
  OBJSYS_CreateObjectPath(id, &path);
  GUI_StringClass text;
  text.AddString("UpdateFunction of ").AddString(path ? path : "an object").AddString(
      " refused at its access level, DoUpdate set to False.\n");
  if (path) MEM_FreeMem(&path);
  ERR_PushMessage(ERR_Warning, ERR_User, text.GetData());
}

}  // namespace

uint32_t ISP_SetSimulationTimeFunction(ISP_TimeFunction function) {
  ISP_TimeSource.store(function ? function : TIME_GetTimeStamp);
  return 1;
}

// The records are cleared: the update fields start defined (off, every frame, due at once), also
// for options objects, whose start-up applies no class defaults.
uint32_t IspInterfaceClass_Create(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                                  OBJSYS_MethodBlock *block) {
  return OBJSYS_CreateRecord(block, sizeof(IspInterfaceClass_Record),
                             "IspInterfaceClass_Create, Insufficient memory for object.\n");
}

uint32_t IspInterfaceClass_Remove(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                                  OBJSYS_MethodBlock *block) {
  return OBJSYS_RemoveRecord(block);
}

uint32_t IspOptionsClass_Create(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                                OBJSYS_MethodBlock *block) {
  return OBJSYS_CreateRecord(block, sizeof(IspInterfaceClass_Record),
                             "IspOptionsClass_Create, Insufficient memory for object.\n");
}

uint32_t IspOptionsClass_Remove(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                                OBJSYS_MethodBlock *block) {
  return OBJSYS_RemoveRecord(block);
}

uint32_t IspInterfaceClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                   OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  ISP_StartupObject(object, "IspInterfaceClass");
  return 1;
}

uint32_t IspInterfaceClass_Update(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                                  OBJSYS_MethodBlock *) {
  IspInterfaceClass_Record *record = (IspInterfaceClass_Record *)object;
  OBJSYS_ObjectIdClass id = OBJSYS_MakeLocalObjectId(object->handle);
  if (record->UpdateTime > 0.0) {
    const int64_t now = ISP_Now();
    if (now < record->NextUpdate) return 1;
    // The schedule advances from the due time, so that it does not drift with the frames; after
    // a stall of more than one period it starts again from now instead of catching up.
    record->NextUpdate = ISP_AddSeconds(record->NextUpdate, record->UpdateTime);
    if (record->NextUpdate <= now) record->NextUpdate = ISP_AddSeconds(now, record->UpdateTime);
  }
  if (!ISP_UpdateFunction) return 1;
  // A call that the context remembers is done without a copy (and is never refused).
  if (ISP_EvaluateRememberedCall(ISP_UpdateFunction, &id)) return 1;
  ISP_Expression *update = ISP_DupExpressionDefine(ISP_UpdateFunction);
  if (!update) return 1;
  const uint32_t refusals = ISP_GetRefusalCount();
  ISP_Evaluate(update, &id);
  ISP_FreeExpressionDefine(update);
  if (ISP_GetRefusalCount() != refusals) ISP_SwitchOffRefusedUpdate(record, &id);
  return 1;
}

namespace {

// What SetDoUpdate does after storing the flag: the next update is due after the update time
// from now (with a positive update time), and the object registers for the update or leaves it.
void ISP_AfterDoUpdate(IspInterfaceClass_Record *record, const OBJSYS_ObjectIdClass *context) {
  if (record->UpdateTime > 0.0) record->NextUpdate = ISP_AddSeconds(ISP_Now(), record->UpdateTime);
  // Registering an object that is registered already, or removing one that is not, changes
  // nothing.
  const OBJSYS_ObjectIdClass id = OBJSYS_MakeLocalObjectId(context->handle);
  OBJSYS_ClassRecord *interfaceClass = ISP_InterfaceClassRecord.load();
  if (record->DoUpdate)
    OBJSYS_InstallUpdateCallback(&id, interfaceClass);
  else
    OBJSYS_RemoveUpdateCallback(&id, interfaceClass);
}

// What SetUpdateTime does after storing the time: the next update is due after it from now.
void ISP_AfterUpdateTime(IspInterfaceClass_Record *record) {
  record->NextUpdate = ISP_AddSeconds(ISP_Now(), record->UpdateTime);
}

// The two setters store their field and then do what the two functions above do, on an object
// based on IspInterfaceClass (which a start-up's object of a class with these members is).
template <uint32_t Width>
uint8_t *ISP_InterfaceField(void *address, const void *, const OBJSYS_ObjectIdClass *object, uint32_t *width) {
  if (!ISP_InterfaceRecord(object)) return nullptr;
  *width = Width;
  return (uint8_t *)address;
}
void ISP_PlainAfterDoUpdate(void *, const void *, OBJSYS_ObjectIdClass *object) {
  if (IspInterfaceClass_Record *record = ISP_InterfaceRecord(object)) ISP_AfterDoUpdate(record, object);
}
void ISP_PlainAfterUpdateTime(void *, const void *, OBJSYS_ObjectIdClass *object) {
  if (IspInterfaceClass_Record *record = ISP_InterfaceRecord(object)) ISP_AfterUpdateTime(record);
}

}  // namespace

uint32_t IspInterfaceClass_SetDoUpdate(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth,
                                       void *value) {
  IspInterfaceClass_Record *record = ISP_InterfaceRecord(context);
  if (!record) return ISP_NotInterfaceObject("SetDoUpdate");
  if (!ISP_SetBoolean(call, context, depth, value)) return 0;
  ISP_AfterDoUpdate(record, context);
  return 1;
}

uint32_t IspInterfaceClass_SetUpdateTime(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth,
                                         void *value) {
  IspInterfaceClass_Record *record = ISP_InterfaceRecord(context);
  if (!record) return ISP_NotInterfaceObject("SetUpdateTime");
  double peeked = 0.0;
  if (ISP_PeekDouble(call->Args, &peeked) && !std::isfinite(peeked)) {
    ERR_PushMessage(ERR_Error, ERR_User, "SetUpdateTime, Update time must be a finite number.\n");
    return 0;
  }
  if (!ISP_SetDouble(call, context, depth, value)) return 0;
  ISP_AfterUpdateTime(record);
  return 1;
}

// The options objects: the language's settings as members of their contexts.
namespace {

enum : uint32_t { ISP_OptionBoolean, ISP_OptionText, ISP_OptionCount };

// One option member: how its value is read and written. Every options object binds the same
// rows, so that all of them show the one set of settings.
struct ISP_OptionRow {
  const char *Name;
  uint32_t Kind;
  const char *Default;
  const char *(*Type)();
  uint32_t (*GetFlag)();
  void (*SetFlag)(uint32_t);
  char *(*GetText)();  // a new copy, freed here
  uint32_t (*SetText)(const char *);
  uint32_t (*GetCount)();
  void (*SetCount)(uint32_t);
  uint32_t (*MaxCount)();  // the largest count the process can hold
};

void ISP_SetRecursionLimit(uint32_t limit) { __atomic_store_n(&ISP_RecursionLimit, limit, __ATOMIC_RELAXED); }

// A count option takes an Integer from 1 to the row's largest count; any other Integer is refused
// with "Set<name>, Value must lie between 1 and <max>.\n" before anything changes. Other
// arguments are left to the typed setter, which reports them.
uint32_t ISP_CheckCount(const ISP_OptionRow *row, const ISP_Expression *argument) {
  if (!argument || (argument->Flags & ISP_FlagBuiltIn) || !ISP_HasHeadId(argument, ISP_IdInteger)) return 1;
  const int32_t value = ISP_GetInteger(argument);
  const uint32_t max = row->MaxCount();
  if (value >= 1 && (uint32_t)value <= max) return 1;
  GUI_StringClass text;
  text.AddString("Set").AddString(row->Name).AddString(", Value must lie between 1 and ").AddUnsigned(max).AddString(
      ".\n");
  ERR_PushMessage(ERR_Error, ERR_User, text.GetData());
  return 0;
}

uint32_t ISP_SetOption(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *data) {
  const ISP_OptionRow *row = (const ISP_OptionRow *)data;
  // The options bind the whole engine: only the system level sets them.
  GUI_StringClass setter;
  setter.AddString("Set").AddString(row->Name);
  if (!ISP_CheckSystemLevel(setter.GetData() ? setter.GetData() : row->Name)) return 0;
  switch (row->Kind) {
    case ISP_OptionBoolean: {
      uint8_t flag = row->GetFlag() ? 1 : 0;
      if (!ISP_SetBoolean(call, context, depth, &flag)) return 0;
      row->SetFlag(flag);
      return 1;
    }
    case ISP_OptionText: {
      char *text = nullptr;
      if (!ISP_SetDynString(call, context, depth, &text)) return 0;
      const uint32_t set = row->SetText(text);
      MEM_FreeMem(&text);
      return set;
    }
    default: {
      uint32_t count = row->GetCount();
      if (!ISP_CheckCount(row, call->Args) || !ISP_SetULong(call, context, depth, &count)) return 0;
      row->SetCount(count);
      return 1;
    }
  }
}

uint32_t ISP_GetOption(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *data) {
  const ISP_OptionRow *row = (const ISP_OptionRow *)data;
  switch (row->Kind) {
    case ISP_OptionBoolean: {
      uint8_t flag = row->GetFlag() ? 1 : 0;
      return ISP_GetBoolean(call, context, depth, &flag);
    }
    case ISP_OptionText: {
      char *text = row->GetText();
      const uint32_t got = ISP_GetDynString(call, context, depth, &text);
      if (text) MEM_FreeMem(&text);
      return got;
    }
    default: {
      uint32_t count = row->GetCount();
      return ISP_GetULong(call, context, depth, &count);
    }
  }
}

const ISP_OptionRow ISP_OptionRows[] = {
    {"PerformBallanceCheck", ISP_OptionBoolean, "False", ISP_CompBoolean, ISP_GetPerformBallanceCheck,
     ISP_SetPerformBallanceCheck, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"Tabbing", ISP_OptionText, "\"  \"", ISP_CompDynString, nullptr, nullptr, ISP_GetTabbing, ISP_SetTabbing, nullptr,
     nullptr, nullptr},
    {"NewLine", ISP_OptionText, "\"\r\n\"", ISP_CompDynString, nullptr, nullptr, ISP_GetNewLine, ISP_SetNewLine,
     nullptr, nullptr, nullptr},
    {"RecursionLimit", ISP_OptionCount, "1024", ISP_CompULong, nullptr, nullptr, nullptr, nullptr,
     ISP_GetRecursionLimit, ISP_SetRecursionLimit, ISP_GetMaxRecursionLimit},
    {"PoolGrowGranuality", ISP_OptionCount, "1024", ISP_CompULong, nullptr, nullptr, nullptr, nullptr,
     ISP_GetPoolGrowGranuality, ISP_SetPoolGrowGranuality, ISP_GetMaxPoolGrowGranuality},
    {"PoolShrinkGranuality", ISP_OptionCount, "1", ISP_CompULong, nullptr, nullptr, nullptr, nullptr,
     ISP_GetPoolShrinkGranuality, ISP_SetPoolShrinkGranuality, ISP_GetMaxPoolGrowGranuality},
};

uint32_t ISP_GetPoolSizeOption(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *) {
  uint32_t count = ISP_GetPoolSize();
  return ISP_GetULong(call, context, depth, &count);
}

uint32_t ISP_GetInitialPoolSizeOption(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *) {
  uint32_t count = ISP_GetInitialPoolSize();
  return ISP_GetULong(call, context, depth, &count);
}

// The option functions, bound after the members in this order.
struct ISP_OptionFunction {
  const char *Name;
  ISP_BoundFunction Function;
};
const ISP_OptionFunction ISP_OptionFunctions[] = {
    {"GetPoolSize", ISP_GetPoolSizeOption},
    {"GetUsedPoolSize", IspOptionsClass_GetUsedPoolSize},
    {"GetInitialPoolSize", ISP_GetInitialPoolSizeOption},
    {"GetMeasurementResult", IspOptionsClass_GetMeasurementResult},
    {"GetUPS", IspOptionsClass_GetUPS},
};

}  // namespace

uint32_t IspOptionsClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                 OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  OBJSYS_ObjectIdClass id = OBJSYS_MakeLocalObjectId(object->handle);
  // Members and functions in the table's order (PerformBallanceCheck ... RecursionLimit, then
  // the pool figures among the pool settings, then the measurements). Binding a member applies
  // its default: every start of an options object sets the options back.
  const uint32_t membersBefore = 4;
  for (uint32_t i = 0; i < membersBefore; i++) {
    const ISP_OptionRow &row = ISP_OptionRows[i];
    ISP_DefStrInterface(&id, row.Name, (void *)&row, row.Default, ISP_GetOption, ISP_SetOption, nullptr, nullptr,
                        row.Type());
  }
  for (uint32_t i = 0; i < 3; i++)
    ISP_DefFunctionInterface(&id, ISP_OptionFunctions[i].Name, ISP_OptionFunctions[i].Function, nullptr, nullptr,
                             nullptr, 0);
  for (uint32_t i = membersBefore; i < sizeof(ISP_OptionRows) / sizeof(ISP_OptionRows[0]); i++) {
    const ISP_OptionRow &row = ISP_OptionRows[i];
    ISP_DefStrInterface(&id, row.Name, (void *)&row, row.Default, ISP_GetOption, ISP_SetOption, nullptr, nullptr,
                        row.Type());
  }
  for (uint32_t i = 3; i < sizeof(ISP_OptionFunctions) / sizeof(ISP_OptionFunctions[0]); i++)
    ISP_DefFunctionInterface(&id, ISP_OptionFunctions[i].Name, ISP_OptionFunctions[i].Function, nullptr, nullptr,
                             nullptr, 0);
  return 1;
}

uint32_t IspOptionsClass_GetUsedPoolSize(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *) {
  uint32_t count = ISP_CountUsedPoolSize();
  return ISP_GetULong(call, context, depth, &count);
}

uint32_t IspOptionsClass_GetMeasurementResult(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth,
                                              void *) {
  char *text = MSR_GetMeasurementResult();
  const uint32_t got = ISP_GetDynString(call, context, depth, &text);
  if (text) MEM_FreeMem(&text);
  return got;
}

uint32_t IspOptionsClass_GetUPS(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *) {
  ISP_WriteRealResult(call, (double)MSR_GetUPS());
  return 1;
}

namespace {

// The data members of IspInterfaceClass, in the order they are defined.
struct ISP_InterfaceMember {
  const char *Name;
  uint32_t Offset;
  ISP_BoundFunction Accessor;
  const char *Default;
};
const ISP_InterfaceMember ISP_InterfaceMembers[] = {
    {"GetDoUpdate", offsetof(IspInterfaceClass_Record, DoUpdate), ISP_GetBoolean, nullptr},
    {"SetDoUpdate", offsetof(IspInterfaceClass_Record, DoUpdate), IspInterfaceClass_SetDoUpdate, "False"},
    {"GetUpdateTime", offsetof(IspInterfaceClass_Record, UpdateTime), ISP_GetDouble, nullptr},
    {"SetUpdateTime", offsetof(IspInterfaceClass_Record, UpdateTime), IspInterfaceClass_SetUpdateTime, "0.0"},
};

}  // namespace

uint32_t IspInterfaceClass_Install() {
  OBJSYS_ClassRecord *record = nullptr;
  if (OBJSYS_ClassList *list = *OBJSYS_ClassPtr) {
    OBJSYS_ClassGuard guard(list, "IspInterfaceClass_Install");
    OBJSYS_GetClass(&guard, "IspInterfaceClass", &record);
  }
  ISP_InterfaceClassRecord.store(record);
  ISP_SetSimulationTimeFunction(nullptr);
  ISP_InstallMemberFinder();
  for (const ISP_InterfaceMember &m : ISP_InterfaceMembers)
    ISP_DefStrDataMethod("IspInterfaceClass", m.Name, m.Offset, m.Accessor, m.Default, nullptr, nullptr);
  ISP_SetPlainSetter(IspInterfaceClass_SetDoUpdate, ISP_InterfaceField<1>, nullptr, ISP_PlainAfterDoUpdate);
  ISP_SetPlainSetter(IspInterfaceClass_SetUpdateTime, ISP_InterfaceField<8>, nullptr, ISP_PlainAfterUpdateTime);
  ISP_InstallClassFunctions();
  return 1;
}

uint32_t IspInterfaceClass_Uninstall() {
  ISP_SetPlainSetter(IspInterfaceClass_SetDoUpdate, nullptr, nullptr);
  ISP_SetPlainSetter(IspInterfaceClass_SetUpdateTime, nullptr, nullptr);
  ISP_RemoveMemberFinder();
  ISP_InterfaceClassRecord.store(nullptr);
  ISP_SetSimulationTimeFunction(nullptr);
  return 1;
}

uint32_t ISP_StartupMemberTables() { return 1; }

uint32_t ISP_ReleaseMemberTables() {
  // The members' values are nodes of the pool: they go while it is there, after the last object
  // that could read them. The class table stays, empty.
  ISP_CleanupClassTable();
  ISP_StartupClassTable();
  ISP_ClearRegistry();
  return 1;
}
