// The object binding's exports: typed value accessors, bound functions and variables, class member tables and data methods, Define storage.
#pragma once
#include <cstdint>

#include "modules/isp/isp.h"

class MEM_HTableCore;
struct OBJSYS_ObjectRecord;

// The shape of bound functions, typed accessors and data-method accessors: the call to rewrite
// into its result, the context's object id (for a data method the member's object), the depth
// and the data word (for a bound variable or a member the address of its plain value). 1 on
// success; 0 after its own report, the call unchanged.
typedef uint32_t (*ISP_BoundFunction)(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *data);
// The accessors compiled code calls: a getter takes (top of the value slots, plain value), a
// setter (plain value, top of the value slots). Component i lies in slot i + 1 below the top.
typedef void (*ISP_CompiledAccessor)(void *first, void *second);

// Typed value accessors of the basic types. Set takes the call's first argument (the others are
// dropped), writes the plain value and makes the call that argument; Get makes the call the
// script form of the plain value. CompGet/CompSet copy to and from the compiled slots; Comp
// gives the type pattern of compiled access, or null for none. Long and ULong are 32-bit.
uint32_t ISP_SetBoolean(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);  // uint8_t
uint32_t ISP_SetDouble(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);   // double
uint32_t ISP_SetLong(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);     // int32_t
uint32_t ISP_SetULong(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);    // uint32_t
// char *: the variable owns a heap copy of its text (null while it has none).
uint32_t ISP_SetDynString(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t ISP_SetObject(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);  // object id
uint32_t ISP_GetBoolean(ISP_Expression *target, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t ISP_GetDouble(ISP_Expression *target, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t ISP_GetLong(ISP_Expression *target, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t ISP_GetULong(ISP_Expression *target, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t ISP_GetDynString(ISP_Expression *target, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t ISP_GetObject(ISP_Expression *target, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
void ISP_CompGetBoolean(void *top, void *value);
void ISP_CompSetBoolean(void *value, void *top);
void ISP_CompGetDouble(void *top, void *value);
void ISP_CompSetDouble(void *value, void *top);
void ISP_CompGetLong(void *top, void *value);
void ISP_CompSetLong(void *value, void *top);
void ISP_CompGetULong(void *top, void *value);
void ISP_CompSetULong(void *value, void *top);
void ISP_CompGetDynString(void *top, void *value);
void ISP_CompSetDynString(void *value, void *top);
void ISP_CompGetObject(void *top, void *value);
void ISP_CompSetObject(void *value, void *top);
const char *ISP_CompBoolean();    // "True|False"
const char *ISP_CompDouble();     // "_Real"
const char *ISP_CompLong();       // "_Integer"
const char *ISP_CompULong();      // "_Integer"
const char *ISP_CompDynString();  // null
const char *ISP_CompObject();     // null

// The result step of every setter: the call becomes its argument node (taken over, or shared
// when static), keeping its Next.
void ISP_SetterResult(ISP_Expression *call, ISP_Expression *argument);
// "<name>, Wrong number of arguments. (1 expected)\n" under the reporting function; 0.
uint32_t ISP_SetterArgumentsDefine(const char *sourceUnit, uint16_t line, const char *function, const char *name);
#define ISP_SetterArguments(name) ISP_SetterArgumentsDefine(__FILE__, (uint16_t)__LINE__, __func__, (name))

// Bound functions. The value of a bound name is CFunction[function, data, flag] or, with
// compiled access, CFunction[function, data, flag, compiled, descriptor]: function, data and
// compiled are registry ids (never addresses), honoured only while the binding that made them
// is alive (the language is up and the context object it was bound into exists).
// Defines name in the context as that value and gives it the attribute Determined; flag True
// marks a reader (Info shows its value). 1.
uint32_t ISP_DefFunctionInterface(OBJSYS_ObjectIdClass *context, const char *name, ISP_BoundFunction function,
                                  void *data, ISP_CompiledAccessor compiled, const ISP_Expression *descriptor,
                                  uint32_t flag);
// The same with the descriptor as text, evaluated in the context ("Syntax error in FunctionType
// string.\n" and no descriptor when it does not parse).
uint32_t ISP_DefStrFunctionInterface(OBJSYS_ObjectIdClass *context, const char *name, ISP_BoundFunction function,
                                     void *data, ISP_CompiledAccessor compiled, const char *descriptor, uint32_t flag);
// A bound variable: Set<name> (the setter, flag False), the variable set from the default, then
// Get<name> (the getter, flag True); with a compiled accessor and a type each carries its
// descriptor F[{T}, T, KeXSet] / F[{}, T, KeXGet]. 1.
uint32_t ISP_DefInterface(OBJSYS_ObjectIdClass *context, const char *name, void *variable,
                          const ISP_Expression *defaultValue, ISP_BoundFunction getter, ISP_BoundFunction setter,
                          ISP_CompiledAccessor compiledGetter, ISP_CompiledAccessor compiledSetter,
                          const ISP_Expression *type);
// The same with the default and the type as texts evaluated in the context: 0 when the default
// does not parse (nothing bound); a type that does not parse binds without compiled access.
uint32_t ISP_DefStrInterface(OBJSYS_ObjectIdClass *context, const char *name, void *variable, const char *defaultText,
                             ISP_BoundFunction getter, ISP_BoundFunction setter, ISP_CompiledAccessor compiledGetter,
                             ISP_CompiledAccessor compiledSetter, const char *typeText);

// What a CFunction value stands for. 1 with the parts when its words name a live binding; 0
// (nothing written, no report) otherwise.
struct ISP_BoundCall {
  ISP_BoundFunction Function;
  void *Data;
  ISP_CompiledAccessor Compiled;  // null without compiled access
};
uint32_t ISP_ResolveCFunction(const ISP_Expression *value, ISP_BoundCall *call);

// Runs StartupObject[] in the object's context when the object's own class has that name (or
// no name is given), so that each object gets its class's member defaults once. 1.
uint32_t ISP_StartupObject(OBJSYS_ObjectRecord *object, const char *className);

// Building expressions by hand. Append links the argument behind the last one (a static last
// argument is first replaced by a writable copy); Del releases every argument; InsertLevel puts
// the node in the child's place with the child as its first argument (0 when the child is not
// an argument of the parent). 1.
uint32_t ISP_AppendSubExpression(ISP_Expression *parent, ISP_Expression *argument);
uint32_t ISP_DelSubExpressions(ISP_Expression *expression);
uint32_t ISP_InsertLevelExpression(ISP_Expression *parent, ISP_Expression *child, ISP_Expression *node);

// Class member tables. Each engine class with members has one, made with its first member as a
// snapshot of its ancestors' tables; entries copied from an ancestor share its owner text and
// value. A data-method value is CGetDataMethod[offset, accessor] or CSetDataMethod[offset,
// accessor, default], each with type and compiled accessor appended when a type was readable;
// accessor and compiled are registry ids.
struct ISP_ClassMember {
  char *Owner;            // the class that defined the entry last
  ISP_Expression *Value;  // the data-method value
};
// Defines a member of the class (registered with the object system): the default is evaluated
// in "~/Isp", the type in "~/Isp/Compiler" (or "~/Isp" while there is none). 1, or 0 after the
// chain of reports (no default expression, no class, no entry).
uint32_t ISP_DefStrDataMethod(const char *className, const char *memberName, uint32_t offset,
                              ISP_BoundFunction accessor, const char *defaultText, const char *typeText,
                              ISP_CompiledAccessor compiledAccessor);
// The same with expressions, of which the table keeps private copies.
uint32_t ISP_DefDataMethod(const char *className, const char *memberName, uint32_t offset, ISP_BoundFunction accessor,
                           const ISP_Expression *defaultValue, const ISP_Expression *type,
                           ISP_CompiledAccessor compiledAccessor);
// A setter that at times does nothing but write one field of its object and then run after:
// field gives that field of the object at the setter's data address (object: the context the
// setter runs in), with its width, while a set through the setter that succeeds would do nothing
// else there (no report, no other write, nothing queued or called) than after (null: nothing),
// and null otherwise. An object's start-up then writes, for a constant default of a member with
// that setter, the bytes the same default wrote into an object whose field held the same bytes,
// runs after, and runs the setter only where it has not seen them. field null forgets the
// setter. 1.
typedef uint8_t *(*ISP_PlainField)(void *address, const void *data, const OBJSYS_ObjectIdClass *object,
                                   uint32_t *width);
typedef void (*ISP_PlainAfter)(void *address, const void *data, OBJSYS_ObjectIdClass *object);
uint32_t ISP_SetPlainSetter(ISP_BoundFunction setter, ISP_PlainField field, const void *data,
                            ISP_PlainAfter after = nullptr);
// Makes a call of the class's data method take its arguments as they are written, unevaluated,
// in every class that has the member from it (the scene server's ClientEvaluate sends the text of
// its argument, which its clients evaluate). 1, or 0 when the class has no such member.
uint32_t ISP_HoldDataMethodArguments(const char *className, const char *memberName);
// The class's entry for the name, new (to be filled) or existing (after the override warning),
// or null after a report.
ISP_ClassMember *ISP_CreateMember(const char *className, const char *memberName);
// The class's new member table with the entries of its ancestors, entered into the class
// table; null after "Failed to find class <name>.\n".
MEM_HTableCore *ISP_CreateClass(const char *className);
// Binds ClassInfo and StartupObject in the global context. 1.
uint32_t ISP_InstallClassFunctions();

// Readers of a member table (an object context's MemberTable): the live entry of a name, and a
// walk over the live entries in table order that stops when visit answers 0.
const ISP_ClassMember *ISP_FindMember(const MEM_HTableCore *memberTable, const char *name);
// 1 when the class's own member table holds the name: a module started again while the
// language runs finds the members it defined at its first start.
uint32_t ISP_HasClassMember(const char *className, const char *memberName);
typedef uint32_t (*ISP_MemberVisitor)(const char *name, const ISP_ClassMember *member, void *user);
uint32_t ISP_VisitMembers(const MEM_HTableCore *memberTable, ISP_MemberVisitor visit, void *user);

// What a resolved data-method head CGetDataMethod[object, offset, accessor, ...] stands for. 1
// with the parts when the object is a live object of this machine whose member table holds that
// offset and accessor; 0 (nothing written, no report) otherwise.
struct ISP_DataMethodCall {
  OBJSYS_ObjectRecord *Object;
  void *Address;  // the object's record plus the offset
  ISP_BoundFunction Accessor;
  ISP_CompiledAccessor Compiled;  // null without compiled access
};
uint32_t ISP_ResolveDataMethod(const ISP_Expression *head, ISP_DataMethodCall *call);

// Storage of a variable made by Define: the type list {type}, the size, then Size value bytes
// written downward from their end (the first value highest), then StringCount 32-bit offsets:
// where the type's _String values lie, each as the distance from the end of the value bytes down
// to its 8-byte text address. Each such text is the record's own heap copy (or null): Set
// replaces it with a copy of the new text, Get hands out copies, and ISP_FreeDefineData frees it.
struct ISP_DefineDataRecord {
  ISP_Expression *TypeList;
  uint32_t Size;
  uint32_t StringCount;
};
inline uint8_t *ISP_DefineDataBytes(ISP_DefineDataRecord *record) { return (uint8_t *)(record + 1); }
// Frees the texts the record owns (their addresses become null). 1.
uint32_t ISP_ReleaseDefineStrings(ISP_DefineDataRecord *record);
// The accessors Define binds with ISP_DefInterface; the data word is the record.
uint32_t ISP_SetDefineData(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *record);
uint32_t ISP_GetDefineData(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *record);
void ISP_CompGetDefineData(void *top, void *record);
void ISP_CompSetDefineData(void *record, void *top);
// The typed marshalling of compiled calls, which the Define data accessors use: writing values
// by a type list downward from *pointer (1, or 0 at a mismatch or when a value would go below
// limit) and reading one value by a type (1 with a new expression in *result, 0 when it cannot
// be built or would read below limit). The native compiler installs them; while none is
// installed the Define data accessors refuse every value.
typedef uint32_t (*ISP_PushTypeArgumentsFunction)(const ISP_Expression *values, const ISP_Expression *types,
                                                  uint8_t **pointer, const uint8_t *limit);
typedef uint32_t (*ISP_PopTypeResultFunction)(ISP_Expression **result, const ISP_Expression *type, uint8_t **pointer,
                                              const uint8_t *limit);
void ISP_SetTypeMarshalling(ISP_PushTypeArgumentsFunction push, ISP_PopTypeResultFunction pop);
