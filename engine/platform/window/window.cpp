// Windows and their messages: the window table, window classes, per-thread message queues,
// sending and posting, the default procedures and the built-in MDI client and static classes.
#include "platform/window/internal.h"
#include <algorithm>
#include <cstring>

using namespace platwin;

namespace {

// A private message: a window asked by another thread to destroy itself.
constexpr uint32_t DestroyRequest = 0x7FF0;

// Both procedures are declared here because AddBuiltInClasses stores their addresses before either
// is defined.
intptr_t ClientProc(PLAT_Window window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t StaticProc(PLAT_Window window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// The calling thread's queue; when the thread ends, senders waiting on it are released and
// the windows it still owns are removed without further messages.
struct QueueHolder {
  // Window records hold this same pointer as their Owner, so comparing the two tells whether the
  // calling thread owns a window. Shared ownership keeps the queue valid for a record or a poster
  // that still holds it after the thread ends.
  std::shared_ptr<Queue> Own = std::make_shared<Queue>();
  ~QueueHolder();
};
thread_local QueueHolder MyQueue;

std::vector<void *> ReleaseWindowsLocked(const std::vector<PLAT_Window> &windows);

QueueHolder::~QueueHolder() {
  std::vector<void *> natives;
  {
    std::lock_guard<std::mutex> lock(G().Lock);
    // Cleared under the lock, so a later send or post sees it and returns 0 instead of queueing
    // for a thread that will fetch nothing more.
    Own->Alive = false;
    // Each entry points at a SentMessage on the stack of a waiting sender. Setting Done with
    // result 0 lets that sender return; without it the sender would wait for good.
    for (SentMessage *sent : Own->Sent) {
      sent->Result = 0;
      sent->Done = true;
      sent->Sender->Wake.notify_all();
    }
    Own->Sent.clear();
    std::vector<PLAT_Window> orphans;
    for (size_t i = 0; i < G().Slots.size(); ++i) {
      WindowRecord &record = G().Slots[i];
      // A handle carries the generation in its upper 16 bits and the slot index plus one in its
      // lower 16: slot 4 in generation 3 is 0x30005.
      if (record.Used && record.Owner == Own) orphans.push_back((PLAT_Window)((record.Generation << 16) | (i + 1)));
    }
    natives = ReleaseWindowsLocked(orphans);
  }
  for (void *native : natives) VideoDestroyWindow(native);
}

// Names are compared exactly, case included. The caller holds the lock, and the result points into
// Classes, so it is good only until a class is added or erased.
ClassRecord *FindClassLocked(const char *name) {
  if (!name) return nullptr;
  for (ClassRecord &c : G().Classes)
    if (c.Name == name) return &c;
  return nullptr;
}

// Takes the state as an argument because it runs inside the initializer of G(); calling G() from
// here would enter that initialization again.
void AddBuiltInClasses(State &state) {
  ClassRecord client;
  client.Name = "MDICLIENT";
  client.Proc = ClientProc;
  client.BuiltIn = true;
  state.Classes.push_back(client);
  ClassRecord text;
  text.Name = "STATIC";
  text.Proc = StaticProc;
  text.BuiltIn = true;
  state.Classes.push_back(text);
}

// The inverse of the lookup in Find. Adding one to the index keeps 0 free to mean "no window".
PLAT_Window HandleOf(size_t index) { return (PLAT_Window)((G().Slots[index].Generation << 16) | (index + 1)); }

// Climbs the parent links from window until it meets ancestor. A dead handle on the way, or a
// chain of 256 links without a match, counts as not related.
bool IsDescendantOrSelf(PLAT_Window window, PLAT_Window ancestor) {
  for (int depth = 0; window && depth < 256; ++depth) {
    if (window == ancestor) return true;
    WindowRecord *record = Find(window);
    if (!record) return false;
    window = record->Parent;
  }
  return false;
}

// Filter 0 lets everything through; any other filter takes that window and its whole subtree.
bool Matches(PLAT_Window window, PLAT_Window filter) { return filter == 0 || IsDescendantOrSelf(window, filter); }

// One hidden ancestor is enough to hide a window. Handle 0 passes at once, which is how the climb
// ends successfully above a top-level window.
bool VisibleLocked(PLAT_Window window) {
  for (int depth = 0; window && depth < 256; ++depth) {
    WindowRecord *record = Find(window);
    if (!record || !(record->Style & WS_VISIBLE)) return false;
    window = record->Parent;
  }
  return true;
}

// Frees the records of the given windows (already told, or not to be told); returns their
// video windows for the caller to destroy outside the lock.
std::vector<void *> ReleaseWindowsLocked(const std::vector<PLAT_Window> &windows) {
  std::vector<void *> natives;
  State &state = G();
  for (PLAT_Window window : windows) {
    WindowRecord *record = Find(window);
    // A handle already released no longer matches its slot's generation, so a repeated entry is
    // skipped and the class count is not lowered twice.
    if (!record) continue;
    // The handle is taken out of the parent's list, so the parent never walks to a freed child. If
    // the parent was released earlier, Find returns null and there is nothing to unlink.
    if (WindowRecord *parent = Find(record->Parent)) {
      auto &siblings = parent->Children;
      siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
    }
    // Balances the increment made in PLAT_CreateWindow; PLAT_UnregisterClass refuses a class until
    // this count is back to zero.
    if (ClassRecord *c = FindClassLocked(record->ClassName.c_str())) c->Windows--;
    if (record->Native) natives.push_back(record->Native);
    if (state.Focus == window) state.Focus = 0;
    if (state.Foreground == window) state.Foreground = 0;
    // The next generation is worked out before the record is reset and put back afterwards, so old
    // handles to this slot stop matching once it is reused. After 0xFFFF it goes to 1, skipping 0.
    uint16_t generation = (uint16_t)(record->Generation + 1);
    if (generation == 0) generation = 1;
    *record = WindowRecord();
    record->Generation = generation;
  }
  return natives;
}

// With the lock held: what the window's native window is made from (its place on the screen, its
// size, title, visibility and class look). The title stays the caller's to fill.
NativeRequest NativeRequestLocked(PLAT_Window window) {
  // The result of Find is used unchecked: the caller must pass a live window.
  const WindowRecord &record = *Find(window);
  const ClassRecord *c = FindClassLocked(record.ClassName.c_str());
  // Stored positions are relative to the parent, so the ancestors' positions are added up. A child
  // at (10, 20) in a top-level window at (100, 50) is requested at (110, 70).
  int32_t ax = record.X, ay = record.Y;
  for (PLAT_Window p = record.Parent; p;) {
    WindowRecord *pr = Find(p);
    if (!pr) break;
    ax += pr->X;
    ay += pr->Y;
    p = pr->Parent;
  }
  NativeRequest request{};
  request.X = ax;
  request.Y = ay;
  // A window may be recorded with zero size, but its native window is asked for with at least 1 by
  // 1.
  request.Width = std::max(record.Width, 1);
  request.Height = std::max(record.Height, 1);
  // A child whose own style says visible is still made hidden when one of its ancestors is hidden.
  request.Visible = (record.Style & WS_VISIBLE) != 0 && (!record.Parent || VisibleLocked(record.Parent));
  request.Borderless = !record.Parent && !(record.Style & WS_CAPTION);
  request.SkipTaskbar = (record.ExStyle & WS_EX_TOOLWINDOW) != 0;
  // Icon and cursor are read from the class whenever a native window is made, unlike the procedure
  // and background, which the record copies at creation.
  request.Icon = c ? c->Icon : nullptr;
  request.Cursor = c ? c->Cursor : PLAT_CursorArrow;
  return request;
}

// Lists each parent before its children. PLAT_DestroyWindow relies on that order for its messages
// and on the reverse of it for the release.
void CollectTree(PLAT_Window window, std::vector<PLAT_Window> &out) {
  WindowRecord *record = Find(window);
  if (!record) return;
  out.push_back(window);
  std::vector<PLAT_Window> children = record->Children;
  for (PLAT_Window child : children) CollectTree(child, out);
}

// Calls the window's procedure on the calling thread. A paint message clears the window's
// paint request first and fills its class background.
intptr_t CallProcFor(PLAT_Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Runs on the owning thread, so PLAT_DestroyWindow finds the window to be its own and does the
  // work. Its result travels back to the thread that sent the request.
  if (message == DestroyRequest) return PLAT_DestroyWindow(window);
  PLAT_WindowProc proc = nullptr;
  int32_t background = PLAT_NoBackground;
  void *native = nullptr;
  int32_t ox = 0, oy = 0, width = 0, height = 0;
  {
    std::lock_guard<std::mutex> lock(G().Lock);
    WindowRecord *record = Find(window);
    // The window may have been destroyed while the message sat in a queue; such a message is
    // dropped with result 0.
    if (!record) return 0;
    proc = record->Proc;
    if (message == WM_PAINT) {
      // Cleared before the procedure runs, so that a repaint asked for during painting makes a new
      // request instead of being wiped afterwards.
      record->NeedsPaint = false;
      // The gathered dirty rectangle becomes the one being painted, and the dirty one is emptied
      // so that later marks start afresh.
      record->PaintLeft = record->DirtyLeft;
      record->PaintTop = record->DirtyTop;
      record->PaintRight = record->DirtyRight;
      record->PaintBottom = record->DirtyBottom;
      record->DirtyLeft = record->DirtyTop = record->DirtyRight = record->DirtyBottom = 0;
      background = record->Background;
      width = record->Width;
      height = record->Height;
      // A window without a native window is drawn into that of its nearest ancestor which has one;
      // ox and oy are its place inside it.
      if (WindowRecord *host = NativeAncestor(window, &ox, &oy)) native = host->Native;
    }
  }
  // The fill covers the whole window, not just the dirty rectangle. From here on the lock must be
  // free, because procedures call functions that take it and the mutex is not recursive.
  if (native && background != PLAT_NoBackground) VideoFill(native, ox, oy, width, height, background);
  return proc ? proc(window, message, wParam, lParam) : 0;
}

// Fetches the next message for the calling thread: sent messages are handled first, then
// posted messages, the quit request and paint requests, in that order.
int32_t Fetch(PLAT_Message *out, PLAT_Window filter, bool remove, bool wait) {
  // Results are 1 for a message, 0 for quit, -1 for a filter window that does not exist and 2 for
  // nothing found when not waiting.
  std::shared_ptr<Queue> self = MyQueue.Own;
  std::unique_lock<std::mutex> lock(G().Lock);
  for (;;) {
    // Tested again on each round, since the filter window can be destroyed while a sent message is
    // handled or while the thread waits.
    if (filter && !Find(filter)) return -1;
    // Sent messages run whatever the filter or the remove flag says, because another thread is
    // blocked until they are answered.
    if (!self->Sent.empty()) {
      SentMessage *sent = self->Sent.front();
      self->Sent.pop_front();
      lock.unlock();
      intptr_t result =
          CallProcFor(sent->Message.Window, sent->Message.Message, sent->Message.WParam, sent->Message.LParam);
      lock.lock();
      // The entry lives on the sender's stack. Once Done is set and the lock is let go, the sender
      // may return, so the entry must not be touched after that.
      sent->Result = result;
      sent->Done = true;
      sent->Sender->Wake.notify_all();
      // The lock was free during the call, so everything is looked at again from the start.
      continue;
    }
    for (auto it = self->Posted.begin(); it != self->Posted.end(); ++it) {
      // The oldest match wins and entries that do not match stay in order. A posted WM_QUIT passes
      // any filter, while a message for window 0 is found only when there is no filter.
      if (it->Message == WM_QUIT || Matches(it->Window, filter) || (filter == 0 && it->Window == 0)) {
        if (out) *out = *it;
        bool quit = it->Message == WM_QUIT;
        if (remove) self->Posted.erase(it);
        return quit ? 0 : 1;
      }
    }
    // Reached only when no posted message matches, so posted work comes before quitting. A peek
    // without removal leaves the flag set for the next call.
    if (self->QuitPosted) {
      if (out) *out = PLAT_Message{0, WM_QUIT, (uintptr_t)(intptr_t)self->QuitCode, 0};
      if (remove) self->QuitPosted = false;
      return 0;
    }
    // Paint requests are not queue entries but flags on the records, served in slot order.
    // Fetching does not clear the flag, whatever remove says; CallProcFor does. A loop that never
    // dispatches the message gets it again and again.
    for (size_t i = 0; i < G().Slots.size(); ++i) {
      WindowRecord &record = G().Slots[i];
      if (record.Used && record.NeedsPaint && record.Owner == self && Matches(HandleOf(i), filter)) {
        if (out) *out = PLAT_Message{HandleOf(i), WM_PAINT, 0, 0};
        return 1;
      }
    }
    if (!wait) return 2;
    // The wait gives up the lock while sleeping. Posts, sends, paint marks and finished replies
    // all signal the same condition, so each wake just repeats the search.
    self->Wake.wait(lock);
  }
}

// The MDI client: makes the children and cycles the keyboard focus through them.
intptr_t ClientProc(PLAT_Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case WM_MDICREATE: {
      // The same record is passed on as the creation parameter, so the new child's WM_CREATE can
      // reach it.
      auto *create = reinterpret_cast<PLAT_MdiCreateRecord *>(lParam);
      if (!create) return 0;
      return (intptr_t)PLAT_CreateWindow(0, create->ClassName, create->Title, create->Style | WS_CHILD, create->X,
                                         create->Y, create->Width, create->Height, window, 0, create);
    }
    case WM_MDIDESTROY:
      return PLAT_DestroyWindow((PLAT_Window)wParam);
    case WM_MDINEXT: {
      PLAT_Window next = 0;
      void *native = nullptr;
      {
        std::lock_guard<std::mutex> lock(G().Lock);
        WindowRecord *client = Find(window);
        if (!client || client->Children.empty()) return 0;
        const auto &children = client->Children;
        // Starts at the last child, so when none holds the focus the next one is the first. With
        // three children and the focus inside index 2, (2 + 1) % 3 also gives 0.
        size_t current = children.size() - 1;
        for (size_t i = 0; i < children.size(); ++i)
          if (IsDescendantOrSelf(G().Focus, children[i])) current = i;
        next = children[(current + 1) % children.size()];
        if (WindowRecord *record = Find(next)) native = record->Native;
      }
      // Done after the lock is released; PLAT_SetFocus takes the lock itself and would block if it
      // were still held.
      if (native) VideoRaise(native);
      PLAT_SetFocus(next);
      return 0;
    }
    default:
      return PLAT_DefWindowProc(window, message, wParam, lParam);
  }
}

void PaintStatic(PLAT_Window window) {
  // Room for 255 bytes and the closing zero; PLAT_GetWindowText cuts a longer title.
  char text[256];
  PLAT_GetWindowText(window, text, sizeof text);
  int32_t x, y, width, height;
  if (!PLAT_GetWindowRect(window, &x, &y, &width, &height)) return;
  // Stays 0, meaning not centred, if the window has gone by the time its style is read.
  uint32_t style = 0;
  {
    std::lock_guard<std::mutex> lock(G().Lock);
    if (WindowRecord *record = Find(window)) style = record->Style;
  }
  PLAT_DrawTextLine(window, 0, 0, width, height, text, 0x000000, 0xC0C0C0, (style & SS_CENTER) != 0);
}

// A static text control: one line of text, drawn whenever it is made, set or painted.
intptr_t StaticProc(PLAT_Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case WM_CREATE:
    case WM_PAINT:
      PaintStatic(window);
      return 0;
    case WM_SETTEXT: {
      // The default procedure stores the new title first, because PaintStatic reads the text back
      // from the record.
      intptr_t result = PLAT_DefWindowProc(window, message, wParam, lParam);
      PaintStatic(window);
      return result;
    }
    default:
      return PLAT_DefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace

namespace platwin {

State &G() {
  // Made once, on first use, even if several threads arrive together. It is never deleted, so
  // queue destructors that run during shutdown still find the window table.
  static State *state = [] {
    State *s = new State;
    AddBuiltInClasses(*s);
    return s;
  }();
  return *state;
}

// Handle 0x30005 leads to slot 4 and is accepted only while that slot is used and in generation 3.
// The caller holds the lock and must not keep the pointer across a release of the lock or growth
// of the table.
WindowRecord *Find(PLAT_Window window) {
  uint32_t index = (window & 0xFFFF);
  if (index == 0 || index > G().Slots.size()) return nullptr;
  WindowRecord &record = G().Slots[index - 1];
  if (!record.Used || record.Generation != (window >> 16)) return nullptr;
  return &record;
}

// Returns 0 when the window or one of its ancestors is gone, or when no top is reached within 256
// levels.
PLAT_Window RootOf(PLAT_Window window) {
  for (int depth = 0; depth < 256; ++depth) {
    WindowRecord *record = Find(window);
    if (!record) return 0;
    if (!record->Parent) return window;
    window = record->Parent;
  }
  return 0;
}

PLAT_Window FindByNativeId(uint32_t id) {
  // Id 0 is turned away before the search and finds no window.
  if (!id) return 0;
  for (size_t i = 0; i < G().Slots.size(); ++i)
    if (G().Slots[i].Used && G().Slots[i].NativeId == id) return HandleOf(i);
  return 0;
}

// The native window's own position is left out, as it is the origin. A plain child at (10, 20)
// inside a plain parent at (5, 5) of a native frame gives offsets (15, 25). The offsets are
// written only on success.
WindowRecord *NativeAncestor(PLAT_Window window, int32_t *offsetX, int32_t *offsetY) {
  int32_t x = 0, y = 0;
  for (int depth = 0; depth < 256; ++depth) {
    WindowRecord *record = Find(window);
    if (!record) return nullptr;
    if (record->Native) {
      *offsetX = x;
      *offsetY = y;
      return record;
    }
    x += record->X;
    y += record->Y;
    window = record->Parent;
  }
  return nullptr;
}

void ClientSizeLocked(const WindowRecord &record, int32_t *width, int32_t *height) {
  int32_t w = record.Width;
  // The scroll bar is taken out of the width, which stops at 0 in a window narrower than the bar.
  if (record.Style & WS_VSCROLL) w = std::max(w - PLAT_ScrollBarWidth, 0);
  if (width) *width = w;
  if (height) *height = record.Height;
}

void MarkNeedsPaintRect(PLAT_Window window, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  WindowRecord *record = Find(window);
  // A hidden window gets no request; showing it marks it in full.
  if (!record || !VisibleLocked(window)) return;
  int32_t width, height;
  ClientSizeLocked(*record, &width, &height);
  // The rectangle is clipped to the client area, and if nothing is left no paint is asked for.
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, width);
  bottom = std::min(bottom, height);
  if (right <= left || bottom <= top) return;
  // An empty dirty rectangle is replaced, not joined: a union with (0, 0, 0, 0) would stretch the
  // new one to the top left corner.
  if (record->DirtyRight <= record->DirtyLeft || record->DirtyBottom <= record->DirtyTop) {
    record->DirtyLeft = left;
    record->DirtyTop = top;
    record->DirtyRight = right;
    record->DirtyBottom = bottom;
  } else {
    // One bounding rectangle is kept. (10, 10, 20, 20) joined with (50, 50, 60, 60) gives (10, 10,
    // 60, 60), including the area between them.
    record->DirtyLeft = std::min(record->DirtyLeft, left);
    record->DirtyTop = std::min(record->DirtyTop, top);
    record->DirtyRight = std::max(record->DirtyRight, right);
    record->DirtyBottom = std::max(record->DirtyBottom, bottom);
  }
  record->NeedsPaint = true;
  if (record->Owner) record->Owner->Wake.notify_all();
}

void MarkNeedsPaint(PLAT_Window window) {
  WindowRecord *record = Find(window);
  if (!record || !VisibleLocked(window)) return;
  record->NeedsPaint = true;
  // The whole client area replaces whatever was dirty before. Unlike MarkNeedsPaintRect, this asks
  // for a paint even when that area is empty.
  ClientSizeLocked(*record, &record->DirtyRight, &record->DirtyBottom);
  record->DirtyLeft = record->DirtyTop = 0;
  if (record->Owner) record->Owner->Wake.notify_all();
  std::vector<PLAT_Window> children = record->Children;
  for (PLAT_Window child : children) {
    WindowRecord *c = Find(child);
    // Children without a native window are drawn on the same surface, where this window's
    // background fill would cover them, so they are marked too. Children with a native window have
    // a surface of their own.
    if (c && !c->Native) MarkNeedsPaint(child);
  }
}

}  // namespace platwin

uint32_t PLAT_RegisterClass(const PLAT_WindowClass *windowClass) {
  if (!windowClass || !windowClass->Name || !windowClass->Name[0] || !windowClass->Proc) return 0;
  std::lock_guard<std::mutex> lock(G().Lock);
  // Names must be unique, so the built-in class names cannot be registered again.
  if (FindClassLocked(windowClass->Name)) return 0;
  ClassRecord c;
  c.Name = windowClass->Name;
  c.Style = windowClass->Style;
  c.Proc = windowClass->Proc;
  c.Icon = windowClass->Icon;
  c.Cursor = windowClass->Cursor;
  c.Background = windowClass->Background;
  G().Classes.push_back(c);
  return 1;
}

uint32_t PLAT_UnregisterClass(const char *name) {
  std::lock_guard<std::mutex> lock(G().Lock);
  ClassRecord *c = FindClassLocked(name);
  // A class stays while it is built in or while windows of it exist, since their records look it
  // up by name.
  if (!c || c->BuiltIn || c->Windows) return 0;
  // The pointer is turned into an index for the erase. Later classes move down one place, which
  // does not disturb the windows because they refer to classes by name.
  G().Classes.erase(G().Classes.begin() + (c - G().Classes.data()));
  return 1;
}

uint32_t PLAT_SetClassBackground(PLAT_Window window, int32_t colour) {
  std::lock_guard<std::mutex> lock(G().Lock);
  WindowRecord *record = Find(window);
  if (!record) return 0;
  // Changes only this window's copy; the class and its other windows keep theirs. No repaint is
  // asked for, so the colour shows at the next WM_PAINT.
  record->Background = colour;
  return 1;
}

PLAT_Window PLAT_CreateWindow(uint32_t exStyle, const char *className, const char *title, uint32_t style, int32_t x,
                              int32_t y, int32_t width, int32_t height, PLAT_Window parent, uint32_t menu,
                              void *createParams) {
  (void)menu;
  // The calling thread becomes the owner: its queue receives the window's messages and its end
  // removes the window.
  std::shared_ptr<Queue> self = MyQueue.Own;
  PLAT_Window window = 0;
  NativeRequest request{};
  bool needsNative = false;
  {
    std::lock_guard<std::mutex> lock(G().Lock);
    ClassRecord *c = FindClassLocked(className);
    if (!c) return 0;
    WindowRecord *parentRecord = nullptr;
    if (parent && !(parentRecord = Find(parent))) return 0;
    // The slot index plus one must fit in 16 bits of the handle, so the table stops growing at
    // 65535 slots. Beyond that a window can be made only in a freed slot.
    if (G().Slots.size() >= 0xFFFF) {
      bool free = false;
      for (auto &slot : G().Slots) free = free || !slot.Used;
      if (!free) return 0;
    }
    // Top-level windows get a native window, and so do direct children of an MDI client if their
    // size is positive. All other windows are drawn into an ancestor's.
    needsNative = !parentRecord || (parentRecord->ClassName == "MDICLIENT" && width > 0 && height > 0);
    size_t index = 0;
    while (index < G().Slots.size() && G().Slots[index].Used) ++index;
    if (index == G().Slots.size()) {
      G().Slots.emplace_back();
      parentRecord = parent ? Find(parent) : nullptr;  // the table may have moved
      c = FindClassLocked(className);
    }
    WindowRecord &record = G().Slots[index];
    // The fields are set one by one, not by assigning a fresh record, so that the generation left
    // by the slot's last release is kept and old handles stay dead.
    record.Used = true;
    record.ClassName = c->Name;
    record.Proc = c->Proc;
    record.Owner = self;
    record.Parent = parent;
    record.Style = style;
    record.ExStyle = exStyle;
    record.X = x;
    record.Y = y;
    record.Width = width;
    record.Height = height;
    record.Title = title ? title : "";
    record.Background = c->Background;
    c->Windows++;
    window = HandleOf(index);
    // New children go to the end of the list, which is the order WM_MDINEXT cycles through.
    if (parentRecord) parentRecord->Children.push_back(window);
    // Windows are drawn through their surfaces, which an OpenGL window does not show on every
    // display, so a window is made for OpenGL only when asked (PLAT_RemakeOpenGlWindow).
    if (needsNative) request = NativeRequestLocked(window);
  }
  if (needsNative) {
    // The request holds only a pointer, so this copy has to live until VideoCreateWindow returns.
    std::string titleCopy = title ? title : "";
    request.Title = titleCopy.c_str();
    uint32_t id = 0;
    void *native = VideoCreateWindow(request, &id);
    std::lock_guard<std::mutex> lock(G().Lock);
    if (!native) {
      // The record is dropped without WM_DESTROY, as the procedure has not yet been told of the
      // window.
      ReleaseWindowsLocked({window});
      return 0;
    }
    // Looked up afresh, because another thread may have grown the table while the lock was free.
    WindowRecord *record = Find(window);
    record->Native = native;
    record->NativeId = id;
  }
  PLAT_CreateRecord create{createParams, parent, x, y, width, height, style, exStyle, title, className};
  // The record passed in lParam is a local, valid only during this call. A result of -1 refuses
  // the window, which is then destroyed in the normal way, WM_DESTROY included.
  if (CallProcFor(window, WM_CREATE, 0, (intptr_t)&create) == -1) {
    PLAT_DestroyWindow(window);
    return 0;
  }
  std::lock_guard<std::mutex> lock(G().Lock);
  // The procedure may have destroyed its own window while handling WM_CREATE.
  if (!Find(window)) return 0;
  MarkNeedsPaint(window);
  return window;
}

uint32_t PLAT_DestroyWindow(PLAT_Window window) {
  std::vector<PLAT_Window> tree;
  bool own = false;
  {
    std::lock_guard<std::mutex> lock(G().Lock);
    WindowRecord *record = Find(window);
    if (!record) return 0;
    own = record->Owner == MyQueue.Own;
    if (own) CollectTree(window, tree);
  }
  // Only the owning thread destroys a window; another thread asks it and waits.
  if (!own) return PLAT_SendMessage(window, DestroyRequest, 0, 0) != 0;
  // Parents hear first, and every record in the tree is still in place, so the procedures can go
  // on asking about their windows. A window already destroyed by an earlier procedure is passed
  // over by CallProcFor.
  for (PLAT_Window w : tree) CallProcFor(w, WM_DESTROY, 0, 0);
  std::vector<void *> natives;
  {
    std::lock_guard<std::mutex> lock(G().Lock);
    // The reversed list releases children before parents, so each child can still be unlinked and
    // native children are destroyed before the native windows above them.
    natives = ReleaseWindowsLocked(std::vector<PLAT_Window>(tree.rbegin(), tree.rend()));
  }
  for (void *native : natives) VideoDestroyWindow(native);
  return 1;
}

uint32_t PLAT_IsWindow(PLAT_Window window) {
  std::lock_guard<std::mutex> lock(G().Lock);
  return Find(window) != nullptr;
}

PLAT_Window PLAT_GetParent(PLAT_Window window) {
  std::lock_guard<std::mutex> lock(G().Lock);
  WindowRecord *record = Find(window);
  return record ? record->Parent : 0;
}

PLAT_WindowProc PLAT_SetWindowProc(PLAT_Window window, PLAT_WindowProc proc) {
  std::lock_guard<std::mutex> lock(G().Lock);
  WindowRecord *record = Find(window);
  // A null procedure is refused, leaving the old one in place. The returned old procedure can be
  // chained to with PLAT_CallWindowProc.
  if (!record || !proc) return nullptr;
  PLAT_WindowProc old = record->Proc;
  record->Proc = proc;
  return old;
}

uint32_t PLAT_GetWindowRect(PLAT_Window window, int32_t *x, int32_t *y, int32_t *width, int32_t *height) {
  std::lock_guard<std::mutex> lock(G().Lock);
  WindowRecord *record = Find(window);
  if (!record) return 0;
  // The position is given as stored: relative to the parent for a child, not to the screen.
  if (x) *x = record->X;
  if (y) *y = record->Y;
  if (width) *width = record->Width;
  if (height) *height = record->Height;
  return 1;
}

uint32_t PLAT_GetWindowText(PLAT_Window window, char *buffer, uint32_t size) {
  if (!buffer || !size) return 0;
  std::lock_guard<std::mutex> lock(G().Lock);
  WindowRecord *record = Find(window);
  // The buffer is ended at once, so the caller gets an empty string even for a window that is
  // gone.
  buffer[0] = 0;
  if (!record) return 0;
  // One byte is kept for the closing zero: a title of 10 bytes in a buffer of 8 gives 7 bytes and
  // a result of 7.
  size_t n = std::min<size_t>(record->Title.size(), size - 1);
  std::memcpy(buffer, record->Title.data(), n);
  buffer[n] = 0;
  return (uint32_t)n;
}

uint32_t PLAT_ShowWindow(PLAT_Window window, uint32_t show) {
  void *native = nullptr;
  {
    std::lock_guard<std::mutex> lock(G().Lock);
    WindowRecord *record = Find(window);
    if (!record) return 0;
    if (show)
      record->Style |= WS_VISIBLE;
    else
      record->Style &= ~WS_VISIBLE;
    native = record->Native;
    // Must follow the style change, because MarkNeedsPaint ignores a window without WS_VISIBLE.
    if (show) MarkNeedsPaint(window);
  }
  if (native) VideoShowWindow(native, show != 0, false);
  return 1;
}

uint32_t PLAT_SetWindowTopmost(PLAT_Window window) {
  void *native = nullptr;
  {
    std::lock_guard<std::mutex> lock(G().Lock);
    WindowRecord *record = Find(window);
    if (!record) return 0;
    // Raising to topmost also shows the window, so the style is set to agree before the paint is
    // marked.
    record->Style |= WS_VISIBLE;
    native = record->Native;
    MarkNeedsPaint(window);
  }
  if (native) VideoShowWindow(native, true, true);
  return 1;
}

uint32_t PLAT_UpdateWindow(PLAT_Window window) {
  {
    std::lock_guard<std::mutex> lock(G().Lock);
    WindowRecord *record = Find(window);
    if (!record) return 0;
    // Another thread's window is left for that thread to paint, and the call still reports
    // success.
    if (!record->NeedsPaint || record->Owner != MyQueue.Own) return 1;
  }
  // Runs the paint directly, ahead of anything waiting in the queue.
  CallProcFor(window, WM_PAINT, 0, 0);
  return 1;
}

PLAT_Window PLAT_SetFocus(PLAT_Window window) {
  PLAT_Window old = 0;
  {
    std::lock_guard<std::mutex> lock(G().Lock);
    // Window 0 is allowed and clears the focus; a dead handle changes nothing.
    if (window && !Find(window)) return 0;
    old = G().Focus;
    if (old == window) return old;
    G().Focus = window;
  }
  // Both notices are posted, not sent, so the procedures hear of the change only when their
  // threads fetch messages. Each carries the other window in wParam.
  if (old) PLAT_PostMessage(old, WM_KILLFOCUS, window, 0);
  if (window) PLAT_PostMessage(window, WM_SETFOCUS, old, 0);
  return old;
}

PLAT_Window PLAT_GetFocus() {
  std::lock_guard<std::mutex> lock(G().Lock);
  return Find(G().Focus) ? G().Focus : 0;
}

PLAT_Window PLAT_GetForegroundWindow() {
  std::lock_guard<std::mutex> lock(G().Lock);
  return Find(G().Foreground) ? G().Foreground : 0;
}

void *PLAT_GetNativeWindow(PLAT_Window window) {
  std::lock_guard<std::mutex> lock(G().Lock);
  WindowRecord *record = Find(window);
  // Null also for a live window that is drawn into an ancestor's native window.
  return record ? record->Native : nullptr;
}

uint32_t PLAT_SetWindowSize(PLAT_Window window, int32_t width, int32_t height) {
  if (width < 0 || height < 0) return 0;
  void *native = nullptr;
  {
    std::lock_guard<std::mutex> lock(G().Lock);
    WindowRecord *record = Find(window);
    if (!record) return 0;
    native = record->Native;
    // Without a native window no size event will come, so the size is stored here and WM_SIZE is
    // posted below.
    if (!native) {
      record->Width = width;
      record->Height = height;
      MarkNeedsPaint(window);
    }
  }
  // A native window's new size comes back as its size event, which posts WM_SIZE.
  if (native)
    VideoResize(native, std::max(width, 1), std::max(height, 1));
  else
    PLAT_PostMessage(window, WM_SIZE, 0, (intptr_t)((width & 0xFFFF) | ((height & 0xFFFF) << 16)));
  return 1;
}

uint32_t PLAT_GetWindowStyle(PLAT_Window window, uint32_t *style) {
  std::lock_guard<std::mutex> lock(G().Lock);
  WindowRecord *record = Find(window);
  if (!record || !style) return 0;
  *style = record->Style;
  return 1;
}

// With the lock held: the screen position of a point of the window's parent's client area.
static void ScreenOfParentPointLocked(const WindowRecord &record, int32_t x, int32_t y, int32_t *sx, int32_t *sy) {
  // Adds up the ancestors' positions: (10, 20) in a parent at (30, 40) inside a frame at (100,
  // 100) becomes (140, 160).
  for (PLAT_Window p = record.Parent; p;) {
    const WindowRecord *parent = Find(p);
    if (!parent) break;
    x += parent->X;
    y += parent->Y;
    p = parent->Parent;
  }
  *sx = x;
  *sy = y;
}

uint32_t PLAT_SetWindowStyle(PLAT_Window window, uint32_t style) {
  void *native = nullptr;
  uint32_t old = 0;
  // A child window of its own (an MDI child) is maximized over its parent's client area and
  // restored to where it stood, as the window itself does it: no window manager is needed.
  bool place = false;
  int32_t x = 0, y = 0, width = 0, height = 0;
  {
    std::lock_guard<std::mutex> lock(G().Lock);
    WindowRecord *record = Find(window);
    if (!record) return 0;
    old = record->Style;
    record->Style = style;
    native = record->Native;
    const WindowRecord *parent = Find(record->Parent);
    // The exclusive or picks out a change of the maximize bit; setting the same state again moves
    // nothing. A top-level window has no parent and goes to VideoMaximize below.
    if (native && parent && ((old ^ style) & WS_MAXIMIZE)) {
      if (style & WS_MAXIMIZE) {
        // The place is saved before the position is zeroed. Restorable records that there is one:
        // a child created already maximized has none, so clearing its bit falls through to
        // VideoMaximize.
        record->Restorable = true;
        record->RestoreX = record->X;
        record->RestoreY = record->Y;
        record->RestoreWidth = record->Width;
        record->RestoreHeight = record->Height;
        record->X = record->Y = 0;
        // The parent's client area is that of the nearest ancestor with a window of its own (an
        // MDI client fills its frame's).
        const WindowRecord *host = parent;
        while (host && !host->Native) host = Find(host->Parent);
        ClientSizeLocked(host ? *host : *parent, &width, &height);
        place = true;
      } else if (record->Restorable) {
        record->Restorable = false;
        record->X = record->RestoreX;
        record->Y = record->RestoreY;
        width = record->RestoreWidth;
        height = record->RestoreHeight;
        place = true;
      }
      // VideoPlace is given screen coordinates, while the record keeps the position relative to
      // the parent.
      if (place) ScreenOfParentPointLocked(*record, record->X, record->Y, &x, &y);
    }
  }
  if (place) {
    VideoPlace(native, x, y, width, height);
    // The window hears of its new size at once, as from a maximize of the platform's own; the
    // video window's size event that follows tells the same size again.
    int32_t clientWidth = 0, clientHeight = 0;
    bool own = false;
    {
      std::lock_guard<std::mutex> lock(G().Lock);
      WindowRecord *record = Find(window);
      if (!record) return 1;
      // Only now does the record take the new size; until then width and height were held in
      // locals while the lock was free.
      record->Width = width;
      record->Height = height;
      ClientSizeLocked(*record, &clientWidth, &clientHeight);
      MarkNeedsPaint(window);
      own = record->Owner == MyQueue.Own;
    }
    // Width goes in the low 16 bits and height in the next 16: 640 by 480 is 0x01E00280.
    const intptr_t size = (intptr_t)((clientWidth & 0xFFFF) | ((clientHeight & 0xFFFF) << 16));
    if (own)
      CallProcFor(window, WM_SIZE, 0, size);
    else
      PLAT_PostMessage(window, WM_SIZE, 0, size);
  } else if (native && ((old ^ style) & WS_MAXIMIZE))
    VideoMaximize(native, (style & WS_MAXIMIZE) != 0);
  return 1;
}

uint32_t PLAT_RedrawWindow(PLAT_Window window) {
  {
    std::lock_guard<std::mutex> lock(G().Lock);
    if (!Find(window)) return 0;
    MarkNeedsPaint(window);
  }
  // A window of this thread is painted before the call returns; for another thread's window the
  // mark has already woken its owner.
  return PLAT_UpdateWindow(window);
}

uint32_t PLAT_RemakeOpenGlWindow(PLAT_Window window, void (*prepare)(void *user), void *user, char *reason,
                                 uint32_t reasonSize) {
  // Cuts the reason to fit the caller's buffer, always ends it with a zero, and returns 0 so that
  // callers can return its result directly.
  auto fail = [&](const std::string &why) -> uint32_t {
    if (reason && reasonSize) {
      size_t n = std::min<size_t>(why.size(), reasonSize - 1);
      std::memcpy(reason, why.data(), n);
      reason[n] = 0;
    }
    return 0;
  };
  NativeRequest request{};
  std::string title;
  {
    std::lock_guard<std::mutex> lock(G().Lock);
    WindowRecord *record = Find(window);
    if (!record || !record->Native) return fail("the window has no native window of its own");
    request = NativeRequestLocked(window);
    // Copied because the request points at the text after the lock is released, when the record's
    // title may change.
    title = record->Title;
  }
  request.Title = title.c_str();
  request.OpenGl = true;
  request.Prepare = prepare;
  request.PrepareUser = user;
  uint32_t id = 0;
  std::string error;
  // The new window is made before the old one is destroyed, so on failure the window keeps the one
  // it had.
  void *native = VideoCreateWindow(request, &id, &error);
  if (!native) return fail(error.empty() ? "no native window could be made" : error);
  void *old = nullptr;
  {
    std::lock_guard<std::mutex> lock(G().Lock);
    WindowRecord *record = Find(window);
    if (record) {
      old = record->Native;
      // The noted focus moves to the new id, so it does not go on naming the native window about
      // to be destroyed.
      if (G().FocusNativeId == record->NativeId) G().FocusNativeId = id;
      record->Native = native;
      record->NativeId = id;
    }
  }
  // The window went while its new native window was made: the new one goes instead.
  VideoDestroyWindow(old ? old : native);
  return old ? 1 : fail("the window was destroyed");
}

intptr_t PLAT_SendMessage(PLAT_Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  std::shared_ptr<Queue> self = MyQueue.Own;
  std::unique_lock<std::mutex> lock(G().Lock);
  WindowRecord *record = Find(window);
  if (!record) return 0;
  std::shared_ptr<Queue> owner = record->Owner;
  // A thread sending to its own window calls the procedure directly; waiting on its own queue
  // would never end.
  if (owner == self) {
    lock.unlock();
    return CallProcFor(window, message, wParam, lParam);
  }
  if (!owner || !owner->Alive) return 0;
  // The receiving queue holds a pointer to this local, so the function may not return before Done
  // is set, either by the receiver or by the end of its thread.
  SentMessage sent;
  sent.Message = PLAT_Message{window, message, wParam, lParam};
  sent.Sender = self.get();
  owner->Sent.push_back(&sent);
  owner->Wake.notify_all();
  // While waiting, messages sent to this thread are handled, so two threads sending to each
  // other do not lock up.
  while (!sent.Done) {
    if (!self->Sent.empty()) {
      SentMessage *incoming = self->Sent.front();
      self->Sent.pop_front();
      lock.unlock();
      intptr_t result = CallProcFor(incoming->Message.Window, incoming->Message.Message, incoming->Message.WParam,
                                    incoming->Message.LParam);
      lock.lock();
      incoming->Result = result;
      incoming->Done = true;
      incoming->Sender->Wake.notify_all();
      continue;
    }
    // The receiver signals the sender's own queue. Posts and paint marks signal it too, so Done is
    // tested again after each wake.
    self->Wake.wait(lock);
  }
  return sent.Result;
}

uint32_t PLAT_PostMessage(PLAT_Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  std::shared_ptr<Queue> target;
  {
    std::lock_guard<std::mutex> lock(G().Lock);
    if (window == 0) {
      // Window 0 addresses the calling thread itself.
      target = MyQueue.Own;
    } else {
      WindowRecord *record = Find(window);
      if (!record) return 0;
      // The shared pointer keeps the queue alive for the notification made after the lock is
      // released.
      target = record->Owner;
    }
    if (!target || !target->Alive) return 0;
    target->Posted.push_back(PLAT_Message{window, message, wParam, lParam});
  }
  // Woken after the lock is let go, so that the woken thread does not at once wait for it.
  target->Wake.notify_all();
  return 1;
}

void PLAT_PostQuitMessage(int32_t exitCode) {
  std::shared_ptr<Queue> self = MyQueue.Own;
  std::lock_guard<std::mutex> lock(G().Lock);
  // A flag and not a queue entry, so messages already posted are fetched first. A second call
  // before the quit is fetched replaces the exit code.
  self->QuitPosted = true;
  self->QuitCode = exitCode;
  self->Wake.notify_all();
}

// Quit gives 0, but a filter window that is gone gives -1, so a loop has to test for a result
// above 0, not just for nonzero.
int32_t PLAT_GetMessage(PLAT_Message *message, PLAT_Window filter) { return Fetch(message, filter, true, true); }

uint32_t PLAT_PeekMessage(PLAT_Message *message, PLAT_Window filter, uint32_t remove) {
  int32_t result = Fetch(message, filter, remove != 0, false);
  // Unlike PLAT_GetMessage, a quit counts as a message found here; an empty queue and a dead
  // filter both give 0.
  return result == 0 || result == 1;
}

// Nothing is translated; the result only says whether a message was given.
uint32_t PLAT_TranslateMessage(const PLAT_Message *message) { return message != nullptr; }

intptr_t PLAT_DispatchMessage(const PLAT_Message *message) {
  // A message posted to window 0 has no procedure to go to and must be handled by the loop itself.
  if (!message || !message->Window) return 0;
  return CallProcFor(message->Window, message->Message, message->WParam, message->LParam);
}

intptr_t PLAT_CallWindowProc(PLAT_WindowProc proc, PLAT_Window window, uint32_t message, uintptr_t wParam,
                             intptr_t lParam) {
  // Calls the procedure as given, without the paint bookkeeping and background fill that
  // CallProcFor does.
  return proc ? proc(window, message, wParam, lParam) : 0;
}

intptr_t PLAT_DefWindowProc(PLAT_Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case WM_CLOSE:
      // Closing destroys by default; a procedure that wants to keep its window must handle
      // WM_CLOSE and not pass it on.
      PLAT_DestroyWindow(window);
      return 0;
    case WM_SETTEXT: {
      void *native = nullptr;
      // A null lParam sets an empty title. The copy is also what VideoSetTitle reads once the lock
      // is free.
      std::string title = lParam ? reinterpret_cast<const char *>(lParam) : "";
      {
        std::lock_guard<std::mutex> lock(G().Lock);
        WindowRecord *record = Find(window);
        if (!record) return 0;
        record->Title = title;
        native = record->Native;
      }
      if (native) VideoSetTitle(native, title.c_str());
      return 1;
    }
    case WM_GETTEXT:
      // wParam is the size of the buffer and lParam its address.
      return PLAT_GetWindowText(window, reinterpret_cast<char *>(lParam), (uint32_t)wParam);
    default:
      return 0;
  }
}

intptr_t PLAT_DefFrameProc(PLAT_Window window, PLAT_Window client, uint32_t message, uintptr_t wParam,
                           intptr_t lParam) {
  if (message == WM_SIZE && client) {
    std::lock_guard<std::mutex> lock(G().Lock);
    if (WindowRecord *record = Find(client)) {
      // The client takes the frame's full client size, unpacked from lParam: 0x01E00280 gives 640
      // by 480. Only the record changes; no WM_SIZE is passed on to the client.
      record->Width = (int32_t)(lParam & 0xFFFF);
      record->Height = (int32_t)((lParam >> 16) & 0xFFFF);
    }
    return 0;
  }
  return PLAT_DefWindowProc(window, message, wParam, lParam);
}

intptr_t PLAT_DefMDIChildProc(PLAT_Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return PLAT_DefWindowProc(window, message, wParam, lParam);
}

uint32_t PLAT_CreateMenu() {
  std::lock_guard<std::mutex> lock(G().Lock);
  // Skips 0 when the counter wraps round, as PLAT_DestroyMenu reports failure for menu 0.
  if (++G().MenuCounter == 0) ++G().MenuCounter;
  return G().MenuCounter;
}

uint32_t PLAT_DestroyMenu(uint32_t menu) { return menu != 0; }
