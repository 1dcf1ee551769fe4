// The graphics mode: opening the output window with its pixel format and rendering context, the
// implementation report, closing it again, the calls of every frame, the test picture and the
// method handlers of GraphicsClass that give command lines the same operations.
#include <GL/gl.h>
#include <string>

#include "kernel/error/error.h"
#include "kernel/gui/gui.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "kernel/os/os.h"
#include "kernel/string/string.h"
#include "modules/objsys/classes/classes.h"
#include "modules/opengl/glstate/glstate.h"
#include "modules/opengl/opengl_internal.h"
#include "modules/opengl/text/text_internal.h"

namespace {

// The requests tried in order; red, green and blue are not asked for.
const GFX_PixelFormatBits GFX_PixelFormatRequests[] = {
    // colour, depth, stencil, accumulation, red, green, blue, alpha
    {16, 32, 8, 0, 0, 0, 0, 0}, {32, 32, 8, 0, 0, 0, 0, 8}, {24, 32, 8, 0, 0, 0, 0, 8}, {24, 32, 8, 0, 0, 0, 0, 0},
    {16, 32, 8, 0, 0, 0, 0, 0}, {24, 16, 8, 0, 0, 0, 0, 0}, {16, 16, 8, 0, 0, 0, 0, 0}, {32, 32, 0, 0, 0, 0, 0, 8},
    {24, 32, 0, 0, 0, 0, 0, 8}, {24, 32, 0, 0, 0, 0, 0, 0}, {16, 32, 0, 0, 0, 0, 0, 0}, {24, 16, 0, 0, 0, 0, 0, 0},
    {16, 16, 0, 0, 0, 0, 0, 0},
};

// While this is null, the search takes the first format that the platform names.
GFX_PixelFormatFilter GFX_Filter = nullptr;

void GFX_PrintText(const std::string &text) { GUI_PrintColorDefine(0, text.c_str()); }

// The name is null before start-up and again after GFX_FreeViewPortName, so code that builds a
// string or a window title from it gets "" instead.
const char *GFX_ViewPortName() { return GFX_State.ViewPortName ? GFX_State.ViewPortName : ""; }

// glGetString gives null on an error; the empty string stands in for it, so the report can still
// be built.
const char *GFX_GlString(GLenum name) {
  const char *text = reinterpret_cast<const char *>(glGetString(name));
  return text ? text : "";
}

// What a failed set-up made goes again: no context, device or window is left, and the window
// tests answer that no window exists.
void GFX_CloseOutput() {
  // The context goes first, then the device, then the window that the device was taken from. Each
  // step is skipped when its handle is 0, so this may run after a set-up that stopped at any
  // point.
  if (GFX_State.Context) PLAT_GlDeleteContext(GFX_State.Context);
  GFX_State.Context = 0;
  // The exchange reads the handle and clears it in one atomic step, so two threads that get here
  // together cannot both release it.
  if (PLAT_GlDevice device = GFX_State.Device.exchange(0)) PLAT_GlReleaseDevice(device);
  if (PLAT_Window window = GFX_State.Window.exchange(0)) PLAT_DestroyWindow(window);
  GFX_State.WindowCreated = 0;
}

// Pushes the error and gives the 0 that callers hand straight on as their own answer.
uint32_t GFX_NotCreated() {
  ERR_PushMessage(ERR_Error, ERR_User, "OpenGL output window not created.\n");
  return 0;
}

}  // namespace

void GFX_SetPixelFormatFilter(GFX_PixelFormatFilter filter) { GFX_Filter = filter; }

// The four counts in the brackets are printed without separators: 8 bits each of red, green and
// blue with no alpha read as "(8880)". Alpha appears twice, after the slash and as the last of the
// four.
void GFX_PrintPixelFormat(const GFX_PixelFormatBits &bits) {
  GUI_StringClass text;
  text.AddString(" Pixelformat:\n  ").AddUnsigned(bits.colorBits).AddString("/").AddUnsigned(bits.alphaBits);
  text.AddString(" Bits Color/Alpha (").AddUnsigned(bits.redBits).AddUnsigned(bits.greenBits);
  text.AddUnsigned(bits.blueBits).AddUnsigned(bits.alphaBits).AddString(")\n  ").AddUnsigned(bits.depthBits);
  text.AddString(" Bits Depth\n  ").AddUnsigned(bits.stencilBits).AddString(" Bits Stencil\n  ");
  text.AddUnsigned(bits.accumBits).AddString(" Bits Accum\n");
  GUI_PrintColorDefine(0, text.GetData());
}

// The first request for which the platform names a format that is taken ends the search.
uint32_t GFX_ChoosePixelFormat() {
  // The atomic handle is read once, so the search and the final setting work on the same device.
  // With 0 no row is asked of the platform, and the reason below stays "no device context".
  const PLAT_GlDevice device = GFX_State.Device;
  std::string reason = "no device context", refusedRenderer;
  uint32_t chosen = 0;
  PLAT_PixelFormat format{};
  for (uint32_t row = 0; row < sizeof GFX_PixelFormatRequests / sizeof GFX_PixelFormatRequests[0] && !chosen; row++) {
    const GFX_PixelFormatBits &r = GFX_PixelFormatRequests[row];
    // The request wants alpha second, while the table keeps it last, so fields are passed by name:
    // row 1, {32, 32, 8, 0, 0, 0, 0, 8}, asks for 32 colour, 8 alpha, 32 depth, 8 stencil and 0
    // accumulation bits.
    const PLAT_PixelFormatRequest request{r.colorBits, r.alphaBits, r.depthBits, r.stencilBits, r.accumBits, 1};
    PLAT_PixelFormat described{};
    const uint32_t number = device ? PLAT_GlChoosePixelFormat(device, &request, &described) : 0;
    if (!number) {
      // Each failing row overwrites the text, so the message quotes the last failure.
      if (device) reason = PLAT_GlGetError();
    } else if (GFX_Filter && !GFX_Filter(row, &described)) {
      // One refusal by the filter is enough to select the renderer message below, even if the
      // platform itself named no format for other rows.
      refusedRenderer = described.Renderer;
    } else {
      chosen = number;
      format = described;
    }
  }
  if (!chosen) {
    const std::string text =
        refusedRenderer.empty()
            ? "No pixel format of the requests gives an OpenGL context (" + reason + ").\n"
            : "No pixel format of the requests is taken for the renderer \"" + refusedRenderer + "\".\n";
    ERR_PushMessage(ERR_Error, ERR_User, text.c_str());
    return 0;
  }
  // GFX_State.PixelFormat is written only once this has succeeded; a failure leaves the previous
  // record as it was.
  if (!PLAT_GlSetPixelFormat(device, chosen)) {
    ERR_PushMessage(ERR_Error, ERR_User, "Failed to set pixel format.\n");
    return 0;
  }
  // These are the counts the platform described, not the requested ones, so red, green and blue
  // are filled from the real format. The order is that of GFX_PixelFormatBits, with alpha last.
  GFX_State.PixelFormat = {format.ColorBits, format.DepthBits, format.StencilBits, format.AccumBits,
                           format.RedBits,   format.GreenBits, format.BlueBits,    format.AlphaBits};
  GFX_PrintPixelFormat(GFX_State.PixelFormat);
  return 1;
}

void GFX_PrintImplementation(const char *vendor, const char *renderer, const char *version, const char *extensions) {
  GFX_PrintText("\nOpenGL:\n");
  GFX_PrintText(std::string(" Vendor: ") + (vendor ? vendor : "") + "\n");
  GFX_PrintText(std::string(" Renderer: ") + (renderer ? renderer : "") + "\n");
  GFX_PrintText(std::string(" Version: ") + (version ? version : "") + "\n");
  GFX_PrintText(" Extensions:\n");
  std::string list = extensions ? extensions : "";
  if (list.empty()) GFX_PrintText("  <none>");
  std::string lines = "  ";
  // The extension names are separated by spaces, and each space becomes a line break with an
  // indent: "A B" prints as "  A" and "  B" on two lines.
  for (char c : list) lines += c == ' ' ? std::string("\n  ") : std::string(1, c);
  GFX_PrintText(lines + "\n");
}

// Each step needs the one before it: the window, its size, the pixel format on its device, the
// context and the current context. A step that fails after the window was asked for goes through
// GFX_CloseOutput, so a later call can start afresh.
uint32_t GFX_SetGfxMode(const char *windowName) {
  // A second window would leave the first one and its context open and untracked.
  if (GFX_State.WindowCreated || GFX_State.Window) {
    ERR_PushMessage(ERR_Warning, ERR_User, "OpenGL output window is open already.\n");
    return 0;
  }
  if (windowName) {
    // The copy is made before the old name is freed, so a failed allocation keeps the old title,
    // and the caller may even pass the current name itself.
    char *copy = STR_StringDup(windowName);
    if (!copy) return 0;
    if (GFX_State.ViewPortName) MEM_FreeMem(&GFX_State.ViewPortName);
    GFX_State.ViewPortName = copy;
  }
  const GFX_ModeInfo &desktop = GFX_State.FullScreen;
  PLAT_Window window = WIN_CreateChildWindow(GFX_ViewPortName(), WS_CHILD | WS_VISIBLE | WS_MAXIMIZE, GFX_WindowProc, 0,
                                             0, desktop.width, desktop.height);
  // GFX_CloseOutput runs even without a window handle, to clear a device or flag that a creation
  // broken off midway may have left in GFX_State.
  if (!window) {
    ERR_PushMessage(ERR_Error, ERR_User, "Failed to create window for OpenGL output.\n");
    GFX_CloseOutput();
    return 0;
  }
  // Stored before the remaining steps, because GFX_CloseOutput finds the window only through
  // GFX_State.
  GFX_State.Window = window;
  PLAT_ShowWindow(window, 1);
  PLAT_UpdateWindow(window);
  // The window reads its client size, as it does on every size change.
  PLAT_SendMessage(window, WM_SIZE, 0, 0);
  if (!GFX_ChoosePixelFormat()) {
    GFX_CloseOutput();
    return 0;
  }
  const PLAT_GlDevice device = GFX_State.Device;
  PLAT_GlContext context = PLAT_GlCreateContext(device);
  if (!context) {
    ERR_PushMessage(ERR_Error, ERR_User, "Failed to create OpenGL rendering context.\n");
    GFX_CloseOutput();
    return 0;
  }
  if (!PLAT_GlMakeCurrent(device, context)) {
    ERR_PushMessage(ERR_Error, ERR_User, "Failed to make rendering context current.\n");
    // The context is not in GFX_State yet, so GFX_CloseOutput would not see it; it has to be
    // deleted here.
    if (!PLAT_GlDeleteContext(context)) ERR_PushMessage(ERR_Error, ERR_User, "Failed to delete rendering context.\n");
    GFX_CloseOutput();
    return 0;
  }
  // From here on GFX_RestoreGfxMode is what deletes the context. The strings of the report and the
  // default font below both rely on it being current.
  GFX_State.Context = context;
  GFX_PrintImplementation(GFX_GlString(GL_VENDOR), GFX_GlString(GL_RENDERER), GFX_GlString(GL_VERSION),
                          GFX_GlString(GL_EXTENSIONS));
  GLTXT_CreateDefaultFont();
  PLAT_SetFocus(window);
  return 1;
}

// A failed step does not end the work: if the context cannot be deleted, the answer becomes 0, but
// the device and the window are still released. Missing handles only warn and leave the answer at
// 1.
uint32_t GFX_RestoreGfxMode() {
  uint32_t result = 1;
  if (GFX_State.Context) {
    if (!PLAT_GlDeleteContext(GFX_State.Context)) {
      ERR_PushMessage(ERR_Error, ERR_User, "Failed to delete rendering context.\n");
      result = 0;
    }
    // Cleared after a failed deletion too, so that a second call does not try the same handle
    // again.
    GFX_State.Context = 0;
  } else {
    ERR_PushMessage(ERR_Warning, ERR_User, "No rendering context to delete.\n");
  }
  if (PLAT_GlDevice device = GFX_State.Device.exchange(0)) PLAT_GlReleaseDevice(device);
  if (PLAT_Window window = GFX_State.Window.exchange(0)) {
    // The view-port name is only read here and stays allocated, so a later GFX_SetGfxMode with
    // null opens a window under the same title.
    GFX_PrintText(std::string("Destroying \"") + GFX_ViewPortName() + "\" window\n");
    // Once the kernel stops, the main window thread may end first and take its child windows
    // with its frame: a window that is gone is not a failure.
    if (!PLAT_DestroyWindow(window) && PLAT_IsWindow(window)) {
      ERR_PushMessage(ERR_Error, ERR_User, "Failed to destroy OpenGL output window.\n");
      result = 0;
    }
  } else {
    ERR_PushMessage(ERR_Warning, ERR_User, "No OpenGL output window to destory.\n");
  }
  GFX_State.WindowCreated = 0;
  GLTXT_ReleaseDefaultFont();
  return result;
}

uint32_t GFX_SwapBuffers() {
  if (!GFX_State.WindowCreated) return GFX_NotCreated();
  // The answer 1 below says that a window existed; the outcome of the swap is not looked at.
  PLAT_GlSwapBuffers(GFX_State.Device);
  return 1;
}

uint32_t GFX_GetModeInfo(GFX_ModeInfo *info) {
  if (!GFX_State.WindowCreated) return GFX_NotCreated();
  // The window is tested first, so only this null case gives 0 without a message.
  if (!info) return 0;
  *info = GFX_CopyMode();
  return 1;
}

GFX_DeviceContext GFX_GetDeviceContext() { return GFX_State.WindowCreated ? GFX_State.Device.load() : 0; }

void GFX_DrawTestPicture(int32_t width, int32_t height) {
  glDrawBuffer(GL_BACK);
  glViewport(0, 0, width, height);
  // Depth test, lighting, viewport and both matrices are left as set here, so drawing that follows
  // has to set what it needs.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Bottom is 1 and top is 0, so y runs downwards and the unit square fills the viewport at any
  // size: vertex (0, 1) lands in the bottom left corner.
  glOrtho(0, 1, 1, 0, 0, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glBegin(GL_QUADS);
  glColor4f(1, 1, 1, 1);
  glVertex2f(0, 0);
  glColor4f(1, 0, 0, 1);
  glVertex2f(0, 1);
  glColor4f(0, 1, 0, 1);
  glVertex2f(1, 1);
  glColor4f(0, 0, 1, 1);
  glVertex2f(1, 0);
  glEnd();
  // Waits until the drawing is complete, so the pixels are there when the function returns.
  glFinish();
}

uint32_t GFX_TestScreen() {
  if (!GFX_State.WindowCreated) return GFX_NotCreated();
  // The copy is taken under the lock, so width and height belong to the same size change.
  const GFX_ModeInfo mode = GFX_CopyMode();
  GFX_DrawTestPicture(mode.width, mode.height);
  GFX_SwapBuffers();
  return 1;
}

uint32_t GraphicsClass_SetGfxMode(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                  OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  // This stays ahead of all other work in the handler: a rendering context is current on one
  // thread, and the window has to be opened on the thread that later draws.
  GFX_RUN_ON_FRAME_THREAD(GraphicsClass_SetGfxMode, object, source, classRecord, block);
  const char *name = OBJSYS_GetBlockString(block);
  // A missing or empty argument gives the default title, so a command line always replaces the
  // stored view-port name. The handler answers 1 even when opening fails; only the pushed messages
  // tell.
  GFX_SetGfxMode(name && name[0] ? name : "OpenGL Output");
  return 1;
}

uint32_t GraphicsClass_RestoreGfxMode(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                      OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  GFX_RUN_ON_FRAME_THREAD(GraphicsClass_RestoreGfxMode, object, source, classRecord, block);
  GFX_RestoreGfxMode();
  return 1;
}

uint32_t GraphicsClass_SwapBuffers(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                   OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  GFX_RUN_ON_FRAME_THREAD(GraphicsClass_SwapBuffers, object, source, classRecord, block);
  GFX_SwapBuffers();
  return 1;
}

uint32_t GraphicsClass_TestScreen(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                  OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  GFX_RUN_ON_FRAME_THREAD(GraphicsClass_TestScreen, object, source, classRecord, block);
  GFX_TestScreen();
  return 1;
}

// No hop to the frame thread is needed, because no OpenGL call is made and the record is copied
// under its lock. Unlike the other handlers here, this one answers 0 on failure.
uint32_t GraphicsClass_GetModeInfo(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                                   OBJSYS_MethodBlock *) {
  // Left unset until GFX_GetModeInfo answers 1, so it must not be read on the failure path.
  GFX_ModeInfo mode;
  if (!GFX_GetModeInfo(&mode)) {
    ERR_PushMessage(ERR_Information, ERR_Administrator, "Mode Info retrieving failed\n");
    return 0;
  }
  GUI_StringClass line;
  line.AddString("\n Mode: ").AddString(mode.description).AddString("  ").AddString(mode.modeName).AddString("\n");
  ERR_PushMessage(ERR_Information, ERR_Administrator, line.GetData());
  // The same string object builds all three messages; without clearing, each would repeat the text
  // before it.
  line.Clear();
  line.AddString("   Resolution: ").AddInt(mode.width).AddString("x").AddInt(mode.height).AddString("\n");
  ERR_PushMessage(ERR_Information, ERR_Administrator, line.GetData());
  line.Clear();
  line.AddString("   Color bits: ");
  // The four counts are joined without separators, so a record filled with zeros prints "0000".
  for (uint8_t bits : mode.colorBits) line.AddUnsigned(bits);
  line.AddString("\n\n");
  ERR_PushMessage(ERR_Information, ERR_Administrator, line.GetData());
  return 1;
}

// Reports the OpenGL states whose names begin with the argument, all of them without one; the
// answer is 1 whatever the report found.
uint32_t GraphicsClass_GlGet(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                             OBJSYS_MethodBlock *block) {
  // Reading OpenGL state needs the current context, hence the frame thread.
  GFX_RUN_ON_FRAME_THREAD(GraphicsClass_GlGet, object, source, classRecord, block);
  GLSTATE_Report(OBJSYS_GetBlockString(block));
  return 1;
}
