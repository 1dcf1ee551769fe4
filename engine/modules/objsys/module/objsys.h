// The object-system module "objsys": its published tables.
#pragma once

struct MODULE_ClassGlueRecord;

// The module's classes (BaseClass, RootClass, MachineClass, NetworkClass), their methods and the
// module's exports, as the module registers them.
const MODULE_ClassGlueRecord *OBJSYS_GetModuleTables();
