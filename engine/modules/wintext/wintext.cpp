// The "wintext" module: WinTextClass with its methods FastDraw and SetFont and its five script
// functions, and the module's own start-up and clean-up.
#include "modules/wintext/wintext.h"

#include "kernel/error/error.h"
#include "kernel/gui/gui.h"
#include "kernel/gui/guistring.h"
#include "kernel/string/string.h"
#include "modules/input/input.h"
#include "modules/isp/intrface/interfaceclass.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/isp/isp.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/listing/listing.h"
#include "modules/objsys/queued/queued.h"
#include "modules/objsys/reply/reply.h"
#include "modules/shell/shell.h"
#include "modules/wintext/wintext_internal.h"

namespace {

// FastDraw and SetFont called on another thread (a peer's, through a driver or the pipe) run on
// the frame thread at the module's next update, as the display's other methods do.
OBJSYS_MainThreadQueue WINTEXT_FrameQueue("WINTEXT_DeferCall");

// A script function acts on the window and answers Null; without a window (after a failed
// FastDraw, or once the module is cleaned up) it says so and fails.
uint32_t WINTEXT_Answer(ISP_Expression *call, const char *name, uint32_t acted) {
  if (!acted) {
    GUI_StringClass text;
    text.AddString(name).AddString(", The text window is not open.\n");
    ERR_PushMessage(ERR_Error, ERR_User, text.GetData() ? text.GetData() : "The text window is not open.\n");
    return 0;
  }
  ISP_SetterResult(call, ISP_StaticExpression(ISP_IdNull));
  return 1;
}

uint32_t WINTEXT_ToggleFunction(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *) {
  return WINTEXT_Answer(call, "Toggle", WINTEXT_Toggle());
}
uint32_t WINTEXT_Up(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *) {
  return WINTEXT_Answer(call, "Up", WINTEXT_Scroll(0));
}
uint32_t WINTEXT_Down(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *) {
  return WINTEXT_Answer(call, "Down", WINTEXT_Scroll(1));
}
uint32_t WINTEXT_PageUp(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *) {
  return WINTEXT_Answer(call, "PageUp", WINTEXT_Scroll(2));
}
uint32_t WINTEXT_PageDown(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *) {
  return WINTEXT_Answer(call, "PageDown", WINTEXT_Scroll(3));
}

uint32_t WinTextClass_Create(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                             OBJSYS_MethodBlock *block) {
  return OBJSYS_CreateRecord(block, sizeof(IspInterfaceClass_Record),
                             "WinTextClass_Create, Insufficient memory for object.\n");
}

uint32_t WinTextClass_Remove(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                             OBJSYS_MethodBlock *block) {
  return OBJSYS_RemoveRecord(block);
}

uint32_t WinTextClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                 OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  return OBJSYS_ListClassMethods(object, source, classRecord, block);
}

// The parent classes make the object a script context; the five functions are bound in it.
uint32_t WinTextClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  struct Function {
    const char *Name;
    ISP_BoundFunction Run;
  };
  const Function functions[] = {{"Toggle", WINTEXT_ToggleFunction},
                                {"Up", WINTEXT_Up},
                                {"Down", WINTEXT_Down},
                                {"PageUp", WINTEXT_PageUp},
                                {"PageDown", WINTEXT_PageDown}};
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  for (const Function &f : functions) ISP_DefFunctionInterface(&self, f.Name, f.Run, nullptr, nullptr, nullptr, 0);
  return 1;
}

// Every call replaces the window, whatever its words; the new window follows the new mode.
uint32_t WinTextClass_FastDraw(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  OBJSYS_RUN_ON_MAIN_THREAD(WINTEXT_FrameQueue, WinTextClass_FastDraw, object, source, classRecord, block);
  WINTEXT_State.CloseEndsEngine = 0;
  WINTEXT_DestroyWindow();
  const OBJSYS_Words words(block);
  uint32_t result = 1;
  GUI_StringClass reply;
  if (!words.IsValid() || words.Count() != 1) {
    const char *name = OBJSYS_GetBlockHashName(block, classRecord);
    reply.AddString("Usage: ").AddString(name ? name : "FastDraw").AddString(" on|off|status\n");
    result = 0;
  } else if (STR_StringCompare(words[0], "on")) {
    WINTEXT_State.FastDraw = 1;
    reply.AddString("Fast draw").AddString(" enabled.\n");
  } else if (STR_StringCompare(words[0], "off")) {
    WINTEXT_State.FastDraw = 0;
    reply.AddString("Fast draw").AddString(" disabled.\n");
  } else if (STR_StringCompare(words[0], "status")) {
    reply.AddString("Fast draw").AddString(" is ").AddString(WINTEXT_State.FastDraw ? "en" : "dis").AddString("abled.\n");
  } else {
    reply.AddString("Invalid option.\n");
  }
  OBJSYS_PrintDefine(source, object, classRecord, block, reply.GetData() ? reply.GetData() : "");
  if (!WINTEXT_CreateWindow()) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Failed to create window.\n");
    return 0;
  }
  WINTEXT_State.CloseEndsEngine = 1;
  return result;
}

uint32_t WinTextClass_SetFont(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  OBJSYS_RUN_ON_MAIN_THREAD(WINTEXT_FrameQueue, WinTextClass_SetFont, object, source, classRecord, block);
  if (WINTEXT_State.FastDraw) {
    OBJSYS_PrintDefine(source, object, classRecord, block, "Can not set font during fast draw mode.\n");
    return 0;
  }
  const OBJSYS_Words words(block);
  if (!words.IsValid() || words.Count() != 2) {
    OBJSYS_PrintDefine(source, object, classRecord, block, "Usage: SetFont \"FontName\" Height\n");
    return 0;
  }
  if (!WINTEXT_SelectFont(words[0], STR_AscToInt(words[1]))) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to create specified font.\n");
    return 0;
  }
  return 1;
}

// The look-up decides whether the object is there: a failing command inside the line leaves
// the shell's result at 1.
uint32_t WINTEXT_AddObject() {
  SHL_CallMessageDefine("~/Output/AddObject Text WinTextClass;");
  OBJSYS_ObjectIdClass id = OBJSYS_ClearObjectId();
  if (!SHL_GetObjectDefine(&id, "~/Output/Text")) {
    ERR_PushMessage(ERR_CriticalError, ERR_Administrator, "Failed to add wintext object.\n");
    return 0;
  }
  return 1;
}

uint32_t WINTEXT_DelObject() {
  if (!MODULE_DelServiceObject("~/Output/Text", SHL_CallMessageDefine)) {
    ERR_PushMessage(ERR_CriticalError, ERR_Administrator, "Failed to del wintext object.\n");
    return 0;
  }
  return 1;
}

}  // namespace

namespace {

WINTEXT_CallbackInstaller WINTEXT_InstallPrintCallback = GUI_InstallCallBack;

// What the start-up made, taken back in reverse order when a later step fails, so that a failed
// start-up leaves no object, context or window behind (the glue then removes the class).
enum WINTEXT_Made : uint32_t { WINTEXT_MadeObject = 1, WINTEXT_MadeContext, WINTEXT_MadeWindow };

uint32_t WINTEXT_TakeBack(uint32_t made, INP_Context previous, const char *why) {
  ERR_PushMessage(ERR_Error, ERR_Administrator, why);
  if (made >= WINTEXT_MadeWindow) {
    // Taking the window back is no request to stop the engine.
    WINTEXT_State.CloseEndsEngine = 0;
    WINTEXT_DestroyWindow();
    WINTEXT_State.CloseEndsEngine = 1;
  }
  if (made >= WINTEXT_MadeContext) {
    INP_SetCurrentContext(previous);
    INP_RemoveContext(WINTEXT_State.InputContext);
    WINTEXT_State.InputContext = INP_NoContext;
  }
  if (made >= WINTEXT_MadeObject) WINTEXT_DelObject();
  return 0;
}

}  // namespace

void WINTEXT_SetCallbackInstaller(WINTEXT_CallbackInstaller install) {
  WINTEXT_InstallPrintCallback = install ? install : GUI_InstallCallBack;
}

uint32_t WINTEXT_Startup() {
  if (!WINTEXT_AddObject()) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to add wintext object.\n");
    return 0;
  }
  // Installing the context makes it current: what was current before comes back with it.
  const INP_Context previous = INP_GetCurrentContext();
  if (!INP_InstallContext("Standard", &WINTEXT_State.InputContext))
    return WINTEXT_TakeBack(WINTEXT_MadeObject, previous, "Failed to install input context.\n");
  if (!INP_SetCurrentContext(WINTEXT_State.InputContext))
    return WINTEXT_TakeBack(WINTEXT_MadeContext, previous, "Failed to set current context.\n");
  WINTEXT_State.CloseEndsEngine = 1;
  if (!WINTEXT_CreateWindow())
    return WINTEXT_TakeBack(WINTEXT_MadeContext, previous, "Failed to create wintext window.\n");
  // A window that never followed the log would look like an engine that prints nothing.
  if (!WINTEXT_InstallPrintCallback(WINTEXT_OnPrint))
    return WINTEXT_TakeBack(WINTEXT_MadeWindow, previous, "Failed to install print callback.\n");
  return 1;
}

// The module's only work of a frame: the calls that other threads handed in.
uint32_t WINTEXT_Update() {
  WINTEXT_FrameQueue.RunQueued();
  return 1;
}

uint32_t WINTEXT_Cleanup() {
  WINTEXT_FrameQueue.DropQueued();
  GUI_RemoveCallBack(WINTEXT_OnPrint);
  WINTEXT_DestroyWindow();
  if (!INP_RemoveContext(WINTEXT_State.InputContext))
    ERR_PushMessage(ERR_Warning, ERR_Administrator, "Failed to remove input context.\n");
  WINTEXT_State.InputContext = INP_NoContext;
  WINTEXT_DelObject();
  return 1;
}

MODULE_BEGIN_CLASSES
MODULE_CLASS(WinTextClass, "TextClass")
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
MODULE_METHOD(WinTextClass, "Create", WinTextClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(WinTextClass, "Remove", WinTextClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(WinTextClass, "MethodList", WinTextClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(WinTextClass, "Startup", WinTextClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(WinTextClass, "FastDraw", WinTextClass_FastDraw, OBJSYS_LevelUser)
MODULE_METHOD(WinTextClass, "SetFont", WinTextClass_SetFont, OBJSYS_LevelUser)
MODULE_END_METHODS
MODULE_NO_EXPORTS
// What the module and its glue call of the object system, the shell, the language and input.
MODULE_BEGIN_IMPORTS
MODULE_IMPORT(OBJSYS_ClassPtr)
MODULE_IMPORT(OBJSYS_GetClass)
MODULE_IMPORT(OBJSYS_AddClass)
MODULE_IMPORT(OBJSYS_AddMethod)
MODULE_IMPORT(OBJSYS_DelClass)
MODULE_IMPORT(OBJSYS_GetObjectByPath)
MODULE_IMPORT(OBJSYS_CallParentClassMethod)
MODULE_IMPORT(OBJSYS_CreateWords)
MODULE_IMPORT(OBJSYS_FreeWords)
MODULE_IMPORT(OBJSYS_CreateRecordDefine)
MODULE_IMPORT(OBJSYS_RemoveRecordDefine)
MODULE_IMPORT(OBJSYS_PrintDefine)
MODULE_IMPORT(OBJSYS_ShowMethodList)
MODULE_IMPORT(SHL_CallMessageDefine)
MODULE_IMPORT(SHL_GetObjectDefine)
MODULE_IMPORT(ISP_DefFunctionInterface)
MODULE_IMPORT(ISP_StaticExpression)
MODULE_IMPORT(INP_InstallContext)
MODULE_IMPORT(INP_RemoveContext)
MODULE_IMPORT(INP_SetCurrentContext)
MODULE_IMPORT(INP_GetCurrentContext)
MODULE_END_IMPORTS
MODULE_DEFINE_CLASSES("wintext", WINTEXT_Startup, WINTEXT_Update, WINTEXT_Cleanup)
MODULE_PUBLISH_TABLES(WINTEXT_GetModuleTables)
