// The GL client of a target screen: joining the screens of this machine, the per-frame render into its viewport with the buffer swap, and its Startup and Cleanup.
#include "modules/vr/classes/prs/camera/screen/gl/gl.h"

#include <GL/gl.h>

#include <cstring>
#include <string>

#include "kernel/error/error.h"
#include "modules/glclient/glclient.h"
#include "modules/glclient/levels.h"
#include "modules/glclient/render.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/class/class.h"
#include "modules/opengl/opengl.h"

namespace {

TargetScreenGlClientClass_Record *SCREEN_Record(OBJSYS_ObjectRecord *screen) {
  return (TargetScreenGlClientClass_Record *)screen;
}

// The screen's camera: its parent, when that is a camera client.
OBJSYS_ObjectRecord *SCREEN_Camera(OBJSYS_ObjectRecord *screen) {
  OBJSYS_ObjectRecord *parent = OBJSYS_GetObjectIdObject(screen->parentId);
  return parent && OBJSYS_IsObjectOf(parent, "CameraGlClientClass") ? parent : nullptr;
}

MSR_Measurement SCREEN_NewMeasurement(const char *machine, const char *what) {
  MSR_Measurement measurement = MSR_NewMeasurement(GLCLN_FrameMeasurement);
  if (measurement) MSR_MeasurementName(measurement, (std::string(machine) + what).c_str());
  return measurement;
}

void SCREEN_Leave(OBJSYS_ObjectRecord *screen) {
  TargetScreenGlClientClass_Record *record = SCREEN_Record(screen);
  SCREEN_RenderList.DeleteElement(screen->handle);
  for (MSR_Measurement *m : {&record->WaitMeasurement, &record->SwapMeasurement})
    if (*m) {
      MSR_DelMeasurement(*m);
      *m = 0;
    }
}

}  // namespace

uint32_t SCREEN_MachineNameUpdate(uint32_t handle) {
  OBJSYS_ObjectRecord *screen = GLCLN_ObjectOfClass(handle, "TargetScreenGlClientClass");
  const TargetScreenInterfaceData *data =
      screen ? GLCLN_Block<TargetScreenInterfaceData>(screen, TargetScreenGlLevel) : nullptr;
  if (!data || !GLCLN_MachineName) return 1;
  char name[VR_StringSize];
  std::memcpy(name, data->MachineName, sizeof(name));
  name[sizeof(name) - 1] = '\0';
  if (std::strcmp(name, GLCLN_MachineName) != 0) return 1;
  if (SCREEN_RenderList.Find(handle) != MEM_NotFound) return 1;
  TargetScreenGlClientClass_Record *record = SCREEN_Record(screen);
  if (!record->WaitMeasurement) record->WaitMeasurement = SCREEN_NewMeasurement(name, "  Wait for GL");
  if (!record->SwapMeasurement) record->SwapMeasurement = SCREEN_NewMeasurement(name, "  Swap buffers");
  SCREEN_RenderList.Append(handle);
  return 1;
}

uint32_t SCREEN_WriteFramesUpdate(uint32_t) { return 1; }

uint32_t SCREEN_AllDataUpdate(uint32_t handle) {
  SCREEN_MachineNameUpdate(handle);
  SCREEN_WriteFramesUpdate(handle);
  return 1;
}

uint32_t SCREEN_Render(OBJSYS_ObjectRecord *screen) {
  const TargetScreenInterfaceData *data = GLCLN_Block<TargetScreenInterfaceData>(screen, TargetScreenGlLevel);
  if (!data) return 1;
  TargetScreenGlClientClass_Record *record = SCREEN_Record(screen);
  if (record->Size[0] > 0.0 && record->Size[1] > 0.0) {
    GFX_ModeInfo mode;
    if (!GFX_GetModeInfo(&mode)) {
      ERR_PushMessageDefine("camera/screen/gl", (uint16_t)__LINE__, "SCREEN_Render", ERR_Error, ERR_Administrator,
                            "TargetScreenGlClientClass_Update, Failed to get grafhic mode info.\n");
      return 0;
    }
    const double w = (double)(uint32_t)mode.width, h = (double)(uint32_t)mode.height;
    const int32_t x = (int32_t)(record->Origin[0] * w), y = (int32_t)(record->Origin[1] * h);
    const int32_t width = (int32_t)(record->Size[0] * w), height = (int32_t)(record->Size[1] * h);
    glViewport(x, y, width, height);
    GLCLN_RenderTarget target{};
    target.Width = (uint32_t)width;
    target.Height = (uint32_t)height;
    target.AspectNumerator = mode.sizeX * record->Size[0];
    target.AspectDenominator = mode.sizeY * record->Size[1];
    target.ClearColor = data->ClearColor;
    target.ClearDepth = data->ClearDepth;
    // A screen whose parent is no camera draws nothing.
    if (OBJSYS_ObjectRecord *camera = SCREEN_Camera(screen)) CAMERA_RenderScene(camera, &target);
  }
  if (data->SwapBuffers) {
    MSR_BeginMeasurement(record->WaitMeasurement);
    MSR_EndMeasurement(record->WaitMeasurement);
    MSR_BeginMeasurement(record->SwapMeasurement);
    GFX_SwapBuffers();
    MSR_EndMeasurement(record->SwapMeasurement);
  }
  return 1;
}

uint32_t SCREEN_RenderHandle(uint32_t handle) {
  if (OBJSYS_ObjectRecord *screen = GLCLN_ObjectOfClass(handle, "TargetScreenGlClientClass")) SCREEN_Render(screen);
  return 1;
}

CLN_LEVEL_HANDLER(TargetScreenGlClientClass_Startup) {
  TargetScreenGlClientClass_Record *record = SCREEN_Record(object);
  record->WaitMeasurement = record->SwapMeasurement = 0;
  return GLCLN_StartupChain(&TargetScreenGlLevel, nullptr, nullptr, object, source, classRecord, block);
}

CLN_LEVEL_HANDLER(TargetScreenGlClientClass_Cleanup) {
  return GLCLN_CleanupChain(SCREEN_Leave, false, object, source, classRecord, block);
}
