// The GL client of a particle emitter: the hooks that reschedule, rebuild, reset and kill on a member change, the switches of the forces and colours with their check of the compiled code, and the Startup and Cleanup of the class.
#include "modules/vr/classes/prs/object/mesh/particle/gl/gl.h"

#include <cmath>
#include <string>

#include "kernel/error/error.h"
#include "modules/glclient/functions.h"
#include "modules/glclient/glclient.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/update/update.h"
#include "modules/vr/classes/prs/object/mesh/particle/gl/internal.h"

namespace {

// The emitter of a hook's handle with its members; null when either is gone.
OBJSYS_ObjectRecord *PARTICLES_Find(uint32_t handle, const ParticlesInterfaceData **data) {
  return GLCLN_ObjectWithBlock(handle, "ParticlesGlClientClass", ParticlesGlLevel, data);
}

// Stored switch on: each function of the set without code is named in the report, every name but
// the last followed by a comma, and the switch goes off again.
uint32_t PARTICLES_RequireCode(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value,
                               const char *member, const char *function, bool forces, uint32_t count,
                               const char *const *names) {
  if (!ISP_SetBoolean(call, context, depth, value)) return 0;
  uint8_t *flag = (uint8_t *)value;
  OBJSYS_ObjectRecord *object = context ? GLCLN_ObjectOfClass(context->handle, "ParticlesGlClientClass") : nullptr;
  if (!*flag || !object) return 1;
  const ParticlesGlClientClass_Record *record = PARTICLES_Record(object);
  const ISP_CompiledFunctionRecord *functions = forces ? record->Force : record->Colour;
  std::string missing;
  {
    GLCLN_FunctionGuard hold;
    for (uint32_t f = 0; f < count; f++)
      if (functions[f].Tag != ISP_CompiledFunctionTag || !functions[f].Code)
        missing += std::string(names[f]) + (f + 1 < count ? "," : "");
  }
  if (missing.empty()) return 1;
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_User,
                        (std::string(member) + ", {" + missing + "} not successfuly compiled.\n").c_str());
  *flag = 0;
  return 1;
}

void PARTICLES_ReleaseFunctions(ParticlesGlClientClass_Record *record) {
  for (ISP_CompiledFunctionRecord &function : record->Colour) GLCLN_ReplaceFunction(&function, {});
  for (ISP_CompiledFunctionRecord &function : record->Force) GLCLN_ReplaceFunction(&function, {});
  for (const void *&refused : record->Refused) refused = nullptr;
}

}  // namespace

uint32_t PARTICLES_CreationRateChanged(uint32_t handle) {
  const ParticlesInterfaceData *data = nullptr;
  OBJSYS_ObjectRecord *object = PARTICLES_Find(handle, &data);
  if (!object) return 1;
  uint64_t stamp = 0;
  CLN_GetTimeStamp(&stamp);
  // The rate itself, without its variation or sign: a higher rate takes effect at once.
  const double candidate = PARTICLES_Seconds(stamp) + 1.0 / (double)data->CreationRate;
  ParticlesGlClientClass_Record *record = PARTICLES_Record(object);
  // A rate of -0 would put the event at minus infinity, behind every event to come.
  if (std::isfinite(candidate) && candidate < record->NextEmissionTime) record->NextEmissionTime = candidate;
  return 1;
}

uint32_t PARTICLES_MaxParticlesChanged(uint32_t handle) {
  const ParticlesInterfaceData *data = nullptr;
  OBJSYS_ObjectRecord *object = PARTICLES_Find(handle, &data);
  if (!object) return 1;
  MESH_CleanupPool(object);
  MESH_StartupPool(object);
  return 1;
}

uint32_t PARTICLES_ResetChanged(uint32_t handle) {
  const ParticlesInterfaceData *data = nullptr;
  OBJSYS_ObjectRecord *object = PARTICLES_Find(handle, &data);
  const PrsInterfaceData *prs = object ? GLCLN_Block<PrsInterfaceData>(object, PrsGlLevel) : nullptr;
  if (!prs || !data->Reset) return 1;
  // The object's own placement, without its parent spaces and without a birth offset.
  float *point = PARTICLES_Record(object)->PreviousEmission;
  point[0] = prs->TMatrix[3];
  point[1] = prs->TMatrix[7];
  point[2] = prs->TMatrix[11];
  return 1;
}

uint32_t PARTICLES_KillChanged(uint32_t handle) {
  const ParticlesInterfaceData *data = nullptr;
  OBJSYS_ObjectRecord *object = PARTICLES_Find(handle, &data);
  if (!object || !data->Kill) return 1;
  ParticlesGlClientClass_Record *record = PARTICLES_Record(object);
  if (!record->Pool) return 1;
  while (!PARTICLES_IsEmpty(&record->Live)) {
    LIST_Link *particle = record->Live.Link.Next;
    LIST_Unlink(particle);
    LIST_InsertBefore(&record->Pool->Link, particle);
  }
  return 1;
}

uint32_t PARTICLES_AllDataChanged(uint32_t handle) {
  PARTICLES_CreationRateChanged(handle);
  PARTICLES_MaxParticlesChanged(handle);
  PARTICLES_ResetChanged(handle);
  PARTICLES_KillChanged(handle);
  return 1;
}

uint32_t PARTICLES_SetEnableForce(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value) {
  static const char *const names[PARTICLES_ForceFunctions] = {"xForce", "yForce", "zForce"};
  return PARTICLES_RequireCode(call, context, depth, value, "EnableForce", "PARTICLES_SetEnableForce", true,
                               PARTICLES_ForceFunctions, names);
}

uint32_t PARTICLES_SetEnableColor(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value) {
  static const char *const names[PARTICLES_ColourFunctions] = {"RColor", "GColor", "BColor", "AColor"};
  return PARTICLES_RequireCode(call, context, depth, value, "EnableColor", "PARTICLES_SetEnableColor", false,
                               PARTICLES_ColourFunctions, names);
}

uint32_t PARTICLES_SetFunction(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value) {
  if (GLCLN_SetFunction(call, context, depth, value)) return 1;
  GLCLN_ReplaceFunction((ISP_CompiledFunctionRecord *)value, {});
  return 0;
}

// The first event falls in the first update. The function records start empty, so that their
// first assignment releases nothing; the level's start-up gives them their defaults.
CLN_LEVEL_HANDLER(ParticlesGlClientClass_Startup) {
  ParticlesGlClientClass_Record *record = PARTICLES_Record(object);
  record->Pool = nullptr;
  PARTICLES_EmptyList(&record->Live);
  uint64_t stamp = 0;
  CLN_GetTimeStamp(&stamp);
  record->LastTimeStamp = stamp;
  record->EmissionTime = record->NextEmissionTime = PARTICLES_Seconds(stamp);
  for (ISP_CompiledFunctionRecord &function : record->Colour) function = ISP_CompiledFunctionRecord{};
  for (ISP_CompiledFunctionRecord &function : record->Force) function = ISP_CompiledFunctionRecord{};
  for (const void *&refused : record->Refused) refused = nullptr;
  for (float &c : record->PreviousEmission) c = 0.0f;
  if (!GLCLN_StartupChain(&ParticlesGlLevel, nullptr, nullptr, object, source, classRecord, block)) return 0;
  MESH_StartupPool(object);
  const OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  OBJSYS_InstallUpdateCallback(&self, classRecord);
  PARTICLES_List.Append(object->handle);
  return 1;
}

CLN_LEVEL_HANDLER(ParticlesGlClientClass_Cleanup) {
  PARTICLES_List.DeleteElement(object->handle);
  const OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  OBJSYS_RemoveUpdateCallback(&self, classRecord);
  MESH_CleanupPool(object);
  PARTICLES_ReleaseFunctions(PARTICLES_Record(object));
  return OBJSYS_CallParentClassMethod(object, source, classRecord, block);
}
