// The GL client of a light: Startup and Cleanup with its per-object settings, the OpenGL light slots, the hooks of its members, and its depth map's memory.
#include "modules/vr/classes/prs/object/light/gl/gl.h"

#include <GL/gl.h>

#include <cmath>
#include <string>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/glclient/glclient.h"
#include "modules/glclient/levels.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/isputil/isputil.h"
#include "modules/objsys/base/object.h"
#include "modules/opengl/opengl.h"

LIGHT_SlotTableRecord LIGHT_SlotTable = {};

namespace {

LightGlClientClass_Record *LIGHT_Record(OBJSYS_ObjectRecord *light) { return (LightGlClientClass_Record *)light; }

// The light of a hook's handle with its block; null when it is gone or has no block to read.
OBJSYS_ObjectRecord *LIGHT_Find(uint32_t handle, const LightInterfaceData **data) {
  return GLCLN_ObjectWithBlock(handle, "LightGlClientClass", LightGlLevel, data);
}

// What a change of a switch member asks for: on when the member is set and the switch's state is
// not on, off when the member is clear and the state is on; the state follows. Otherwise nothing
// (a state still not set up stays so while its member is clear).
enum LIGHT_Turn { LIGHT_Stay, LIGHT_TurnOn, LIGHT_TurnOff };
LIGHT_Turn LIGHT_Switch(uint8_t member, uint8_t &state) {
  if (member && state != LIGHT_StateOn) {
    state = LIGHT_StateOn;
    return LIGHT_TurnOn;
  }
  if (!member && state == LIGHT_StateOn) {
    state = LIGHT_StateOff;
    return LIGHT_TurnOff;
  }
  return LIGHT_Stay;
}

// ---------------------------------------------------------------------------------------------
// The OpenGL light of a slot.

enum LIGHT_Parameter { LIGHT_Ambient, LIGHT_Diffuse, LIGHT_Specular, LIGHT_Attenuation };

void LIGHT_Push(int32_t slot, const LightInterfaceData &data, LIGHT_Parameter parameter) {
  const GLenum light = GL_LIGHT0 + (GLenum)slot;
  switch (parameter) {
    case LIGHT_Ambient:
      glLightfv(light, GL_AMBIENT, data.Ambient);
      break;
    case LIGHT_Diffuse:
      glLightfv(light, GL_DIFFUSE, data.Diffuse);
      break;
    case LIGHT_Specular:
      glLightfv(light, GL_SPECULAR, data.Specular);
      break;
    case LIGHT_Attenuation:
      glLightf(light, GL_CONSTANT_ATTENUATION, data.Attenuation[0]);
      glLightf(light, GL_LINEAR_ATTENUATION, data.Attenuation[1]);
      glLightf(light, GL_QUADRATIC_ATTENUATION, data.Attenuation[2]);
      break;
  }
}

uint32_t LIGHT_PushHook(uint32_t handle, LIGHT_Parameter parameter) {
  const LightInterfaceData *data = nullptr;
  OBJSYS_ObjectRecord *light = LIGHT_Find(handle, &data);
  if (light && LIGHT_Record(light)->Slot >= 0) LIGHT_Push(LIGHT_Record(light)->Slot, *data, parameter);
  return 1;
}

// The lowest free slot among the implementation's lights: taken, switched on with lighting and
// normalisation under no global ambient light, and given the light's own colours at once.
void LIGHT_TakeSlot(LightGlClientClass_Record *record, const LightInterfaceData &data) {
  GLint lights = 0;
  glGetIntegerv(GL_MAX_LIGHTS, &lights);
  if (lights > (GLint)LIGHT_MaxSlots) {
    ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "LIGHT_LightCastingUpdate", ERR_Warning, ERR_Administrator,
                          "LightGlClientClass_Startup, GL implementation allowes more lights than supported.\n");
    lights = LIGHT_MaxSlots;
  }
  int32_t slot = 0;
  while (slot < lights && LIGHT_SlotTable.Busy[slot]) slot++;
  if (slot >= lights) {
    ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "LIGHT_LightCastingUpdate", ERR_Error, ERR_Administrator,
                          ("LightGlClientClass_Startup, GL implementation allowes only " +
                           std::to_string(lights < 0 ? 0 : lights) + " lights.\n")
                              .c_str());
    return;
  }
  record->Slot = slot;
  LIGHT_SlotTable.Busy[slot] = 1;
  LIGHT_SlotTable.Count++;
  glEnable(GL_LIGHT0 + (GLenum)slot);
  glEnable(GL_LIGHTING);
  const GLfloat none[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
  glEnable(GL_NORMALIZE);
  for (LIGHT_Parameter parameter : {LIGHT_Ambient, LIGHT_Diffuse, LIGHT_Specular, LIGHT_Attenuation})
    LIGHT_Push(slot, data, parameter);
}

void LIGHT_FreeSlot(LightGlClientClass_Record *record) {
  if (record->Slot < 0) return;
  glDisable(GL_LIGHT0 + (GLenum)record->Slot);
  LIGHT_SlotTable.Busy[record->Slot] = 0;
  record->Slot = -1;
  if (LIGHT_SlotTable.Count && --LIGHT_SlotTable.Count == 0) {
    glDisable(GL_LIGHTING);
    glDisable(GL_NORMALIZE);
  }
}

// ---------------------------------------------------------------------------------------------
// The depth map and the volume lists.

void LIGHT_FreeMap(LightGlClientClass_Record *record) {
  if (record->DepthMap) MEM_FreeMem(&record->DepthMap);
  record->DepthMap = nullptr;
  record->MapWidth = record->MapHeight = 0;
  record->MapFilled = 0;
}

void LIGHT_LeaveVolumeLists(OBJSYS_ObjectRecord *light) {
  LightGlClientClass_Record *record = LIGHT_Record(light);
  if (!record->VolumeListed) return;
  LIGHT_DepthMapList.DeleteElement(light->handle);
  LIGHT_VolumeList.DeleteElement(light->handle);
  record->VolumeListed = 0;
}

// Both lists or neither: a list that cannot grow leaves the light out of the other.
void LIGHT_EnterVolumeLists(OBJSYS_ObjectRecord *light) {
  LightGlClientClass_Record *record = LIGHT_Record(light);
  if (record->VolumeListed) return;
  if (!LIGHT_DepthMapList.Append(light->handle)) return;
  if (!LIGHT_VolumeList.Append(light->handle)) {
    LIGHT_DepthMapList.DeleteElement(light->handle);
    return;
  }
  record->VolumeListed = 1;
}

// A new map of the VolumeMap size in place of the one before; the light stands in the volume
// lists exactly while it has one. The size comes from the server, perhaps of another machine: it
// is checked before anything is allocated, the byte count taken in 64 bits.
uint32_t LIGHT_AllocateMap(OBJSYS_ObjectRecord *light, const LightInterfaceData &data, const char *function) {
  LightGlClientClass_Record *record = LIGHT_Record(light);
  LIGHT_FreeMap(record);
  const int32_t width = data.VolumeMap[0], height = data.VolumeMap[1];
  if (width <= 0 || height <= 0) {
    LIGHT_LeaveVolumeLists(light);
    return 1;
  }
  const uint64_t bytes = (uint64_t)width * (uint64_t)height * sizeof(float);
  float *map = nullptr;
  if (bytes <= UINT32_MAX && LIGHT_MapFitsWindow(width, height))
    map = (float *)MEM_GetMemDefine((uint32_t)bytes, __FILE__, (uint16_t)__LINE__);
  if (!map) {
    LIGHT_LeaveVolumeLists(light);
    ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_Administrator,
                          (std::string(function) + ", Failed to allocate memory for depth map for light \"" +
                           (light->name ? light->name : "") + "\".\n")
                              .c_str());
    return 0;
  }
  record->DepthMap = map;
  record->MapWidth = width;
  record->MapHeight = height;
  LIGHT_EnterVolumeLists(light);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Startup and Cleanup.

void LIGHT_Prepare(OBJSYS_ObjectRecord *light) {
  LightGlClientClass_Record *record = LIGHT_Record(light);
  record->Slot = -1;
  record->LightCastingState = record->VolumeCastingState = record->GlowState = LIGHT_StateNotSetUp;
  record->VolumeListed = 0;
  record->DepthMap = nullptr;
  LIGHT_FreeMap(record);
}

void LIGHT_Started(OBJSYS_ObjectRecord *light) {
  LightGlClientClass_Record *record = LIGHT_Record(light);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
  LIGHT_List.Append(light->handle);
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(light->handle);
  ISP_DefStrInterface(&self, "DepthOnly", &record->DepthOnly, "False", ISP_GetBoolean, ISP_SetBoolean,
                      ISP_CompGetBoolean, ISP_CompSetBoolean, ISP_CompBoolean());
  ISP_DefStrInterface(&self, "GlowOcclusion", &record->GlowOcclusion, "True", ISP_GetBoolean, ISP_SetBoolean,
                      ISP_CompGetBoolean, ISP_CompSetBoolean, ISP_CompBoolean());
  ISP_DefStrInterface(&self, "VisibleGroup", &record->VisibleGroup, GLCLN_AllGroups(), ISP_GetULongGroup,
                      ISP_SetULongGroup, ISP_CompGetULongGroup, ISP_CompSetULongGroup, ISP_CompULongGroup());
}

// Whatever the light holds goes: its list entries, its depth map, its OpenGL light.
void LIGHT_Leave(OBJSYS_ObjectRecord *light) {
  LightGlClientClass_Record *record = LIGHT_Record(light);
  LIGHT_List.DeleteElement(light->handle);
  LIGHT_GlowList.DeleteElement(light->handle);
  LIGHT_LeaveVolumeLists(light);
  LIGHT_FreeMap(record);
  LIGHT_FreeSlot(record);
}

}  // namespace

uint32_t LIGHT_MapFitsWindow(int32_t width, int32_t height) {
  GFX_ModeInfo mode;
  if (!GFX_GetModeInfo(&mode)) return 0;
  return width <= mode.width && height <= mode.height ? 1 : 0;
}

uint32_t LIGHT_AmbientUpdate(uint32_t light) { return LIGHT_PushHook(light, LIGHT_Ambient); }
uint32_t LIGHT_DiffuseUpdate(uint32_t light) { return LIGHT_PushHook(light, LIGHT_Diffuse); }
uint32_t LIGHT_SpecularUpdate(uint32_t light) { return LIGHT_PushHook(light, LIGHT_Specular); }
uint32_t LIGHT_AttenuationUpdate(uint32_t light) { return LIGHT_PushHook(light, LIGHT_Attenuation); }

uint32_t LIGHT_VolumeCastingUpdate(uint32_t handle) {
  const LightInterfaceData *data = nullptr;
  OBJSYS_ObjectRecord *light = LIGHT_Find(handle, &data);
  if (!light) return 1;
  LightGlClientClass_Record *record = LIGHT_Record(light);
  switch (LIGHT_Switch(data->VolumeCasting, record->VolumeCastingState)) {
    case LIGHT_TurnOn:
      return LIGHT_AllocateMap(light, *data, "LIGHT_VolumeCastingUpdate");
    case LIGHT_TurnOff:
      LIGHT_LeaveVolumeLists(light);
      LIGHT_FreeMap(record);
      break;
    case LIGHT_Stay:
      break;
  }
  return 1;
}

uint32_t LIGHT_VolumeMapUpdate(uint32_t handle) {
  const LightInterfaceData *data = nullptr;
  OBJSYS_ObjectRecord *light = LIGHT_Find(handle, &data);
  if (!light || LIGHT_Record(light)->VolumeCastingState != LIGHT_StateOn) return 1;
  return LIGHT_AllocateMap(light, *data, "LIGHT_VolumeMapUpdate");
}

uint32_t LIGHT_VolumeSizeUpdate(uint32_t handle) {
  const LightInterfaceData *data = nullptr;
  OBJSYS_ObjectRecord *light = LIGHT_Find(handle, &data);
  if (light) LIGHT_Record(light)->Object.Radius = (float)(data->VolumeFar / std::cos((double)data->VolumeCutoff));
  return 1;
}

uint32_t LIGHT_LightCastingUpdate(uint32_t handle) {
  const LightInterfaceData *data = nullptr;
  OBJSYS_ObjectRecord *light = LIGHT_Find(handle, &data);
  if (!light) return 1;
  LightGlClientClass_Record *record = LIGHT_Record(light);
  const LIGHT_Turn turn = LIGHT_Switch(data->LightCasting, record->LightCastingState);
  if (turn == LIGHT_TurnOn) LIGHT_TakeSlot(record, *data);
  if (turn == LIGHT_TurnOff) LIGHT_FreeSlot(record);
  return 1;
}

uint32_t LIGHT_GlowUpdate(uint32_t handle) {
  const LightInterfaceData *data = nullptr;
  OBJSYS_ObjectRecord *light = LIGHT_Find(handle, &data);
  if (!light) return 1;
  const LIGHT_Turn turn = LIGHT_Switch(data->Glow, LIGHT_Record(light)->GlowState);
  if (turn == LIGHT_TurnOn) LIGHT_GlowList.Append(handle);
  if (turn == LIGHT_TurnOff) LIGHT_GlowList.DeleteElement(handle);
  return 1;
}

uint32_t LIGHT_AllDataUpdate(uint32_t light) {
  for (uint32_t (*hook)(uint32_t) : {LIGHT_AmbientUpdate, LIGHT_DiffuseUpdate, LIGHT_SpecularUpdate,
                                     LIGHT_AttenuationUpdate, LIGHT_VolumeCastingUpdate, LIGHT_VolumeMapUpdate,
                                     LIGHT_VolumeSizeUpdate, LIGHT_LightCastingUpdate, LIGHT_GlowUpdate})
    hook(light);
  return 1;
}

int32_t LIGHT_Slot(OBJSYS_ObjectRecord *light) {
  return light && CLN_IsOfClass(light, "LightGlClientClass") ? LIGHT_Record(light)->Slot : -1;
}

CLN_LEVEL_HANDLER(LightGlClientClass_Startup) {
  return GLCLN_StartupChain(&LightGlLevel, LIGHT_Prepare, LIGHT_Started, object, source, classRecord, block);
}

CLN_LEVEL_HANDLER(LightGlClientClass_Cleanup) {
  return GLCLN_CleanupChain(LIGHT_Leave, false, object, source, classRecord, block);
}
