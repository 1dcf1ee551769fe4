// The GL client of a target texture: its target bitmap, the countdown of its frames, the render into the bitmap's texture, the size a "SetResolution" keeps, and its Startup and Cleanup.
#include "modules/vr/classes/prs/camera/texture/gl/gl.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "kernel/error/error.h"
#include "modules/glclient/glclient.h"
#include "modules/glclient/levels.h"
#include "modules/glclient/render.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/path/path.h"
#include "modules/opengl/opengl.h"
#include "modules/shell/shell.h"
#include "modules/vr/classes/prs/object/map/bitmap/gl/gl.h"
#include "modules/vr/server/frame.h"

namespace {

// "SetResolution": one pad byte, then the width and the height, 32 bits each.
enum : uint32_t { TARGETTEXTURE_ResolutionLength = 1 + 2 * sizeof(uint32_t) };

TargetTextureGlClientClass_Record *TARGETTEXTURE_Record(OBJSYS_ObjectRecord *texture) {
  return (TargetTextureGlClientClass_Record *)texture;
}

// The Target text of the block, always terminated; empty when there is no block to read.
void TARGETTEXTURE_Path(const TargetTextureInterfaceData *data, char (&path)[VR_StringSize]) {
  path[0] = '\0';
  if (!data) return;
  std::memcpy(path, data->Target, sizeof(path));
  path[sizeof(path) - 1] = '\0';
}

// The bitmap client of this machine that the target id names; null for an id of another
// machine and for an object of another class.
OBJSYS_ObjectRecord *TARGETTEXTURE_Bitmap(const OBJSYS_ObjectIdClass &target) {
  if (!OBJSYS_IsObjectIdLocal(target)) return nullptr;
  return GLCLN_ObjectOfClass(target.handle, "BitmapGlClientClass");
}

// The texture's camera: its parent, when that is a camera client.
OBJSYS_ObjectRecord *TARGETTEXTURE_Camera(OBJSYS_ObjectRecord *texture) {
  OBJSYS_ObjectRecord *parent = OBJSYS_GetObjectIdObject(texture->parentId);
  return parent && CLN_IsOfClass(parent, "CameraGlClientClass") ? parent : nullptr;
}

// What the parent levels may already read: no target, no size, a square projection, a render in
// the first frame that knows its target.
void TARGETTEXTURE_Prepare(OBJSYS_ObjectRecord *texture) {
  TargetTextureGlClientClass_Record *record = TARGETTEXTURE_Record(texture);
  record->TargetId = OBJSYS_ClearObjectId();
  record->RenderTarget = GLCLN_RenderTarget{};
  record->RenderTarget.AspectNumerator = record->RenderTarget.AspectDenominator = 1.0;
  record->Countdown = 1;
  record->Measurement = 0;
}

void TARGETTEXTURE_Join(OBJSYS_ObjectRecord *texture) {
  TargetTextureGlClientClass_Record *record = TARGETTEXTURE_Record(texture);
  record->Measurement = MSR_NewMeasurement(CLN_GetMeasurement());
  if (record->Measurement) MSR_MeasurementName(record->Measurement, "Texture Wait for Gl");
  TARGETTEXTURE_List.Append(texture->handle);
}

void TARGETTEXTURE_Leave(OBJSYS_ObjectRecord *texture) {
  TargetTextureGlClientClass_Record *record = TARGETTEXTURE_Record(texture);
  TARGETTEXTURE_List.DeleteElement(texture->handle);
  if (record->Measurement) MSR_DelMeasurement(record->Measurement);
  record->Measurement = 0;
}

}  // namespace

uint32_t TARGETTEXTURE_CopyToTexture(OBJSYS_ObjectRecord *bitmap) {
  const BitmapGlClientClass_Record *record = (const BitmapGlClientClass_Record *)bitmap;
  // A still picture's image goes with its reader once uploaded: the frame in the texture counts.
  if (!record || record->CurrentFrame == BITMAP_NoFrame || !record->Texture) return 0;
  // Pixels outside the window are undefined: the copy stops at the window's edges, and at the
  // texture's, which the copy never grows.
  GFX_ModeInfo mode;
  if (!GFX_GetModeInfo(&mode)) return 0;
  glBindTexture(GL_TEXTURE_2D, record->Texture);
  GLint textureWidth = 0, textureHeight = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &textureWidth);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &textureHeight);
  const int64_t width = std::min<int64_t>({record->Width, mode.width, textureWidth});
  const int64_t height = std::min<int64_t>({record->Height, mode.height, textureHeight});
  if (width > 0 && height > 0) glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, (GLsizei)width, (GLsizei)height);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  return 1;
}

uint32_t TARGETTEXTURE_TargetUpdate(uint32_t handle) {
  OBJSYS_ObjectRecord *texture = GLCLN_ObjectOfClass(handle, "TargetTextureGlClientClass");
  if (!texture) return 1;
  TargetTextureGlClientClass_Record *record = TARGETTEXTURE_Record(texture);
  record->TargetId = OBJSYS_ClearObjectId();
  char path[VR_StringSize];
  TARGETTEXTURE_Path(GLCLN_Block<TargetTextureInterfaceData>(texture, TargetTextureGlLevel), path);
  OBJSYS_ObjectIdClass found = OBJSYS_ClearObjectId();
  if (path[0] && SHL_GetObjectDefine(&found, path)) record->TargetId = found;
  return 1;
}

uint32_t TARGETTEXTURE_Render(uint32_t handle) {
  OBJSYS_ObjectRecord *texture = GLCLN_ObjectOfClass(handle, "TargetTextureGlClientClass");
  const TargetTextureInterfaceData *data =
      texture ? GLCLN_Block<TargetTextureInterfaceData>(texture, TargetTextureGlLevel) : nullptr;
  if (!data) return 1;
  TargetTextureGlClientClass_Record *record = TARGETTEXTURE_Record(texture);
  if (!OBJSYS_IsObjectIdValid(record->TargetId)) {
    char path[VR_StringSize];
    TARGETTEXTURE_Path(data, path);
    if (path[0]) {
      OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(handle), found = OBJSYS_ClearObjectId();
      record->TargetId = OBJSYS_GetObjectByPath(&self, path, &found) ? found : OBJSYS_ClearObjectId();
    }
    return 1;
  }
  OBJSYS_ObjectRecord *bitmap = TARGETTEXTURE_Bitmap(record->TargetId);
  if (!bitmap) {
    // A bitmap that is gone is looked for again from the next frame on.
    if (OBJSYS_IsObjectIdLocal(record->TargetId) && !OBJSYS_GetObjectIdObject(record->TargetId))
      record->TargetId = OBJSYS_ClearObjectId();
    return 1;
  }
  OBJSYS_ObjectRecord *camera = TARGETTEXTURE_Camera(texture);
  if (!camera) return 1;
  if (record->Countdown > 1) {
    record->Countdown--;
    return 1;
  }
  record->Countdown = std::max<uint32_t>(data->UpdatePeriod, 1);
  GLCLN_RenderTarget &target = record->RenderTarget;
  BITMAP_GetImageSize(bitmap, &target.Width, &target.Height);
  glViewport(0, 0, (GLsizei)std::min<uint32_t>(target.Width, INT32_MAX),
             (GLsizei)std::min<uint32_t>(target.Height, INT32_MAX));
  target.AspectNumerator = data->AspectRatio;
  target.AspectDenominator = 1.0;
  target.ClearColor = 1;
  target.ClearDepth = 1;
  target.DepthOnly = 0;
  CAMERA_RenderScene(camera, &target);
  if (record->Measurement) {
    MSR_BeginMeasurement(record->Measurement);
    MSR_EndMeasurement(record->Measurement);
  }
  TARGETTEXTURE_CopyToTexture(bitmap);
  return 1;
}

CLN_LEVEL_HANDLER(TargetTextureGlClientClass_SetResolution) {
  SRV_RUN_ON_FRAME_THREAD(TargetTextureGlClientClass_SetResolution, object, source, classRecord, block);
  if (!CLN_LevelLengthAccepted(&TargetTextureGlLevel, "SetResolution", "Method", block,
                               TARGETTEXTURE_ResolutionLength))
    return 0;
  const uint8_t *payload = OBJSYS_GetBlockPayload(block);
  GLCLN_RenderTarget &target = TARGETTEXTURE_Record(object)->RenderTarget;
  std::memcpy(&target.Width, payload + 1, sizeof(uint32_t));
  std::memcpy(&target.Height, payload + 5, sizeof(uint32_t));
  return 1;
}

CLN_LEVEL_HANDLER(TargetTextureGlClientClass_Startup) {
  return GLCLN_StartupChain(&TargetTextureGlLevel, TARGETTEXTURE_Prepare, TARGETTEXTURE_Join, object, source,
                            classRecord, block);
}

CLN_LEVEL_HANDLER(TargetTextureGlClientClass_Cleanup) {
  return GLCLN_CleanupChain(TARGETTEXTURE_Leave, false, object, source, classRecord, block);
}
