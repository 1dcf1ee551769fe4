// The "opengl" module: its records, its own start-up, update and clean-up, the graphics state and
// the lock of its current-mode record.
#include <cstring>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/input/input.h"
#include "modules/objsys/classes/classes.h"
#include "modules/opengl/opengl.h"
#include "modules/opengl/opengl_internal.h"
#include "modules/opengl/text/text.h"
#include "modules/shell/shell.h"

// Holds the process-wide graphics state and carries the module from start-up to clean-up.
// GFX_Startup reads the desktop mode, creates the object "~/Output/Graphics" and installs an input
// context, undoing the earlier steps when a later one fails. GFX_Update then runs the calls queued
// by other threads, and GFX_Cleanup drops what still waits and releases input context, window,
// object and name in that order. Readers take the current mode through GFX_CopyMode, under the
// lock that also covers its writing. The tables at the end link method names and exports to their
// functions.
GFX_ModuleState GFX_State;

// A static inside the function is built at the first call, and the language makes that safe
// between threads, so the lock exists for whoever asks first.
SYNC_CriticalSectionClass &GFX_ModeLock() {
  static SYNC_CriticalSectionClass lock;
  return lock;
}

GFX_ModeInfo GFX_CopyMode() {
  SYNC_LockClass lock(&GFX_ModeLock());
  // The returned copy is made before the lock is released at the end of the scope, so it cannot
  // mix an old width with a new height.
  return GFX_State.Current;
}

namespace {

// The input module's calls, which the module makes unless a test put its own in place.
const GFX_InputCalls GFX_InputModuleCalls = {INP_InstallContext, INP_RemoveContext, INP_SetCurrentContext};

void GFX_FreeViewPortName() {
  if (GFX_State.ViewPortName) MEM_FreeMem(&GFX_State.ViewPortName);
  // With the pointer back at null, a second call does nothing and GFX_ViewPortName answers "".
  GFX_State.ViewPortName = nullptr;
}

}  // namespace

GFX_InputCalls GFX_Input = GFX_InputModuleCalls;

// The table is copied, so the caller's structure need not outlive the call.
void GFX_SetInputCalls(const GFX_InputCalls *calls) { GFX_Input = calls ? *calls : GFX_InputModuleCalls; }

void GFX_ReadDesktopMode() {
  PLAT_DesktopMode desktop;
  PLAT_GlGetDesktopMode(&desktop);
  GFX_ModeInfo mode{};
  mode.width = desktop.Width;
  mode.height = desktop.Height;
  // Millimetres to metres: a desktop 320 mm wide gives 0.32.
  mode.sizeX = desktop.WidthMm * 0.001;
  mode.sizeY = desktop.HeightMm * 0.001;
  GUI_StringClass text;
  text.AddInt(desktop.Width).AddString("x").AddInt(desktop.Height).AddString("x").AddInt(desktop.BitsPerPixel);
  text.AddString(" ").AddInt(desktop.RefreshRate).AddString("Hz");
  // An empty builder may hold no data, so "" stands in; longer text is limited to the size of the
  // field.
  STR_StringCopyLimit(mode.description, text.GetData() ? text.GetData() : "", sizeof mode.description);
  // The full-screen record is copied before the name is set, so both records share size and
  // description and differ only in modeName.
  GFX_State.FullScreen = mode;
  STR_StringCopyLimit(GFX_State.FullScreen.modeName, "FullScreen", sizeof mode.modeName);
  STR_StringCopyLimit(mode.modeName, "Windowed", sizeof mode.modeName);
  // Taken only for the final assignment; the platform query and the text work are done before it,
  // so readers wait no longer than one copy.
  SYNC_LockClass lock(&GFX_ModeLock());
  GFX_State.Current = mode;
}

uint32_t GFX_Startup() {
  GFX_ReadDesktopMode();
  GFX_FreeViewPortName();
  // The title that GFX_SetGfxMode uses when it is given null before any other name was set.
  GFX_State.ViewPortName = STR_StringDup("Graphics");
  OBJSYS_ObjectIdClass id = OBJSYS_ClearObjectId();
  if (!MODULE_AddServiceObject("~/Output/AddObject Graphics GraphicsClass;", "~/Output/Graphics", SHL_CallMessageDefine,
                               SHL_GetObjectDefine, &id, "GFX_Startup, Failed to add output object.\n",
                               "GFX_Startup, Failed to get output object.\n")) {
    GFX_FreeViewPortName();
    return 0;
  }
  // Stored only after the object was both added and found; the failure path above has just the
  // name to give back.
  GFX_State.GraphicsObject = id;
  GFX_State.InputContext = INP_NoContext;
  if (!GFX_Input.InstallContext("Graphics", &GFX_State.InputContext)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "GFX_Startup, Failed to install input context.\n");
    // Nothing of the start-up stays, so that the glue can remove the class again.
    GFX_State.InputContext = INP_NoContext;
    // The object is removed before the name is freed, the reverse of the order in which they were
    // made.
    MODULE_DelServiceObject("~/Output/Graphics", SHL_CallMessageDefine);
    GFX_FreeViewPortName();
    return 0;
  }
  return 1;
}

// The module's only work of a frame: the calls that other threads handed in.
OBJSYS_MainThreadQueue GFX_FrameQueue("GFX_DeferCall");

// Has to be called on the frame thread, since the queued handlers run right here and use its
// rendering context.
uint32_t GFX_Update() {
  GFX_FrameQueue.RunQueued();
  return 1;
}

uint32_t GFX_Cleanup() {
  // Dropped first, so that a waiting SetGfxMode call cannot open a window while the module is
  // being taken down.
  GFX_FrameQueue.DropQueued();
  // A failure here and in the steps below is only reported; the clean-up goes on and answers 1.
  if (!GFX_Input.RemoveContext(GFX_State.InputContext))
    ERR_PushMessage(ERR_Error, ERR_Administrator, "GFX_Cleanup, Failed to remove input context.\n");
  GFX_State.InputContext = INP_NoContext;
  // The flag is tested first because GFX_RestoreGfxMode warns when nothing is open. It must come
  // before the name is freed, as it prints the title of the window it destroys.
  if (GFX_State.WindowCreated && !GFX_RestoreGfxMode())
    ERR_PushMessage(ERR_Error, ERR_User, "Failed to delete OpenGL window.\n");
  if (!MODULE_DelServiceObject("~/Output/Graphics", SHL_CallMessageDefine))
    ERR_PushMessage(ERR_CriticalError, ERR_Administrator, "GFX_Cleanup, Failed to delete output object.\n");
  GFX_FreeViewPortName();
  return 1;
}

// Create, Remove and Startup are registered at system level, the other methods at user level. The
// quoted name and the handler are separate entries, so renaming a function leaves the command name
// alone.
MODULE_BEGIN_CLASSES
MODULE_CLASS(GraphicsClass, "IspInterfaceClass")
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
MODULE_METHOD(GraphicsClass, "Create", GraphicsClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(GraphicsClass, "Remove", GraphicsClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(GraphicsClass, "MethodList", GraphicsClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(GraphicsClass, "Startup", GraphicsClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(GraphicsClass, "SetGfxMode", GraphicsClass_SetGfxMode, OBJSYS_LevelUser)
MODULE_METHOD(GraphicsClass, "RestoreGfxMode", GraphicsClass_RestoreGfxMode, OBJSYS_LevelUser)
MODULE_METHOD(GraphicsClass, "SwapBuffers", GraphicsClass_SwapBuffers, OBJSYS_LevelUser)
MODULE_METHOD(GraphicsClass, "TestScreen", GraphicsClass_TestScreen, OBJSYS_LevelUser)
MODULE_METHOD(GraphicsClass, "GetModeInfo", GraphicsClass_GetModeInfo, OBJSYS_LevelUser)
MODULE_METHOD(GraphicsClass, "GlGet", GraphicsClass_GlGet, OBJSYS_LevelUser)
MODULE_END_METHODS
MODULE_BEGIN_EXPORTS
MODULE_EXPORT(GFX_Update)
MODULE_EXPORT(GFX_SetGfxMode)
MODULE_EXPORT(GFX_RestoreGfxMode)
MODULE_EXPORT(GFX_TestScreen)
MODULE_EXPORT(GFX_SwapBuffers)
MODULE_EXPORT(GFX_GetModeInfo)
MODULE_EXPORT(GFX_ErrorReport)
MODULE_EXPORT(GFX_Print)
MODULE_EXPORT(GFX_GetDeviceContext)
MODULE_EXPORT(GLTXT_GetFont)
MODULE_EXPORT(GLTXT_GetDefaultFontParameters)
MODULE_EXPORT(GLTXT_CreateFont)
MODULE_EXPORT(GLTXT_ReleaseFont)
MODULE_EXPORT(GLTXT_GetTextSize)
MODULE_EXPORT(GLTXT_SetFont)
MODULE_EXPORT(GLTXT_InvalidateFont)
MODULE_END_EXPORTS
// What the module and its glue call of the object system, the shell, the language, its typed
// values and the input module.
MODULE_BEGIN_IMPORTS
MODULE_IMPORT(OBJSYS_ClassPtr)
MODULE_IMPORT(OBJSYS_GetClass)
MODULE_IMPORT(OBJSYS_AddClass)
MODULE_IMPORT(OBJSYS_AddMethod)
MODULE_IMPORT(OBJSYS_DelClass)
MODULE_IMPORT(OBJSYS_GetObjectByPath)
MODULE_IMPORT(OBJSYS_CallParentClassMethod)
MODULE_IMPORT(OBJSYS_CreateRecordDefine)
MODULE_IMPORT(OBJSYS_RemoveRecordDefine)
MODULE_IMPORT(OBJSYS_ShowMethodList)
MODULE_IMPORT(SHL_CallMessageDefine)
MODULE_IMPORT(SHL_GetObjectDefine)
MODULE_IMPORT(ISP_DefStrInterface)
MODULE_IMPORT(ISP_GetDynString)
MODULE_IMPORT(ISP_SetDynString)
MODULE_IMPORT(ISP_GetBoolean)
MODULE_IMPORT(ISP_SetBoolean)
MODULE_IMPORT(ISP_GetVector2l)
MODULE_IMPORT(ISP_SetVector2l)
MODULE_IMPORT(ISP_GetVector2d)
MODULE_IMPORT(INP_InstallContext)
MODULE_IMPORT(INP_RemoveContext)
MODULE_IMPORT(INP_SetCurrentContext)
MODULE_END_IMPORTS
MODULE_DEFINE_CLASSES("opengl", GFX_Startup, GFX_Update, GFX_Cleanup)
MODULE_PUBLISH_TABLES(GFX_GetModuleTables)
