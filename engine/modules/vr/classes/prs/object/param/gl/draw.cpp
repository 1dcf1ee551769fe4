// The draw of a parametric surface: its three position functions sampled on the grid of its tile counts, as a wire grid
// or quad strips, untextured or with the sample as the texture coordinate of one or two units, once per pass of its
// first material.
#include <GL/gl.h>
#include <GL/glext.h>

#include <optional>

#include "modules/glclient/functions.h"
#include "modules/glclient/glcalls.h"
#include "modules/glclient/levels.h"
#include "modules/glclient/render.h"
#include "modules/isp/evaluate/access.h"
#include "modules/math/mth.h"
#include "modules/math/scalar.h"
#include "modules/vr/classes/prs/object/mesh/gl/draw.h"
#include "modules/vr/classes/prs/object/param/gl/gl.h"

namespace {

// One draw of a surface: the code of its three functions for this frame (an entry goes null once
// its call is refused, and counts as the indeterminate value from then on), the grid and its
// steps, and whether the surface has ended.
struct PARAMETRIC_Surface {
  ParametricGlClientClass_Record *Record;
  const void *Code[PARAMETRIC_PositionCount];
  PARAMETRIC_Grid Grid;
  float StepU, StepV;
  bool WireFrame;
  bool Ended;
};

// The next sample: the sum rounded to a float.
float PARAMETRIC_Advance(float at, float step) { return (float)(at + step); }

// Sends the vertex at (u, v) with the texture coordinate of the units (one: glTexCoord, two: both
// units). Where the form ends at the indeterminate value (ends) and x gives it, or a call is
// refused, nothing is sent but glEnd, and the surface has ended: false.
bool PARAMETRIC_Vertex(PARAMETRIC_Surface &surface, float u, float v, uint32_t units, bool ends) {
  const double at[2] = {u, v};
  double value[PARAMETRIC_PositionCount];
  bool refused = false;
  for (uint32_t f = 0; f < PARAMETRIC_PositionCount; f++) {
    const void *&code = surface.Code[f];
    if (!code || !GLCLN_CallFrameFunction(code, at, 2, &value[f], &surface.Record->Refused[f])) {
      code = nullptr;
      value[f] = MTH_Indeterminate;
      refused = true;
    }
  }
  if (ends && (refused || MTH_IsIndeterminateValue(value[0]))) {
    GLCLN_Gl.End();
    surface.Ended = true;
    return false;
  }
  const float coordinate[2] = {u, v};
  if (units == 1) GLCLN_Gl.TexCoord2fv(coordinate);
  if (units == 2) {
    GLCLN_Gl.MultiTexCoord2fv(GL_TEXTURE0_ARB, coordinate);
    GLCLN_Gl.MultiTexCoord2fv(GL_TEXTURE1_ARB, coordinate);
  }
  const float position[3] = {(float)value[0], (float)value[1], (float)value[2]};
  GLCLN_Gl.Vertex3fv(position);
  return true;
}

// A line strip along v for each u sample, then one along u for each v sample.
void PARAMETRIC_WireGrid(PARAMETRIC_Surface &surface, uint32_t units) {
  const PARAMETRIC_Grid &grid = surface.Grid;
  float u = 0.0f;
  for (uint32_t i = 0; i < grid.U; i++, u = PARAMETRIC_Advance(u, surface.StepU)) {
    GLCLN_Gl.Begin(GL_LINE_STRIP);
    float v = 0.0f;
    for (uint32_t j = 0; j < grid.V; j++, v = PARAMETRIC_Advance(v, surface.StepV))
      if (!PARAMETRIC_Vertex(surface, u, v, units, true)) return;
    GLCLN_Gl.End();
  }
  float v = 0.0f;
  for (uint32_t j = 0; j < grid.V; j++, v = PARAMETRIC_Advance(v, surface.StepV)) {
    GLCLN_Gl.Begin(GL_LINE_STRIP);
    u = 0.0f;
    for (uint32_t i = 0; i < grid.U; i++, u = PARAMETRIC_Advance(u, surface.StepU))
      if (!PARAMETRIC_Vertex(surface, u, v, units, true)) return;
    GLCLN_Gl.End();
  }
}

// A quad strip between each u sample and the next, the two vertices of each v sample in turn.
void PARAMETRIC_Filled(PARAMETRIC_Surface &surface, uint32_t units, bool ends) {
  const PARAMETRIC_Grid &grid = surface.Grid;
  float u = 0.0f;
  for (uint32_t i = 0; i + 1 < grid.U; i++) {
    const float next = PARAMETRIC_Advance(u, surface.StepU);
    GLCLN_Gl.Begin(GL_QUAD_STRIP);
    float v = 0.0f;
    for (uint32_t j = 0; j < grid.V; j++, v = PARAMETRIC_Advance(v, surface.StepV))
      if (!PARAMETRIC_Vertex(surface, u, v, units, ends) || !PARAMETRIC_Vertex(surface, next, v, units, ends)) return;
    GLCLN_Gl.End();
    u = next;
  }
}

// One pass with the units its material bound: untextured and one unit in either form, two units
// always filled, more than two nothing. Only the untextured forms and the textured wire grid end
// at the indeterminate value.
void PARAMETRIC_EmitPass(void *context, uint32_t units) {
  PARAMETRIC_Surface &surface = *(PARAMETRIC_Surface *)context;
  if (surface.Ended || units > 2) return;
  if (units < 2 && surface.WireFrame)
    PARAMETRIC_WireGrid(surface, units);
  else
    PARAMETRIC_Filled(surface, units, units == 0);
}

}  // namespace

uint32_t PARAMETRIC_Draw(OBJSYS_ObjectRecord *parametric, GLCLN_RenderView *view) {
  ParametricGlClientClass_Record *record = (ParametricGlClientClass_Record *)parametric;
  const ParametricInterfaceData *data = GLCLN_Block<ParametricInterfaceData>(parametric, ParametricGlLevel);
  const PrsInterfaceData *prs = GLCLN_Block<PrsInterfaceData>(parametric, PrsGlLevel);
  if (!data || !prs) return 1;
  PARAMETRIC_Surface surface{record, {}, PARAMETRIC_GetGrid(data), 0.0f, 0.0f, data->WireFrame != 0, false};
  if (!surface.Grid.U) return 1;
  surface.StepU = 1.0f / (float)(surface.Grid.U - 1);
  surface.StepV = 1.0f / (float)(surface.Grid.V - 1);

  GLCLN_FunctionGuard hold;
  // Code refused before is taken again once the language would call it; the code of another
  // machine's text stays refused until its text changes, since what refused it (a write beyond
  // the object's own definitions) does not change.
  const bool local = CLN_IsServerLocal(parametric);
  for (uint32_t f = 0; f < PARAMETRIC_PositionCount; f++) {
    const ISP_CompiledFunctionRecord &function = record->Functions[f];
    if (!local && record->Refused[f] && record->Refused[f] == function.Code) return 1;
    surface.Code[f] = GLCLN_FrameFunction(function, &record->Refused[f], 2);
    if (!surface.Code[f]) return 1;
  }
  // The functions of another machine's texts run at the level of a peer: they may write the
  // object's own definitions only.
  std::optional<ISP_EvaluationLevelScope> peer;
  if (!local) {
    const OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(parametric->handle);
    peer.emplace(OBJSYS_LevelUser, &self);
  }

  float columns[16];
  for (uint32_t r = 0; r < 4; r++)
    for (uint32_t c = 0; c < 4; c++) columns[c * 4 + r] = prs->TMatrix[r * 4 + c];
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glMultMatrixf(columns);
  const bool materialsOff = view->Target && view->Target->DepthOnly;
  MESH_DrawColouredPasses(parametric, nullptr, 0, materialsOff, false, nullptr, PARAMETRIC_EmitPass, &surface,
                          &surface.Ended);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  return 1;
}
