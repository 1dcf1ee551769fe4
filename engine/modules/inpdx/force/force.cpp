// Force-feedback atoms, InputAtomForceDiClass: four effects on the atom's axis (a constant force, a spring, a damper
// and a sine wave), the nine members that steer them, and the effects' creation, start and clean-up.
#include <cmath>
#include <cstddef>
#include <cstring>

#include "kernel/error/error.h"
#include "modules/inpdx/inpdx_internal.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/isputil/isputil.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/classes/classes.h"

namespace {

enum : uint32_t { INPDX_Constant, INPDX_Spring, INPDX_Damper, INPDX_Sine, INPDX_EffectCount };

// The effect field and the type of each group, in the order they are made, started and unloaded.
struct INPDX_EffectGroup {
  size_t Field;
  uint32_t Type;
};
const INPDX_EffectGroup INPDX_Groups[INPDX_EffectCount] = {
    {offsetof(INPDX_ForceAtomRecord, ConstantEffect), PLAT_InputEffectConstantForce},
    {offsetof(INPDX_ForceAtomRecord, SpringEffect), PLAT_InputEffectSpring},
    {offsetof(INPDX_ForceAtomRecord, DamperEffect), PLAT_InputEffectDamper},
    {offsetof(INPDX_ForceAtomRecord, SineEffect), PLAT_InputEffectSine},
};

// The members, in the order they are bound, with their defaults and the group each steers.
struct INPDX_ForceMember {
  const char *Name;
  const char *Default;
  size_t Field;
  uint32_t Group;
};
const INPDX_ForceMember INPDX_Members[] = {
    {"ConstantForce", "0.0", offsetof(INPDX_ForceAtomRecord, ConstantForce), INPDX_Constant},
    {"SpringOffset", "0.0", offsetof(INPDX_ForceAtomRecord, SpringOffset), INPDX_Spring},
    {"SpringCoefficient", "0.0", offsetof(INPDX_ForceAtomRecord, SpringCoefficient), INPDX_Spring},
    {"DamperOffset", "0.0", offsetof(INPDX_ForceAtomRecord, DamperOffset), INPDX_Damper},
    {"DamperCoefficient", "0.0", offsetof(INPDX_ForceAtomRecord, DamperCoefficient), INPDX_Damper},
    {"SineOffset", "0.0", offsetof(INPDX_ForceAtomRecord, SineOffset), INPDX_Sine},
    {"SineMagnitude", "0.0", offsetof(INPDX_ForceAtomRecord, SineMagnitude), INPDX_Sine},
    {"SinePhase", "0.0", offsetof(INPDX_ForceAtomRecord, SinePhase), INPDX_Sine},
    {"SinePeriod", "1.0", offsetof(INPDX_ForceAtomRecord, SinePeriod), INPDX_Sine},
};

PLAT_InputHandle &INPDX_Effect(INPDX_ForceAtomRecord *atom, uint32_t group) {
  return *reinterpret_cast<PLAT_InputHandle *>(reinterpret_cast<char *>(atom) + INPDX_Groups[group].Field);
}

// A member's value in device units, truncated toward zero and not clamped to the nominal range.
// Values no 64-bit integer holds keep to its ends, and NaN gives 0, so that no conversion is
// left undefined.
int64_t INPDX_Truncate(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9223372036854775807.0) return INT64_MAX;
  if (value <= -9223372036854775808.0) return INT64_MIN;
  return (int64_t)value;
}
// A signed field keeps to the ends of its range; an unsigned one takes the low 32 bits.
int32_t INPDX_Signed(double value) {
  const int64_t whole = INPDX_Truncate(value);
  return whole > INT32_MAX ? INT32_MAX : whole < INT32_MIN ? INT32_MIN : (int32_t)whole;
}
uint32_t INPDX_Unsigned(double value) { return (uint32_t)(uint64_t)INPDX_Truncate(value); }
// The nominal full force, 10000.
constexpr double INPDX_FullForce = DI_FFNOMINALMAX;
int32_t INPDX_Nominal(float value) { return INPDX_Signed((double)value * INPDX_FullForce); }

// The type-specific parameters of a group: neutral ones for the creation, or those its members
// hold.
union INPDX_TypeSpecific {
  PLAT_InputConstantForce Constant;
  PLAT_InputCondition Condition;
  PLAT_InputPeriodic Periodic;
};
uint32_t INPDX_Parameters(const INPDX_ForceAtomRecord *atom, uint32_t group, INPDX_TypeSpecific *out) {
  std::memset(out, 0, sizeof(*out));
  switch (group) {
    case INPDX_Constant:
      out->Constant.Magnitude = atom ? INPDX_Nominal(atom->ConstantForce) : 0;
      return sizeof(PLAT_InputConstantForce);
    case INPDX_Spring:
    case INPDX_Damper: {
      const float offset = !atom ? 0.0f : group == INPDX_Spring ? atom->SpringOffset : atom->DamperOffset;
      const float coefficient = !atom ? 0.0f : group == INPDX_Spring ? atom->SpringCoefficient : atom->DamperCoefficient;
      out->Condition = {INPDX_Nominal(offset), INPDX_Nominal(coefficient), INPDX_Nominal(coefficient), DI_FFNOMINALMAX,
                        DI_FFNOMINALMAX, 0};
      return sizeof(PLAT_InputCondition);
    }
    default:
      // The phase member is in radians, the period in seconds.
      out->Periodic = {atom ? INPDX_Unsigned((double)atom->SineMagnitude * INPDX_FullForce) : 0u,
                       atom ? INPDX_Nominal(atom->SineOffset) : 0,
                       atom ? INPDX_Unsigned((double)atom->SinePhase / (M_PI / 180.0) * 100.0) : 0u,
                       atom ? INPDX_Unsigned((double)atom->SinePeriod * 1000000.0) : 1000000u};
      return sizeof(PLAT_InputPeriodic);
  }
}

// Sends the parameters the group's members hold to its effect, without restarting it. The
// answer that they are stored but not downloaded (the device is not acquired exclusively) is
// no failure. 1, or 0 after the report.
uint32_t INPDX_SendParameters(INPDX_ForceAtomRecord *atom, uint32_t group) {
  INPDX_TypeSpecific parameters;
  PLAT_InputEffect effect;
  std::memset(&effect, 0, sizeof(effect));
  effect.Size = sizeof(effect);
  effect.Flags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
  effect.AxisCount = 1;
  effect.Axes = &atom->Atom.DataOffset;
  effect.TypeSpecificSize = INPDX_Parameters(atom, group, &parameters);
  effect.TypeSpecific = &parameters;
  const int32_t result = PLAT_InputEffectSetParameters(INPDX_Effect(atom, group), &effect,
                                                       DIEP_TYPESPECIFICPARAMS | DIEP_NORESTART);
  return result == DI_DOWNLOADSKIPPED ? 1 : INPDX_PrintResult("IDirectInputEffect::SetParemter()", result);
}

INPDX_ForceAtomRecord *INPDX_ForceAtomOf(OBJSYS_ObjectRecord *object) {
  return object && OBJSYS_IsObjectOf(object, "InputAtomForceDiClass") ? reinterpret_cast<INPDX_ForceAtomRecord *>(object)
                                                                      : nullptr;
}

// The set accessor of every member: the value stored, then, while the main window is active,
// sent to the member's effect.
uint32_t INPDX_SetForceMember(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value) {
  if (!ISP_SetFloat(call, context, depth, value)) return 0;
  INPDX_ForceAtomRecord *atom = context ? INPDX_ForceAtomOf(OBJSYS_GetObjectIdObject(*context)) : nullptr;
  if (!atom) return 1;
  const size_t field = (size_t)(static_cast<char *>(value) - reinterpret_cast<char *>(atom));
  for (const INPDX_ForceMember &member : INPDX_Members) {
    if (member.Field != field) continue;
    if (!INPDX_State.Focus.load() || !INPDX_Effect(atom, member.Group)) return 1;
    return INPDX_SendParameters(atom, member.Group);
  }
  return 1;
}

// The force atoms among the device's children.
template <class F>
void INPDX_ForEachForceAtom(OBJSYS_ObjectRecord *device, F visit) {
  OBJSYS_ChildList children;
  if (!device || !OBJSYS_CopyChildren(device, &children)) return;
  for (uint32_t i = 0; i < children.Count; i++)
    if (INPDX_ForceAtomRecord *atom = INPDX_ForceAtomOf(OBJSYS_GetObjectIdObject(children.Data[i]))) visit(atom);
}

}  // namespace

uint32_t InputAtomForceDiClass_Create(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                                      OBJSYS_MethodBlock *block) {
  return OBJSYS_CreateRecord(block, sizeof(INPDX_ForceAtomRecord),
                             "InputAtomForceDiClass_Create, Insufficient memory for object.\n");
}

uint32_t InputAtomForceDiClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                       OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  auto *atom = reinterpret_cast<INPDX_ForceAtomRecord *>(object);
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  for (uint32_t group = 0; group < INPDX_EffectCount; group++) {
    INPDX_Effect(atom, group) = 0;
    for (const INPDX_ForceMember &member : INPDX_Members)
      if (member.Group == group)
        ISP_DefStrInterface(&self, member.Name, reinterpret_cast<char *>(atom) + member.Field, member.Default,
                            ISP_GetFloat, INPDX_SetForceMember, nullptr, nullptr, nullptr);
  }
  ISP_StartupObject(object, "InputAtomForceDiClass");
  return 1;
}

// The effects are unloaded and released before the device's own clean-up releases the device.
uint32_t InputAtomForceDiClass_Cleanup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                       OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  auto *atom = reinterpret_cast<INPDX_ForceAtomRecord *>(object);
  for (uint32_t group = 0; group < INPDX_EffectCount; group++) {
    PLAT_InputHandle &effect = INPDX_Effect(atom, group);
    if (!effect) continue;
    PLAT_InputEffectUnload(effect);
    PLAT_InputRelease(effect);
    effect = 0;
  }
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  return 1;
}

uint32_t INPDX_CreateDeviceEffects(OBJSYS_ObjectRecord *device) {
  INPDX_ForEachForceAtom(device, [&](INPDX_ForceAtomRecord *atom) {
    INPDX_CreateAtomEffects(reinterpret_cast<INPDX_DeviceRecord *>(device), atom);
  });
  return 1;
}

// Every effect is made with neutral parameters, whatever the members hold; they are sent when the
// effects start.
uint32_t INPDX_CreateAtomEffects(INPDX_DeviceRecord *device, INPDX_ForceAtomRecord *atom) {
  const int32_t direction = 0;
  for (uint32_t group = 0; group < INPDX_EffectCount; group++) {
    INPDX_TypeSpecific parameters;
    PLAT_InputEffect effect;
    std::memset(&effect, 0, sizeof(effect));
    effect.Size = sizeof(effect);
    effect.Flags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
    effect.Duration = INFINITE_DURATION;
    effect.Gain = DI_FFNOMINALMAX;
    effect.TriggerButton = DIEB_NOTRIGGER;
    effect.AxisCount = 1;
    effect.Axes = &atom->Atom.DataOffset;
    effect.Directions = &direction;
    effect.TypeSpecificSize = INPDX_Parameters(nullptr, group, &parameters);
    effect.TypeSpecific = &parameters;
    PLAT_InputHandle &made = INPDX_Effect(atom, group);
    made = 0;
    const int32_t result = PLAT_InputCreateEffect(device->Device2, INPDX_Groups[group].Type, &effect, &made);
    if (!INPDX_PrintResult("DirectInputDevice2::CreateEffect()", result)) made = 0;
  }
  return 1;
}

uint32_t INPDX_StartDeviceEffects(INPDX_DeviceRecord *device) {
  INPDX_ForEachForceAtom(reinterpret_cast<OBJSYS_ObjectRecord *>(device),
                         [&](INPDX_ForceAtomRecord *atom) { INPDX_StartAtomEffects(device, atom); });
  return 1;
}

// Each effect first takes the parameters its members hold, which may have been assigned while the
// window was inactive, then starts.
uint32_t INPDX_StartAtomEffects(INPDX_DeviceRecord *, INPDX_ForceAtomRecord *atom) {
  for (uint32_t group = 0; group < INPDX_EffectCount; group++) {
    const PLAT_InputHandle effect = INPDX_Effect(atom, group);
    if (!effect) continue;
    INPDX_SendParameters(atom, group);
    INPDX_PrintResult("DirectInputEffect::Start(1, 0)", PLAT_InputEffectStart(effect, 1, 0));
  }
  return 1;
}
