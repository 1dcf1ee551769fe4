// The GL client of a target screen: joining the screens of this machine, the per-frame render into its viewport with the buffer swap, and its Startup and Cleanup.
#include "modules/vr/classes/prs/camera/screen/gl/gl.h"

#include <GL/gl.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/glclient/glclient.h"
#include "modules/glclient/levels.h"
#include "modules/glclient/render.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/class/class.h"
#include "modules/opengl/opengl.h"

namespace {

// An unchecked cast: the screen must already be known to be of TargetScreenGlClientClass, as the
// handle-based functions below make sure with GLCLN_ObjectOfClass.
TargetScreenGlClientClass_Record *SCREEN_Record(OBJSYS_ObjectRecord *screen) {
  return (TargetScreenGlClientClass_Record *)screen;
}

// The screen's camera: its parent, when that is a camera client.
OBJSYS_ObjectRecord *SCREEN_Camera(OBJSYS_ObjectRecord *screen) {
  OBJSYS_ObjectRecord *parent = OBJSYS_GetObjectIdObject(screen->parentId);
  return parent && CLN_IsOfClass(parent, "CameraGlClientClass") ? parent : nullptr;
}

// A measurement that cannot be had comes back as 0 without a name. The name is the machine name
// with the text appended, which is why the texts passed in begin with two spaces.
MSR_Measurement SCREEN_NewMeasurement(const char *machine, const char *what) {
  MSR_Measurement measurement = MSR_NewMeasurement(GLCLN_FrameMeasurement);
  if (measurement) MSR_MeasurementName(measurement, (std::string(machine) + what).c_str());
  return measurement;
}

// May be called repeatedly: the pointer is null afterwards, so the next call frees nothing.
// SCREEN_StreamToFileUpdate relies on this when it refuses a recording before a buffer was
// allocated.
void SCREEN_FreeFrameBuffer(SCREEN_Recording &recording) {
  if (recording.FrameBuffer) MEM_FreeMem(&recording.FrameBuffer);
  recording.FrameBuffer = nullptr;
}

// A recording that another machine asks for stays below the working directory: a relative path
// without "..". Scripts of this machine may name any path.
bool SCREEN_IsPathAllowed(OBJSYS_ObjectRecord *screen, const char *path) {
  // The search is for the two characters anywhere, not for a path component: "shots/run1" passes,
  // while "/shots/run1", "../run1" and also "run..1" are refused.
  if (CLN_IsServerLocal(screen)) return true;
  return path[0] != '/' && path[0] != '\\' && std::strstr(path, "..") == nullptr;
}

// The line number reported is the one in this helper, the same for every refusal, so the text
// alone has to tell which check failed.
void SCREEN_RefuseRecording(const char *text) {
  ERR_PushMessageDefine("camera/screen/gl", (uint16_t)__LINE__, "SCREEN_StreamToFileUpdate", ERR_Error, ERR_User, text);
}

// Also serves a screen that never joined or never recorded: each resource is released only if it
// is there. A running recording is stopped first, while its frame buffer still exists.
void SCREEN_Leave(OBJSYS_ObjectRecord *screen) {
  TargetScreenGlClientClass_Record *record = SCREEN_Record(screen);
  if (record->Recording.Recording) SCREEN_StopStreaming(screen);
  SCREEN_FreeFrameBuffer(record->Recording);
  SCREEN_RenderList.DeleteElement(screen->handle);
  // Goes over the addresses of the two fields, so that the zero is written into the record and not
  // into a copy.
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
  // The name is copied out of the shared block and terminated here, so the comparison cannot run
  // past the field even if all its bytes are used.
  char name[VR_StringSize];
  std::memcpy(name, data->MachineName, sizeof(name));
  name[sizeof(name) - 1] = '\0';
  if (std::strcmp(name, GLCLN_MachineName) != 0) return 1;
  // A handle in the list twice would be rendered twice per frame, so a repeated update ends here.
  if (SCREEN_RenderList.Find(handle) != MEM_NotFound) return 1;
  TargetScreenGlClientClass_Record *record = SCREEN_Record(screen);
  // Both measurements are made before the screen enters the list; one kept from earlier is not
  // replaced.
  if (!record->WaitMeasurement) record->WaitMeasurement = SCREEN_NewMeasurement(name, "  Wait for GL");
  if (!record->SwapMeasurement) record->SwapMeasurement = SCREEN_NewMeasurement(name, "  Swap buffers");
  SCREEN_RenderList.Append(handle);
  return 1;
}

// Start, frame and stop each pick the recorder by Kind, so Kind must not change between them.
// SCREEN_WriteFramesUpdate keeps to that by leaving it alone while Recording is set.
uint32_t SCREEN_StartStreaming(OBJSYS_ObjectRecord *screen, const char *baseName) {
  SCREEN_Recording &recording = SCREEN_Record(screen)->Recording;
  return recording.Kind == 0 ? AVI_StartStreaming(&recording, baseName) : IFL_StartStreaming(&recording, baseName);
}

// The recorder's result is dropped: a frame that could not be recorded does not hold up the
// rendering.
void SCREEN_StreamFrame(OBJSYS_ObjectRecord *screen) {
  SCREEN_Recording &recording = SCREEN_Record(screen)->Recording;
  if (recording.Kind == 0)
    AVI_StreamFrame(&recording);
  else
    IFL_StreamFrame(&recording);
}

uint32_t SCREEN_StopStreaming(OBJSYS_ObjectRecord *screen) {
  SCREEN_Recording &recording = SCREEN_Record(screen)->Recording;
  return recording.Kind == 0 ? AVI_StopStreaming(&recording) : IFL_StopStreaming(&recording);
}

uint32_t SCREEN_StreamToFileUpdate(uint32_t handle) {
  OBJSYS_ObjectRecord *screen = GLCLN_ObjectOfClass(handle, "TargetScreenGlClientClass");
  TargetScreenInterfaceData *data =
      screen ? GLCLN_Block<TargetScreenInterfaceData>(screen, TargetScreenGlLevel) : nullptr;
  if (!data) return 1;
  TargetScreenGlClientClass_Record *record = SCREEN_Record(screen);
  SCREEN_Recording &recording = record->Recording;
  // The old recording ends before anything of it is replaced: its buffer, rectangle and rate are
  // all set anew below.
  SCREEN_StopStreaming(screen);
  SCREEN_FreeFrameBuffer(recording);
  if (!data->StreamToFile) return 1;
  GFX_ModeInfo mode;
  if (!GFX_GetModeInfo(&mode)) {
    ERR_PushMessageDefine("camera/screen/gl", (uint16_t)__LINE__, "SCREEN_StreamToFileUpdate", ERR_Error,
                          ERR_Administrator, "Failed to get graphic mode info.\n");
    return 0;
  }
  const double w = (double)(uint32_t)mode.width, h = (double)(uint32_t)mode.height;
  // Origin and Size are fractions of the display mode, and the products are cut to whole pixels as
  // in SCREEN_Render. With a mode of 1920 x 1080, Origin 0.5, 0 and Size 0.5, 1 the rectangle
  // starts at 960, 0 and measures 960 x 1080.
  SCREEN_SetRecordedRectangle(&recording, (uint32_t)(w * record->Origin[0]), (uint32_t)(h * record->Origin[1]),
                              (uint32_t)(w * record->Size[0]), (uint32_t)(h * record->Size[1]));
  recording.RateNumerator = (uint32_t)data->FrameRate[0];
  recording.RateDenominator = (uint32_t)data->FrameRate[1];
  char name[VR_StringSize];
  std::memcpy(name, data->FileName, sizeof(name));
  name[sizeof(name) - 1] = '\0';
  const char *base = name[0] ? name : "capture";
  // Kept in 64 bits so that a size beyond UINT32_MAX is refused below instead of being cut by the
  // cast for the allocation. A rectangle of 5 x 2 pixels needs 30 bytes packed but 32 with padded
  // rows, so 32 are asked for.
  const uint64_t bytes = SCREEN_FrameBufferSize(recording);
  if (!SCREEN_IsPathAllowed(screen, base)) {
    SCREEN_RefuseRecording((std::string("Recording refused: the file name \"") + base +
                            "\" of another machine's screen must be a relative path without \"..\".\n")
                               .c_str());
  } else if (bytes == 0) {
    SCREEN_RefuseRecording("Recording refused: the recorded rectangle is empty.\n");
  } else if (bytes > UINT32_MAX || (recording.FrameBuffer = (uint8_t *)MEM_GetMemQuiet((uint32_t)bytes)) == nullptr) {
    // A frame buffer that cannot be had leaves the screen not recording; the engine goes on.
    SCREEN_RefuseRecording(("Recording refused: no frame buffer of " + std::to_string(bytes) + " bytes.\n").c_str());
  } else {
    // The result is not looked at; the Recording flag tells below whether the start succeeded.
    SCREEN_StartStreaming(screen, base);
  }
  // The one write into a local server's block besides WriteFrames that the server's screen
  // allows: a recording that does not run reads as not asked for.
  if (!recording.Recording) {
    // Needed for a start that failed after the buffer had been allocated.
    SCREEN_FreeFrameBuffer(recording);
    data->StreamToFile = 0;
  }
  return 1;
}

uint32_t SCREEN_WriteFramesUpdate(uint32_t handle) {
  OBJSYS_ObjectRecord *screen = GLCLN_ObjectOfClass(handle, "TargetScreenGlClientClass");
  TargetScreenInterfaceData *data =
      screen ? GLCLN_Block<TargetScreenInterfaceData>(screen, TargetScreenGlLevel) : nullptr;
  if (!data) return 1;
  SCREEN_Recording &recording = SCREEN_Record(screen)->Recording;
  // While recording, the member follows the kind; otherwise the kind follows the member, with any
  // nonzero value taken as 1.
  if (recording.Recording)
    data->WriteFrames = recording.Kind != 0;
  else
    recording.Kind = data->WriteFrames ? 1 : 0;
  return 1;
}

// Gives 1 even when SCREEN_StreamToFileUpdate gives 0.
uint32_t SCREEN_AllDataUpdate(uint32_t handle) {
  SCREEN_MachineNameUpdate(handle);
  SCREEN_StreamToFileUpdate(handle);
  SCREEN_WriteFramesUpdate(handle);
  return 1;
}

uint32_t SCREEN_Render(OBJSYS_ObjectRecord *screen) {
  const TargetScreenInterfaceData *data = GLCLN_Block<TargetScreenInterfaceData>(screen, TargetScreenGlLevel);
  if (!data) return 1;
  TargetScreenGlClientClass_Record *record = SCREEN_Record(screen);
  // An empty viewport skips only the drawing; the recording and the swap below still take place.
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
    // The aspect comes from the mode's sizeX and sizeY, not from the pixel counts: sizes 4 and 3
    // with Size 0.5, 1 give 2 to 3.
    target.AspectNumerator = mode.sizeX * record->Size[0];
    target.AspectDenominator = mode.sizeY * record->Size[1];
    target.ClearColor = data->ClearColor;
    target.ClearDepth = data->ClearDepth;
    // A screen whose parent is no camera draws nothing.
    if (OBJSYS_ObjectRecord *camera = SCREEN_Camera(screen)) CAMERA_RenderScene(camera, &target);
  }
  // Without SwapBuffers the frame is neither shown nor recorded, so a running recording gets no
  // frames from this screen.
  if (data->SwapBuffers) {
    MSR_BeginMeasurement(record->WaitMeasurement);
    MSR_EndMeasurement(record->WaitMeasurement);
    // Recorded before the swap, because OpenGL leaves the back buffer's content undefined after
    // it.
    if (record->Recording.Recording) SCREEN_StreamFrame(screen);
    MSR_BeginMeasurement(record->SwapMeasurement);
    GFX_SwapBuffers();
    MSR_EndMeasurement(record->SwapMeasurement);
  }
  return 1;
}

// A handle whose object is gone or of another class is passed over, and a failed render still
// gives 1.
uint32_t SCREEN_RenderHandle(uint32_t handle) {
  if (OBJSYS_ObjectRecord *screen = GLCLN_ObjectOfClass(handle, "TargetScreenGlClientClass")) SCREEN_Render(screen);
  return 1;
}

CLN_LEVEL_HANDLER(TargetScreenGlClientClass_Startup) {
  TargetScreenGlClientClass_Record *record = SCREEN_Record(object);
  // Zero means not yet created: SCREEN_MachineNameUpdate creates a measurement only then, and
  // SCREEN_Leave deletes whatever is not zero, so leftover bytes here would be taken for a
  // measurement.
  record->WaitMeasurement = record->SwapMeasurement = 0;
  // Not recording, no frame buffer, the TGA sequence as the kind.
  new (&record->Recording) SCREEN_Recording();
  // No step of its own is passed for joining the render list: that waits for
  // SCREEN_MachineNameUpdate, when the machine name is known to match.
  return GLCLN_StartupChain(&TargetScreenGlLevel, nullptr, nullptr, object, source, classRecord, block);
}

// SCREEN_Recording has no destructor that frees anything, so SCREEN_Leave must stop the recording
// and release its buffer.
CLN_LEVEL_HANDLER(TargetScreenGlClientClass_Cleanup) {
  return GLCLN_CleanupChain(SCREEN_Leave, false, object, source, classRecord, block);
}
