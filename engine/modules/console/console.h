// The "console" module: the object "~/Console" of ConsoleClass, through which developers and administrators type
// command lines, and the module's own start-up and clean-up.
#pragma once
#include <cstdint>

#include "modules/objsys/base/object.h"
#include "modules/objsys/objectid/objectid.h"

struct MODULE_ClassGlueRecord;

// The module's class, methods and (empty) exports, as the module registers them.
const MODULE_ClassGlueRecord *CON_GetModuleTables();

// Adds "~/Console", records its id and installs the delete-object callback; a start-up that
// cannot install the callback deletes the object again. 1 or 0.
uint32_t CON_Startup();
// Removes the callback and deletes "~/Console". 0 only when the callback could not be removed.
uint32_t CON_Cleanup();

// The module state, one per program and shared by every ConsoleClass object: the id of
// "~/Console"; the key flag, set by every key press that reaches the console and awaited by
// "Pause"; the busy flag, set while a typed line executes; and the first-prompt flag, cleared by
// the first "Update" (nothing sets it again).
extern OBJSYS_ObjectIdClass CON_ConsoleId;
extern uint32_t CON_KeyFlag;
extern uint32_t CON_BusyFlag;
extern uint32_t CON_FirstPromptFlag;

// The object system's calls that install and remove the delete-object callback, which the
// module makes unless a test put its own in place; null puts the object system's back.
struct CON_CallbackCalls {
  uint32_t (*Add)(OBJSYS_DelObjectCallback callback, uint32_t user);
  uint32_t (*Del)(OBJSYS_DelObjectCallback callback);
};
void CON_SetCallbackCalls(const CON_CallbackCalls *calls);

// The period of the console's key repeat, in microseconds.
enum : uint32_t { CON_RepeatPeriod = 150000 };
