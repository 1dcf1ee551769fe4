// Windows for the engine: window classes, top-level and child windows, per-thread message
// queues with posted and sent messages, simple drawing and cursor control, over SDL2.
//
// One service thread owns the video system and its event pump; it turns device events into
// messages for the thread that made the window. A window belongs to the thread that created
// it: its procedure runs there, from that thread's message fetches or direct sends. Sending to
// a window of another thread waits until that thread fetches or peeks its messages.
#pragma once
#include <cstdint>

// 0 is no window; otherwise a slot number and a generation, so stale handles fail cleanly.
typedef uint32_t PLAT_Window;
typedef intptr_t (*PLAT_WindowProc)(PLAT_Window window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// A small picture used as a window-class icon; null when none.
typedef void *PLAT_Icon;

// Message numbers.
enum : uint32_t {
  WM_NULL = 0x0000,
  WM_CREATE = 0x0001,
  WM_DESTROY = 0x0002,
  WM_MOVE = 0x0003,
  WM_SIZE = 0x0005,
  WM_ACTIVATE = 0x0006,
  WM_SETFOCUS = 0x0007,
  WM_KILLFOCUS = 0x0008,
  WM_SETTEXT = 0x000C,
  WM_GETTEXT = 0x000D,
  WM_PAINT = 0x000F,
  WM_CLOSE = 0x0010,
  WM_QUIT = 0x0012,
  WM_KEYDOWN = 0x0100,
  WM_VSCROLL = 0x0115,
  WM_KEYUP = 0x0101,
  WM_CHAR = 0x0102,
  WM_MOUSEMOVE = 0x0200,
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  WM_MBUTTONDOWN = 0x0207,
  WM_MBUTTONUP = 0x0208,
  WM_MOUSEWHEEL = 0x020A,
  WM_MDICREATE = 0x0220,
  WM_MDIDESTROY = 0x0221,
  WM_MDIACTIVATE = 0x0222,
  WM_MDINEXT = 0x0224,
  WM_USER = 0x0400
};

// Window styles and extended styles.
enum : uint32_t {
  WS_OVERLAPPED = 0x00000000,
  WS_POPUP = 0x80000000,
  WS_CHILD = 0x40000000,
  WS_VISIBLE = 0x10000000,
  WS_CLIPCHILDREN = 0x02000000,
  WS_MAXIMIZE = 0x01000000,
  WS_CAPTION = 0x00C00000,
  WS_BORDER = 0x00800000,
  WS_SYSMENU = 0x00080000,
  WS_THICKFRAME = 0x00040000,
  WS_VSCROLL = 0x00200000,
  WS_MINIMIZEBOX = 0x00020000,
  WS_MAXIMIZEBOX = 0x00010000,
  WS_OVERLAPPEDWINDOW = 0x00CF0000,
  WS_EX_TOOLWINDOW = 0x00000080,
  WS_EX_CONTROLPARENT = 0x00010000,
  MDIS_ALLCHILDSTYLES = 0x0001,
  SS_CENTER = 0x0001
};

// Requests of WM_VSCROLL, in the low word of wParam. The high word holds the thumb position cut
// to 16 bits; for SB_THUMBPOSITION and SB_THUMBTRACK lParam carries it in full width.
enum : uint32_t {
  SB_LINEUP = 0,
  SB_LINEDOWN = 1,
  SB_PAGEUP = 2,
  SB_PAGEDOWN = 3,
  SB_THUMBPOSITION = 4,
  SB_THUMBTRACK = 5,
  SB_ENDSCROLL = 8
};
// WM_MOUSEWHEEL carries the wheel's turn in the high word of wParam as a signed 16-bit number:
// PLAT_WheelDelta a step, positive away from the user.
enum : int32_t { PLAT_WheelDelta = 120 };
// The width of a window's vertical scroll bar, at the right edge outside the client area.
enum : int32_t { PLAT_ScrollBarWidth = 16 };

// Class styles.
enum : uint32_t { CS_VREDRAW = 0x0001, CS_HREDRAW = 0x0002 };

// Activation states carried in the low word of WM_ACTIVATE's wParam.
enum : uint32_t { WA_INACTIVE = 0, WA_ACTIVE = 1 };

// Virtual key codes carried by WM_KEYDOWN and WM_KEYUP.
enum : uint32_t {
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_RETURN = 0x0D,
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_MENU = 0x12,
  VK_PAUSE = 0x13,
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_PRIOR = 0x21,
  VK_NEXT = 0x22,
  VK_END = 0x23,
  VK_HOME = 0x24,
  VK_LEFT = 0x25,
  VK_UP = 0x26,
  VK_RIGHT = 0x27,
  VK_DOWN = 0x28,
  VK_INSERT = 0x2D,
  VK_DELETE = 0x2E,
  VK_F1 = 0x70
};

// Class cursors.
enum : uint32_t { PLAT_CursorArrow = 0, PLAT_CursorCross = 1 };
// A class background of PLAT_NoBackground is left unpainted; otherwise 0xRRGGBB.
enum : int32_t { PLAT_NoBackground = -1 };

struct PLAT_WindowClass {
  const char *Name;
  uint32_t Style;
  PLAT_WindowProc Proc;
  PLAT_Icon Icon;
  uint32_t Cursor;
  int32_t Background;
};

// What WM_CREATE's lParam points to.
struct PLAT_CreateRecord {
  void *CreateParams;
  PLAT_Window Parent;
  int32_t X, Y, Width, Height;
  uint32_t Style, ExStyle;
  const char *Title;
  const char *ClassName;
};

// WM_MDICREATE's lParam: the child to make in an MDI client. A child made this way gets a
// pointer to this record as its creation parameters.
struct PLAT_MdiCreateRecord {
  const char *ClassName;
  const char *Title;
  void *Owner;
  int32_t X, Y, Width, Height;
  uint32_t Style;
  intptr_t Param;
};

// Creation parameters of an MDI client window.
struct PLAT_ClientCreateRecord {
  uint32_t WindowMenu;
  uint32_t FirstChildId;
};

struct PLAT_Message {
  PLAT_Window Window;
  uint32_t Message;
  uintptr_t WParam;
  intptr_t LParam;
};

// The 40-byte header of a device-independent bitmap, followed in memory by its colour table.
struct PLAT_BitmapInfoHeader {
  uint32_t Size;
  int32_t Width;
  int32_t Height;
  uint16_t Planes;
  uint16_t BitCount;
  uint32_t Compression;
  uint32_t SizeImage;
  int32_t XPelsPerMeter;
  int32_t YPelsPerMeter;
  uint32_t ClrUsed;
  uint32_t ClrImportant;
};
static_assert(sizeof(PLAT_BitmapInfoHeader) == 40, "bitmap header is 40 bytes");

// 1 when the video system is up (started on first use); 0 when it cannot be started.
uint32_t PLAT_WindowSystemAvailable();
// Ends the video system for good: its thread runs what is queued, closes the video windows
// still open and quits. Called before the process ends, while the libraries under it are
// still whole; afterwards the window calls that need video fail.
void PLAT_ShutdownWindowSystem();
// 1 once the connection to the display was lost under the program: the video thread stays parked
// inside the display library, holding its lock, so nothing may call into that library again, the
// libraries' own exit-time clean-up included.
uint32_t PLAT_DisplayLost();

// Window classes. Registering a name twice fails; unregistering fails while windows of the
// class exist. "MDICLIENT" and "STATIC" are always present.
uint32_t PLAT_RegisterClass(const PLAT_WindowClass *windowClass);
uint32_t PLAT_UnregisterClass(const char *name);
uint32_t PLAT_SetClassBackground(PLAT_Window window, int32_t colour);

// Windows. A window with no parent, or an MDI child with a size, gets a window of its own on
// the screen; other child windows are regions of their nearest such ancestor.
PLAT_Window PLAT_CreateWindow(uint32_t exStyle, const char *className, const char *title, uint32_t style, int32_t x,
                              int32_t y, int32_t width, int32_t height, PLAT_Window parent, uint32_t menu,
                              void *createParams);
uint32_t PLAT_DestroyWindow(PLAT_Window window);
uint32_t PLAT_IsWindow(PLAT_Window window);
PLAT_Window PLAT_GetParent(PLAT_Window window);
PLAT_WindowProc PLAT_SetWindowProc(PLAT_Window window, PLAT_WindowProc proc);
uint32_t PLAT_GetWindowRect(PLAT_Window window, int32_t *x, int32_t *y, int32_t *width, int32_t *height);
uint32_t PLAT_GetWindowText(PLAT_Window window, char *buffer, uint32_t size);
uint32_t PLAT_ShowWindow(PLAT_Window window, uint32_t show);
// Shows the window above every window that is not topmost.
uint32_t PLAT_SetWindowTopmost(PLAT_Window window);
// Paints the window at once when it needs painting.
uint32_t PLAT_UpdateWindow(PLAT_Window window);
PLAT_Window PLAT_SetFocus(PLAT_Window window);
PLAT_Window PLAT_GetFocus();
// The active top-level window, 0 when none of ours is.
PLAT_Window PLAT_GetForegroundWindow();
// The native window behind a window of its own (for making rendering contexts), else null.
void *PLAT_GetNativeWindow(PLAT_Window window);
// Resizes the window's client area; its procedure hears of the new size through WM_SIZE.
uint32_t PLAT_SetWindowSize(PLAT_Window window, int32_t width, int32_t height);
uint32_t PLAT_GetWindowStyle(PLAT_Window window, uint32_t *style);
// Sets the window's style bits; a window of its own is maximized or restored as WS_MAXIMIZE
// comes and goes: a child window over its parent's client area and back to where it stood, a
// top-level window by the window manager.
uint32_t PLAT_SetWindowStyle(PLAT_Window window, uint32_t style);
// Marks the window for painting and paints it at once when the caller's thread owns it.
uint32_t PLAT_RedrawWindow(PLAT_Window window);

// Windows that hold OpenGL contexts. X11 and EGL fix a window's visual when the window is made,
// so a window of its own is made again for each pixel format tried: on the video thread, prepare
// runs right before the new native window is made (it sets what fixes the visual), then the old
// one goes. 0, the old native window kept and the reason in reason, when the window has no native
// window of its own or no native window could be made for what prepare set.
uint32_t PLAT_RemakeOpenGlWindow(PLAT_Window window, void (*prepare)(void *user), void *user, char *reason,
                                 uint32_t reasonSize);
// Runs the task on the video thread and waits for it; 0 when the video system is not available.
uint32_t PLAT_RunOnVideoThread(void (*task)(void *user), void *user);
// The input devices take (1) or give back (0) the pointer, as an exclusive mouse does while it is
// acquired; the holds are counted. While the pointer is held, the video window with the keyboard
// focus takes the mouse's movements as relative motion (the pointer neither shows nor stops at
// an edge), unless the window has controls of its own (a scroll bar): there the pointer stays a
// pointer, so that its clicks reach the controls, and the devices still get every movement and
// button. 0 when the video system is not available.
uint32_t PLAT_HoldPointer(uint32_t hold);

// Messages.
intptr_t PLAT_SendMessage(PLAT_Window window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Window 0 posts to the calling thread.
uint32_t PLAT_PostMessage(PLAT_Window window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void PLAT_PostQuitMessage(int32_t exitCode);
// 1 for a message, 0 for WM_QUIT, -1 on a bad filter. The filter takes the window's messages
// and those of its descendants; 0 takes every message of the thread.
int32_t PLAT_GetMessage(PLAT_Message *message, PLAT_Window filter);
uint32_t PLAT_PeekMessage(PLAT_Message *message, PLAT_Window filter, uint32_t remove);
uint32_t PLAT_TranslateMessage(const PLAT_Message *message);
intptr_t PLAT_DispatchMessage(const PLAT_Message *message);
intptr_t PLAT_CallWindowProc(PLAT_WindowProc proc, PLAT_Window window, uint32_t message, uintptr_t wParam,
                             intptr_t lParam);
intptr_t PLAT_DefWindowProc(PLAT_Window window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t PLAT_DefFrameProc(PLAT_Window window, PLAT_Window client, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t PLAT_DefMDIChildProc(PLAT_Window window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Screen, menus, icons, cursor.
uint32_t PLAT_GetScreenSize(int32_t *width, int32_t *height);
uint32_t PLAT_CreateMenu();
uint32_t PLAT_DestroyMenu(uint32_t menu);
// Loads a BMP file as an icon of the given size; null when the file cannot be read.
PLAT_Icon PLAT_LoadIconFromFile(const char *path, int32_t width, int32_t height);
uint32_t PLAT_DestroyIcon(PLAT_Icon icon);
// Returns the new display count: the cursor shows while it is 0 or more.
int32_t PLAT_ShowCursor(uint32_t show);

// Drawing into a window. The bitmap is an uncompressed 8-bit picture with a 256-entry colour
// table of {blue, green, red, reserved} right behind the header and rows padded to 4 bytes;
// positive heights are bottom-up. 0 when nothing could be drawn.
uint32_t PLAT_StretchBitmap(PLAT_Window window, int32_t x, int32_t y, int32_t width, int32_t height,
                            const PLAT_BitmapInfoHeader *info, const void *pixels);
// Fills the rectangle with the background and writes one line of text, centred when asked.
uint32_t PLAT_DrawTextLine(PLAT_Window window, int32_t x, int32_t y, int32_t width, int32_t height, const char *text,
                           uint32_t textColour, uint32_t backColour, uint32_t centred);
// Reads one pixel (0xRRGGBB) of what the window shows.
uint32_t PLAT_ReadWindowPixel(PLAT_Window window, int32_t x, int32_t y, uint32_t *colour);

// Drawing contexts: a window's client area or an off-screen surface of 32-bit pixels, each
// with a selected font (0 is the default face, "System" at PLAT_DefaultFontHeight). Every call
// may come from any thread; what is drawn onto a window shows when its painting ends (or when
// the context is released).
typedef uint32_t PLAT_Dc;
typedef uint32_t PLAT_Font;
struct PLAT_TextMetrics;
// The client area of the window, unclipped.
PLAT_Dc PLAT_GetDc(PLAT_Window window);
// An off-screen surface of that size, white; 0 for a size below 1 or above 16384.
PLAT_Dc PLAT_CreateMemoryDc(int32_t width, int32_t height);
uint32_t PLAT_ReleaseDc(PLAT_Dc dc);
// Selects the font and answers the one selected before (0: the default face); PLAT_NoFont for a
// stale context.
constexpr PLAT_Font PLAT_NoFont = 0xFFFFFFFF;
PLAT_Font PLAT_SelectFont(PLAT_Dc dc, PLAT_Font font);
uint32_t PLAT_GetDcTextMetrics(PLAT_Dc dc, PLAT_TextMetrics *metrics);
// Vertical pixels per inch of what the context draws on.
int32_t PLAT_GetDcPixelsPerInch(PLAT_Dc dc);
uint32_t PLAT_FillDcRect(PLAT_Dc dc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour);
// One line of text in the selected font, its cell's top-left corner at (x, y); cut at the edges.
uint32_t PLAT_DrawDcText(PLAT_Dc dc, int32_t x, int32_t y, const char *text, uint32_t colour);
// Copies width x height pixels from (sx, sy) of the source to (x, y) of the target in one block.
uint32_t PLAT_CopyDc(PLAT_Dc target, int32_t x, int32_t y, int32_t width, int32_t height, PLAT_Dc source, int32_t sx,
                     int32_t sy);
// Reads one pixel (0xRRGGBB) of a context.
uint32_t PLAT_ReadDcPixel(PLAT_Dc dc, int32_t x, int32_t y, uint32_t *colour);

// Painting. The rectangle to repaint gathers what was marked since the last paint; BeginPaint
// takes it and gives a context of the window clipped to it, EndPaint shows what was drawn.
struct PLAT_PaintRecord {
  PLAT_Dc Dc;
  int32_t Left, Top, Right, Bottom;
};
uint32_t PLAT_BeginPaint(PLAT_Window window, PLAT_PaintRecord *paint);
uint32_t PLAT_EndPaint(PLAT_Window window, PLAT_PaintRecord *paint);
// Marks the whole client area for repainting, without painting now.
uint32_t PLAT_InvalidateWindow(PLAT_Window window);
uint32_t PLAT_GetClientSize(PLAT_Window window, int32_t *width, int32_t *height);
// Moves the client area's pixels down by dy (up when negative) and marks the uncovered strip
// for repainting.
uint32_t PLAT_ScrollWindow(PLAT_Window window, int32_t dy);

// The vertical scroll bar of a window with WS_VSCROLL: a range, a position kept inside it, and
// line, page and thumb requests from the mouse as WM_VSCROLL. Positions are full 32-bit values.
uint32_t PLAT_SetScrollRange(PLAT_Window window, int32_t minimum, int32_t maximum, uint32_t redraw);
// Answers the position before.
int32_t PLAT_SetScrollPos(PLAT_Window window, int32_t position, uint32_t redraw);
uint32_t PLAT_GetScrollInfo(PLAT_Window window, int32_t *minimum, int32_t *maximum, int32_t *position);

// Device events pushed into the event pump as if the user had made them (for tools and tests).
enum : uint32_t {
  PLAT_EventClose = 1,        // the window's close button
  PLAT_EventQuit = 2,         // the session asks the program to quit
  PLAT_EventFocusGained = 3,  // the window gets the keyboard focus
  PLAT_EventFocusLost = 4,
  PLAT_EventKeyDown = 5,  // code: a virtual key code
  PLAT_EventKeyUp = 6,
  PLAT_EventWheel = 7,       // code: signed wheel steps, positive away from the user
  PLAT_EventButtonDown = 8,  // code: the left button at x | y << 16 of the window
  PLAT_EventButtonUp = 9,
  PLAT_EventMouseMove = 10
};
uint32_t PLAT_PushWindowEvent(PLAT_Window window, uint32_t event, uint32_t code);
