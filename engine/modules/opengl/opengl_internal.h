// What the opengl module's units share: the one graphics state of the process, the lock of the
// current-mode record, the handlers of GraphicsClass, and the seams that tests fill.
#pragma once
#include <atomic>
#include <cstdint>

#include "kernel/sync/sync.h"
#include "modules/isp/isp.h"
#include "modules/objsys/block/block.h"
#include "modules/objsys/objectid/objectid.h"
#include "modules/objsys/queued/queued.h"
#include "modules/opengl/opengl.h"
#include "platform/gl/gl.h"

struct OBJSYS_ObjectRecord;
struct OBJSYS_ClassRecord;

// The graphics state: one output window, device context, rendering context and current-mode
// record per process. The window procedure runs on the main window thread, the mode set-up on
// the thread that asks for it, and readers of the record anywhere.
struct GFX_ModuleState {
  std::atomic<PLAT_Window> Window{0};
  std::atomic<uint32_t> WindowCreated{0};  // from the window's creation message to its release
  std::atomic<PLAT_GlDevice> Device{0};
  PLAT_GlContext Context = 0;
  char *ViewPortName = nullptr;  // the output window's title, a kernel allocator block
  uint8_t Maximized = 0;
  GFX_ModeInfo Current{};     // under GFX_ModeLock: written by size messages, copied by readers
  GFX_ModeInfo FullScreen{};  // the desktop mode read at start-up
  GFX_PixelFormatBits PixelFormat{};
  OBJSYS_ObjectIdClass GraphicsObject{};
  uint32_t InputContext = 0;  // the input context "Graphics", 0 while none is installed
};
extern GFX_ModuleState GFX_State;

// The lock over the current-mode record, and its copy taken under it.
SYNC_CriticalSectionClass &GFX_ModeLock();
GFX_ModeInfo GFX_CopyMode();

// The input module's context calls as this module makes them; tests put their own in place
// (null goes back to the input module's).
struct GFX_InputCalls {
  uint32_t (*InstallContext)(const char *name, uint32_t *context);
  uint32_t (*RemoveContext)(uint32_t context);
  uint32_t (*SetCurrentContext)(uint32_t context);
};
extern GFX_InputCalls GFX_Input;
void GFX_SetInputCalls(const GFX_InputCalls *calls);

// The pixel-format search asks this, when set, whether it may take the format of request row
// (from 0) that the platform gave; a refused row is passed over as a format the platform did
// not name.
typedef uint32_t (*GFX_PixelFormatFilter)(uint32_t row, const PLAT_PixelFormat *format);
void GFX_SetPixelFormatFilter(GFX_PixelFormatFilter filter);

// The module's own start-up and clean-up, and the parts of the mode set-up that the module's
// units and its tests call.
uint32_t GFX_Startup();
uint32_t GFX_Cleanup();
uint32_t GFX_ChoosePixelFormat();
// The desktop mode into both mode records, as GFX_Startup reads it.
void GFX_ReadDesktopMode();
// Prints the implementation report from the strings a context gave (null reads as "").
void GFX_PrintImplementation(const char *vendor, const char *renderer, const char *version, const char *extensions);
// The chosen pixel format in the report's form.
void GFX_PrintPixelFormat(const GFX_PixelFormatBits &bits);
// The test picture into the back buffer over width x height pixels, finished: a gradient with
// white at the top left, red at the bottom left, green at the bottom right, blue at the top right.
void GFX_DrawTestPicture(int32_t width, int32_t height);
// Redraws the output window and has it read its client size again.
void GFX_RedrawWindow();

// The output window's procedure.
intptr_t GFX_WindowProc(PLAT_Window window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Member accessors of "~/Output/Graphics": the setters, and getters that copy the record under
// its lock before the typed getter reads it.
uint32_t GFX_SetResolution(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t GFX_SetSize(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t GFX_SetViewPortName(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t GFX_SetMaximized(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t GFX_GetResolution(ISP_Expression *target, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t GFX_GetSize(ISP_Expression *target, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);

// The calls that reach the graphics object on another thread: they run on the frame thread, where
// the rendering context is current, at the module's next update (see OBJSYS_MainThreadQueue).
extern OBJSYS_MainThreadQueue GFX_FrameQueue;
#define GFX_RUN_ON_FRAME_THREAD(handler, object, source, classRecord, block) \
  OBJSYS_RUN_ON_MAIN_THREAD(GFX_FrameQueue, handler, object, source, classRecord, block)

// Handlers of GraphicsClass.
uint32_t GraphicsClass_Create(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t GraphicsClass_Remove(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t GraphicsClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                  OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t GraphicsClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t GraphicsClass_SetGfxMode(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                  OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t GraphicsClass_RestoreGfxMode(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                      OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t GraphicsClass_SwapBuffers(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                   OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t GraphicsClass_TestScreen(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                  OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t GraphicsClass_GetModeInfo(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                   OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t GraphicsClass_GlGet(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                             OBJSYS_MethodBlock *block);
