// The runtime library of compiled code: the functions that native code calls by their exported names.
#include "modules/isp/compile/runtime/runtime.h"

#include <cstring>
#include <vector>

#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/gui/gui.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "kernel/tool/tool.h"
#include "modules/cputime/cputime.h"
#include "modules/isp/evaluate/access.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/evaluate/io/directory.h"
#include "modules/isp/evaluate/io/io.h"
#include "modules/isp/isp_internal.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/handle/handle.h"
#include "modules/objsys/path/path.h"
#include "modules/objsys/remote/remote.h"
#include "modules/objsys/root/root.h"

namespace {

// Every caller gets a heap copy of its own, because the receiver frees the result like any other
// heap text; the literal itself could not be freed.
char *ISP_Unknown() { return STR_StringDup("Unknown"); }

// A new heap copy of what the builder holds; 0 after the kernel's message.
char *ISP_BuilderText(const GUI_StringClass &builder) {
  // A null GetData is copied as an empty text, so that a result of 0 is left to mean only that the
  // copy failed.
  return STR_StringDup(builder.GetData() ? builder.GetData() : "");
}

// One of the two pointers must be set: integer wins when it is not null, otherwise real is read
// without a check. A width of 0 is what the unpadded forms pass; with a width of 6, the integer 42
// comes out as four blanks and "42".
char *ISP_NumberText(uint32_t width, const int32_t *integer, const double *real) {
  GUI_StringClass builder;
  builder.SetRadix(10).SetFill(0).SetPrecision(6).SetWidth(width);
  if (integer)
    builder.AddInt(*integer);
  else
    builder.AddDouble(*real);
  return ISP_BuilderText(builder);
}

uint32_t ISP_ContextMemory(const ISP_Expression *definition, uint32_t *total) {
  *total += ISP_ByteCount(definition);
  return 1;
}

// The caller hands in its own name, since __func__ here would name this helper in the message. The
// 0 it returns lets a caller return the call directly.
uint32_t ISP_CallMethodFailed(const char *function) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_User, "CallMethod, Method call failed.\n");
  return 0;
}

// The synchronous call at the level of the evaluation that runs the code, never above it.
uint32_t ISP_CallFromCode(const char *function, uint32_t caller, const char *method, const char *argument,
                          uint32_t target) {
  OBJSYS_ObjectIdClass targetId = OBJSYS_MakeLocalObjectId(target);
  OBJSYS_ObjectIdClass callerId = OBJSYS_MakeLocalObjectId(caller);
  // A null method is never sent: it counts as a result of 0 and ends in the same message as a
  // failed call.
  const uint32_t result = method ? OBJSYS_CallStringMethodSyncId(&targetId, &callerId, method, argument,
                                                                 (uint8_t)ISP_GetEvaluationLevel(), nullptr)
                                 : 0;
  // A method that itself answers 0 cannot be told from a call that failed, so both push the
  // message and give 0.
  return result ? result : ISP_CallMethodFailed(function);
}

}  // namespace

char *ISP_StringDup(const char *text) { return STR_StringDup(text ? text : ""); }
uint32_t ISP_StringLen(const char *text) { return text ? STR_StringLen(text) : 0; }
// Null on either side gives 0, even when both are null, and the && turns any nonzero answer into
// 1.
uint32_t ISP_StringCompare(const char *a, const char *b) { return a && b && STR_StringCompare(a, b); }
uint32_t ISP_StringMatch(const char *text, const char *pattern) {
  return text && pattern && STR_StringMatch(text, pattern, STR_StringMatchNormalCompare);
}
uint32_t ISP_StringAdd(char **holder, const char *tail) { return holder && STR_StringAdd(holder, tail ? tail : ""); }
// MEM_FreeMem gets the address of the parameter, not of the caller's variable, so the caller's
// pointer keeps its old value and must not be used again.
void ISP_FreeMem(void *block) {
  if (block) MEM_FreeMem(&block);
}

char *ISP_IntegerToString(int32_t value) { return ISP_NumberText(0, &value, nullptr); }
char *ISP_RealToString(double value) { return ISP_NumberText(0, nullptr, &value); }
char *ISP_IntegerToStringPadded(uint32_t width, int32_t value) { return ISP_NumberText(width, &value, nullptr); }
char *ISP_RealToStringPadded(uint32_t width, double value) { return ISP_NumberText(width, nullptr, &value); }

void ISP_SeedRandom(uint32_t seed) { TOOL_SetRandomSeed(seed); }
// Only the low 32 bits of the time stamp become the seed.
void ISP_SeedRandomTime() {
  uint64_t stamp = 0;
  TIME_GetTimeStamp(&stamp);
  TOOL_SetRandomSeed((uint32_t)stamp);
}
double ISP_Random() { return TOOL_GetRandomValue(); }
// Text and line end are joined first, so that they go out in one print call; a null text prints an
// empty line.
void ISP_Print(const char *text) {
  GUI_StringClass line;
  line.AddString(text ? text : "").AddString("\n");
  GUI_PrintColorDefine(0, line.GetData());
}
void ISP_BreakPoint() { TOOL_BreakPoint(); }
// Inside a script file both answer for the file's own directory, as Directory[] does.
char *ISP_Directory() { return ISP_GetEvaluationDirectory(); }
uint32_t ISP_System(const char *commandLine) {
  // The level is checked before the command line is looked at, so a refused call runs nothing. A
  // null command line gives 0 without a message.
  if (!ISP_CheckSystemLevel("System")) return 0;
  return commandLine && TOOL_System(commandLine, ISP_GetScriptDirectory());
}
double ISP_AbsoluteTime() {
  uint64_t stamp = 0;
  TIME_GetTimeStamp(&stamp);
  // A stamp of 2,500,000 gives 2.5.
  return (double)stamp * 0.000001;
}
char *ISP_MachineName() {
  OBJSYS_ObjectIdClass root{};
  OBJSYS_GetRootObjectId(&root);
  char *name = nullptr;
  if (OBJSYS_GetMachineName(&root, &name) && name) return name;
  return ISP_Unknown();
}
double ISP_CpuSpeed() { return TIME_GetCpuSpeed(); }

uint32_t ISP_CompByteCount() { return 0; }

uint32_t ISP_ByteCount(const ISP_Expression *expression) {
  // Each chain of siblings is walked by a loop; heads and argument chains still to be counted
  // wait on a list of their own, so that neither a long list nor a deep tree uses the stack.
  uint64_t count = 0;
  std::vector<const ISP_Expression *> pending;
  if (expression) pending.push_back(expression);
  while (!pending.empty()) {
    const ISP_Expression *e = pending.back();
    pending.pop_back();
    for (; e; e = e->Next) {
      if (ISP_IsStatic(e)) continue;
      count += ISP_DesignedRecordBytes;
      // Length counts only beside a text: an Integer node keeps its value in Length, and without
      // the test on Data that value would be added as bytes.
      if (!(e->Flags & ISP_FlagNotOwned) && e->Data) count += e->Length;
      // A static head is left out here, but arguments are pushed unchecked: the first may be
      // static while siblings after it are not, and the loop above skips the static ones one by
      // one.
      if (e->Head && !ISP_IsStatic(e->Head)) pending.push_back(e->Head);
      if (e->Args) pending.push_back(e->Args);
    }
  }
  // Past the largest Integer the count reads as that Integer, never as a negative one.
  return count > 0x7FFFFFFFu ? 0x7FFFFFFFu : (uint32_t)count;
}

uint32_t ISP_GetRawBytes(uint32_t object) {
  OBJSYS_ObjectRecord *record = OBJSYS_LookupObjectHandle(object);
  return record ? MEM_GetContextMemoryUsage(&record->memoryContext) : 0;
}

uint32_t ISP_GetIspBytes(uint32_t object) {
  const OBJSYS_ObjectIdClass id = OBJSYS_MakeLocalObjectId(object);
  ISP_ContextData *data = ISP_GetContextData(&id);
  if (!data) return 0;
  uint32_t total = 0;
  // Enter and leave bracket the walk over the store, and the release comes last because leaving
  // still needs the data.
  ISP_EnterContext(data, "ISP_GetIspBytes");
  const ISP_DefinitionStore &store = data->Definitions;
  // Each slot of the array holds its first entry in place and further ones behind Next. An entry
  // with a null Value adds 0, since ISP_ByteCount takes null.
  for (uint32_t i = 0; i < store.Count; i++)
    for (const ISP_DefinitionStore::Entry *entry = &store.Data[i]; entry; entry = entry->Next)
      if (!ISP_ContextMemory((const ISP_Expression *)entry->Value, &total)) break;
  ISP_LeaveContext(data, "ISP_GetIspBytes");
  ISP_ReleaseContextData(data);
  return total;
}

uint32_t ISP_TotalMemory() { return MEM_GetTotalMemory(); }
uint32_t ISP_TotalPhysicalMemory() { return MEM_GetTotalPhysicalMemory(); }

char *ISP_GetObjectName(uint32_t object) {
  OBJSYS_ObjectIdClass id = OBJSYS_MakeLocalObjectId(object);
  char *name = nullptr;
  if (OBJSYS_GetObjectName(&id, &name) && name) return name;
  return ISP_Unknown();
}

char *ISP_GetRelativePath(uint32_t target, uint32_t origin) {
  // The path leads from origin to target, although target is the first parameter.
  OBJSYS_ObjectIdClass from = OBJSYS_MakeLocalObjectId(origin), to = OBJSYS_MakeLocalObjectId(target);
  char *path = nullptr;
  if (OBJSYS_CreateRelativeObjectPath(&from, &to, &path) && path) return path;
  return ISP_Unknown();
}

uint32_t ISP_IsObjectOf(const char *className, uint32_t object) {
  const OBJSYS_ObjectRecord *record = OBJSYS_LookupObjectHandle(object);
  return className && OBJSYS_IsObjectOf(record, className);
}

char *ISP_ClassOf(uint32_t object) {
  const OBJSYS_ObjectRecord *record = OBJSYS_LookupObjectHandle(object);
  if (!record || !record->classRecord || !record->classRecord->name) return ISP_Unknown();
  // The name belongs to the class record, so the receiver, who will free the result, gets a copy.
  return STR_StringDup(record->classRecord->name);
}

uint32_t ISP_CompDerivedFromQ(const char *baseClass, const char *className) {
  // The order turns round here: OBJSYS_IsClassOf takes the derived class first and the base
  // second.
  return baseClass && className && OBJSYS_IsClassOf(className, baseClass);
}

uint32_t ISP_CompGlobal() { return OBJSYS_ResolveRootHandle(ISP_GlobalContextId.handle); }

uint32_t ISP_CompRetrieveObject(const char *path) {
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), found{};
  if (!path || !OBJSYS_GetObjectByPath(&root, path, &found)) return 0;
  return OBJSYS_ResolveRootHandle(found.handle);
}

uint32_t ISP_CompCallMethod(uint32_t caller, const char *method, uint32_t target) {
  return ISP_CallFromCode(__func__, caller, method, "", target);
}

// The argument stands before the method in this list; both are texts, so swapping them would
// compile without an error. A null argument is sent as an empty text.
uint32_t ISP_CompCallMethodParam(uint32_t caller, const char *argument, const char *method, uint32_t target) {
  return ISP_CallFromCode(__func__, caller, method, argument ? argument : "", target);
}
