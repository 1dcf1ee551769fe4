// Force-feedback atoms, InputAtomForceDiClass: their start-up and clean-up, and the effects of a device's force atoms.
#include "modules/inpdx/inpdx_internal.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/classes/classes.h"

uint32_t InputAtomForceDiClass_Create(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                                      OBJSYS_MethodBlock *block) {
  return OBJSYS_CreateRecord(block, sizeof(INPDX_ForceAtomRecord),
                             "InputAtomForceDiClass_Create, Insufficient memory for object.\n");
}

uint32_t InputAtomForceDiClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                       OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  return INPDX_StartupAs(object, source, classRecord, block, "InputAtomForceDiClass");
}

uint32_t InputAtomForceDiClass_Cleanup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                       OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  return 1;
}

// The effects of the device's force atoms; none are made yet.
uint32_t INPDX_CreateDeviceEffects(OBJSYS_ObjectRecord *) { return 1; }
