// GraphicsClass: the object "~/Output/Graphics" with its members "Resolution", "Size",
// "ViewPortName" and "Maximized", and the output window's procedure.
#include <cstring>

#include "kernel/error/error.h"
#include "kernel/gui/gui.h"
#include "kernel/os/os.h"
#include "modules/isp/intrface/interfaceclass.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/isputil/isputil.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/listing/listing.h"
#include "modules/opengl/opengl_internal.h"

namespace {

// The output window while it exists, else 0.
PLAT_Window GFX_OpenWindow() { return GFX_State.WindowCreated ? GFX_State.Window.load() : 0; }

}  // namespace

uint32_t GraphicsClass_Create(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                              OBJSYS_MethodBlock *block) {
  return OBJSYS_CreateRecord(block, sizeof(IspInterfaceClass_Record),
                             "GraphicsClass_Create, Insufficient memory for object.\n");
}

uint32_t GraphicsClass_Remove(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                              OBJSYS_MethodBlock *block) {
  return OBJSYS_RemoveRecord(block);
}

uint32_t GraphicsClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                  OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  return OBJSYS_ListClassMethods(object, source, classRecord, block);
}

// The parent makes the object a script context; the members are then declared in it, each
// setter run once with its default.
uint32_t GraphicsClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  struct Member {
    const char *Name;
    void *Variable;
    const char *Default;
    ISP_BoundFunction Getter, Setter;
  };
  const Member members[] = {
      {"Resolution", &GFX_State.Current.width, "{ 800, 600 }", GFX_GetResolution, GFX_SetResolution},
      {"Size", &GFX_State.Current.sizeX, "{ 4, 3 }", GFX_GetSize, GFX_SetSize},
      {"ViewPortName", &GFX_State.ViewPortName, "\"Graphics\"", ISP_GetDynString, GFX_SetViewPortName},
      {"Maximized", &GFX_State.Maximized, "False", ISP_GetBoolean, GFX_SetMaximized},
  };
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  for (const Member &m : members)
    ISP_DefStrInterface(&self, m.Name, m.Variable, m.Default, m.Getter, m.Setter, nullptr, nullptr, nullptr);
  return 1;
}

// The record's size fields are written by the window thread: readers copy them under the lock.
uint32_t GFX_GetResolution(ISP_Expression *target, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value) {
  int32_t size[2];
  {
    SYNC_LockClass lock(&GFX_ModeLock());
    std::memcpy(size, value, sizeof size);
  }
  return ISP_GetVector2l(target, context, depth, size);
}

uint32_t GFX_GetSize(ISP_Expression *target, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value) {
  double size[2];
  {
    SYNC_LockClass lock(&GFX_ModeLock());
    std::memcpy(size, value, sizeof size);
  }
  return ISP_GetVector2d(target, context, depth, size);
}

// The window has no frame of its own here: its outer size is its client size, which becomes
// width x height; its size message then stores what it got.
uint32_t GFX_SetResolution(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value) {
  int32_t size[2] = {0, 0};
  if (!ISP_SetVector2l(call, context, depth, size)) return 0;
  {
    SYNC_LockClass lock(&GFX_ModeLock());
    std::memcpy(value, size, sizeof size);
  }
  if (PLAT_Window window = GFX_OpenWindow()) PLAT_SetWindowSize(window, size[0], size[1]);
  return 1;
}

// "Size" follows the window: any value is taken and nothing is stored.
uint32_t GFX_SetSize(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *) {
  if (call->Args) ISP_SetterResult(call, call->Args);
  return 1;
}

uint32_t GFX_SetViewPortName(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value) {
  if (!ISP_SetDynString(call, context, depth, value)) return 0;
  if (PLAT_Window window = GFX_OpenWindow())
    PLAT_SendMessage(window, WM_SETTEXT, 0, (intptr_t)(GFX_State.ViewPortName ? GFX_State.ViewPortName : ""));
  return 1;
}

uint32_t GFX_SetMaximized(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value) {
  if (!ISP_SetBoolean(call, context, depth, value)) return 0;
  PLAT_Window window = GFX_OpenWindow();
  uint32_t style = 0;
  if (!window || !PLAT_GetWindowStyle(window, &style)) return 1;
  style = GFX_State.Maximized ? (style | WS_MAXIMIZE) : (style & ~WS_MAXIMIZE);
  PLAT_SetWindowStyle(window, style);
  GFX_RedrawWindow();
  return 1;
}

void GFX_RedrawWindow() {
  PLAT_Window window = GFX_OpenWindow();
  if (!window) return;
  PLAT_RedrawWindow(window);
  PLAT_PostMessage(window, WM_SIZE, 0, 0);
}

intptr_t GFX_WindowProc(PLAT_Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case WM_CREATE: {
      GFX_State.WindowCreated = 1;
      GFX_State.Device = PLAT_GlGetDevice(window);
      std::string text =
          std::string("Outputwindow \"") + (GFX_State.ViewPortName ? GFX_State.ViewPortName : "") + "\" opened\n";
      GUI_PrintColorDefine(0, text.c_str());
      return 0;
    }
    case WM_SIZE: {
      int32_t width = 0, height = 0;
      PLAT_GetWindowRect(window, nullptr, nullptr, &width, &height);
      const GFX_ModeInfo &desktop = GFX_State.FullScreen;
      SYNC_LockClass lock(&GFX_ModeLock());
      GFX_State.Current.width = width;
      GFX_State.Current.height = height;
      GFX_State.Current.sizeX = desktop.width > 0 ? width * desktop.sizeX / desktop.width : 0.0;
      GFX_State.Current.sizeY = desktop.height > 0 ? height * desktop.sizeY / desktop.height : 0.0;
      break;
    }
    case WM_PAINT:
      return 0;  // the picture comes from OpenGL and buffer swaps
    case WM_SETFOCUS:
      GFX_Input.SetCurrentContext(GFX_State.InputContext);
      return 0;
    case WM_KILLFOCUS:
      GFX_Input.SetCurrentContext(0);
      return 0;
    case WM_CLOSE:  // the output window closes only through RestoreGfxMode
    case WM_DESTROY:
      return 0;
    default:
      break;
  }
  return WIN_ChildWindowProc(window, message, wParam, lParam);
}
