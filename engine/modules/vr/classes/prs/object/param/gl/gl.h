// The GL client of a parametric surface: its six texts compiled into code when they change, the grid that its draw
// samples, and the draw of the surface in the render pass and the light depth-map pass.
#pragma once
#include <cstdint>

struct GLCLN_RenderView;
struct OBJSYS_ObjectRecord;
struct ParametricInterfaceData;

// The hooks of the six texts, each on the frame thread (a call on another thread hands it over and
// waits). Each recompiles its own slot alone: the code the slot held is released first, then an
// empty text leaves the slot empty; a text of a server on this machine is evaluated in the client
// object's context and the result compiled there; a text of a server on another machine is only
// parsed, and compiled when it is one pure Function[body], else reported and left empty. A text
// that does not parse or compile leaves its slot empty with the language's report. 1.
uint32_t PARAMETRIC_xFunctionUpdate(uint32_t parametric);
uint32_t PARAMETRIC_yFunctionUpdate(uint32_t parametric);
uint32_t PARAMETRIC_zFunctionUpdate(uint32_t parametric);
uint32_t PARAMETRIC_xNormalUpdate(uint32_t parametric);
uint32_t PARAMETRIC_yNormalUpdate(uint32_t parametric);
uint32_t PARAMETRIC_zNormalUpdate(uint32_t parametric);
// The level's full update: the six hooks in the order x, y, z function, x, y, z normal. 1.
uint32_t PARAMETRIC_AllDataUpdate(uint32_t parametric);

// The samples along u and v that the draw takes from "uTile" and "vTile" (which a server of
// another machine may send as anything): both 0, nothing to draw, when either count is below 2;
// each at most PARAMETRIC_MaxSamples, so that no count makes a frame hang.
enum : uint32_t { PARAMETRIC_MaxSamples = 1024 };
struct PARAMETRIC_Grid {
  uint32_t U, V;
};
PARAMETRIC_Grid PARAMETRIC_GetGrid(const ParametricInterfaceData *data);

// The draw table's ParametricDraw: nothing, without a GL call, while a position function has no
// code (or its code is still refused) or the grid is empty; else the surface under the object's
// own TMatrix (no parent's, no view test), sampled from 0 to 1 in float steps, once per pass of
// its first material (one pass without one, or on a target without materials): as a wire grid of
// line strips or as quad strips untextured, the same with one texture coordinate (u, v), or with
// two units always filled. A pass of more than two units draws nothing. Where the x function
// gives the indeterminate value (or a call of a function is refused) an untextured surface or a
// textured wire grid ends there, with its passes after it; the other forms send the vertex as it
// is. The triangle counter stays as it is. 1.
uint32_t PARAMETRIC_Draw(OBJSYS_ObjectRecord *parametric, GLCLN_RenderView *view);
