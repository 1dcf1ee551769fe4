// The "control" module: the controller's members, its key list and polynomial, its per-frame value call, and the module's tables.
#include "modules/control/control.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/isp/evaluate/access.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/isputil/isputil.h"
#include "modules/math/matrix.h"
#include "modules/math/scalar.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/listing/listing.h"
#include "modules/objsys/update/update.h"
#include "modules/vr/server/server.h"

namespace {

#pragma pack(push, 1)
// The value call: a pad byte, then x, y, z, w at block offset 24.
struct CONTROL_ValueBlock {
  // The packed layout makes this header 23 bytes long: Pad takes the next byte and Value follows
  // at 24.
  OBJSYS_MethodBlock Header;
  uint8_t Pad;
  float Value[4];
};
#pragma pack(pop)
// The 17 bytes after the header are Pad plus four 4-byte floats. A change to the header's size or
// to the packing stops the build here instead of shifting the values the target receives.
static_assert(sizeof(CONTROL_ValueBlock) == OBJSYS_BlockHeaderSize + 17);
static_assert(offsetof(CONTROL_ValueBlock, Value) == 24);

// Valid only for accessors registered with the controller itself as their data, as Property,
// TargetObject and KeyList are. Period and the flags register the address of their own field, so
// their data must not go through this cast.
ControlVector4fClass_Record *CONTROL_Record(void *data) { return static_cast<ControlVector4fClass_Record *>(data); }

// A null expression gives 0, so callers can pass an Args or Next link without testing it first. An
// expression that is itself built-in is refused even when its head matches.
uint32_t CONTROL_IsAtomOf(const ISP_Expression *e, uint8_t id) {
  return e && !(e->Flags & ISP_FlagBuiltIn) && ISP_HasHeadId(e, id);
}

// Returns 0 so that a caller can refuse and leave in one statement. The message names
// CONTROL_SetKeys whichever helper found the fault in the list.
uint32_t CONTROL_RefuseKeys(const char *text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "CONTROL_SetKeys", ERR_Error, ERR_User, text);
  return 0;
}

// A phase or a component: a Real, an Integer or a Rational of two Integers (its denominator
// read as unsigned), as a 32-bit float. 0 after the message.
uint32_t CONTROL_ReadNumber(const ISP_Expression *e, float *value) {
  // The head must be a built-in symbol while the expression itself must not be one. Unlike
  // CONTROL_IsAtomOf this reads e at once, so e must not be null.
  if (!e->Head || !(e->Head->Flags & ISP_FlagBuiltIn) || (e->Flags & ISP_FlagBuiltIn))
    return CONTROL_RefuseKeys("CONTROL_SetKeys, Real expected.\n");
  switch (e->Head->SymbolId) {
    case ISP_IdReal:
      *value = (float)ISP_GetReal(e);
      return 1;
    case ISP_IdInteger:
      *value = (float)ISP_GetInteger(e);
      return 1;
    // The two parts are linked as first argument and its Next: 3 over 4 arrives as Integer 3
    // followed by Integer 4 and gives 0.75. A missing part is null and fails the atom test below.
    case ISP_IdRational: {
      const ISP_Expression *numerator = e->Args;
      const ISP_Expression *denominator = numerator ? numerator->Next : nullptr;
      if (!CONTROL_IsAtomOf(numerator, ISP_IdInteger) || !CONTROL_IsAtomOf(denominator, ISP_IdInteger))
        return CONTROL_RefuseKeys("CONTROL_SetKeys, Integer expected.\n");
      *value = (float)ISP_GetInteger(numerator) / (float)(uint32_t)denominator->Length;
      return 1;
    }
    default:
      return CONTROL_RefuseKeys("CONTROL_SetKeys, Real expected.\n");
  }
}

// One key {phase, {x, y, z, w, ...}} into key i of the scratch keys; 0 after the message.
uint32_t CONTROL_ReadKey(const ISP_Expression *key, CONTROL_Keys *keys, uint32_t i) {
  // Writes straight into Times[i] and Vectors[i], so a refusal halfway leaves entry i partly
  // overwritten. The caller must pass keys it can throw away and an i below 4.
  if (!CONTROL_IsAtomOf(key, ISP_IdList)) return CONTROL_RefuseKeys("CONTROL_SetKeys, List expected.\n");
  const ISP_Expression *phase = key->Args;
  const ISP_Expression *vector = phase ? phase->Next : nullptr;
  // One test covers both an empty key and a key with a phase alone, since vector is null in either
  // case. Elements after the second are not looked at.
  if (!vector) return CONTROL_RefuseKeys("CONTROL_SetKeys, Key of a phase and a vector expected.\n");
  if (!CONTROL_ReadNumber(phase, &keys->Times[i])) return 0;
  if (!CONTROL_IsAtomOf(vector, ISP_IdList)) return CONTROL_RefuseKeys("CONTROL_SetKeys, List expected.\n");
  const ISP_Expression *component = vector->Args;
  // The step to Next runs only after the body has found component non-null, so a short vector is
  // refused before a null link is followed. Components past the fourth are ignored.
  for (int c = 0; c < 4; c++, component = component->Next) {
    if (!component) return CONTROL_RefuseKeys("CONTROL_SetKeys, Expecting vector elements.\n");
    if (!CONTROL_ReadNumber(component, &keys->Vectors[i][c])) return 0;
  }
  return 1;
}

// Row i of the matrix: 1, t, t^2, t^3 of key i's phase, cut to n entries, the powers formed by
// repeated multiplication.
template <int N>
void CONTROL_PowerRows(const CONTROL_Keys *keys, float *m) {
  // With N = 3 and a phase of 0.5 the row is 1, 0.5, 0.25. Multiplying a row by the coefficients
  // therefore gives the polynomial's value at that key's phase.
  for (int i = 0; i < N; i++) {
    float power = 1.0f;
    for (int k = 0; k < N; k++) {
      m[i * N + k] = power;
      power = power * keys->Times[i];
    }
  }
}

// The coefficients from the inverse; 0 when the inverse refused a singular matrix (two keys
// with one phase): it then gives zeros below its first row, which no true inverse has.
template <int N>
uint32_t CONTROL_Solve(CONTROL_Keys *keys, const float *inverse) {
  bool rowsBelowFirst = false;
  for (int e = N; e < N * N; e++) rowsBelowFirst = rowsBelowFirst || inverse[e] != 0.0f;
  // Leaves before any coefficient is written.
  if (!rowsBelowFirst) return 0;
  for (int j = 0; j < 4; j++)
    for (int k = 0; k < N; k++) {
      float sum = 0.0f;
      for (int i = 0; i < N; i++) sum = sum + inverse[k * N + i] * keys->Vectors[i][j];
      // Only the first N rows are written. Later rows may hold old numbers, which does no harm
      // because CONTROL_EvaluateVector4f stops at Count.
      keys->Coefficients[k][j] = sum;
    }
  return 1;
}

}  // namespace

// Two keys give a straight line, three a parabola and four a cubic, each passing through its keys.
// These solvers don't look at Count; the caller picks the one that matches it.
uint32_t CONTROL_SolveCoefficients2f(CONTROL_Keys *keys) {
  MTH_Matrix2f m;
  CONTROL_PowerRows<2>(keys, m.m);
  return CONTROL_Solve<2>(keys, MTH_Inverse2f(m).m);
}
uint32_t CONTROL_SolveCoefficients3f(CONTROL_Keys *keys) {
  MTH_Matrix3f m;
  CONTROL_PowerRows<3>(keys, m.m);
  return CONTROL_Solve<3>(keys, MTH_Inverse3f(m).m);
}
uint32_t CONTROL_SolveCoefficients4f(CONTROL_Keys *keys) {
  MTH_Matrix4f m;
  CONTROL_PowerRows<4>(keys, m.m);
  return CONTROL_Solve<4>(keys, MTH_Inverse4f(m).m);
}

// Must run after Count, Times or Vectors change, because evaluation reads only Count and the
// coefficients. A result of 0 means the coefficients don't belong to the keys.
uint32_t CONTROL_UpdateCoefficients4f(CONTROL_Keys *keys) {
  switch (keys->Count) {
    case 0:
      // Evaluation copies row 0 whatever the count, so an empty key list has to leave a zero
      // vector there.
      std::memset(keys->Coefficients[0], 0, sizeof keys->Coefficients[0]);
      return 1;
    case 1:
      // A single key is a constant: its vector becomes the whole polynomial and its phase plays no
      // part.
      std::memcpy(keys->Coefficients[0], keys->Vectors[0], sizeof keys->Coefficients[0]);
      return 1;
    case 2:
      return CONTROL_SolveCoefficients2f(keys);
    case 3:
      return CONTROL_SolveCoefficients3f(keys);
    case 4:
      return CONTROL_SolveCoefficients4f(keys);
    default: {
      const std::string text =
          "CONTROL_UpdateCoefficients4f, Invalid number of keys given " + std::to_string(keys->Count) + ".\n";
      ERR_PushMessage(ERR_Error, ERR_Administrator, text.c_str());
      return 0;
    }
  }
}

// Sums the powers upwards from the constant row into the four floats at value. Coefficients 1, 2,
// 3 at x = 0.5 give 1 + 1 + 0.75 = 2.75. The range of x is the caller's concern; nothing is
// clamped here.
uint32_t CONTROL_EvaluateVector4f(const CONTROL_Keys *keys, float *value, float x) {
  std::memcpy(value, keys->Coefficients[0], 4 * sizeof(float));
  if (keys->Count < 2) return 1;
  float power = x;
  // The second bound keeps the row index below 4 even if Count is larger.
  for (uint32_t k = 1; k < keys->Count && k < 4; k++) {
    for (int j = 0; j < 4; j++) {
      const float term = keys->Coefficients[k][j] * power;
      value[j] = value[j] + term;
    }
    power = power * x;
  }
  return 1;
}

// Builds {phase, {x, y, z, w}}, the shape CONTROL_ReadKey takes apart. The caller owns the result;
// null means nothing was kept.
ISP_Expression *CONTROL_CreateKeyExpression(const CONTROL_Keys *keys, uint32_t i) {
  ISP_Expression *key = ISP_CreateList();
  ISP_Expression *phase = ISP_CreateFloat(&keys->Times[i]);
  ISP_Expression *vector = ISP_CreateVector4f(keys->Vectors[i]);
  // The three parts are not linked yet, so each one that was created has to be freed by itself.
  if (!key || !phase || !vector) {
    for (ISP_Expression *e : {key, phase, vector})
      if (e) ISP_FreeExpressionDefine(e);
    return nullptr;
  }
  phase->Next = vector;
  key->Args = phase;
  return key;
}

uint32_t CONTROL_SetProperty(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *data) {
  ISP_Expression *name = call->Args;
  if (!name) {
    ERR_PushMessage(ERR_Error, ERR_User, "CONTROL_SetProperty, Wrong number of arguments. (1 expected)\n");
    return 0;
  }
  if (!CONTROL_IsAtomOf(name, ISP_IdString)) {
    ERR_PushMessage(ERR_Error, ERR_User, "CONTROL_SetProperty, String expected.\n");
    return 0;
  }
  ControlVector4fClass_Record *controller = CONTROL_Record(data);
  // A string atom may carry no data, which is stored as an empty name.
  STR_StringCopyLimit(controller->Property, name->Data ? name->Data : "", sizeof controller->Property);
  // CONTROL_SetTargetObject writes the same field, so the later of the two setters decides the
  // level that ControlVector4fClass_Update puts into its call.
  controller->Level = ISP_GetEvaluationLevel();
  ISP_SetterResult(call, name);
  return 1;
}

uint32_t ControlVector4fClass_GetProperty(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *data) {
  // The result gets its own copy, so a later change of Property doesn't alter it. Copying first
  // also means that a failure leaves the call expression as it was.
  char *copy = STR_StringDup(CONTROL_Record(data)->Property);
  if (!copy) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "ControlVector4fClass_GetProperty, Insufficient memory for string.\n");
    return 0;
  }
  // Worked out before ISP_WriteCallResult and put back after it, so the call keeps its other
  // flags. The built-in bit must go, or CONTROL_IsAtomOf would refuse the result as a String.
  const uint16_t flags = (uint16_t)(call->Flags & ~(ISP_FlagNotOwned | ISP_FlagBuiltIn | ISP_FlagStatic));
  ISP_WriteCallResult(call, ISP_StaticExpression(ISP_IdString), nullptr);
  call->Flags = flags;
  call->Data = copy;
  // The length counts the closing zero: "abc" gives 4.
  call->Length = (uint32_t)std::strlen(copy) + 1;
  return 1;
}

uint32_t CONTROL_SetTargetObject(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *data) {
  ControlVector4fClass_Record *controller = CONTROL_Record(data);
  // ISP_SetObject works on a copy, so a refused argument leaves both the target and its level
  // unchanged.
  OBJSYS_ObjectIdClass scratch = controller->Target;
  if (!ISP_SetObject(call, context, depth, &scratch)) return 0;
  controller->Target = scratch;
  controller->Level = ISP_GetEvaluationLevel();
  return 1;
}

uint32_t CONTROL_GetTargetObject(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *data) {
  // The interface hands over the whole record, while ISP_GetObject is given the id inside it; this
  // wrapper makes that step.
  return ISP_GetObject(call, context, depth, &CONTROL_Record(data)->Target);
}

uint32_t CONTROL_SetKeys(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *data) {
  ISP_Expression *list = call->Args;
  if (!list) return CONTROL_RefuseKeys("CONTROL_SetKeys, Wrong number of arguments. (1 expected)\n");
  if (!CONTROL_IsAtomOf(list, ISP_IdList)) return CONTROL_RefuseKeys("CONTROL_SetKeys, List expected.\n");
  // Parsed and solved in scratch keys, committed only when the whole list is good.
  ControlVector4fClass_Record *controller = CONTROL_Record(data);
  // Starting from the current keys leaves old values in unused entries, but readers stop at Count.
  CONTROL_Keys keys = controller->Keys;
  uint32_t count = 0;
  for (const ISP_Expression *key = list->Args; key; key = key->Next) {
    // Tested before the key is read, so a fifth key never reaches an index past the arrays.
    if (count == 4) return CONTROL_RefuseKeys("CONTROL_SetKeys, Only 4 keys supported.\n");
    if (!CONTROL_ReadKey(key, &keys, count)) return 0;
    count++;
  }
  // Has to be set before the solve, which chooses its method by Count. An empty list gives 0 and
  // with it the zero vector.
  keys.Count = count;
  // Two keys with the same phase fail here, and the controller goes on with its former keys and
  // coefficients.
  if (!CONTROL_UpdateCoefficients4f(&keys)) return 0;
  controller->Keys = keys;
  ISP_SetterResult(call, list);
  return 1;
}

uint32_t ControlVector4fClass_GetKeyList(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *data) {
  const CONTROL_Keys *keys = &CONTROL_Record(data)->Keys;
  ISP_Expression *first = nullptr, *last = nullptr;
  for (uint32_t i = 0; i < keys->Count && i < 4; i++) {
    ISP_Expression *key = CONTROL_CreateKeyExpression(keys, i);
    if (!key) {
      // The keys built so far hang together through Next, so freeing from the first must take the
      // whole chain.
      ISP_FreeFullExpressionDefine(first);
      return 0;
    }
    (last ? last->Next : first) = key;
    last = key;
  }
  // With no keys first is still null, and the result is an empty list.
  ISP_WriteCallResult(call, ISP_StaticExpression(ISP_IdList), first);
  return 1;
}

OBJSYS_DEFINE_FAMILY(ControlVector4fClass, ControlVector4fClass_Record)

OBJSYS_HANDLER(ControlVector4fClass_Startup) {
  if (classRecord && classRecord->parent) OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  ControlVector4fClass_Record *controller = reinterpret_cast<ControlVector4fClass_Record *>(object);
  // Cleared before the members are defined, so that the KeyList accessors start from a Count of 0.
  std::memset(&controller->Keys, 0, sizeof controller->Keys);
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  // Property and TargetObject have no compiled access: every change goes through their setters,
  // which note the level of the evaluation that made it.
  ISP_DefStrInterface(&self, "Property", controller, "\"Unknown\"", ControlVector4fClass_GetProperty,
                      CONTROL_SetProperty, nullptr, nullptr, nullptr);
  ISP_DefStrInterface(&self, "TargetObject", controller, "InvalidObject", CONTROL_GetTargetObject,
                      CONTROL_SetTargetObject, nullptr, nullptr, nullptr);
  // Period is in seconds if the clock counts microseconds, as the factor in
  // ControlVector4fClass_Update implies.
  ISP_DefStrInterface(&self, "Period", &controller->Period, "1.0", ISP_GetFloat, ISP_SetFloat, ISP_CompGetFloat,
                      ISP_CompSetFloat, ISP_CompFloat());
  ISP_DefStrInterface(&self, "KeyList", controller, "{}", ControlVector4fClass_GetKeyList, CONTROL_SetKeys, nullptr,
                      nullptr, nullptr);
  const struct {
    const char *name;
    uint8_t *flag;
  } flags[] = {{"Playing", &controller->Playing},
               {"Looping", &controller->Looping},
               {"PingPong", &controller->PingPong},
               {"Reverse", &controller->Reverse}};
  for (const auto &f : flags)
    ISP_DefStrInterface(&self, f.name, f.flag, "False", ISP_GetBoolean, ISP_SetBoolean, ISP_CompGetBoolean,
                        ISP_CompSetBoolean, ISP_CompBoolean());
  // Playing can also be set as a plain member, without Play. Until Play is first called, the phase
  // is then measured from this stamp.
  SRV_GetTimeStamp(&controller->StartTime);
  // Comes last, so that an update finds the members defined and the start time set.
  OBJSYS_InstallUpdateCallback(&self, classRecord);
  return 1;
}

OBJSYS_HANDLER(ControlVector4fClass_Cleanup) {
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  // The callback goes before the parent's cleanup, the reverse of the startup order, so that no
  // update is requested for a half-dismantled object.
  OBJSYS_RemoveUpdateCallback(&self, classRecord);
  if (classRecord && classRecord->parent) OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  return 1;
}

OBJSYS_HANDLER(ControlVector4fClass_Play) {
  (void)source, (void)classRecord, (void)block;
  ControlVector4fClass_Record *controller = reinterpret_cast<ControlVector4fClass_Record *>(object);
  // Restarts the run at phase 0 even when the controller is already playing.
  SRV_GetTimeStamp(&controller->StartTime);
  controller->Playing = 1;
  return 1;
}

OBJSYS_HANDLER(ControlVector4fClass_Stop) {
  (void)source, (void)classRecord, (void)block;
  // StartTime stays as it is and no position is saved, so a later Play begins again instead of
  // resuming.
  reinterpret_cast<ControlVector4fClass_Record *>(object)->Playing = 0;
  return 1;
}

// Turns the time since StartTime into a phase, evaluates the polynomial there and sends the vector
// to the target. It returns 1 on each path; trouble is reported by message only.
OBJSYS_HANDLER(ControlVector4fClass_Update) {
  (void)source, (void)classRecord, (void)block;
  ControlVector4fClass_Record *controller = reinterpret_cast<ControlVector4fClass_Record *>(object);
  const OBJSYS_ObjectIdClass target = controller->Target;
  // An id with a zero driver or handle counts as no target. Playing is left alone, so the
  // controller begins to send once a target is set.
  if (target.driver == 0 || target.handle == 0) return 1;
  if (!controller->Playing) return 1;
  const float period = controller->Period;
  // Keeps zero, negative, infinite and NaN periods out of the division below. Clearing Playing
  // makes the message appear once instead of at every update.
  if (!(std::isfinite(period) && period > 0.0f)) {
    controller->Playing = 0;
    ERR_PushMessage(ERR_Error, ERR_Administrator, "ControlVector4fClass_Update, Invalid period.\n");
    return 1;
  }
  uint64_t now = 0;
  SRV_GetTimeStamp(&now);
  // 500000 clock units with a period of 2.0 give 0.5 / 2.0 = 0.25.
  double x = MTH_dInt64((int64_t)(now - controller->StartTime)) * 0.000001 / period;
  if (controller->Looping) {
    // Keeps the fraction of the current round: 2.25 becomes 0.25, and exactly 1.0 becomes 0.
    x = std::fmod(x, 1.0);
  } else if (x > 1.0) {
    // The phase is pinned to the end and the call below still goes out, so the target receives the
    // value at exactly 1 before updates stop sending.
    x = 1.0;
    controller->Playing = 0;
  }
  CONTROL_ValueBlock call{};
  // The stored property name serves as the name of the method called on the target.
  OBJSYS_InitBlock(&call.Header, controller->Property, sizeof call, 0, 0, 0);
  // The mask lets only the level bits of Level into the flags, beside the two bits set here.
  call.Header.flags =
      (uint8_t)(OBJSYS_BlockAsync | OBJSYS_BlockChannel | (controller->Level & OBJSYS_BlockLevelMask));
  CONTROL_EvaluateVector4f(&controller->Keys, call.Value, (float)x);
  OBJSYS_ObjectIdClass to = target, from = OBJSYS_MakeLocalObjectId(object->handle);
  // A failed call doesn't clear Playing, so a controller still running tries again at its next
  // update.
  if (!OBJSYS_CallMethodAsyncId(&to, &from, &call.Header))
    ERR_PushMessage(ERR_Error, ERR_Administrator,
                    "ControlVector4fClass_Update, Failed to call targets set property method.\n");
  return 1;
}

namespace {

// The module has no state of its own to prepare or release; each controller is set up and torn
// down by its class's Startup and Cleanup methods.
uint32_t CONTROL_Startup() { return 1; }
uint32_t CONTROL_Cleanup() { return 1; }

}  // namespace

// Play, Stop and MethodList are entered at user level, and the methods that manage an object's
// life or its updates at system level.
MODULE_BEGIN_CLASSES
MODULE_CLASS(ControlVector4fClass, "IspInterfaceClass")
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
MODULE_METHOD(ControlVector4fClass, "Create", ControlVector4fClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(ControlVector4fClass, "Remove", ControlVector4fClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(ControlVector4fClass, "MethodList", ControlVector4fClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(ControlVector4fClass, "Startup", ControlVector4fClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(ControlVector4fClass, "Cleanup", ControlVector4fClass_Cleanup, OBJSYS_LevelSystem)
MODULE_METHOD(ControlVector4fClass, "Play", ControlVector4fClass_Play, OBJSYS_LevelUser)
MODULE_METHOD(ControlVector4fClass, "Stop", ControlVector4fClass_Stop, OBJSYS_LevelUser)
MODULE_METHOD(ControlVector4fClass, "Update", ControlVector4fClass_Update, OBJSYS_LevelSystem)
MODULE_END_METHODS
MODULE_NO_EXPORTS
// What the module calls of the object system, the language, its value types, the maths and the
// scene's clock.
MODULE_BEGIN_IMPORTS
MODULE_IMPORT(OBJSYS_CallParentClassMethod)
MODULE_IMPORT(OBJSYS_CallMethodAsyncId)
MODULE_IMPORT(OBJSYS_InstallUpdateCallback)
MODULE_IMPORT(OBJSYS_RemoveUpdateCallback)
MODULE_IMPORT(OBJSYS_CreateRecordDefine)
MODULE_IMPORT(OBJSYS_RemoveRecordDefine)
MODULE_IMPORT(ISP_DefStrInterface)
MODULE_IMPORT(ISP_GetFloat)
MODULE_IMPORT(ISP_SetFloat)
MODULE_IMPORT(ISP_GetBoolean)
MODULE_IMPORT(ISP_SetBoolean)
MODULE_IMPORT(ISP_GetObject)
MODULE_IMPORT(ISP_SetObject)
MODULE_IMPORT(ISP_CreateFloat)
MODULE_IMPORT(ISP_CreateVector4f)
MODULE_IMPORT(MTH_Inverse2f)
MODULE_IMPORT(MTH_Inverse3f)
MODULE_IMPORT(MTH_Inverse4f)
MODULE_IMPORT(SRV_GetTimeStamp)
MODULE_END_IMPORTS
MODULE_DEFINE_CLASSES("control", CONTROL_Startup, nullptr, CONTROL_Cleanup)
MODULE_PUBLISH_TABLES(CONTROL_GetModuleTables)
