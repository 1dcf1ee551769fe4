// The placement of a text in window pixels: its base point, clip window, measure, alignment, scrolling and pixel snapping, then the print in its font.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "modules/glclient/glcalls.h"
#include "modules/glclient/levels.h"
#include "modules/math/scalar.h"
#include "modules/opengl/text/text.h"
#include "modules/vr/classes/prs/object/text/gl/gl.h"

namespace {

// One axis of the clip window in pixels, from its first edge over its size: finite values are
// rounded as they stand, so that the window keeps its pixel size wherever it lies; an edge or a
// size that is infinite (or beyond any window) stops at the viewport's edge; a NaN or a negative
// size gives an empty window.
struct TEXT_WindowAxis {
  int32_t Start = 0, Extent = 0;
};
constexpr double TEXT_FarPixel = 1073741824.0;  // 2^30: an edge beyond it lies outside every viewport

// The viewport, read the first time an axis needs its edges.
struct TEXT_Viewport {
  GLint Box[4] = {};
  bool Read = false;
  void Edges(uint32_t axis, double *low, double *high) {
    if (!Read) glGetIntegerv(GL_VIEWPORT, Box);
    Read = true;
    *low = Box[axis];
    *high = (double)Box[axis] + Box[axis + 2];
  }
};

TEXT_WindowAxis TEXT_ClipAxis(double first, double size, TEXT_Viewport &viewport, uint32_t axis) {
  TEXT_WindowAxis clipped;
  if (std::isnan(first) || std::isnan(size) || size < 0.0) return clipped;
  if (std::fabs(first) < TEXT_FarPixel && size < TEXT_FarPixel) {
    clipped.Start = MTH_RoundToInt(first);
    clipped.Extent = MTH_RoundToInt(size);
    return clipped;
  }
  double low = 0.0, high = 0.0;
  viewport.Edges(axis, &low, &high);
  const double last = std::isinf(size) ? INFINITY : first + size;
  clipped.Start = MTH_RoundToInt(std::clamp(first, low, high));
  clipped.Extent = std::max(0, MTH_RoundToInt(std::clamp(last, low, high)) - clipped.Start);
  return clipped;
}

// The scissor rectangle of the window whose lower left corner lies at (x, y), w by h pixels.
void TEXT_SetWindow(double x, double y, double w, double h) {
  TEXT_Viewport viewport;
  const TEXT_WindowAxis across = TEXT_ClipAxis(x, w, viewport, 0), up = TEXT_ClipAxis(y, h, viewport, 1);
  glScissor(across.Start, up.Start, across.Extent, up.Extent);
  GLCLN_Gl.Enable(GL_SCISSOR_TEST);
}

}  // namespace

// The remainder is taken towards minus infinity, so that a value below zero snaps as one above
// it does; above zero this is t - fmod(t, step) unchanged.
double TEXT_SnapToStep(double x, double step) {
  step = std::fabs(step);
  if (step == 0.0 || !std::isfinite(step)) return x;
  const double t = x + 0.5 * step;
  double remainder = std::fmod(t, step);
  if (remainder < 0.0) remainder += step;
  return t - remainder;
}

void TEXT_AlignmentShift(uint32_t alignment, double w, double h, double ascent, double *dx, double *dy) {
  switch (alignment & 3) {
    case 2: *dx = -w; break;
    case 3: *dx = -0.5 * w; break;
    default: *dx = 0.0; break;
  }
  switch (alignment & 12) {
    case 4: *dy = -ascent; break;
    case 8: *dy = h - ascent; break;
    case 12: *dy = 0.5 * h - ascent; break;
    default: *dy = 0.0; break;
  }
}

uint32_t TEXT_PlaceText(OBJSYS_ObjectRecord *text, double anchorX, double anchorY, double unitX, double unitY,
                        double scaleX, double scaleY) {
  TextInterfaceData *data = text && CLN_IsOfClass(text, "TextGlClientClass")
                                ? GLCLN_Block<TextInterfaceData>(text, TextGlLevel)
                                : nullptr;
  if (!data) return 0;
  // The text shown: the client's content, else "Text" (at most 255 characters; a copy of another
  // machine's may lack its zero).
  char member[VR_StringSize];
  std::memcpy(member, data->Text, sizeof(member));
  member[sizeof(member) - 1] = '\0';
  const char *content = ((const TextGlClientClass_Record *)text)->Content;
  const char *shown = content && content[0] ? content : member;

  const double baseX = anchorX + data->Offset[0] * unitX, baseY = anchorY + data->Offset[1] * unitY;
  const bool window = data->WindowPosition[0] != -INFINITY;
  if (window)
    TEXT_SetWindow(baseX + data->WindowPosition[0] * unitX, baseY + data->WindowPosition[1] * unitY,
                   data->WindowSize[0] * unitX, data->WindowSize[1] * unitY);

  const GLTXT_Font *font = TEXT_GetFont(text);
  float size[2] = {};
  GLTXT_GetTextSize(font, shown, size);
  double dx = 0.0, dy = 0.0;
  TEXT_AlignmentShift(data->Alignment, size[0], size[1], GLTXT_GetFontMetrics(font).ascent, &dx, &dy);
  data->TextSize[0] = (float)(size[0] * scaleX / unitX);
  data->TextSize[1] = (float)(size[1] * scaleY / unitY);
  // Added and stored in single precision, as the members hold them.
  data->TextPosition[0] += data->TextVelocity[0];
  data->TextPosition[1] += data->TextVelocity[1];
  const double x = baseX + dx * scaleX + unitX * data->TextPosition[0];
  const double y = baseY + dy * scaleY + unitY * data->TextPosition[1];

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glTranslatef((float)TEXT_SnapToStep(x, data->PixelFractional[0]), (float)TEXT_SnapToStep(y, data->PixelFractional[1]),
               0.0f);
  glScalef((float)scaleX, (float)scaleY, 1.0f);
  GLTXT_SetFont(font);
  GLCLN_Gl.Print(shown);
  glPopMatrix();
  if (window) GLCLN_Gl.Disable(GL_SCISSOR_TEST);
  return 1;
}
