// Input objects: the records of InputClass, InputRootClass and InputKeyClass, on which the classes of input devices and
// atoms build, and the classes' handlers.
#pragma once
#include <cstdint>

#include "modules/isp/intrface/interfaceclass.h"
#include "modules/objsys/block/block.h"

struct OBJSYS_ClassRecord;
struct OBJSYS_ObjectRecord;
struct INP_BindingSet;

// The record of every input object: the record of scriptable objects, then the object's
// bindings, which exist from its Startup to its Cleanup (null before and after). A class derived
// from InputClass begins its record with this one.
struct INP_InputRecord {
  IspInterfaceClass_Record Interface;
  INP_BindingSet *Bindings;
};

// A key layout: the characters the key types, by Alt state and Shift state ([alt][shift]); 0
// where it types none.
struct INP_KeyLayout {
  uint8_t Char[2][2];
};
static_assert(sizeof(INP_KeyLayout) == 4);

// The record of InputKeyClass objects and of classes derived from it.
struct INP_KeyRecord {
  INP_InputRecord Input;
  INP_KeyLayout Layout;
};

// InputClass: Startup runs the parent's, makes the binding list and defines the member BindList;
// Cleanup frees the bindings, then runs the parent's. Event dispatches the event to the object's
// bindings and passes the call on to the parent object; BindList prints the bindings' targets.
uint32_t InputClass_Create(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                           OBJSYS_MethodBlock *block);
uint32_t InputClass_Remove(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                           OBJSYS_MethodBlock *block);
uint32_t InputClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t InputClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                            OBJSYS_MethodBlock *block);
uint32_t InputClass_Cleanup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                            OBJSYS_MethodBlock *block);
uint32_t InputClass_Event(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                          OBJSYS_MethodBlock *block);
uint32_t InputClass_BindList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                             OBJSYS_MethodBlock *block);

// InputRootClass ("~/Input"): Startup adds the script function CycleContext; Event dispatches
// and stops.
uint32_t InputRootClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t InputRootClass_Event(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
// The Cleanup of the classes that add nothing to it: the parent's, then 1.
uint32_t InputClass_ParentCleanup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                  OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);

// InputKeyClass: Startup runs the parent's and defines the member Layout; GetLayout answers the
// caller with a "SetLayout" call; Info prints the layout; SetLayout sets it from four words.
uint32_t InputKeyClass_Create(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t InputKeyClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t InputKeyClass_GetLayout(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                 OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t InputKeyClass_Info(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                            OBJSYS_MethodBlock *block);
uint32_t InputKeyClass_SetLayout(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                 OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
