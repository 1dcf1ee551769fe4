// Class member tables and data methods: defining members of engine classes, resolving them for objects, CGetDataMethod and CSetDataMethod, StartupObject and ClassInfo.
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "kernel/memory/table/table.h"
#include "kernel/string/string.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/comp/compctx.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/evaluate/quick.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/isp/intrface/intrface_internal.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/symbolid/symbolid.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/handle/handle.h"

namespace {

// An entry of a member table: the member, whether this table owns its owner text and value (an
// entry copied from an ancestor shares them), and the accessor of a data method (the address its
// registry id stands for while the table lives; null for other members).
struct ISP_MemberEntry {
  ISP_ClassMember Member;
  uint32_t Owned;
  ISP_BoundFunction Accessor;
};
static_assert(offsetof(ISP_MemberEntry, Member) == 0);

// The offset and accessor id of a data method, the key by which a call is recognised as one of
// the table's members.
struct ISP_MethodKey {
  uint32_t Offset;
  uint32_t Accessor;
};

enum : uint32_t { ISP_MemberTableBuckets = 32, ISP_RetiredStep = 8 };

// Raised whenever a member table gains an entry or an entry's value changes: every table's list
// of defaults is made again before its next use.
std::atomic<uint64_t> ISP_MemberTablesGeneration{1};
void ISP_MemberTablesChanged() { ISP_MemberTablesGeneration.fetch_add(1, std::memory_order_acq_rel); }

// The setters that said when they do nothing but write one field (ISP_SetPlainSetter).
struct ISP_PlainSetterRow {
  ISP_BoundFunction Setter;
  ISP_PlainField Field;
  const void *Data;
  ISP_PlainAfter After;
};
std::mutex ISP_PlainSettersLock;
std::vector<ISP_PlainSetterRow> ISP_PlainSetters;

// What a constant default wrote into a field that held Before: After, each Width bytes.
struct ISP_DefaultImage {
  uint32_t Width;
  std::vector<uint8_t> Before, After;
};

// A default of the list whose setter writes one field at times, with the image of the first
// set of it that did only that (null until then).
struct ISP_PlainDefault {
  ISP_PlainField Field = nullptr;
  const void *Data = nullptr;
  ISP_PlainAfter After = nullptr;
  std::atomic<const ISP_DefaultImage *> Image{nullptr};
  ~ISP_PlainDefault() { delete Image.load(std::memory_order_relaxed); }
};

// The members of a table whose values carry a default (CSetDataMethod[offset, accessor,
// default, ...]), in the order of a walk over the table, as the table stood at the generation;
// beside each, its setter's field when the default is constant and the setter a plain one.
struct ISP_DefaultList {
  uint64_t Generation;
  std::vector<const ISP_MemberEntry *> Members;
  ISP_DefaultList *Previous;  // the list this one replaced; lists go with their table
  std::unique_ptr<ISP_PlainDefault[]> Plain;
};

// Made or replaced under this lock; read without it once published.
std::mutex ISP_DefaultListLock;

uint32_t ISP_MemberNameHash(const void *key, uint32_t length) { return ISP_StringHash((const char *)key, length); }

// A class's member table. Keys: member names with their terminating zero.
class ISP_MemberTable : public MEM_HTableClass<ISP_MemberEntry> {
 public:
  ISP_MemberTable()
      : MEM_HTableClass<ISP_MemberEntry>(ISP_MemberTableBuckets, 0.375f, 0.125f, ISP_MemberNameHash),
        Methods(ISP_MemberTableBuckets, 0.375f, 0.125f, MEM_HTableClass_HashString) {}
  ~ISP_MemberTable() {
    for (uint32_t i = 0; i < BucketCount; i++)
      for (MEM_HTableEntry *entry = Buckets[i]; entry; entry = entry->Next) {
        ISP_MemberEntry *member = Value(entry);
        if (member->Owned) Release(member->Member);
      }
    for (uint32_t i = 0; i < RetiredCount; i++) Release(Retired[i]);
    if (Retired) MEM_FreeMem(&Retired);
    for (ISP_DefaultList *list = Defaults.load(std::memory_order_relaxed); list;) {
      ISP_DefaultList *previous = list->Previous;
      delete list;
      list = previous;
    }
  }

  // The list of the members with defaults, made on the first start-up of an object after the
  // member tables last changed. A thread that is applying an older list keeps it: lists are
  // freed with the table.
  std::atomic<ISP_DefaultList *> Defaults{nullptr};

  // How many entries hold each offset and accessor.
  MEM_HTableClass<uint32_t> Methods;
  // Owned members that an override replaced: entries of descendant tables may share them, so
  // they live as long as the table does.
  ISP_ClassMember *Retired = nullptr;
  uint32_t RetiredCount = 0;
  uint32_t RetiredRoom = 0;

  static void Release(ISP_ClassMember &member) {
    if (member.Owner) MEM_FreeMem(&member.Owner);
    ISP_FreeExpressionDefine(member.Value);
    member.Owner = nullptr;
    member.Value = nullptr;
  }
  uint32_t Retire(const ISP_ClassMember &member) {
    if (RetiredCount == RetiredRoom) {
      const uint32_t room = RetiredRoom + ISP_RetiredStep;
      void *bigger = MEM_ReGetMem(&Retired, room * (uint32_t)sizeof(ISP_ClassMember));
      if (!bigger) return 0;
      Retired = (ISP_ClassMember *)bigger;
      RetiredRoom = room;
    }
    Retired[RetiredCount++] = member;
    return 1;
  }
  // Counts the value's offset and accessor in (step 1) or out (step -1).
  void CountMethod(const ISP_Expression *value, int32_t step) {
    ISP_MethodKey key;
    if (!value || !ISP_MethodKeyOf(value->Args, &key)) return;
    MEM_HTableEntry *entry = Methods.Find(&key, sizeof(key));
    uint32_t *count = Methods.Value(entry);
    if (count && entry->Generation == Methods.Generation) {
      *count += (uint32_t)step;
    } else if (step > 0) {
      Methods.Add(&key, sizeof(key), 1u);
    }
  }
  uint32_t HoldsMethod(const ISP_MethodKey &key) const {
    MEM_HTableEntry *entry = Methods.Find(&key, sizeof(key));
    return entry && entry->Generation == Methods.Generation && *Methods.Value(entry) > 0;
  }

  // The offset and accessor of a data method's arguments (without the object handle in front).
  static uint32_t ISP_MethodKeyOf(const ISP_Expression *args, ISP_MethodKey *key) {
    const ISP_Expression *accessor = args ? args->Next : nullptr;
    if (!accessor || !ISP_HasHeadId(args, ISP_IdInteger) || !ISP_HasHeadId(accessor, ISP_IdInteger)) return 0;
    *key = ISP_MethodKey{args->Length, accessor->Length};
    return 1;
  }
};

ISP_MemberTable *ISP_TableOf(const MEM_HTableCore *table) { return (ISP_MemberTable *)table; }

void ISP_ReleaseMemberTable(MEM_HTableCore *table) {
  ISP_MemberTable *members = ISP_TableOf(table);
  members->~ISP_MemberTable();
  MEM_OperatorDelete(members);
}

ISP_MemberEntry *ISP_LiveEntry(const ISP_MemberTable *table, const char *name, uint32_t keyLength) {
  MEM_HTableEntry *entry = table->Find(name, keyLength);
  return entry && entry->Generation == table->Generation ? ISP_MemberTable::Value(entry) : nullptr;
}

// The member finder of symbol evaluation: the value of the member of that name, or null.
const ISP_Expression *ISP_FindMemberValue(MEM_HTableCore *table, const char *name, uint32_t keyLength) {
  const ISP_MemberEntry *entry = ISP_LiveEntry(ISP_TableOf(table), name, keyLength);
  return entry ? entry->Member.Value : nullptr;
}

uint32_t ISP_IsDataMethodHead(const ISP_Expression *e, uint8_t id) {
  return e && !(e->Flags & ISP_FlagBuiltIn) && ISP_HasHeadId(e, id);
}

// A writable deep copy of the expression alone, even of a static one.
ISP_Expression *ISP_PrivateCopy(const ISP_Expression *expression) {
  if (!ISP_IsStatic(expression)) return ISP_DupExpressionDefine(expression);
  ISP_Expression *copy = ISP_DynamicExpressionDefine((ISP_Expression *)expression);
  if (!copy) return nullptr;
  ISP_Expression *head = copy->Head && !ISP_IsStatic(copy->Head) ? ISP_DupExpressionDefine(copy->Head) : copy->Head;
  ISP_Expression *args = copy->Args ? ISP_DupFullExpressionDefine(copy->Args) : nullptr;
  copy->Head = head;
  copy->Args = args;
  copy->Next = nullptr;
  return copy;
}

ISP_Expression *ISP_WordAtom(uint32_t word) {
  const int32_t value = (int32_t)word;
  return ISP_CreateLong(&value);
}

// The data-method value of a definition, or null after a report.
ISP_Expression *ISP_MakeDataMethodValue(uint32_t offset, uint32_t accessor, const ISP_Expression *defaultValue,
                                        const ISP_Expression *type, uint32_t compiled) {
  ISP_Expression *value =
      ISP_CreateExpression(ISP_StaticExpression(defaultValue ? ISP_IdCSetDataMethod : ISP_IdCGetDataMethod));
  ISP_Expression *parts[5] = {ISP_WordAtom(offset), ISP_WordAtom(accessor), nullptr, nullptr, nullptr};
  uint32_t count = 2;
  if (defaultValue) parts[count++] = ISP_PrivateCopy(defaultValue);
  if (type) {
    parts[count++] = ISP_PrivateCopy(type);
    parts[count++] = ISP_WordAtom(compiled);
  }
  bool complete = value != nullptr;
  for (uint32_t i = 0; i < count; i++) complete = complete && parts[i];
  if (!complete) {
    ISP_FreeExpressionDefine(value);
    for (ISP_Expression *part : parts) ISP_FreeExpressionDefine(part);
    ERR_PushMessage(ERR_Error, ERR_Administrator, "ISP_DefDataMethod, Failed to make the member's value.\n");
    return nullptr;
  }
  ISP_Expression **tail = &value->Args;
  for (uint32_t i = 0; i < count; i++) {
    *tail = parts[i];
    tail = &parts[i]->Next;
  }
  return value;
}

// The context id in which type texts are evaluated: the compiler's context while it exists,
// else the global context.
OBJSYS_ObjectIdClass ISP_TypeContext() {
  ISP_ContextData *compiler = ISP_GetContextData(&ISP_CompilerContext);
  ISP_ReleaseContextData(compiler);
  return compiler ? ISP_CompilerContext : *ISP_GetGlobal();
}

void ISP_ReportDefinitionText(const char *what, const char *text, const char *member, const char *className,
                              const char *tail) {
  GUI_StringClass message;
  message.AddString("Syntax error in ").AddString(what).AddString(" string. \"").AddString(text);
  message.AddString("\" of member ").AddString(member).AddString(" of class ").AddString(className).AddString(tail);
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "ISP_DefStrDataMethod", ERR_Error, ERR_User,
                        message.GetData() ? message.GetData() : "Syntax error.\n");
}

}  // namespace

MEM_HTableCore *ISP_CreateClass(const char *className) {
  OBJSYS_ClassList *list = *OBJSYS_ClassPtr;
  OBJSYS_ClassRecord *record = nullptr;
  if (!list) {
    ERR_PushMessage(ERR_Error, ERR_User, "ISP_CreateClass, The object system is not started.\n");
    return nullptr;
  }
  OBJSYS_ClassGuard guard(list, "ISP_CreateClass");
  if (!className || !OBJSYS_GetClass(&guard, className, &record) || !record) {
    GUI_StringClass message;
    message.AddString("Failed to find class ").AddString(className ? className : "").AddString(".\n");
    ERR_PushMessage(ERR_Error, ERR_User, message.GetData() ? message.GetData() : "Failed to find class.\n");
    return nullptr;
  }
  void *storage = MEM_OperatorNew(sizeof(ISP_MemberTable));
  ISP_MemberTable *table = storage ? new (storage) ISP_MemberTable() : nullptr;
  if (!table || !table->Buckets || !table->Methods.Buckets) {
    if (table) ISP_ReleaseMemberTable(table);
    ERR_PushMessage(ERR_Error, ERR_Administrator, "ISP_CreateClass, Failed to create member table.\n");
    return nullptr;
  }
  // Every member of every ancestor's table that a nearer class has not given already: the
  // nearer class's entry is the one kept. Copies share the ancestor's owner and value.
  for (const OBJSYS_ClassRecord *c = record->parent; c; c = c->parent) {
    const ISP_MemberTable *ancestor = ISP_TableOf(ISP_FindClassMembers(c->name));
    if (!ancestor) continue;
    for (uint32_t i = 0; i < ancestor->BucketCount; i++)
      for (MEM_HTableEntry *entry = ancestor->Buckets[i]; entry; entry = entry->Next) {
        if (entry->Generation != ancestor->Generation || ISP_LiveEntry(table, (const char *)entry->Key, entry->Length))
          continue;
        const ISP_MemberEntry *inherited = ISP_MemberTable::Value(entry);
        const ISP_MemberEntry shared{inherited->Member, 0, inherited->Accessor};
        if (!table->Add(entry->Key, entry->Length, shared)) {
          ISP_ReleaseMemberTable(table);
          ERR_PushMessage(ERR_Error, ERR_Administrator, "ISP_CreateClass, Failed to create member table.\n");
          return nullptr;
        }
        table->CountMethod(shared.Member.Value, 1);
      }
  }
  if (!ISP_SetClassMembers(className, table, ISP_ReleaseMemberTable)) {
    ISP_ReleaseMemberTable(table);
    return nullptr;
  }
  ISP_MemberTablesChanged();
  ISP_DefinitionsChanged();
  return table;
}

ISP_ClassMember *ISP_CreateMember(const char *className, const char *memberName) {
  MEM_HTableCore *found = ISP_FindClassMembers(className);
  ISP_MemberTable *table = ISP_TableOf(found ? found : ISP_CreateClass(className));
  if (!table) return nullptr;
  const uint32_t keyLength = (uint32_t)std::strlen(memberName) + 1;
  if (ISP_MemberEntry *entry = ISP_LiveEntry(table, memberName, keyLength)) {
    GUI_StringClass message;
    message.AddString("Class Interface, Overriding member ").AddString(memberName).AddString(" in class ");
    message.AddString(className).AddString(".\n");
    ERR_PushMessage(ERR_Warning, ERR_User, message.GetData() ? message.GetData() : "Overriding member.\n");
    // The caller fills the entry anew.
    ISP_MemberTablesChanged();
    return &entry->Member;
  }
  MEM_HTableEntry *added = nullptr;
  if (!table->Add(memberName, keyLength, ISP_MemberEntry{{nullptr, nullptr}, 1, nullptr}, &added) || !added) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "ISP_CreateMember, Failed to add member.\n");
    return nullptr;
  }
  ISP_MemberTablesChanged();
  return &ISP_MemberTable::Value(added)->Member;
}

uint32_t ISP_DefDataMethod(const char *className, const char *memberName, uint32_t offset, ISP_BoundFunction accessor,
                           const ISP_Expression *defaultValue, const ISP_Expression *type,
                           ISP_CompiledAccessor compiledAccessor) {
  if (!className || !memberName || !accessor) {
    ERR_PushMessage(ERR_Error, ERR_User, "Failed to create member\n");
    return 0;
  }
  const uint32_t accessorId = ISP_RegisterAddress(ISP_RegistryFunction, (const void *)accessor);
  const uint32_t compiledId =
      compiledAccessor ? ISP_RegisterAddress(ISP_RegistryCompiled, (const void *)compiledAccessor) : 0;
  char *owner = STR_StringDup(className);
  ISP_Expression *value = accessorId && owner && (compiledId || !compiledAccessor)
                              ? ISP_MakeDataMethodValue(offset, accessorId, defaultValue, type, compiledId)
                              : nullptr;
  ISP_ClassMember *member = value ? ISP_CreateMember(className, memberName) : nullptr;
  if (!member) {
    if (owner) MEM_FreeMem(&owner);
    ISP_FreeExpressionDefine(value);
    ERR_PushMessage(ERR_Error, ERR_User, "Failed to create member\n");
    return 0;
  }
  ISP_MemberEntry *entry = (ISP_MemberEntry *)member;
  ISP_MemberTable *table = ISP_TableOf(ISP_FindClassMembers(className));
  table->CountMethod(member->Value, -1);
  if (entry->Owned && member->Value && !table->Retire(*member)) {
    MEM_FreeMem(&owner);
    ISP_FreeExpressionDefine(value);
    table->CountMethod(member->Value, 1);
    ERR_PushMessage(ERR_Error, ERR_User, "Failed to create member\n");
    return 0;
  }
  member->Owner = owner;
  member->Value = value;
  entry->Owned = 1;
  entry->Accessor = accessor;
  table->CountMethod(value, 1);
  ISP_MemberTablesChanged();
  // What a call site remembers of a member name holds no longer.
  ISP_DefinitionsChanged();
  return 1;
}

uint32_t ISP_DefStrDataMethod(const char *className, const char *memberName, uint32_t offset,
                              ISP_BoundFunction accessor, const char *defaultText, const char *typeText,
                              ISP_CompiledAccessor compiledAccessor) {
  ISP_Expression *defaultValue = nullptr;
  if (defaultText) {
    defaultValue = ISP_EvaluateString(defaultText, ISP_GetGlobal());
    if (!defaultValue) {
      ISP_ReportDefinitionText("DefaultValue", defaultText, memberName ? memberName : "", className ? className : "",
                               ".\n");
      return 0;
    }
  }
  ISP_Expression *type = nullptr;
  if (typeText) {
    OBJSYS_ObjectIdClass context = ISP_TypeContext();
    type = ISP_EvaluateString(typeText, &context);
    if (!type)
      ISP_ReportDefinitionText("Type", typeText, memberName ? memberName : "", className ? className : "",
                               ". No compiled access possible.\n");
  }
  const uint32_t defined =
      ISP_DefDataMethod(className, memberName, offset, accessor, defaultValue, type, type ? compiledAccessor : nullptr);
  ISP_FreeExpressionDefine(defaultValue);
  ISP_FreeExpressionDefine(type);
  return defined;
}

uint32_t ISP_HoldDataMethodArguments(const char *className, const char *memberName) {
  const ISP_ClassMember *member = ISP_FindMember(ISP_FindClassMembers(className), memberName);
  if (!member || !member->Value) return 0;
  member->Value->Flags |= ISP_FlagHoldFirst | ISP_FlagHoldRest;
  ISP_MemberTablesChanged();
  ISP_DefinitionsChanged();
  return 1;
}

const ISP_ClassMember *ISP_FindMember(const MEM_HTableCore *memberTable, const char *name) {
  if (!memberTable || !name) return nullptr;
  const ISP_MemberEntry *entry = ISP_LiveEntry(ISP_TableOf(memberTable), name, (uint32_t)std::strlen(name) + 1);
  return entry ? &entry->Member : nullptr;
}

uint32_t ISP_HasClassMember(const char *className, const char *memberName) {
  return className && ISP_FindMember(ISP_FindClassMembers(className), memberName) ? 1 : 0;
}

uint32_t ISP_VisitMembers(const MEM_HTableCore *memberTable, ISP_MemberVisitor visit, void *user) {
  if (!memberTable) return 1;
  const ISP_MemberTable *table = ISP_TableOf(memberTable);
  for (uint32_t i = 0; i < table->BucketCount; i++)
    for (MEM_HTableEntry *entry = table->Buckets[i]; entry; entry = entry->Next)
      if (entry->Generation == table->Generation &&
          !visit((const char *)entry->Key, &ISP_MemberTable::Value(entry)->Member, user))
        return 0;
  return 1;
}

uint32_t ISP_ResolveDataMethod(const ISP_Expression *head, ISP_DataMethodCall *call) {
  const uint32_t setter = ISP_IsDataMethodHead(head, ISP_IdCSetDataMethod);
  if (!setter && !ISP_IsDataMethodHead(head, ISP_IdCGetDataMethod)) return 0;
  const ISP_Expression *handle = head->Args;
  ISP_MethodKey key;
  if (!handle || !ISP_HasHeadId(handle, ISP_IdInteger) || !ISP_MemberTable::ISP_MethodKeyOf(handle->Next, &key))
    return 0;
  const OBJSYS_ObjectIdClass id = OBJSYS_MakeLocalObjectId(handle->Length);
  OBJSYS_ObjectRecord *object = OBJSYS_LookupObjectHandle(id.handle);
  ISP_ContextData *context = object ? ISP_GetContextData(&id) : nullptr;
  // The member tables live until the language's clean-up, after the last object.
  MEM_HTableCore *members = context ? context->MemberTable : nullptr;
  ISP_ReleaseContextData(context);
  if (!members || !ISP_TableOf(members)->HoldsMethod(key)) return 0;
  void *accessor = nullptr;
  if (!ISP_LookupAddress(ISP_RegistryFunction, key.Accessor, &accessor)) return 0;
  // The compiled accessor follows the type: the sixth argument under CSetDataMethod (after the
  // default), the fifth under CGetDataMethod.
  const ISP_Expression *compiled = handle->Next->Next->Next;
  for (uint32_t skip = setter ? 2 : 1; compiled && skip; skip--) compiled = compiled->Next;
  void *compiledAddress = nullptr;
  if (compiled && ISP_HasHeadId(compiled, ISP_IdInteger))
    ISP_LookupAddress(ISP_RegistryCompiled, compiled->Length, &compiledAddress);
  *call = ISP_DataMethodCall{object, (uint8_t *)object + key.Offset, (ISP_BoundFunction)accessor,
                             (ISP_CompiledAccessor)compiledAddress};
  return 1;
}

// CGetDataMethod[object, offset, accessor, ...][arguments] and the same under CSetDataMethod:
// the accessor runs on the member's data in that object. A head that no member of the object's
// table produced calls nothing.
static uint32_t ISP_EvaluateDataMethod(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t depth);

namespace {

// The member resolver of the evaluator: what ISP_EvaluateDataMethod runs for a call of the data
// method M, found in the member table of the object with the handle, as the object's member.
uint32_t ISP_ResolveMemberCall(const ISP_Expression *member, uint32_t handle, ISP_MemberCall *call) {
  if (!ISP_IsDataMethodHead(member, ISP_IdCSetDataMethod) && !ISP_IsDataMethodHead(member, ISP_IdCGetDataMethod))
    return 0;
  ISP_MethodKey key;
  if (!ISP_MemberTable::ISP_MethodKeyOf(member->Args, &key)) return 0;
  OBJSYS_ObjectRecord *object = OBJSYS_LookupObjectHandle(handle);
  void *accessor = nullptr;
  if (!object || !ISP_LookupAddress(ISP_RegistryFunction, key.Accessor, &accessor)) return 0;
  *call = ISP_MemberCall{(ISP_MemberAccessor)accessor, (uint8_t *)object + key.Offset, ISP_EvaluateDataMethod};
  return 1;
}

}  // namespace

static uint32_t ISP_EvaluateDataMethod(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t depth) {
  ISP_DataMethodCall member;
  if (!ISP_ResolveDataMethod(call->Head, &member)) {
    const char *name = ISP_HasHeadId(call->Head, ISP_IdCSetDataMethod) ? "CSetDataMethod" : "CGetDataMethod";
    GUI_StringClass message;
    message.AddString(name).AddString(", Data method is no member of a live object.\n");
    ERR_PushMessage(ERR_Error, ERR_User, message.GetData() ? message.GetData() : "Invalid data method.\n");
    return 0;
  }
  OBJSYS_ObjectIdClass id = OBJSYS_MakeLocalObjectId(member.Object->handle);
  return member.Accessor(call, &id, depth + 1, member.Address);
}

namespace {

struct ISP_StartupWalk {
  OBJSYS_ObjectIdClass Context;
  uint32_t Handle;
  uint32_t Direct;  // the default calls may run their accessors straight away
};

// The head CSetDataMethod[object, offset, accessor, default, ...] of a member's default call.
ISP_Expression *ISP_DefaultHead(const ISP_Expression *value, uint32_t handle) {
  ISP_Expression *head = ISP_DupExpressionDefine(value);
  ISP_Expression *object = head ? ISP_WordAtom(handle) : nullptr;
  if (!object) {
    ISP_FreeExpressionDefine(head);
    return nullptr;
  }
  ISP_PrependSubExpression(head, object);
  return head;
}

// 1 when the evaluation of a default call would evaluate nothing of its head and then run
// ISP_EvaluateDataMethod: CSetDataMethod holds its arguments and its evaluator is the binding's.
uint32_t ISP_DefaultCallsAccessor() {
  const ISP_BuiltinEntry &row = ISP_SymbolIdTable[ISP_IdCSetDataMethod];
  const uint16_t hold = ISP_FlagHoldFirst | ISP_FlagHoldRest;
  return row.Kind == ISP_KindCallOfCall && row.Evaluator == ISP_EvaluateDataMethod && row.Record &&
         (row.Record->Flags & hold) == hold;
}

// The default call as evaluating it runs it, without writing its head: the copy of the default is
// evaluated in the object's context (an inert one is not), then the member's accessor runs on the
// call. A refusal gets the head written for its report, which then shows the call as evaluation
// leaves it. 0 when the object is gone (the ordinary evaluation reports that).
uint32_t ISP_ApplyDefaultDirectly(const ISP_Expression *value, ISP_BoundFunction accessor,
                                  const ISP_StartupWalk *walk, uint32_t *applied = nullptr) {
  OBJSYS_ObjectRecord *object = OBJSYS_LookupObjectHandle(walk->Handle);
  if (!object) return 0;
  ISP_Expression *argument = ISP_PrivateCopy(value->Args->Next->Next);
  ISP_Expression *const placeholder = ISP_StaticExpression(ISP_IdCSetDataMethod);
  ISP_Expression *call = argument ? ISP_CreateExpression(placeholder) : nullptr;
  if (!call) {
    ISP_FreeExpressionDefine(argument);
    return 1;
  }
  call->Args = argument;
  OBJSYS_ObjectIdClass context = walk->Context;
  if (!(value->Flags & ISP_FlagHoldFirst) && !ISP_IsInert(argument)) ISP_EvaluateDef(argument, &context, 0);
  OBJSYS_ObjectIdClass id = OBJSYS_MakeLocalObjectId(object->handle);
  const uint32_t set = accessor(call, &id, 1, (uint8_t *)object + value->Args->Length);
  if (applied) *applied = set;
  if (!set) {
    // The call as it came, or as the accessor made it: only the head still in its place is the
    // member's head written.
    if (call->Head == placeholder)
      if (ISP_Expression *head = ISP_DefaultHead(value, walk->Handle)) call->Head = head;
    ISP_ReportEvaluationError(call);
  }
  ISP_FreeExpressionDefine(call);
  return 1;
}

// Applies one member's default: CSetDataMethod[object, offset, accessor, default, ...][copy of
// the default], evaluated in the object's context; where the quick forms run, without its head.
uint32_t ISP_ApplyDefault(const char *, const ISP_ClassMember *member, void *user) {
  const ISP_Expression *value = member->Value;
  if (!ISP_IsDataMethodHead(value, ISP_IdCSetDataMethod) || !value->Args || !value->Args->Next ||
      !value->Args->Next->Next)
    return 1;
  ISP_StartupWalk *walk = (ISP_StartupWalk *)user;
  const ISP_BoundFunction accessor = ((const ISP_MemberEntry *)member)->Accessor;
  if (accessor && walk->Direct && ISP_ApplyDefaultDirectly(value, accessor, walk)) return 1;
  ISP_Expression *head = ISP_DupExpressionDefine(value);
  ISP_Expression *object = head ? ISP_WordAtom(walk->Handle) : nullptr;
  ISP_Expression *argument = object ? ISP_PrivateCopy(value->Args->Next->Next) : nullptr;
  ISP_Expression *call = argument ? ISP_CreateExpression(head) : nullptr;
  if (!call) {
    ISP_FreeExpressionDefine(head);
    ISP_FreeExpressionDefine(object);
    ISP_FreeExpressionDefine(argument);
    return 1;
  }
  ISP_PrependSubExpression(head, object);
  call->Args = argument;
  ISP_Evaluate(call, &walk->Context);
  ISP_FreeExpressionDefine(call);
  return 1;
}

// Whether the member's value is a default call's head: CSetDataMethod[offset, accessor, default, ...].
uint32_t ISP_HasDefault(const ISP_ClassMember *member) {
  const ISP_Expression *value = member->Value;
  return ISP_IsDataMethodHead(value, ISP_IdCSetDataMethod) && value->Args && value->Args->Next &&
         value->Args->Next->Next;
}

// The table's members with defaults as the table stands now, or null when out of memory (the
// caller then walks the table).
const ISP_DefaultList *ISP_DefaultsOf(ISP_MemberTable *table) {
  const uint64_t generation = ISP_MemberTablesGeneration.load(std::memory_order_acquire);
  ISP_DefaultList *list = table->Defaults.load(std::memory_order_acquire);
  if (list && list->Generation == generation) return list;
  std::lock_guard<std::mutex> hold(ISP_DefaultListLock);
  list = table->Defaults.load(std::memory_order_relaxed);
  if (list && list->Generation == generation) return list;
  ISP_DefaultList *made = new (std::nothrow) ISP_DefaultList{generation, {}, list, nullptr};
  if (!made) return nullptr;
  try {
    for (uint32_t i = 0; i < table->BucketCount; i++)
      for (MEM_HTableEntry *entry = table->Buckets[i]; entry; entry = entry->Next)
        if (entry->Generation == table->Generation && ISP_HasDefault(&ISP_MemberTable::Value(entry)->Member))
          made->Members.push_back(ISP_MemberTable::Value(entry));
    made->Plain.reset(new ISP_PlainDefault[made->Members.size()]);
    std::lock_guard<std::mutex> setters(ISP_PlainSettersLock);
    for (size_t i = 0; i < made->Members.size(); i++) {
      const ISP_MemberEntry *member = made->Members[i];
      if (!member->Accessor || !ISP_IsInertNode(member->Member.Value->Args->Next->Next)) continue;
      for (const ISP_PlainSetterRow &row : ISP_PlainSetters)
        if (row.Setter == member->Accessor) {
          made->Plain[i].Field = row.Field;
          made->Plain[i].Data = row.Data;
          made->Plain[i].After = row.After;
        }
    }
  } catch (const std::bad_alloc &) {
    delete made;
    return nullptr;
  }
  table->Defaults.store(made, std::memory_order_release);
  return made;
}

// Applies a constant default whose setter writes one field alone now: the bytes its image holds
// where the field holds what it held when the image was made; else through the setter, making
// the image of a set that succeeded when there is none. 0 when the setter's field does more now
// or holds other bytes than the image's; nothing has happened then.
uint32_t ISP_ApplyPlainDefault(ISP_PlainDefault &plain, const ISP_MemberEntry *member, const ISP_StartupWalk *walk) {
  OBJSYS_ObjectRecord *object = OBJSYS_LookupObjectHandle(walk->Handle);
  if (!object) return 0;
  const ISP_Expression *value = member->Member.Value;
  uint8_t *const address = (uint8_t *)object + value->Args->Length;
  OBJSYS_ObjectIdClass id = OBJSYS_MakeLocalObjectId(object->handle);
  uint32_t width = 0;
  uint8_t *field = plain.Field(address, plain.Data, &id, &width);
  if (!field || !width) return 0;
  const ISP_DefaultImage *image = plain.Image.load(std::memory_order_acquire);
  if (image) {
    if (image->Width != width || std::memcmp(field, image->Before.data(), width) != 0) return 0;
    std::memcpy(field, image->After.data(), width);
    if (plain.After) plain.After(address, plain.Data, &id);
    return 1;
  }
  ISP_DefaultImage *made = new (std::nothrow) ISP_DefaultImage;
  if (!made) return 0;
  try {
    made->Width = width;
    made->Before.assign(field, field + width);
  } catch (const std::bad_alloc &) {
    delete made;
    return 0;
  }
  uint32_t applied = 0;
  if (!ISP_ApplyDefaultDirectly(value, member->Accessor, walk, &applied)) {
    delete made;
    return 0;
  }
  try {
    if (applied) made->After.assign(field, field + width);
  } catch (const std::bad_alloc &) {
    applied = 0;
  }
  const ISP_DefaultImage *none = nullptr;
  if (!applied || !plain.Image.compare_exchange_strong(none, made, std::memory_order_acq_rel)) delete made;
  return 1;
}

}  // namespace

uint32_t ISP_SetPlainSetter(ISP_BoundFunction setter, ISP_PlainField field, const void *data, ISP_PlainAfter after) {
  if (!setter) return 1;
  {
    std::lock_guard<std::mutex> hold(ISP_PlainSettersLock);
    for (size_t i = 0; i < ISP_PlainSetters.size(); i++)
      if (ISP_PlainSetters[i].Setter == setter) {
        ISP_PlainSetters.erase(ISP_PlainSetters.begin() + (std::ptrdiff_t)i);
        break;
      }
    if (field) {
      try {
        ISP_PlainSetters.push_back(ISP_PlainSetterRow{setter, field, data, after});
      } catch (const std::bad_alloc &) {
      }
    }
  }
  // Every list of defaults is made again, with the setter as it is now.
  ISP_MemberTablesChanged();
  return 1;
}

uint32_t ISP_EvaluateStartupObject(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t, void *) {
  ISP_ContextData *data = context ? ISP_GetContextData(context) : nullptr;
  // The member tables live until the language's clean-up, after the last object.
  MEM_HTableCore *members = data ? data->MemberTable : nullptr;
  ISP_ReleaseContextData(data);
  ISP_ApplyStartupDefaults(context, members);
  ISP_WriteNullResult(call);
  return 1;
}

void ISP_ApplyStartupDefaults(const OBJSYS_ObjectIdClass *context, const MEM_HTableCore *members) {
  if (context && members) {
    ISP_StartupWalk walk{OBJSYS_CopyObjectId(*context), OBJSYS_ResolveRootHandle(context->handle),
                         ISP_QuickAllowed() && ISP_DefaultCallsAccessor()};
    // The members with defaults alone, in the order of the table's walk; the walk itself only
    // when their list could not be made.
    if (const ISP_DefaultList *defaults = ISP_DefaultsOf(ISP_TableOf(members))) {
      ISP_PlainDefault *plain = defaults->Plain.get();
      for (size_t i = 0; i < defaults->Members.size(); i++) {
        const ISP_MemberEntry *member = defaults->Members[i];
        if (walk.Direct && plain[i].Field && ISP_ApplyPlainDefault(plain[i], member, &walk)) continue;
        ISP_ApplyDefault(nullptr, &member->Member, &walk);
      }
    } else {
      ISP_VisitMembers(members, ISP_ApplyDefault, &walk);
    }
  }
}

namespace {

struct ISP_ClassInfoList {
  ISP_Expression **Tail;
  uint32_t Complete;
};

// Rule[HoldPattern[name], Member[owner, value]] behind the list's last element.
uint32_t ISP_AppendMemberRule(const char *name, const ISP_ClassMember *member, void *user) {
  ISP_ClassInfoList *list = (ISP_ClassInfoList *)user;
  ISP_Expression *rule = ISP_CreateExpression(ISP_StaticExpression(ISP_IdRule));
  ISP_Expression *pattern = ISP_CreateExpression(ISP_StaticExpression(ISP_IdHoldPattern));
  ISP_Expression *symbol = ISP_CreateSymbol(STR_StringDup(name), 0);
  ISP_Expression *memberHead = ISP_CreateSymbol((char *)"Member", 1);
  ISP_Expression *pair = memberHead ? ISP_CreateExpression(memberHead) : nullptr;
  ISP_Expression *owner = ISP_CreateString(STR_StringDup(member->Owner ? member->Owner : ""), 0);
  ISP_Expression *value = member->Value ? ISP_DupExpressionDefine(member->Value) : nullptr;
  if (!rule || !pattern || !symbol || !symbol->Data || !pair || !owner || !owner->Data || !value) {
    for (ISP_Expression *e : {rule, pattern, symbol, pair, owner, value}) ISP_FreeExpressionDefine(e);
    if (!pair) ISP_FreeExpressionDefine(memberHead);
    list->Complete = 0;
    return 0;
  }
  pattern->Args = symbol;
  owner->Next = value;
  pair->Args = owner;
  pattern->Next = pair;
  rule->Args = pattern;
  *list->Tail = rule;
  list->Tail = &rule->Next;
  return 1;
}

}  // namespace

uint32_t ISP_EvaluateClassInfo(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *) {
  const ISP_Expression *name = call->Args;
  if (!name) {
    ISP_WrongNumberOfArguments("ClassInfo", "1");
    return 0;
  }
  if ((name->Flags & ISP_FlagBuiltIn) || !ISP_HasHeadId(name, ISP_IdString) || !name->Data) {
    ERR_PushMessage(ERR_Error, ERR_User, "ClassInfo, String expected.\n");
    return 0;
  }
  const MEM_HTableCore *table = ISP_FindClassMembers(name->Data);
  ISP_Expression *elements = nullptr;
  ISP_ClassInfoList list{&elements, 1};
  ISP_VisitMembers(table, ISP_AppendMemberRule, &list);
  if (!list.Complete) {
    ISP_FreeFullExpressionDefine(elements);
    ERR_PushMessage(ERR_Error, ERR_Administrator, "ClassInfo, Failed to list the members.\n");
    return 0;
  }
  ISP_WriteCallResult(call, ISP_StaticExpression(ISP_IdList), elements);
  call->Flags = 0;
  return 1;
}

uint32_t ISP_InstallClassFunctions() {
  ISP_DefFunctionInterface(ISP_GetGlobal(), "ClassInfo", ISP_EvaluateClassInfo, nullptr, nullptr, nullptr, 0);
  ISP_DefFunctionInterface(ISP_GetGlobal(), "StartupObject", ISP_EvaluateStartupObject, nullptr, nullptr, nullptr, 0);
  return 1;
}

uint32_t ISP_InstallMemberFinder() {
  ISP_SetMemberFinder(ISP_FindMemberValue);
  ISP_SetMemberResolver(ISP_ResolveMemberCall);
  return 1;
}

uint32_t ISP_RemoveMemberFinder() {
  ISP_SetMemberResolver(nullptr);
  ISP_SetMemberFinder(nullptr);
  return 1;
}

static const ISP_EvaluatorBinding ISP_DataMethodEvaluators[] = {{ISP_IdCGetDataMethod, ISP_EvaluateDataMethod},
                                                                {ISP_IdCSetDataMethod, ISP_EvaluateDataMethod}};
ISP_BIND_EVALUATORS(ISP_DataMethodEvaluators);
