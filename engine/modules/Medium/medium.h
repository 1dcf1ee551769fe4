// The "Medium" module's exports: the medium's record and force routine, the pass over a medium tree, the handlers' family.
#pragma once
#include <cstdint>

#include "kernel/memory/contain/contain.h"
#include "modules/isp/intrface/interfaceclass.h"
#include "modules/math/matrix.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/objectid/objectid.h"

struct HydroDynamicClass_Record;
struct MediumClass_Record;
struct OBJSYS_ClassRecord;
struct OBJSYS_MethodBlock;
struct MODULE_ClassGlueRecord;

// A medium's share of one body: it acts on the part of the body that its sub-media left and
// replaces the claim (centre, volume) that came in with the part it accounts for in all, its
// sub-media's parts included. 1.
typedef uint32_t (*MEDIUM_ForceRoutine)(MediumClass_Record *medium, HydroDynamicClass_Record *body,
                                         MTH_Vector3d *centre, double *volume);

// The record of a MediumClass object, and the first part of every medium class. ForceRoutine is
// the most derived class's: each class's Startup sets it after its parent's Startup ran.
struct MediumClass_Record {
  IspInterfaceClass_Record Interface;
  OBJSYS_ObjectIdClass ParentMedium;                // the medium this one is linked to
  MEM_SArrayClass<OBJSYS_ObjectIdClass> *Linked;    // the media linked to this one, one entry per "Link"
  MEDIUM_ForceRoutine ForceRoutine;                 // null: the medium adds no force of its own
};

// The medium record of an object whose class is based on MediumClass; null for any other object.
MediumClass_Record *MEDIUM_Medium(OBJSYS_ObjectRecord *object);

// Applies the medium's subtree to the body: the sub-media below it in the object tree first,
// depth first in child order (children that are no media are skipped), their claims summed,
// then the medium's own force routine on that sum; the result is added to the claim given. 1.
uint32_t MEDIUM_Apply(MediumClass_Record *medium, HydroDynamicClass_Record *body, MTH_Vector3d *centre, double *volume);

// The module's class, method and export tables, for tests that install what ships.
const MODULE_ClassGlueRecord *MEDIUM_GetModuleTables();

// The handler shape of the media classes, and the factory family of a class: Create allocates the
// class's record, Remove frees it, MethodList lists the class's methods.
#define MEDIUM_HANDLER(name) OBJSYS_HANDLER(name)
#define MEDIUM_DEFINE_FAMILY(className, record) OBJSYS_DEFINE_FAMILY(className, record)
