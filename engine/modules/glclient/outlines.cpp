// Outline fonts as display lists: each glyph's contours from the platform font unit, tessellated by GLU into triangles that the lists record through the module's GL table.
#include "modules/glclient/outlines.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstring>
#include <deque>
#include <vector>

#include "modules/glclient/glcalls.h"
#include "platform/font/font.h"

namespace {

// A corner as the tessellator reads it (doubles) and as the list records it (floats).
struct GLCLN_OutlineVertex {
  GLdouble At[3];
  float Sent[3];
};

// One glyph's tessellation: the corners of its contours, those the tessellator makes where
// contours cross, and whether it complained.
struct GLCLN_Tessellation {
  std::vector<GLCLN_OutlineVertex> Corners;
  std::deque<GLCLN_OutlineVertex> Made;
  bool Failed = false;
};

void GLAPIENTRY GLCLN_TessBegin(GLenum type, void *) { GLCLN_Gl.Begin(type); }
void GLAPIENTRY GLCLN_TessVertex(void *vertex, void *) { GLCLN_Gl.Vertex3fv(((GLCLN_OutlineVertex *)vertex)->Sent); }
void GLAPIENTRY GLCLN_TessEnd(void *) { GLCLN_Gl.End(); }
// With an edge-flag callback the tessellator gives independent triangles only; the flags
// themselves are of no use to filled glyphs.
void GLAPIENTRY GLCLN_TessEdgeFlag(GLboolean, void *) {}
void GLAPIENTRY GLCLN_TessError(GLenum, void *data) { ((GLCLN_Tessellation *)data)->Failed = true; }
void GLAPIENTRY GLCLN_TessCombine(GLdouble at[3], void *[4], GLfloat[4], void **out, void *data) {
  GLCLN_Tessellation &t = *(GLCLN_Tessellation *)data;
  GLCLN_OutlineVertex made{{at[0], at[1], at[2]}, {(float)at[0], (float)at[1], (float)at[2]}};
  t.Made.push_back(made);
  *out = &t.Made.back();
}

template <class F>
void GLCLN_SetCallback(GLUtesselator *tess, GLenum which, F function) {
  gluTessCallback(tess, which, reinterpret_cast<_GLUfuncptr>(function));
}

// The glyph's triangles into the list being compiled; false when the tessellator complained.
bool GLCLN_TessellateGlyph(GLUtesselator *tess, const PLAT_GlyphOutline &outline) {
  GLCLN_Tessellation t;
  uint32_t total = 0;
  for (uint32_t c = 0; c < outline.ContourCount; c++) total += outline.ContourSizes[c];
  if (total == 0) return true;
  t.Corners.resize(total);
  for (uint32_t i = 0; i < total; i++) {
    const float x = outline.Points[2 * i], y = outline.Points[2 * i + 1];
    t.Corners[i] = {{x, y, 0.0}, {x, y, 0.0f}};
  }
  gluTessProperty(tess, GLU_TESS_WINDING_RULE,
                  outline.FillRule == PLAT_FillEvenOdd ? GLU_TESS_WINDING_ODD : GLU_TESS_WINDING_NONZERO);
  gluTessBeginPolygon(tess, &t);
  uint32_t at = 0;
  for (uint32_t c = 0; c < outline.ContourCount; c++) {
    gluTessBeginContour(tess);
    for (uint32_t i = 0; i < outline.ContourSizes[c]; i++, at++) gluTessVertex(tess, t.Corners[at].At, &t.Corners[at]);
    gluTessEndContour(tess);
  }
  gluTessEndPolygon(tess);
  return !t.Failed;
}

}  // namespace

uint32_t GLCLN_UseFontOutlines(uint32_t font, uint32_t first, uint32_t count, uint32_t listBase, float (*metrics)[6]) {
  GLUtesselator *tess = gluNewTess();
  if (!tess) return 0;
  GLCLN_SetCallback(tess, GLU_TESS_BEGIN_DATA, GLCLN_TessBegin);
  GLCLN_SetCallback(tess, GLU_TESS_VERTEX_DATA, GLCLN_TessVertex);
  GLCLN_SetCallback(tess, GLU_TESS_END_DATA, GLCLN_TessEnd);
  GLCLN_SetCallback(tess, GLU_TESS_EDGE_FLAG_DATA, GLCLN_TessEdgeFlag);
  GLCLN_SetCallback(tess, GLU_TESS_ERROR_DATA, GLCLN_TessError);
  GLCLN_SetCallback(tess, GLU_TESS_COMBINE_DATA, GLCLN_TessCombine);
  // The glyphs lie in the plane z = 0 and face +z: the tessellator takes the normal as given
  // and gives the triangles counter-clockwise around it.
  gluTessNormal(tess, 0.0, 0.0, 1.0);
  static const float facing[3] = {0.0f, 0.0f, 1.0f};
  uint32_t result = 1;
  for (uint32_t i = 0; i < count; i++) {
    PLAT_GlyphOutline outline{};
    const bool read = PLAT_GetGlyphOutline(font, first + i, &outline) != 0;
    if (!read) outline = PLAT_GlyphOutline{};
    std::memcpy(metrics[i], &outline.BlackBoxX, 6 * sizeof(float));
    GLCLN_Gl.NewList(listBase + i, GL_COMPILE);
    GLCLN_Gl.Normal3fv(facing);
    const bool drawn = GLCLN_TessellateGlyph(tess, outline);
    GLCLN_Gl.Translatef(outline.CellIncX, outline.CellIncY, 0.0f);
    GLCLN_Gl.EndList();
    if (!read || !drawn) result = 0;
  }
  gluDeleteTess(tess);
  return result;
}
