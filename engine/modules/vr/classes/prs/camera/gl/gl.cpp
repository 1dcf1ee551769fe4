// The GL client of a scene camera: its projection, clear colour, fog, detail and adaptation come from its server and are read by each render; its Startup and Cleanup keep the camera list.
#include "modules/glclient/glclient.h"
#include "modules/glclient/levels.h"

namespace {

void CAMERA_Enter(OBJSYS_ObjectRecord *object) { CAMERA_List.Append(object->handle); }
void CAMERA_Leave(OBJSYS_ObjectRecord *object) { CAMERA_List.DeleteElement(object->handle); }

}  // namespace

CLN_LEVEL_HANDLER(CameraGlClientClass_Startup) {
  return GLCLN_StartupChain(&CameraGlLevel, nullptr, CAMERA_Enter, object, source, classRecord, block);
}

CLN_LEVEL_HANDLER(CameraGlClientClass_Cleanup) {
  return GLCLN_CleanupChain(CAMERA_Leave, false, object, source, classRecord, block);
}
