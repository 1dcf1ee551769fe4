// The frame driver: one frame of the scene per pass of the kernel loop, timed by the "Graphic Client" measurement with the frame's triangle count behind it.
#include <string>

#include "kernel/gui/guistring.h"
#include "modules/glclient/glclient.h"

uint32_t GLCLN_FaceCount = 0;
GLCLN_FrameRoutineTable GLCLN_FrameRoutines = {};

namespace {

// Set while a frame runs: a routine that waits in KRN_Update must not start a frame inside it.
bool GLCLN_InFrame = false;

// Each list's count is read again before every element: a routine may change the list.
void GLCLN_ForEach(const GLCLN_ObjectList &list, uint32_t (*routine)(uint32_t)) {
  if (!routine) return;
  for (uint32_t i = 0; i < list.Count; i++) routine(list.Data[i]);
}

}  // namespace

uint32_t GLCLN_RenderFrame() {
  if (GLCLN_InFrame) return 1;
  GLCLN_InFrame = true;
  const GLCLN_FrameRoutineTable &r = GLCLN_FrameRoutines;
  GLCLN_FaceCount = 0;
  MSR_BeginMeasurement(GLCLN_FrameMeasurement);
  if (r.LoadPendingTextures) r.LoadPendingTextures();
  if (!NVBUFFER_StaticPool.Uploaded && r.UploadPool) r.UploadPool(&NVBUFFER_StaticPool);
  if (r.RefreshDynamicPool) r.RefreshDynamicPool();
  if (r.UpdateRadiosity) r.UpdateRadiosity();
  GLCLN_ForEach(EARTHSKY_List, r.UpdateSky);
  GLCLN_ForEach(TARGETTEXTURE_List, r.RenderTargetTexture);
  GLCLN_ForEach(LIGHT_DepthMapList, r.RenderDepthMap);
  GLCLN_ForEach(SCREEN_RenderList, r.RenderScreen);
  MSR_EndMeasurement(GLCLN_FrameMeasurement);
  GUI_StringClass epilog;
  epilog.AddString("   (").AddString(std::to_string(GLCLN_FaceCount).c_str()).AddString(" Faces)");
  MSR_MeasurementEpilog(GLCLN_FrameMeasurement, epilog.GetData() ? epilog.GetData() : "");
  GLCLN_InFrame = false;
  return 1;
}

uint32_t GLCLN_Update() { return GLCLN_RenderFrame(); }
