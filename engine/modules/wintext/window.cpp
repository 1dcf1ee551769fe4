// The text window: its creation and destruction, its procedure on the main window thread (size,
// paint, scrolling, wheel, focus), the print callback and the requests that reach the window's
// drawing objects only through its thread.
#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "kernel/error/error.h"
#include "kernel/gui/gui.h"
#include "kernel/kernel.h"
#include "kernel/memory/contain/contain.h"
#include "modules/input/input.h"
#include "modules/wintext/scroll.h"
#include "modules/wintext/wintext.h"
#include "modules/wintext/wintext_internal.h"
#include "platform/font/font.h"

WINTEXT_ModuleState WINTEXT_State;

namespace {

// Requests that other threads send to the window, so that they run on its thread.
enum : uint32_t {
  WINTEXT_MsgNewText = WM_USER + 0x107,  // posted by the print callback
  WINTEXT_MsgToggle,
  WINTEXT_MsgSetFont,  // lParam: a WINTEXT_FontRequest
  WINTEXT_MsgGetView,  // lParam: a WINTEXT_View to fill
  WINTEXT_MsgReadPixels,  // lParam: a WINTEXT_PixelRequest
};

struct WINTEXT_PixelRequest {
  int32_t X, Y, Width, Height;
  uint32_t *Pixels;
};

struct WINTEXT_FontRequest {
  const char *Face;
  int32_t Points;
};

// Window style: child, visible, clips its children, caption with system menu, sizing border,
// minimise and maximise boxes, vertical scroll bar.
constexpr uint32_t WINTEXT_Style = 0x52EF0000;
constexpr uint32_t WINTEXT_White = 0xFFFFFF;

WINTEXT_ModuleState &S() { return WINTEXT_State; }

// Height in pixels for a font of that many points: minus points x pixels per inch / 72,
// rounded as the platform's multiply-and-divide does.
int32_t WINTEXT_PixelHeight(int32_t points, int32_t pixelsPerInch) {
  const int64_t product = (int64_t)points * pixelsPerInch;
  const int64_t rounded = product >= 0 ? (product + 36) / 72 : (product - 36) / 72;
  return (int32_t)-std::clamp<int64_t>(rounded, -0x7FFFFFFF, 0x7FFFFFFF);
}

void WINTEXT_MeasureLineHeight(PLAT_Dc dc) {
  PLAT_TextMetrics metrics{};
  const uint32_t measured = dc && PLAT_GetDcTextMetrics(dc, &metrics);
  S().LineHeight = WINTEXT_LineHeight(measured, metrics.Height, metrics.ExternalLeading);
}

// The face of the off-screen mode, cut to the 31 characters a font description holds.
PLAT_Font WINTEXT_MakeFont(const char *face, int32_t points, PLAT_Dc dc) {
  PLAT_FontRequest request{};
  request.Height = WINTEXT_PixelHeight(points, PLAT_GetDcPixelsPerInch(dc));
  const std::string name = std::string(face ? face : "").substr(0, 31);
  return PLAT_CreateFont(&request, name.c_str());
}

// A new off-screen surface of the client size, with the module's font selected.
void WINTEXT_MakeSurface() {
  S().Surface = PLAT_CreateMemoryDc(std::max(S().ClientWidth, 1), std::max(S().ClientHeight, 1));
  if (S().Surface && S().Font) S().SurfaceDefaultFont = PLAT_SelectFont(S().Surface, S().Font);
}

void WINTEXT_ReleaseSurface() {
  if (!S().Surface) return;
  PLAT_SelectFont(S().Surface, S().SurfaceDefaultFont);
  PLAT_ReleaseDc(S().Surface);
  S().Surface = 0;
  S().SurfaceDefaultFont = 0;
}

void WINTEXT_ReleaseFont() {
  if (S().Surface) PLAT_SelectFont(S().Surface, S().SurfaceDefaultFont);
  if (S().Font) PLAT_DeleteFont(S().Font);
  S().Font = 0;
}

// The line count and the lines released since start, read together under the buffer's guard.
void WINTEXT_ReadBuffer(uint32_t *count, uint64_t *dropped) {
  MEM_ReadAccessArrayClass<GUI_TextLine> lines(GUI_TextBufferPtr, "WINTEXT_ReadBuffer");
  *count = lines.GetCount();
  *dropped = GUI_GetDroppedLineCount();
}

// Lines released by the kernel move every line number down: the view moves with them.
void WINTEXT_FollowDrops(uint64_t dropped) {
  if (dropped == S().DroppedSeen) return;
  S().Position = WINTEXT_PositionAfterDrop(S().Position, dropped - S().DroppedSeen);
  S().DroppedSeen = dropped;
}

void WINTEXT_OnCreate(PLAT_Window window) {
  S().WindowHandle = window;
  // A request posted to a window that went before taking it is lost with it.
  S().PrintPending = 0;
  // The window paints all of its client area itself.
  PLAT_SetClassBackground(window, PLAT_NoBackground);
  PLAT_GetClientSize(window, &S().ClientWidth, &S().ClientHeight);
  uint32_t count;
  uint64_t dropped;
  WINTEXT_ReadBuffer(&count, &dropped);
  WINTEXT_FollowDrops(dropped);
  if (S().FastDraw) {
    PLAT_Dc dc = PLAT_GetDc(window);
    WINTEXT_MeasureLineHeight(dc);
    if (dc) PLAT_ReleaseDc(dc);
    return;
  }
  S().Surface = PLAT_CreateMemoryDc(std::max(S().ClientWidth, 1), std::max(S().ClientHeight, 1));
  S().Font = WINTEXT_MakeFont("System", WINTEXT_SystemPoints, S().Surface);
  if (!S().Font) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to select system font.\n");
    WINTEXT_MeasureLineHeight(0);
    return;
  }
  if (S().Surface) S().SurfaceDefaultFont = PLAT_SelectFont(S().Surface, S().Font);
  WINTEXT_MeasureLineHeight(S().Surface);
}

// Range and position from the line count: clamped at a size change, moved to the end after
// new text.
void WINTEXT_Recompute(PLAT_Window window, bool newText) {
  uint32_t count;
  uint64_t dropped;
  WINTEXT_ReadBuffer(&count, &dropped);
  WINTEXT_FollowDrops(dropped);
  const int32_t visible = WINTEXT_VisibleLines(S().ClientHeight, S().LineHeight);
  S().Maximum = WINTEXT_ScrollMaximum(count, visible);
  if (newText)
    S().Position = WINTEXT_PositionAfterPrint(S().Position, S().Maximum, visible);
  else
    S().Position = std::clamp(S().Position, 0, S().Maximum);
  PLAT_SetScrollRange(window, 0, S().Maximum, newText ? 0 : 1);
  PLAT_SetScrollPos(window, S().Position, 1);
  if (newText) PLAT_InvalidateWindow(window);
}

void WINTEXT_OnSize(PLAT_Window window, int32_t width, int32_t height) {
  S().ClientWidth = width;
  S().ClientHeight = height;
  WINTEXT_Recompute(window, false);
  if (!S().FastDraw) {
    WINTEXT_ReleaseSurface();
    WINTEXT_MakeSurface();
  }
}

struct WINTEXT_ShownLine {
  uint32_t Colour;
  std::string Text;
};

void WINTEXT_OnPaint(PLAT_Window window) {
  PLAT_PaintRecord paint{};
  if (!PLAT_BeginPaint(window, &paint)) return;
  const PLAT_Dc target = S().FastDraw || !S().Surface ? paint.Dc : S().Surface;
  const int32_t lineHeight = S().LineHeight > 0 ? S().LineHeight : WINTEXT_DefaultLineHeight;
  PLAT_FillDcRect(target, 0, 0, S().ClientWidth, S().ClientHeight, WINTEXT_White);
  // The lines are copied out under the buffer's guard and drawn after it, so that no printing
  // thread waits while the window's pixels are reached.
  std::vector<WINTEXT_ShownLine> shown;
  int64_t first = 0;
  {
    MEM_ReadAccessArrayClass<GUI_TextLine> lines(GUI_TextBufferPtr, "WINTEXT_OnPaint");
    WINTEXT_FollowDrops(GUI_GetDroppedLineCount());
    first = std::max<int64_t>((int64_t)paint.Top / lineHeight + S().Position, 0);
    const int64_t end = std::min<int64_t>((int64_t)paint.Bottom / lineHeight + S().Position + 1, lines.GetCount());
    for (int64_t i = first; i < end; ++i) {
      const GUI_TextLine &line = lines[(uint32_t)i];
      shown.push_back({line.colour, line.text ? line.text : ""});
    }
  }
  for (size_t k = 0; k < shown.size(); ++k) {
    const int64_t index = first + (int64_t)k;
    PLAT_DrawDcText(target, 1, (int32_t)((index - S().Position) * lineHeight + 1), shown[k].Text.c_str(),
                    WINTEXT_Colour(shown[k].Colour));
  }
  if (target != paint.Dc) PLAT_CopyDc(paint.Dc, 0, 0, S().ClientWidth, S().ClientHeight, target, 0, 0);
  PLAT_EndPaint(window, &paint);
}

void WINTEXT_OnVScroll(PLAT_Window window, uint32_t request, int32_t thumb) {
  const int32_t step = WINTEXT_ScrollStep(request, thumb, S().Position, S().ClientHeight, S().LineHeight);
  const int32_t move = WINTEXT_ScrollMove(step, S().Position, S().Maximum);
  if (move == 0) return;
  S().Position += move;
  const int64_t pixels = -(int64_t)move * (S().LineHeight > 0 ? S().LineHeight : WINTEXT_DefaultLineHeight);
  if (pixels <= -S().ClientHeight || pixels >= S().ClientHeight)
    PLAT_InvalidateWindow(window);
  else
    PLAT_ScrollWindow(window, (int32_t)pixels);
  PLAT_UpdateWindow(window);
  PLAT_SetScrollPos(window, S().Position, 1);
}

void WINTEXT_OnDestroy(PLAT_Window window) {
  WINTEXT_ReleaseFont();
  WINTEXT_ReleaseSurface();
  PLAT_Window expected = window;
  S().WindowHandle.compare_exchange_strong(expected, 0);
  // The window's thread ends its message loop by itself once the exit flag is set, so the flag
  // is all it takes; it is set here, on this thread, instead of a command line run beside the
  // main loop.
  if (S().CloseEndsEngine && !KRN_GetKernelExit()) KRN_SetKernelExit(1);
}

void WINTEXT_OnToggle(PLAT_Window window) {
  uint32_t style = 0;
  if (PLAT_GetWindowStyle(window, &style))
    PLAT_SetWindowStyle(window, S().Maximised ? (style & ~WS_MAXIMIZE) : (style | WS_MAXIMIZE));
  S().Position = S().Maximum;
  S().Maximised = !S().Maximised;
  PLAT_SetScrollPos(window, S().Position, 1);
  PLAT_InvalidateWindow(window);
}

uint32_t WINTEXT_OnSetFont(const WINTEXT_FontRequest &request) {
  WINTEXT_ReleaseFont();
  PLAT_Font font = WINTEXT_MakeFont(request.Face, request.Points, S().Surface);
  if (!font) return 0;
  S().Font = font;
  if (S().Surface) S().SurfaceDefaultFont = PLAT_SelectFont(S().Surface, font);
  WINTEXT_MeasureLineHeight(S().Surface);
  return 1;
}

}  // namespace

intptr_t WINTEXT_WindowProc(PLAT_Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case WM_CREATE:
      WINTEXT_OnCreate(window);
      return 0;
    case WM_SIZE:
      WINTEXT_OnSize(window, (int32_t)(lParam & 0xFFFF), (int32_t)((lParam >> 16) & 0xFFFF));
      break;
    case WM_PAINT:
      WINTEXT_OnPaint(window);
      return 0;
    case WM_VSCROLL: {
      const uint32_t request = (uint32_t)(wParam & 0xFFFF);
      // The platform's scroll bar carries the thumb in full width; no 16-bit limit applies.
      WINTEXT_OnVScroll(window, request, (int32_t)lParam);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      const int32_t delta = (int16_t)((wParam >> 16) & 0xFFFF);
      WINTEXT_OnVScroll(window, 5, WINTEXT_WheelTarget(S().Position, delta));
      return 0;
    }
    case WM_SETFOCUS:
      INP_SetCurrentContext(S().InputContext);
      return 0;
    case WM_KILLFOCUS:
      INP_SetCurrentContext(INP_NoContext);
      return 0;
    case WM_DESTROY:
      WINTEXT_OnDestroy(window);
      return 0;
    case WINTEXT_MsgNewText:
      S().PrintPending = 0;
      WINTEXT_Recompute(window, true);
      return 0;
    case WINTEXT_MsgToggle:
      WINTEXT_OnToggle(window);
      return 1;
    case WINTEXT_MsgSetFont:
      return WINTEXT_OnSetFont(*reinterpret_cast<const WINTEXT_FontRequest *>(lParam));
    case WINTEXT_MsgReadPixels: {
      // On the window's thread no paint runs meanwhile, and the one that waits is done first:
      // the pixels are those of the view as it stands.
      PLAT_UpdateWindow(window);
      const auto *request = reinterpret_cast<const WINTEXT_PixelRequest *>(lParam);
      uint32_t *out = request->Pixels;
      for (int32_t y = request->Y; y < request->Y + request->Height; y++)
        for (int32_t x = request->X; x < request->X + request->Width; x++, out++)
          if (!PLAT_ReadWindowPixel(window, x, y, out)) *out = WINTEXT_White;
      return 1;
    }
    case WINTEXT_MsgGetView: {
      auto *view = reinterpret_cast<WINTEXT_View *>(lParam);
      view->Window = window;
      view->FastDraw = S().FastDraw;
      view->CloseEndsEngine = S().CloseEndsEngine;
      view->Maximised = S().Maximised;
      view->ClientWidth = S().ClientWidth;
      view->ClientHeight = S().ClientHeight;
      view->LineHeight = S().LineHeight;
      view->Position = S().Position;
      view->Maximum = S().Maximum;
      view->HasSurface = S().Surface != 0;
      view->HasFont = S().Font != 0;
      return 1;
    }
    default:
      break;
  }
  return WIN_ChildWindowProc(window, message, wParam, lParam);
}

uint32_t WINTEXT_OnPrint(const char *, uint32_t) {
  // One request waits at a time: the window's thread takes in every line added meanwhile.
  if (S().PrintPending.exchange(1)) return 1;
  const PLAT_Window window = S().WindowHandle;
  if (!window || !PLAT_PostMessage(window, WINTEXT_MsgNewText, 0, 0)) S().PrintPending = 0;
  return 1;
}

uint32_t WINTEXT_CreateWindow() {
  int32_t width = 0, height = 0;
  PLAT_GetClientSize(WIN_GetMainWindow(), &width, &height);
  height /= 5;
  const std::string title = "Drovik - Standard Window - Instance #" + std::to_string(KRN_GetInstanceNr());
  // The window's thread makes the window and runs its creation; the state it sets there is the
  // thread's from then on.
  const PLAT_Window window = WIN_CreateChildWindow(title.c_str(), WINTEXT_Style, WINTEXT_WindowProc, 0, 0, width, height);
  if (!window) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to create standard window.\n");
    return 0;
  }
  S().WindowHandle = window;
  return 1;
}

uint32_t WINTEXT_DestroyWindow() {
  const PLAT_Window window = S().WindowHandle.exchange(0);
  // Another thread's request is carried out by the window's thread (the platform sends it).
  return window ? PLAT_DestroyWindow(window) : 0;
}

uint32_t WINTEXT_Toggle() {
  const PLAT_Window window = S().WindowHandle;
  return window && PLAT_SendMessage(window, WINTEXT_MsgToggle, 0, 0) ? 1 : 0;
}

uint32_t WINTEXT_Scroll(uint32_t request) {
  const PLAT_Window window = S().WindowHandle;
  if (!window || !PLAT_IsWindow(window)) return 0;
  PLAT_SendMessage(window, WM_VSCROLL, request, 0);
  return 1;
}

uint32_t WINTEXT_SelectFont(const char *face, int32_t points) {
  const PLAT_Window window = S().WindowHandle;
  WINTEXT_FontRequest request{face, points};
  return window ? (uint32_t)PLAT_SendMessage(window, WINTEXT_MsgSetFont, 0, (intptr_t)&request) : 0;
}

uint32_t WINTEXT_ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t *pixels) {
  const PLAT_Window window = S().WindowHandle;
  if (!window || !pixels || width < 0 || height < 0) return 0;
  WINTEXT_PixelRequest request{x, y, width, height, pixels};
  return (uint32_t)PLAT_SendMessage(window, WINTEXT_MsgReadPixels, 0, (intptr_t)&request);
}

WINTEXT_View WINTEXT_GetView() {
  WINTEXT_View view{};
  const PLAT_Window window = S().WindowHandle;
  if (!window || !PLAT_SendMessage(window, WINTEXT_MsgGetView, 0, (intptr_t)&view)) {
    view = WINTEXT_View{};
    view.FastDraw = S().FastDraw;
    view.CloseEndsEngine = S().CloseEndsEngine;
  }
  return view;
}
