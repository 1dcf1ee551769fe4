// The "vr" module's exports: the object ~/Vr under which the scene's server and client roots stand, and the accessors of the String value type.
#pragma once
#include <cstdint>

#include "modules/objsys/objectid/objectid.h"

struct ISP_Expression;
struct MODULE_ClassGlueRecord;

// String: a field of 256 bytes holding a text of at most 255 characters, zero bytes behind. The
// setter takes the call's first argument, a String, and stores at most its first 255 characters
// ("SetString, Wrong number of arguments. (1 expected)\n" without an argument,
// "ISP_SetString, String expression expected.\n" for another kind; the value unchanged); the
// getter gives the stored text, read within the 256 bytes, so that a field filled without a zero
// byte (by a member message) gives its first 255 characters. Compiled access: one 8-byte slot
// below the top holding the address of a zero-terminated text; CompGet writes a heap copy that
// the compiled code owns, CompSet copies the text the slot points to.
uint32_t ISP_SetString(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t ISP_GetString(ISP_Expression *target, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
void ISP_CompGetString(void *top, void *value);
void ISP_CompSetString(void *value, void *top);
// The type pattern of compiled access, "_String".
const char *ISP_CompString();

// The module's own start-up (adds ~/Vr as a BaseClass object) and clean-up (deletes it with
// whatever still lies below it). 1, or 0 after a critical error.
uint32_t VR_Startup();
uint32_t VR_Cleanup();
// The id of ~/Vr while the module runs.
const OBJSYS_ObjectIdClass *VR_GetObjectId();

// The module's tables, for tests that install what ships.
const MODULE_ClassGlueRecord *VR_GetModuleTables();
