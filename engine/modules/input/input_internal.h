// What the input module's units share: the context list, the bindings of an input object, the event expressions, the
// repeater list and the module's own start-up and clean-up.
#pragma once
#include <cstdint>
#include <new>

#include "kernel/error/error.h"
#include "kernel/memory/contain/contain.h"
#include "kernel/memory/memory.h"
#include "modules/input/input.h"
#include "modules/input/object/object.h"
#include "modules/isp/isp.h"

// The module's lists and sets in the kernel's allocator: a new one, or null after the report
// (failure); and its end (null does nothing).
template <class T>
T *INP_NewRecord(const char *failure) {
  void *storage = MEM_OperatorNew(sizeof(T));
  if (!storage) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, failure);
    return nullptr;
  }
  return new (storage) T();
}
template <class T>
void INP_DeleteRecord(T *record) {
  if (!record) return;
  record->~T();
  MEM_OperatorDelete(record);
}

// ---------------------------------------------------------------------------------------------
// Contexts. One entry per installed context in installation order; the list owns the names.
struct INP_ContextEntry {
  INP_Context Id;
  char *Name;
};
typedef MEM_DllClass<INP_ContextEntry> INP_ContextList;
// The context list, exported as "INP_ContextPtr"; null before the module's start-up and after its
// clean-up, when every context function fails or finds nothing.
extern INP_ContextList *INP_ContextPtr;

// Makes the empty list (1, or 0 after the report); frees every name still installed with the list
// and forgets the current and Global contexts.
uint32_t INP_CreateContextList();
void INP_DestroyContextList();
// Installs "Global", which becomes current and the Global context. 1, or 0.
uint32_t INP_InstallGlobalContext();
// A new copy of the context's name (the caller frees it), "" for an id that names no installed
// context; null when memory ran out.
char *INP_CopyContextName(INP_Context context);
// The bound form of INP_CycleContext: arguments ignored, the call left as it is. 1.
uint32_t INP_CycleContextFunction(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *data);

// ---------------------------------------------------------------------------------------------
// Bindings of an input object.
struct INP_Binding {
  OBJSYS_ObjectIdClass Target;  // a local object, in whose context the event expression is evaluated
  INP_Context Context;          // active or not, looked up once when the list was assigned
  uint32_t Level;               // the access level of the evaluation that assigned the list
  ISP_Expression *Parameter;    // owned; null for a binding without a parameter
};
typedef MEM_DllClass<INP_Binding> INP_BindingList;

// An object's bindings with the state of the dispatches that walk them. The list's lock is held
// through every dispatch, which may dispatch again on the same thread: a list assigned meanwhile
// waits in Pending until the outermost dispatch ends, and an object deleted meanwhile leaves the
// set Orphaned for that dispatch to free.
struct INP_BindingSet {
  INP_BindingList List;
  INP_BindingList *Pending = nullptr;  // the list that replaces List when the dispatches end, or null
  uint32_t Dispatching = 0;            // dispatches of this set running on the thread that holds the lock
  uint32_t Orphaned = 0;               // 1 once the object went while a dispatch ran
};

// A new set (null after the report); the set with every binding's parameter freed.
INP_BindingSet *INP_CreateBindingSet();
void INP_DestroyBindingSet(INP_BindingSet *set);
// Frees every parameter of the list and empties it; the caller holds the list's lock.
void INP_ClearBindings(INP_BindingList *list);
// The object's Cleanup step: the set leaves the record and is freed, or left to the dispatch that
// runs on it. 1.
uint32_t INP_ReleaseBindingSet(INP_InputRecord *record);

// The member BindList: the setter parses a list of InputBind[target, "context", parameter] and
// replaces the bindings; the getter gives them back. The data word is the object's record.
uint32_t INP_SetBindList(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *data);
uint32_t INP_GetBindList(ISP_Expression *target, OBJSYS_ObjectIdClass *context, uint32_t depth, void *data);

// Dispatch: the bindings from the last to the first, those of active contexts whose targets still
// exist, each expression evaluated in its target's context. 1, or 0 when it did not run (no
// bindings, events nested too deep).
uint32_t INP_DispatchEvent(INP_InputRecord *record, const INP_EventData &event);
// The prototypes Pressed[], Released[] and Analog[0.], made by the module's start-up and freed by
// its clean-up. 1, or 0 after the report.
uint32_t INP_CreateEventExpressions();
void INP_FreeEventExpressions();

// ---------------------------------------------------------------------------------------------
// Repeaters. The list is made by the module's start-up; INP_FreeRepeaters frees every repeater
// (its block and its entry) and is the first step of the clean-up, before the objects go;
// INP_DestroyRepeaterList ends the list.
uint32_t INP_CreateRepeaterList();
void INP_FreeRepeaters();
void INP_DestroyRepeaterList();

// ---------------------------------------------------------------------------------------------
// The module's own start-up and clean-up behind the glue.
uint32_t INP_Startup();
uint32_t INP_Cleanup();
