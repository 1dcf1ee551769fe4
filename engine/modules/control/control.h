// The "control" module: ControlVector4fClass, a controller that drives a four-float value of another object along the polynomial through up to four keys.
#pragma once
#include <cstdint>

#include "modules/isp/intrface/interfaceclass.h"
#include "modules/isp/isp.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/objectid/objectid.h"

struct MODULE_ClassGlueRecord;

// The keys and the polynomial through them: Coefficients[k] holds, per component, the
// coefficient of the phase to the power k; only those below Count are read.
struct CONTROL_Keys {
  uint32_t Count;
  float Vectors[4][4];  // x, y, z, w of each key
  float Times[4];       // the phase of each key
  float Coefficients[4][4];
};

// The record of a controller. Level is the access level of the evaluation that last set
// Property or TargetObject: the value calls go out at that level, never above it.
struct ControlVector4fClass_Record {
  IspInterfaceClass_Record Interface;
  OBJSYS_ObjectIdClass Target;  // unset while its driver id or its handle is 0
  char Property[16];            // the target's method, at most 15 characters
  float Period;                 // seconds of one phase unit
  CONTROL_Keys Keys;
  uint64_t StartTime;  // simulation time at which playing started, microseconds
  uint8_t Playing, Looping, PingPong, Reverse;
  uint32_t Level;
};

OBJSYS_HANDLER(ControlVector4fClass_Create);
OBJSYS_HANDLER(ControlVector4fClass_Remove);
OBJSYS_HANDLER(ControlVector4fClass_MethodList);
// Clears the keys, binds the eight members (their defaults set the rest), takes the start time
// and registers the per-frame update. 1.
OBJSYS_HANDLER(ControlVector4fClass_Startup);
OBJSYS_HANDLER(ControlVector4fClass_Cleanup);
// Play starts from phase 0 now; Stop ends playing, keeping the start time. 1.
OBJSYS_HANDLER(ControlVector4fClass_Play);
OBJSYS_HANDLER(ControlVector4fClass_Stop);
// One frame: while playing, the value at the current phase to the target's Property method.
// An unset target sends nothing; a period that is not a positive finite number stops playing
// with a message. 1.
OBJSYS_HANDLER(ControlVector4fClass_Update);

// The member accessors. Property, TargetObject and KeyList take the controller as their data
// word; a refused value leaves the earlier one whole.
uint32_t CONTROL_SetProperty(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *controller);
uint32_t ControlVector4fClass_GetProperty(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth,
                                          void *controller);
uint32_t CONTROL_SetTargetObject(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth,
                                 void *controller);
uint32_t CONTROL_GetTargetObject(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth,
                                 void *controller);
uint32_t CONTROL_SetKeys(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *controller);
uint32_t ControlVector4fClass_GetKeyList(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth,
                                         void *controller);

// The coefficients of the polynomial of lowest degree through the keys, per component. 1; 0
// for a count outside 0 to 4, and (the inverse's message given) when two keys share a phase,
// the coefficients then as they were.
uint32_t CONTROL_UpdateCoefficients4f(CONTROL_Keys *keys);
uint32_t CONTROL_SolveCoefficients2f(CONTROL_Keys *keys);
uint32_t CONTROL_SolveCoefficients3f(CONTROL_Keys *keys);
uint32_t CONTROL_SolveCoefficients4f(CONTROL_Keys *keys);
// The value at the phase, in single precision. 1.
uint32_t CONTROL_EvaluateVector4f(const CONTROL_Keys *keys, float *value, float phase);
// {phase, {x, y, z, w}} of key i; null when memory ran out.
ISP_Expression *CONTROL_CreateKeyExpression(const CONTROL_Keys *keys, uint32_t i);

// The module's class, method and export tables, for tests that install what ships.
const MODULE_ClassGlueRecord *CONTROL_GetModuleTables();
