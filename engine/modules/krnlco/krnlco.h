// The Kernel object: "~/Kernel" of class KernelClass, the kernel's commands and reports as methods.
#pragma once
#include <cstdint>

#include "modules/objsys/block/block.h"
#include "modules/objsys/objectid/objectid.h"

struct OBJSYS_ObjectRecord;
struct OBJSYS_ClassRecord;
struct MODULE_ClassGlueRecord;

// The module's class KernelClass, its methods and the module's exports, as the module registers them.
const MODULE_ClassGlueRecord *KCO_GetModuleTables();

// The id of "~/Kernel": zero until the first start-up, kept after clean-up, replaced by each
// start-up. 1 after copying it into id, 0 for a null id.
uint32_t KCO_GetKernelObjectId(OBJSYS_ObjectIdClass *id);
// Stores the kernel class slot (never filled, so null) into *classRecord; 0 for a null pointer.
uint32_t KCO_GetKernelClass(OBJSYS_ClassRecord **classRecord);

// The module's own start-up and clean-up: add and delete "~/Kernel".
uint32_t KCO_Startup();
uint32_t KCO_Cleanup();
