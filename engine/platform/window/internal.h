// Shared state of the window unit: the window table, classes and per-thread message queues,
// and the video service thread's entry points.
#pragma once
#include "platform/window/window.h"
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platwin {

struct Queue;

// A message sent from another thread, waiting for its result.
struct SentMessage {
  PLAT_Message Message{};
  intptr_t Result = 0;
  bool Done = false;
  Queue *Sender = nullptr;
};

// The message queue of one thread.
struct Queue {
  std::condition_variable Wake;
  std::deque<PLAT_Message> Posted;
  std::deque<SentMessage *> Sent;
  bool QuitPosted = false;
  int32_t QuitCode = 0;
  bool Alive = true;
};

struct WindowRecord {
  uint16_t Generation = 1;
  bool Used = false;
  std::string ClassName;
  PLAT_WindowProc Proc = nullptr;
  std::shared_ptr<Queue> Owner;
  PLAT_Window Parent = 0;
  std::vector<PLAT_Window> Children;
  uint32_t Style = 0, ExStyle = 0;
  int32_t X = 0, Y = 0, Width = 0, Height = 0;
  std::string Title;
  void *Native = nullptr;  // the video window, when the window has one of its own
  uint32_t NativeId = 0;
  bool NeedsPaint = false;
  int32_t Background = PLAT_NoBackground;
  // The rectangle to repaint gathered so far, and the one of the paint message being handled
  // (empty when right <= left).
  int32_t DirtyLeft = 0, DirtyTop = 0, DirtyRight = 0, DirtyBottom = 0;
  int32_t PaintLeft = 0, PaintTop = 0, PaintRight = 0, PaintBottom = 0;
  // The vertical scroll bar, and the thumb while the mouse drags it.
  int32_t ScrollMin = 0, ScrollMax = 0, ScrollPos = 0;
  bool Dragging = false;
  int32_t DragPos = 0;
  int32_t DragGrip = 0;  // where the mouse holds the thumb, from its top
  // Where a child window of its own stood before it was maximized over its parent's client area.
  bool Restorable = false;
  int32_t RestoreX = 0, RestoreY = 0, RestoreWidth = 0, RestoreHeight = 0;
};

struct ClassRecord {
  std::string Name;
  uint32_t Style = 0;
  PLAT_WindowProc Proc = nullptr;
  PLAT_Icon Icon = nullptr;
  uint32_t Cursor = PLAT_CursorArrow;
  int32_t Background = PLAT_NoBackground;
  uint32_t Windows = 0;
  bool BuiltIn = false;
};

struct State {
  std::mutex Lock;
  std::vector<WindowRecord> Slots;
  std::vector<ClassRecord> Classes;
  PLAT_Window Focus = 0;
  PLAT_Window Foreground = 0;
  uint32_t FocusNativeId = 0;  // the video window holding the keyboard focus, 0 for none
  uint32_t MenuCounter = 0;
};

// The one state, never destroyed (the video thread may still use it while the process ends).
State &G();
// With the lock held: the record of a live handle, else null.
WindowRecord *Find(PLAT_Window window);
// With the lock held: the top-level ancestor of a window (itself when it has no parent).
PLAT_Window RootOf(PLAT_Window window);
// With the lock held: the window whose video window has this id.
PLAT_Window FindByNativeId(uint32_t id);
// With the lock held: the nearest ancestor (or the window) with a video window, and the
// window's offset in it.
WindowRecord *NativeAncestor(PLAT_Window window, int32_t *offsetX, int32_t *offsetY);
// With the lock held: marks the window and its visible descendants for painting.
void MarkNeedsPaint(PLAT_Window window);
// With the lock held: adds the rectangle (client coordinates) to what the window repaints.
void MarkNeedsPaintRect(PLAT_Window window, int32_t left, int32_t top, int32_t right, int32_t bottom);
// With the lock held: the client size of a window (its scroll bar left out).
void ClientSizeLocked(const WindowRecord &record, int32_t *width, int32_t *height);
// The scroll bar of a window: where its parts lie, what a click at y asks for, drawing it.
struct ScrollBarParts {
  int32_t Top, Bottom;            // the track between the arrows
  int32_t ThumbTop, ThumbBottom;  // empty when the range is empty
};
ScrollBarParts ScrollBarLayout(int32_t height, int32_t minimum, int32_t maximum, int32_t position);
// The position for a thumb whose top is dragged to y.
int32_t ScrollBarPositionAt(int32_t height, int32_t minimum, int32_t maximum, int32_t y);
// Draws the bar of the window into its video window (on the video thread).
void DrawScrollBar(PLAT_Window window);
// Mouse events that land on a scroll bar: true when the bar took the event.
bool ScrollBarMouse(PLAT_Window window, uint32_t message, int32_t x, int32_t y);

// Video service thread. Run executes the task on that thread and waits for it; false when
// the video system is not available.
bool VideoRun(const std::function<void()> &task);
bool VideoAvailable();
struct NativeRequest {
  const char *Title;
  int32_t X, Y, Width, Height;
  bool Visible, Borderless, OpenGl, SkipTaskbar;
  PLAT_Icon Icon;
  uint32_t Cursor;
  // For an OpenGL window: runs on the video thread right before the window is made.
  void (*Prepare)(void *user);
  void *PrepareUser;
};
// An OpenGL window is made as asked or not at all; why not is then written to error.
void *VideoCreateWindow(const NativeRequest &request, uint32_t *id, std::string *error = nullptr);
void VideoDestroyWindow(void *native);
void VideoShowWindow(void *native, bool show, bool topmost);
void VideoSetTitle(void *native, const char *title);
void VideoFill(void *native, int32_t x, int32_t y, int32_t width, int32_t height, int32_t colour);
void VideoRaise(void *native);
void VideoResize(void *native, int32_t width, int32_t height);
void VideoMaximize(void *native, bool maximize);
// Moves the video window to the screen position and gives it the size.
void VideoPlace(void *native, int32_t x, int32_t y, int32_t width, int32_t height);

// Glyphs of the built-in 5 x 7 font: five column bytes (bit 0 at the top) per character from
// 32 to 126.
extern const uint8_t FontGlyphs[95][5];

}  // namespace platwin
