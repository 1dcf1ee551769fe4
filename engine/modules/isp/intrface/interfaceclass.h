// IspInterfaceClass and IspOptionsClass: the record of scriptable objects, their start-up and per-frame update, the script time source and the language's options.
#pragma once
#include <cstdint>

#include "modules/isp/evaluate/evaluate.h"
#include "modules/objsys/block/block.h"

struct OBJSYS_ClassRecord;

// The record of every scriptable object: the IspClass record, then the update fields. Engine
// classes derived from IspInterfaceClass begin their records with it; IspOptionsClass objects
// have exactly this layout. Create clears it.
struct IspInterfaceClass_Record {
  ISP_ObjectRecord Isp;
  uint8_t DoUpdate;    // 1 while the object is registered for the per-frame update
  double UpdateTime;   // seconds between two updates; not above 0: every frame
  int64_t NextUpdate;  // microseconds of the script time source at which the next update is due
};

// The script time source: writes the current time in microseconds; 1.
typedef uint32_t (*ISP_TimeFunction)(uint64_t *time);
// Installs the time source of the per-frame update; null installs the kernel's time stamp. 1.
uint32_t ISP_SetSimulationTimeFunction(ISP_TimeFunction function);

// Method handlers. Startup passes Startup to the parent class first; IspInterfaceClass's then
// applies the class defaults to objects of its own class, IspOptionsClass's binds the options
// into the object's context. Update evaluates UpdateFunction[] in the object's context when due.
uint32_t IspInterfaceClass_Create(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                  OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t IspInterfaceClass_Remove(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                  OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t IspInterfaceClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                   OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t IspInterfaceClass_Update(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                  OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t IspOptionsClass_Create(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t IspOptionsClass_Remove(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t IspOptionsClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                 OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);

// The accessors of the members SetDoUpdate and SetUpdateTime (the data word is the field). A
// refused value is reported by the typed setter and answers 0; the object's registration and
// schedule follow the stored values.
uint32_t IspInterfaceClass_SetDoUpdate(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth,
                                       void *value);
uint32_t IspInterfaceClass_SetUpdateTime(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth,
                                         void *value);

// Function members of options objects.
uint32_t IspOptionsClass_GetUsedPoolSize(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth,
                                         void *data);
uint32_t IspOptionsClass_GetMeasurementResult(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth,
                                              void *data);
uint32_t IspOptionsClass_GetUPS(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *data);

// The language start-up's step: the IspInterfaceClass record, the time source, the class's four
// data members and the class functions ClassInfo and StartupObject; and its undo. 1.
uint32_t IspInterfaceClass_Install();
uint32_t IspInterfaceClass_Uninstall();
// The step that empties the member tables and makes every binding id stale once the objects
// are gone and before the pool goes; its start-up does nothing. 1.
uint32_t ISP_StartupMemberTables();
uint32_t ISP_ReleaseMemberTables();
