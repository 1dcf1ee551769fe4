// The member machinery of the scene server classes: from a class's member list (its intrface.h) come the data methods Get<M> and Set<M> with their type texts, the compiled accessors, the member message, the notify pass and UpdateAllData, and the Create, Remove, MethodList and Startup of the class.
//
// A class's server part (classes/.../srv/srv.h and srv.cpp) is then two lines:
//
//   SRV_DECLARE_SERVER_CLASS(Material, MATERIAL_MEMBERS)   // srv.h
//   SRV_DEFINE_SERVER_CLASS(Material, MATERIAL_MEMBERS)    // srv.cpp
//
// and the module's records (server.cpp) name the class, its methods (SRV_MEMBER_CLASS_METHODS of
// records.h) and its place in the installation order. The handlers bear the system's names:
// MaterialServerClass_SetIOR, _GetIOR, _CompGetIOR, _CompSetIOR, _IOR (the member message),
// _UpdateAllData, _Startup, _Create, _Remove, _MethodList.
#pragma once
#include <cstdint>

#include "modules/objsys/block/block.h"
#include "modules/vr/server/server.h"
#include "modules/vr/vr/member.h"

struct ISP_Expression;
struct OBJSYS_ClassRecord;
struct OBJSYS_ObjectRecord;

typedef uint32_t (*SRV_DataMethod)(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *object);
typedef void (*SRV_CompiledMethod)(void *first, void *second);

// The five functions of one member.
struct SRV_MemberFunctions {
  SRV_DataMethod Get;
  SRV_DataMethod Set;
  SRV_CompiledMethod CompGet;  // (value-stack top, object)
  SRV_CompiledMethod CompSet;  // (object, value-stack top)
  OBJSYS_MethodHandler Message;
};

// What a class does of its own around its members (null where it does nothing), called with the
// member's row index. Reading runs before a getter reads the field (script, compiled, answer);
// Changed after a setter or member message stored a new value: it brings the object's other
// fields in line with it and sends nothing, and runs where the value was stored. Then, on the
// frame thread, Published tells the clients what the class sends of its own, Assigned follows
// for a value that a script or compiled setter stored (a member message does not run it), and
// the notify pass comes last (an Own member has none). A setter evaluated on another thread
// leaves these three to the next frame's start. Starting and Started run in the class's Startup,
// after the parent classes started, before and after the object's start-up script.
struct SRV_MemberHooks {
  void (*Reading)(OBJSYS_ObjectRecord *object, uint32_t member);
  void (*Changed)(OBJSYS_ObjectRecord *object, uint32_t member);
  void (*Assigned)(OBJSYS_ObjectRecord *object, uint32_t member) = nullptr;
  void (*Starting)(OBJSYS_ObjectRecord *object) = nullptr;
  void (*Started)(OBJSYS_ObjectRecord *object) = nullptr;
  void (*Published)(OBJSYS_ObjectRecord *object, uint32_t member) = nullptr;
};

// One server class level with members: its name, its interface data, its members' functions and
// notify list heads (in the order of the interface table's rows), where its block lies, its
// hooks, for each row the next row whose field is the same (the row itself when none is): a
// change through one name of a shared value runs the notify lists of every name, each once, its
// own first; and the table of the parent level (null when the parent class is ServerClass).
// Installation fills SameField; ParentTable is set as the program starts (SRV_LevelLink).
struct SRV_ServerClassTable {
  const char *ClassName;
  const VR_InterfaceTable *Interface;
  const SRV_MemberFunctions *Functions;
  SRV_NotifyNode **Heads;
  uint32_t BlockOffset;
  const SRV_MemberHooks *Hooks;
  uint8_t *SameField;
  const SRV_ServerClassTable *ParentTable;
  // The length of the short name in the name field of the level's UpdateAllData (at most 63),
  // and the message's first bytes (its header and the zero-padded name field, which are the
  // same in every message of the level), set as the table is entered among the program's tables.
  uint32_t ShortNameLength;
  uint8_t UpdatePrefix[(uint32_t)OBJSYS_BlockHeaderSize + (uint32_t)VR_ShortNameSize];
};

// The class's block in a server object of the class (or of a class derived from it), and its
// own fields behind the block.
inline uint8_t *SRV_Block(OBJSYS_ObjectRecord *object, const SRV_ServerClassTable *table) {
  return (uint8_t *)object + table->BlockOffset;
}
template <class T>
T *SRV_BlockAs(OBJSYS_ObjectRecord *object, const SRV_ServerClassTable *table) {
  return (T *)SRV_Block(object, table);
}
uint8_t *SRV_OwnData(OBJSYS_ObjectRecord *object, const SRV_ServerClassTable *table);

// Enters the table among the program's tables as its static objects are made: it gets the table
// of its parent level (the one whose interface is its interface's parent) and becomes the parent
// table of the tables of its child levels, so that UpdateAllData walks the levels without
// looking them up. SRV_DEFINE_SERVER_CLASS makes one for its table.
struct SRV_LevelLink {
  explicit SRV_LevelLink(SRV_ServerClassTable *table);
};

// Installs the class's members in the order of its rows: "Get<M>" (no default) and "Set<M>"
// (the default text), each with the family's type text and compiled accessor (none where the
// family has no type text), and the notify list "<Short>_<M>" of a member that has one. Members
// marked NotInstalled are left out. 1.
uint32_t SRV_InstallMembers(SRV_ServerClassTable *table);

// The bodies of the functions the macros below make. object is the server object (the data
// methods are installed at byte offset 0, so that the accessor receives the object itself).
uint32_t SRV_MemberGet(const SRV_ServerClassTable *table, uint32_t member, ISP_Expression *target,
                       OBJSYS_ObjectIdClass *context, uint32_t depth, void *object);
uint32_t SRV_MemberSet(const SRV_ServerClassTable *table, uint32_t member, ISP_Expression *call,
                       OBJSYS_ObjectIdClass *context, uint32_t depth, void *object);
void SRV_MemberCompGet(const SRV_ServerClassTable *table, uint32_t member, void *top, void *object);
void SRV_MemberCompSet(const SRV_ServerClassTable *table, uint32_t member, void *object, void *top);
uint32_t SRV_MemberMessage(const SRV_ServerClassTable *table, uint32_t member, OBJSYS_ObjectRecord *object,
                           OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
// The class's UpdateAllData: for the class's level and each parent level, the most derived first,
// the level's "UpdateAllData" message (its header and short name, then its block as the object
// holds it now) to every client, as SRV_CallAllClientMethod sends a block; a call on another
// thread is queued for the frame thread. The walk ends below the level whose parent is
// ServerClass, whose UpdateAllData does nothing: a call at the user level thus never meets that
// level-0 method and its refusal. (Made with the client sends, in clients.cpp.)
uint32_t SRV_MemberUpdateAllData(const SRV_ServerClassTable *table, OBJSYS_MethodHandler self,
                                 OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                 OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
// Answers the caller with the member's value: a block named method carrying the value as the
// member message does (pad byte, value), the request's synchronous-call id, level 0, the answer,
// asynchronous and channel bits set; the request is marked asynchronous, so that no automatic
// acknowledge follows. A request on another thread is answered at the next frame; an
// asynchronous request (no synchronous-call id) waits for no answer and gets none.
uint32_t SRV_MemberAnswer(const SRV_ServerClassTable *table, uint32_t member, const char *method,
                          OBJSYS_MethodHandler self, OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                          OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
// Stores the value that the block carries in the member's field (the member message's layout,
// its payload checked first) and nothing else: no hook, no forwarding, no notify pass. 1, or 0
// after the member message's report of a short payload.
uint32_t SRV_MemberStore(const SRV_ServerClassTable *table, uint32_t member, OBJSYS_ObjectRecord *object,
                         OBJSYS_MethodBlock *block);
uint32_t SRV_MemberStartup(const SRV_ServerClassTable *table, OBJSYS_ObjectRecord *object,
                           OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);

// The object protocol shared by every server class: Create allocates the whole zero-filled
// record (text reported under function when memory is short), Remove frees it with the client
// list a failed start-up may have left, MethodList prints the class tree's methods.
uint32_t SRV_CreateServerRecord(OBJSYS_MethodBlock *block, uint32_t size, const char *function, const char *text);
uint32_t SRV_RemoveServerRecord(OBJSYS_MethodBlock *block);
uint32_t SRV_ListMethods(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                         OBJSYS_MethodBlock *block);

// ---------------------------------------------------------------------------------------------
// The macros that make a class of its member list; the list's rows are
// X(Short, Member, Family, Default, Notify) (member.h of vr).

#define SRV_HANDLER(name) \
  uint32_t name(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord, \
                OBJSYS_MethodBlock *block)

// Create, Remove and MethodList of a class whose objects are size bytes.
#define SRV_DECLARE_OBJECT_PROTOCOL(C) \
  SRV_HANDLER(C##_Create);             \
  SRV_HANDLER(C##_Remove);             \
  SRV_HANDLER(C##_MethodList);
#define SRV_DEFINE_OBJECT_PROTOCOL(C, size)                                                                     \
  SRV_HANDLER(C##_Create) {                                                                                     \
    (void)object, (void)source, (void)classRecord;                                                              \
    return SRV_CreateServerRecord(block, (uint32_t)(size), #C "_Create",                                        \
                                  #C "_Create, Insufficient memory for object.\n");                             \
  }                                                                                                             \
  SRV_HANDLER(C##_Remove) {                                                                                     \
    (void)object, (void)source, (void)classRecord;                                                              \
    return SRV_RemoveServerRecord(block);                                                                       \
  }                                                                                                             \
  SRV_HANDLER(C##_MethodList) { return SRV_ListMethods(object, source, classRecord, block); }

#define SRV_MEMBER_DECLARE(S, M, F, D, N)                                                                      \
  uint32_t S##ServerClass_Get##M(ISP_Expression *target, OBJSYS_ObjectIdClass *context, uint32_t depth,       \
                                 void *object);                                                                \
  uint32_t S##ServerClass_Set##M(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth,         \
                                 void *object);                                                                \
  void S##ServerClass_CompGet##M(void *top, void *object);                                                     \
  void S##ServerClass_CompSet##M(void *object, void *top);                                                     \
  SRV_HANDLER(S##ServerClass_##M);

#define SRV_DECLARE_SERVER_CLASS(S, LIST)          \
  extern SRV_ServerClassTable S##ServerClass_Table; \
  SRV_DECLARE_OBJECT_PROTOCOL(S##ServerClass)      \
  SRV_HANDLER(S##ServerClass_UpdateAllData);       \
  SRV_HANDLER(S##ServerClass_Startup);             \
  LIST(SRV_MEMBER_DECLARE)

#define SRV_MEMBER_INDEX(S, M, F, D, N) S##_Member_##M,
#define SRV_MEMBER_DEFINE(S, M, F, D, N)                                                                       \
  uint32_t S##ServerClass_Get##M(ISP_Expression *target, OBJSYS_ObjectIdClass *context, uint32_t depth,       \
                                 void *object) {                                                               \
    return SRV_MemberGet(&S##ServerClass_Table, S##_Member_##M, target, context, depth, object);               \
  }                                                                                                            \
  uint32_t S##ServerClass_Set##M(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth,         \
                                 void *object) {                                                               \
    return SRV_MemberSet(&S##ServerClass_Table, S##_Member_##M, call, context, depth, object);                 \
  }                                                                                                            \
  void S##ServerClass_CompGet##M(void *top, void *object) {                                                    \
    SRV_MemberCompGet(&S##ServerClass_Table, S##_Member_##M, top, object);                                     \
  }                                                                                                            \
  void S##ServerClass_CompSet##M(void *object, void *top) {                                                    \
    SRV_MemberCompSet(&S##ServerClass_Table, S##_Member_##M, object, top);                                     \
  }                                                                                                            \
  SRV_HANDLER(S##ServerClass_##M) {                                                                            \
    return SRV_MemberMessage(&S##ServerClass_Table, S##_Member_##M, object, source, classRecord, block);       \
  }
#define SRV_MEMBER_FUNCTIONS(S, M, F, D, N)                                                         \
  {S##ServerClass_Get##M, S##ServerClass_Set##M, S##ServerClass_CompGet##M, S##ServerClass_CompSet##M, \
   S##ServerClass_##M},

// A class whose members need nothing of their own; SRV_DEFINE_SERVER_CLASS_WITH_HOOKS gives the
// class's SRV_MemberHooks (declared before, defined where the member indices S##_Member_M are
// known, after the macro).
#define SRV_DEFINE_SERVER_CLASS(S, LIST) SRV_DEFINE_SERVER_CLASS_WITH_HOOKS(S, LIST, nullptr)
#define SRV_DEFINE_SERVER_CLASS_WITH_HOOKS(S, LIST, hooks)                                                        \
  namespace {                                                                                                     \
  enum : uint32_t { LIST(SRV_MEMBER_INDEX) S##_MemberCount };                                                     \
  SRV_NotifyNode *S##_NotifyHeads[S##_MemberCount];                                                               \
  uint8_t S##_SameField[S##_MemberCount];                                                                         \
  }                                                                                                               \
  LIST(SRV_MEMBER_DEFINE)                                                                                         \
  namespace {                                                                                                     \
  const SRV_MemberFunctions S##_MemberFunctions[] = {LIST(SRV_MEMBER_FUNCTIONS)};                                 \
  }                                                                                                               \
  SRV_ServerClassTable S##ServerClass_Table = {                                                                   \
      #S "ServerClass", &S##Interface, S##_MemberFunctions, S##_NotifyHeads, VR_BlockOffset(&S##Interface),       \
      hooks,            S##_SameField, nullptr,                                                      0,           \
      {}};                                                                                                        \
  namespace {                                                                                                     \
  const SRV_LevelLink S##_LevelLink(&S##ServerClass_Table);                                                       \
  }                                                                                                               \
  SRV_DEFINE_OBJECT_PROTOCOL(S##ServerClass, VR_RecordSize(&S##Interface))                                        \
  SRV_HANDLER(S##ServerClass_UpdateAllData) {                                                                     \
    return SRV_MemberUpdateAllData(&S##ServerClass_Table, S##ServerClass_UpdateAllData, object, source,           \
                                   classRecord, block);                                                           \
  }                                                                                                               \
  SRV_HANDLER(S##ServerClass_Startup) {                                                                           \
    return SRV_MemberStartup(&S##ServerClass_Table, object, source, classRecord, block);                          \
  }

// A method "Get<M>" that answers the caller with the member's value (SRV_MemberAnswer): declared
// in the class's srv.h, defined after SRV_DEFINE_SERVER_CLASS, recorded with SRV_ANSWER_METHOD
// (records.h).
#define SRV_DECLARE_ANSWER(S, M) SRV_HANDLER(S##ServerClass_Answer##M);
#define SRV_DEFINE_ANSWER(S, M)                                                                                \
  SRV_HANDLER(S##ServerClass_Answer##M) {                                                                      \
    return SRV_MemberAnswer(&S##ServerClass_Table, S##_Member_##M, "Get" #M, S##ServerClass_Answer##M, object, \
                            source, classRecord, block);                                                       \
  }
