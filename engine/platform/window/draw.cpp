// Drawing contexts of windows and off-screen surfaces, painting with the rectangle to repaint,
// scrolling a client area by pixels, and the vertical scroll bar with its mouse requests.
#include "platform/font/font.h"
#include "platform/window/internal.h"
#include <SDL2/SDL.h>
#include <algorithm>
#include <cstring>

using namespace platwin;

namespace {

// What a drawing context remembers between calls. One for a window holds no pixels, only the
// window's handle, and finds the surface anew at each drawing call. One for an off-screen surface
// owns its pixels.
struct DcRecord {
  // Matched against the high word of a handle. It goes up at each release, so a handle kept from
  // before no longer fits once its slot is used again.
  uint16_t Generation = 1;
  bool Used = false;
  PLAT_Window Window = 0;  // 0 for an off-screen surface
  std::vector<uint32_t> Pixels;
  int32_t Width = 0, Height = 0;
  PLAT_Font Font = 0;
  // Set by PLAT_BeginPaint, also when the whole client area is to be painted. Contexts from
  // PLAT_GetDc and PLAT_CreateMemoryDc leave it false and draw within their full size.
  bool Clipped = false;
  int32_t ClipLeft = 0, ClipTop = 0, ClipRight = 0, ClipBottom = 0;
};

struct DcTable {
  std::mutex Lock;
  std::vector<DcRecord> Slots;
};

// The table is made on first use and never freed, so it stays usable even while static objects are
// being destroyed at exit.
DcTable &D() {
  static DcTable *table = new DcTable;
  return *table;
}

// With the table's lock held.
DcRecord *FindDc(PLAT_Dc dc) {
  // The low word of a handle is the slot's index plus one, the high word its generation:
  // 0x00020003 means slot 2 in generation 2. A low word of 0 names no slot, so the handle 0 always
  // fails. The pointer returned holds only while the lock is held, since a growing table moves its
  // records.
  uint32_t index = dc & 0xFFFF;
  if (index == 0 || index > D().Slots.size()) return nullptr;
  DcRecord &record = D().Slots[index - 1];
  if (!record.Used || record.Generation != (dc >> 16)) return nullptr;
  return &record;
}

// Puts the record in the first free slot, or in a new one at the end, and returns its handle, 0
// when the table is full. It takes the table's lock itself, so the caller must not hold it.
PLAT_Dc AddDc(DcRecord record) {
  std::lock_guard<std::mutex> lock(D().Lock);
  size_t index = 0;
  while (index < D().Slots.size() && D().Slots[index].Used) ++index;
  // Index plus one has to fit the low word, so the last usable index is 0xFFFE.
  if (index >= 0xFFFF) return 0;
  if (index == D().Slots.size()) D().Slots.emplace_back();
  // The record passed in carries the default generation. The slot's own replaces it, or handles
  // released earlier would become valid again.
  record.Generation = D().Slots[index].Generation;
  record.Used = true;
  D().Slots[index] = std::move(record);
  return (PLAT_Dc)((D().Slots[index].Generation << 16) | (index + 1));
}

// The face a context draws with when no font is selected: made once, kept for the process.
PLAT_Font DefaultFont() {
  // The initialiser of a local static runs once even when several threads ask for the font
  // together.
  static PLAT_Font font = [] {
    PLAT_FontRequest request{};
    return PLAT_CreateFont(&request, "System");
  }();
  return font;
}

PLAT_Font FontOf(PLAT_Font selected) { return selected ? selected : DefaultFont(); }

// Pixels to draw on: client coordinates, pitch in pixels, and the clip in client coordinates.
struct Target {
  // Points at the client area's corner (0, 0), not at the clip's. A pixel is at Pixels[y * Pitch +
  // x], with x and y inside the clip; Right and Bottom lie just outside it.
  uint32_t *Pixels;
  int32_t Pitch;
  int32_t Left, Top, Right, Bottom;
};

// Where a window's client area lies in its video window.
struct Host {
  void *Native = nullptr;
  int32_t X = 0, Y = 0, Width = 0, Height = 0;
};

// Finds the native window that carries this one, the offset of the client area in it and the
// client size. It takes the window lock and gives it back before returning, so the answer is a
// snapshot. On false the contents of host are not to be used.
bool HostOf(PLAT_Window window, Host *host) {
  std::lock_guard<std::mutex> lock(G().Lock);
  WindowRecord *record = Find(window);
  if (!record) return false;
  WindowRecord *native = NativeAncestor(window, &host->X, &host->Y);
  if (!native) return false;
  host->Native = native->Native;
  ClientSizeLocked(*record, &host->Width, &host->Height);
  return true;
}

// Runs draw on the surface of a video window, its pixels locked; false when they are not 32-bit
// pixels of red, green and blue from the top byte down. (The offscreen driver marks every window
// for OpenGL, so the flag tells nothing here; the windows drawn on never get a context.)
template <class F>
bool OnSurface(void *native, F &&draw) {
  // Set inside the job and read after VideoRun, so it stays false on each early return there.
  bool ok = false;
  VideoRun([&] {
    SDL_Window *window = static_cast<SDL_Window *>(native);
    SDL_Surface *surface = SDL_GetWindowSurface(window);
    // Colours are stored as plain 0xRRGGBB words with no conversion, which would come out wrong in
    // a surface of another layout.
    if (!surface || surface->format->BytesPerPixel != 4 || surface->format->Rmask != 0xFF0000 ||
        surface->format->Bmask != 0xFF)
      return;
    if (SDL_LockSurface(surface) != 0) return;
    draw(surface);
    SDL_UnlockSurface(surface);
    ok = true;
  });
  return ok;
}

// Runs draw on what the context draws on, within its clip; false for a stale context or a
// window whose pixels cannot be reached.
template <class F>
bool WithTarget(PLAT_Dc dc, F &&draw) {
  // Held while drawing on an off-screen surface, so that another thread's PLAT_ReleaseDc cannot
  // free the pixels midway. For that reason draw must not call a function that takes this lock
  // again.
  std::unique_lock<std::mutex> lock(D().Lock);
  DcRecord *record = FindDc(dc);
  if (!record) return false;
  int32_t l = 0, t = 0, r = record->Width, b = record->Height;
  if (record->Clipped) {
    l = std::max(l, record->ClipLeft);
    t = std::max(t, record->ClipTop);
    r = std::min(r, record->ClipRight);
    b = std::min(b, record->ClipBottom);
  }
  if (!record->Window) {
    draw(Target{record->Pixels.data(), record->Width, l, t, r, b}, record->Font);
    return true;
  }
  PLAT_Window window = record->Window;
  // A copy outlives the lock, which is dropped before HostOf takes the window lock and before the
  // job goes to VideoRun. The two locks are thus taken one after the other, not nested.
  DcRecord copy = *record;
  lock.unlock();
  Host host;
  if (!HostOf(window, &host)) return false;
  // The window may have changed size since the context was made, so an unclipped context follows
  // the present client size. A clipped one keeps its rectangle, cut down to that size below.
  if (!copy.Clipped) r = host.Width, b = host.Height;
  r = std::min(r, host.Width);
  b = std::min(b, host.Height);
  return OnSurface(host.Native, [&](SDL_Surface *surface) {
    int32_t pitch = surface->pitch / 4;
    // The clip is in client coordinates, so the surface's edge is moved by the client's offset:
    // with the client at X 10 in a surface 640 wide, right is at most 630.
    int32_t right = std::min(r, surface->w - host.X), bottom = std::min(b, surface->h - host.Y);
    uint32_t *origin = static_cast<uint32_t *>(surface->pixels) + (ptrdiff_t)host.Y * pitch + host.X;
    draw(Target{origin, pitch, l, t, right, bottom}, copy.Font);
  });
}

// Paints the part of the rectangle that lies inside the clip. The far edges are summed in 64 bits,
// so a large x plus width does not wrap before it is cut to the clip. A zero or negative size
// paints nothing.
void Fill(const Target &target, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour) {
  int32_t l = std::max(x, target.Left), t = std::max(y, target.Top);
  int32_t r = std::min((int64_t)x + width, (int64_t)target.Right), b = std::min((int64_t)y + height, (int64_t)target.Bottom);
  for (int32_t row = t; row < b; ++row) std::fill_n(target.Pixels + (ptrdiff_t)row * target.Pitch + l, std::max(r - l, 0), colour);
}

// The scroll bar's colours.
constexpr uint32_t BarTrack = 0xE8E8E8, BarButton = 0xC8C8C8, BarThumb = 0x909090, BarArrow = 0x404040;

// Paints from back to front: the track over the full height, the two buttons at its ends, then the
// thumb and the arrows on top. The offsets in parts count from the bar's upper end, so y is added
// to each. Clipping is to the whole surface, because the bar lies outside the client area.
void DrawBarInto(SDL_Surface *surface, int32_t x, int32_t y, int32_t height, const ScrollBarParts &parts) {
  int32_t pitch = surface->pitch / 4;
  Target target{static_cast<uint32_t *>(surface->pixels), pitch, 0, 0, surface->w, surface->h};
  const int32_t w = PLAT_ScrollBarWidth;
  Fill(target, x, y, w, height, BarTrack);
  Fill(target, x, y, w, parts.Top, BarButton);
  Fill(target, x, y + parts.Bottom, w, height - parts.Bottom, BarButton);
  // The thumb is one pixel narrower than the track on each side. Equal top and bottom mean that
  // the layout has no thumb.
  if (parts.ThumbBottom > parts.ThumbTop) Fill(target, x + 1, y + parts.ThumbTop, w - 2, parts.ThumbBottom - parts.ThumbTop, BarThumb);
  // Arrows: small triangles pointing up and down.
  for (int32_t i = 0; i < 4; ++i) {
    // The rows are 1, 3, 5 and 7 pixels wide, centred on the bar. The up arrow starts with its tip
    // at row 6 and widens downwards; the down arrow mirrors it from the bottom. Buttons less than
    // 12 high get no arrow.
    if (parts.Top >= 12) Fill(target, x + w / 2 - i, y + 6 + i, 2 * i + 1, 1, BarArrow);
    if (height - parts.Bottom >= 12) Fill(target, x + w / 2 - i, y + height - 7 - i, 2 * i + 1, 1, BarArrow);
  }
}

// With the window lock held: what drawing the bar needs.
struct BarJob {
  void *Native = nullptr;
  int32_t X = 0, Y = 0, Height = 0;
  ScrollBarParts Parts{};
};

// Gathers everything while the lock is held, so that the drawing can run without it. False for an
// unknown window, one without WS_VSCROLL or one with no native window above it.
bool BarJobLocked(PLAT_Window window, BarJob *job) {
  WindowRecord *record = Find(window);
  if (!record || !(record->Style & WS_VSCROLL)) return false;
  int32_t ox = 0, oy = 0;
  WindowRecord *host = NativeAncestor(window, &ox, &oy);
  if (!host) return false;
  int32_t width = 0;
  ClientSizeLocked(*record, &width, &job->Height);
  job->Native = host->Native;
  // The bar begins where the client width ends. Drawing through a context is cut at that width and
  // so does not run over the bar.
  job->X = ox + width;
  job->Y = oy;
  // During a drag the thumb follows the mouse through DragPos, while ScrollPos stays as the
  // program last set it.
  job->Parts = ScrollBarLayout(job->Height, record->ScrollMin, record->ScrollMax,
                               record->Dragging ? record->DragPos : record->ScrollPos);
  return true;
}

void Present(void *native) {
  VideoRun([&] {
    SDL_Window *window = static_cast<SDL_Window *>(native);
    if (SDL_GetWindowSurface(window)) SDL_UpdateWindowSurface(window);
  });
}

// Draws the bar and shows the window's surface.
void DrawBarAndPresent(PLAT_Window window, bool present) {
  BarJob job;
  bool bar = false;
  void *native = nullptr;
  {
    std::lock_guard<std::mutex> lock(G().Lock);
    bar = BarJobLocked(window, &job);
    int32_t ox, oy;
    if (WindowRecord *host = NativeAncestor(window, &ox, &oy)) native = host->Native;
  }
  if (bar) OnSurface(job.Native, [&](SDL_Surface *surface) { DrawBarInto(surface, job.X, job.Y, job.Height, job.Parts); });
  if (native && (present || bar)) Present(native);
}

}  // namespace

namespace platwin {

// Splits the height into upper button, track and lower button, and places a thumb of fixed size by
// proportion. If the bar were 16 wide, a height of 100 would give Top 16, Bottom 84 and room 52;
// position 5 in 0 to 10 then puts the thumb at 16 + 52 * 5 / 10 = 42, ending at 58.
ScrollBarParts ScrollBarLayout(int32_t height, int32_t minimum, int32_t maximum, int32_t position) {
  ScrollBarParts parts{};
  // A bar too short for two full buttons shares its height between them; a negative height counts
  // as 0.
  const int32_t arrow = std::min<int32_t>(PLAT_ScrollBarWidth, std::max(height, 0) / 2);
  parts.Top = arrow;
  parts.Bottom = std::max(height - arrow, arrow);
  const int32_t thumb = PLAT_ScrollBarWidth;
  const int32_t room = parts.Bottom - parts.Top - thumb;
  // With nothing to scroll or no space for the thumb, ThumbTop and ThumbBottom both stay 0, which
  // callers read as no thumb.
  if (maximum <= minimum || room < 0) return parts;
  position = std::clamp(position, minimum, maximum);
  parts.ThumbTop = parts.Top + (int32_t)((int64_t)room * ((int64_t)position - minimum) / ((int64_t)maximum - minimum));
  parts.ThumbBottom = parts.ThumbTop + thumb;
  return parts;
}

// The reverse of ScrollBarLayout: the position whose thumb would have its top at y. Points beyond
// the track's ends give the minimum or the maximum.
int32_t ScrollBarPositionAt(int32_t height, int32_t minimum, int32_t maximum, int32_t y) {
  ScrollBarParts parts = ScrollBarLayout(height, minimum, maximum, minimum);
  const int32_t room = parts.Bottom - parts.Top - PLAT_ScrollBarWidth;
  if (maximum <= minimum || room <= 0) return minimum;
  int64_t offset = std::clamp<int64_t>((int64_t)y - parts.Top, 0, room);
  // Adding half of room rounds to the nearest position. With room 52, a range of 0 to 10 and an
  // offset of 29, this is (290 + 26) / 52 = 6. Room is above 0 here, so the division is defined.
  return (int32_t)(minimum + (offset * ((int64_t)maximum - minimum) + room / 2) / room);
}

void DrawScrollBar(PLAT_Window window) { DrawBarAndPresent(window, false); }

// Turns mouse messages on the bar into WM_VSCROLL requests and returns true when the message was
// the bar's. It does not change ScrollPos: the window that gets the request decides and calls
// PLAT_SetScrollPos.
bool ScrollBarMouse(PLAT_Window window, uint32_t message, int32_t x, int32_t y) {
  std::vector<PLAT_Message> posts;
  bool taken = false;
  {
    std::lock_guard<std::mutex> lock(G().Lock);
    WindowRecord *record = Find(window);
    if (!record || !(record->Style & WS_VSCROLL)) return false;
    int32_t width, height;
    ClientSizeLocked(*record, &width, &height);
    auto post = [&](uint32_t code, int32_t position) {
      // The high word of the first parameter has space for only 16 bits of the position, so 70000
      // would arrive there as 4464. The second parameter carries it whole.
      posts.push_back(PLAT_Message{window, WM_VSCROLL, (uintptr_t)(code | ((uint32_t)(position & 0xFFFF) << 16)),
                                   (intptr_t)position});
    };
    // The client area ends at width, so an x from there on is on the bar. A press is taken even
    // where it posts nothing, as on a track without a thumb.
    if (message == WM_LBUTTONDOWN && x >= width) {
      taken = true;
      ScrollBarParts parts = ScrollBarLayout(height, record->ScrollMin, record->ScrollMax, record->ScrollPos);
      if (y < parts.Top)
        post(SB_LINEUP, record->ScrollPos);
      else if (y >= parts.Bottom)
        post(SB_LINEDOWN, record->ScrollPos);
      else if (parts.ThumbBottom > parts.ThumbTop && y >= parts.ThumbTop && y < parts.ThumbBottom) {
        record->Dragging = true;
        record->DragPos = record->ScrollPos;
        // How far below its top the thumb was caught. Taking this off later mouse positions keeps
        // the thumb from jumping to the pointer when the drag starts.
        record->DragGrip = y - parts.ThumbTop;
      } else if (parts.ThumbBottom > parts.ThumbTop)
        post(y < parts.ThumbTop ? SB_PAGEUP : SB_PAGEDOWN, record->ScrollPos);
    } else if (message == WM_MOUSEMOVE && record->Dragging) {
      taken = true;
      int32_t position = ScrollBarPositionAt(height, record->ScrollMin, record->ScrollMax, y - record->DragGrip);
      // Several pixels can map to the same position; only a change is posted.
      if (position != record->DragPos) {
        record->DragPos = position;
        post(SB_THUMBTRACK, position);
      }
    } else if (message == WM_LBUTTONUP && (record->Dragging || x >= width)) {
      taken = true;
      // The final position goes out before SB_ENDSCROLL, and both after any tracking requests
      // already posted.
      if (record->Dragging) post(SB_THUMBPOSITION, record->DragPos);
      record->Dragging = false;
      post(SB_ENDSCROLL, record->ScrollPos);
    }
  }
  // Posting and drawing wait until the window lock is free; DrawScrollBar takes it itself, and
  // locking it twice on one thread would hang.
  for (const PLAT_Message &m : posts) PLAT_PostMessage(m.Window, m.Message, m.WParam, m.LParam);
  if (taken) DrawScrollBar(window);
  return taken;
}

}  // namespace platwin

PLAT_Dc PLAT_GetDc(PLAT_Window window) {
  Host host;
  if (!HostOf(window, &host)) return 0;
  DcRecord record;
  record.Window = window;
  record.Width = host.Width;
  record.Height = host.Height;
  return AddDc(std::move(record));
}

PLAT_Dc PLAT_CreateMemoryDc(int32_t width, int32_t height) {
  // The bounds keep the pixel count in hand: at most 16384 * 16384, or 1 GiB at four bytes each. A
  // new surface starts out white.
  if (width < 1 || height < 1 || width > 16384 || height > 16384) return 0;
  DcRecord record;
  record.Width = width;
  record.Height = height;
  record.Pixels.assign((size_t)width * height, 0xFFFFFF);
  return AddDc(std::move(record));
}

// Frees the slot and, for a window, draws the scroll bar again and shows the surface. Drawing done
// through the context is not presented before this.
uint32_t PLAT_ReleaseDc(PLAT_Dc dc) {
  PLAT_Window window = 0;
  {
    std::lock_guard<std::mutex> lock(D().Lock);
    DcRecord *record = FindDc(dc);
    if (!record) return 0;
    window = record->Window;
    uint16_t generation = (uint16_t)(record->Generation + 1);
    *record = DcRecord();
    // Resetting the record would also reset the generation, so the next one is put back. After
    // 0xFFFF it goes on with 1, leaving out 0.
    record->Generation = generation ? generation : 1;
  }
  if (window) DrawBarAndPresent(window, true);
  return 1;
}

// Returns the font selected before, which is 0 while the default is in use; selecting 0 goes back
// to the default. PLAT_NoFont tells a stale context apart from that.
PLAT_Font PLAT_SelectFont(PLAT_Dc dc, PLAT_Font font) {
  std::lock_guard<std::mutex> lock(D().Lock);
  DcRecord *record = FindDc(dc);
  if (!record) return PLAT_NoFont;
  PLAT_Font old = record->Font;
  record->Font = font;
  return old;
}

uint32_t PLAT_GetDcTextMetrics(PLAT_Dc dc, PLAT_TextMetrics *metrics) {
  PLAT_Font font = 0;
  {
    std::lock_guard<std::mutex> lock(D().Lock);
    DcRecord *record = FindDc(dc);
    if (!record || !metrics) return 0;
    font = FontOf(record->Font);
  }
  return PLAT_GetTextMetrics(font, metrics);
}

int32_t PLAT_GetDcPixelsPerInch(PLAT_Dc dc) {
  std::lock_guard<std::mutex> lock(D().Lock);
  // Neither the offscreen driver nor Xvfb tells a true figure: the screen counts 96 per inch.
  return FindDc(dc) ? 96 : 0;
}

// The top byte of the colour is dropped, so stored pixels keep it at zero.
uint32_t PLAT_FillDcRect(PLAT_Dc dc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour) {
  return WithTarget(dc, [&](const Target &target, PLAT_Font) { Fill(target, x, y, width, height, colour & 0xFFFFFF); });
}

uint32_t PLAT_DrawDcText(PLAT_Dc dc, int32_t x, int32_t y, const char *text, uint32_t colour) {
  if (!text) return 0;
  return WithTarget(dc, [&](const Target &target, PLAT_Font font) {
    if (target.Right <= target.Left || target.Bottom <= target.Top) return;
    // The clip is passed to the font code as if it were a whole bitmap, with the text moved to
    // match: with the clip's left edge at 20, text at x 25 is drawn at 5. An empty clip has
    // returned above.
    uint32_t *origin = target.Pixels + (ptrdiff_t)target.Top * target.Pitch + target.Left;
    PLAT_DrawFontText(FontOf(font), text, x - target.Left, y - target.Top, colour & 0xFFFFFF, origin,
                      target.Right - target.Left, target.Bottom - target.Top, target.Pitch);
  });
}

uint32_t PLAT_CopyDc(PLAT_Dc target, int32_t x, int32_t y, int32_t width, int32_t height, PLAT_Dc source, int32_t sx,
                     int32_t sy) {
  std::vector<uint32_t> pixels;
  int32_t sourceWidth = 0, sourceHeight = 0;
  {
    std::lock_guard<std::mutex> lock(D().Lock);
    DcRecord *record = FindDc(source);
    if (!record || record->Window) return 0;  // the source is an off-screen surface
    // Copied because WithTarget takes the same lock again. It also lets a surface be copied onto
    // itself with overlapping rectangles, as the reads come from the untouched copy.
    pixels = record->Pixels;
    sourceWidth = record->Width;
    sourceHeight = record->Height;
  }
  return WithTarget(target, [&](const Target &to, PLAT_Font) {
    for (int32_t row = 0; row < height; ++row) {
      int32_t ty = y + row, syRow = sy + row;
      // Rows and columns outside the clip or the source are skipped one by one, so a rectangle
      // that hangs over an edge still copies its valid part.
      if (ty < to.Top || ty >= to.Bottom || syRow < 0 || syRow >= sourceHeight) continue;
      for (int32_t column = 0; column < width; ++column) {
        int32_t tx = x + column, sxColumn = sx + column;
        if (tx < to.Left || tx >= to.Right || sxColumn < 0 || sxColumn >= sourceWidth) continue;
        to.Pixels[(ptrdiff_t)ty * to.Pitch + tx] = pixels[(size_t)syRow * sourceWidth + sxColumn];
      }
    }
  });
}

uint32_t PLAT_ReadDcPixel(PLAT_Dc dc, int32_t x, int32_t y, uint32_t *colour) {
  bool inside = false;
  // WithTarget returns true once it has reached the pixels, even for a point outside them, so
  // inside is kept separately.
  bool ok = WithTarget(dc, [&](const Target &target, PLAT_Font) {
    if (x < 0 || y < 0 || x >= target.Right || y >= target.Bottom) return;
    if (colour) *colour = target.Pixels[(ptrdiff_t)y * target.Pitch + x] & 0xFFFFFF;
    inside = true;
  });
  return ok && inside;
}

// Makes a context clipped to the window's pending paint rectangle and reports that rectangle in
// paint. Each successful call needs a PLAT_EndPaint to free the context and show the result.
uint32_t PLAT_BeginPaint(PLAT_Window window, PLAT_PaintRecord *paint) {
  if (!paint) return 0;
  DcRecord record;
  {
    std::lock_guard<std::mutex> lock(G().Lock);
    WindowRecord *w = Find(window);
    if (!w) return 0;
    ClientSizeLocked(*w, &record.Width, &record.Height);
    record.Clipped = true;
    if (w->PaintRight > w->PaintLeft && w->PaintBottom > w->PaintTop) {
      record.ClipLeft = w->PaintLeft;
      record.ClipTop = w->PaintTop;
      record.ClipRight = w->PaintRight;
      record.ClipBottom = w->PaintBottom;
    } else {
      // No rectangle is pending, so the whole client area is painted; the left and top of the clip
      // are still 0.
      record.ClipRight = record.Width;
      record.ClipBottom = record.Height;
    }
    // The rectangle is used up here. Another call before a new one is set gets the whole client
    // area.
    w->PaintLeft = w->PaintTop = w->PaintRight = w->PaintBottom = 0;
  }
  record.Window = window;
  paint->Left = record.ClipLeft;
  paint->Top = record.ClipTop;
  paint->Right = record.ClipRight;
  paint->Bottom = record.ClipBottom;
  paint->Dc = AddDc(std::move(record));
  return paint->Dc != 0;
}

uint32_t PLAT_EndPaint(PLAT_Window window, PLAT_PaintRecord *paint) {
  (void)window;
  if (!paint) return 0;
  return PLAT_ReleaseDc(paint->Dc);
}

uint32_t PLAT_InvalidateWindow(PLAT_Window window) {
  std::lock_guard<std::mutex> lock(G().Lock);
  if (!Find(window)) return 0;
  MarkNeedsPaint(window);
  return 1;
}

uint32_t PLAT_GetClientSize(PLAT_Window window, int32_t *width, int32_t *height) {
  std::lock_guard<std::mutex> lock(G().Lock);
  WindowRecord *record = Find(window);
  if (!record) return 0;
  ClientSizeLocked(*record, width, height);
  return 1;
}

// Moves the client's pixels down for a positive dy and up for a negative one, then marks the
// uncovered strip for repainting. It does not present the surface itself.
uint32_t PLAT_ScrollWindow(PLAT_Window window, int32_t dy) {
  Host host;
  if (!HostOf(window, &host)) return 0;
  if (dy == 0) return 1;
  const int32_t height = host.Height, width = host.Width;
  OnSurface(host.Native, [&](SDL_Surface *surface) {
    int32_t pitch = surface->pitch / 4;
    int32_t w = std::min(width, surface->w - host.X), h = std::min(height, surface->h - host.Y);
    // A shift by the full height or more leaves no row to keep.
    if (w <= 0 || h <= 0 || dy >= h || -dy >= h) return;
    uint32_t *origin = static_cast<uint32_t *>(surface->pixels) + (ptrdiff_t)host.Y * pitch + host.X;
    // Rows are copied in the order that reads each before it is overwritten: from the bottom when
    // moving down, from the top when moving up. With h 100 and dy 10, rows 99 to 10 take rows 89
    // to 0, and rows 0 to 9 are left to repaint.
    if (dy > 0)
      for (int32_t row = h - 1; row >= dy; --row)
        std::memmove(origin + (ptrdiff_t)row * pitch, origin + (ptrdiff_t)(row - dy) * pitch, (size_t)w * 4);
    else
      for (int32_t row = 0; row < h + dy; ++row)
        std::memmove(origin + (ptrdiff_t)row * pitch, origin + (ptrdiff_t)(row - dy) * pitch, (size_t)w * 4);
  });
  // The lock was not held during the drawing, so the window may be gone by now and is looked up
  // again.
  std::lock_guard<std::mutex> lock(G().Lock);
  WindowRecord *record = Find(window);
  if (!record) return 0;
  // What was to be repainted moves with the pixels; the uncovered strip is added.
  if (record->DirtyRight > record->DirtyLeft && record->DirtyBottom > record->DirtyTop) {
    int32_t l = record->DirtyLeft, t = record->DirtyTop + dy, r = record->DirtyRight, b = record->DirtyBottom + dy;
    // Emptied first, so that the old place does not stay marked: rows 20 to 40 with dy -10 become
    // 10 to 30.
    record->DirtyLeft = record->DirtyTop = record->DirtyRight = record->DirtyBottom = 0;
    MarkNeedsPaintRect(window, l, t, r, b);
  }
  if (dy > 0)
    MarkNeedsPaintRect(window, 0, 0, width, dy);
  else
    MarkNeedsPaintRect(window, 0, height + dy, width, height);
  return 1;
}

uint32_t PLAT_SetScrollRange(PLAT_Window window, int32_t minimum, int32_t maximum, uint32_t redraw) {
  {
    std::lock_guard<std::mutex> lock(G().Lock);
    WindowRecord *record = Find(window);
    // std::clamp needs its lower bound not to exceed the upper one. Refusing a reversed range here
    // also protects the later calls that clamp to the stored values.
    if (!record || maximum < minimum) return 0;
    record->ScrollMin = minimum;
    record->ScrollMax = maximum;
    record->ScrollPos = std::clamp(record->ScrollPos, minimum, maximum);
  }
  if (redraw) DrawScrollBar(window);
  return 1;
}

// Returns the position before the call, and also 0 for an unknown window. A position outside the
// range is moved to its nearest end. During a drag the thumb stays with the mouse, and the new
// position shows once the button is released.
int32_t PLAT_SetScrollPos(PLAT_Window window, int32_t position, uint32_t redraw) {
  int32_t old = 0;
  {
    std::lock_guard<std::mutex> lock(G().Lock);
    WindowRecord *record = Find(window);
    if (!record) return 0;
    old = record->ScrollPos;
    record->ScrollPos = std::clamp(position, record->ScrollMin, record->ScrollMax);
  }
  if (redraw) DrawScrollBar(window);
  return old;
}

// Each output may be null if it is not wanted. During a drag the position is still the one last
// set, not that of the moving thumb.
uint32_t PLAT_GetScrollInfo(PLAT_Window window, int32_t *minimum, int32_t *maximum, int32_t *position) {
  std::lock_guard<std::mutex> lock(G().Lock);
  WindowRecord *record = Find(window);
  if (!record) return 0;
  if (minimum) *minimum = record->ScrollMin;
  if (maximum) *maximum = record->ScrollMax;
  if (position) *position = record->ScrollPos;
  return 1;
}
