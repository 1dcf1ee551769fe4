// The scene render pass: what a render target asks of it, the render view that every draw routine receives, the draw routines' table, and the routines that the pass and the draws share (the view matrix, the view-cone test, the cut-depth reset, the lights' frame position).
#pragma once
#include <cstdint>

struct OBJSYS_ObjectRecord;
template <class T>
class MEM_SArrayClass;

// What the caller of the pass fills and keeps: the viewport's size, the projection's aspect
// ratio (numerator over denominator) and what to clear first.
struct GLCLN_RenderTarget {
  uint32_t Width, Height;
  double AspectNumerator, AspectDenominator;
  uint8_t ClearColor;  // clear the colour buffer with the camera's BgColor
  uint8_t ClearDepth;
  uint8_t DepthOnly;  // set by the light depth-map pass; the scene pass does not read it
};

// The view of one pass, on the pass's stack, handed to every draw routine.
struct GLCLN_RenderView {
  float ViewMatrix[16];          // GL_MODELVIEW_MATRIX right after the camera's view was loaded
  double ViewMatrixd[16];        // the same in doubles
  double ProjectionMatrix[16];   // GL_PROJECTION_MATRIX after the perspective was set
  int32_t Viewport[4];           // x, y, width, height
  float FOV, Near, Far, Detail;  // the camera's; FOV in radians
  uint32_t VisibleGroup;         // the camera's groups, bit n - 1 for group n
  float CameraPosition[3];       // elements 3, 7, 11 of the camera's world matrix
  float ViewDirection[3];        // elements 2, 6, 10 of it, negated
  float Adaptation[3];
  GLCLN_RenderTarget *Target;
};

// The draw routines that the object classes provide, each called with an object of its list and
// the view (an empty entry skips its list); their results are not read.
typedef uint32_t (*GLCLN_DrawRoutine)(OBJSYS_ObjectRecord *object, GLCLN_RenderView *view);
struct GLCLN_DrawRoutineTable {
  GLCLN_DrawRoutine MeshDraw, StaticMeshDraw, MeshInstanceDraw, ParametricDraw, BooleanDraw, BooleanInstanceDraw,
      StaticMeshDrawCut, MeshInstanceDrawCut, NotebookDraw, ParticlesDraw, LightDrawVolume, LightDrawGlow, TextDraw;
  // A light's OpenGL light slot, or -1 while it holds none (lights hold none until their class
  // gives them one).
  int32_t (*LightSlot)(OBJSYS_ObjectRecord *light);
};
extern GLCLN_DrawRoutineTable GLCLN_DrawRoutines;
// The routine over every object of the list (a list of handles, GLCLN_ObjectList), the count read
// again before each element (a draw may take an object out); nothing for an empty routine.
void GLCLN_DrawList(GLCLN_DrawRoutine draw, MEM_SArrayClass<uint32_t> &list, GLCLN_RenderView *view);

// Draws the scene as the camera (a CameraGlClientClass object) sees it into the current
// viewport. The GL state it leaves: the camera's perspective, depth test and lighting off,
// blending on with (source alpha, one minus source alpha), texture unit 0 active and on and the
// others off, fog as the camera asked. 1; 0 for an object that is not a camera (nothing drawn).
uint32_t CAMERA_RenderScene(OBJSYS_ObjectRecord *camera, GLCLN_RenderTarget *target);
// Multiplies the current OpenGL matrix by the inverse of the row-major world matrix.
void CAMERA_MultViewMatrix(const float *world);
// -1.0 when the object is not to be drawn for the view (culled, no common group, outside the
// view cone or beyond the far plane), else the squared distance from the camera; world receives
// the object's world matrix once the groups passed.
float OBJECT_ViewConeTest(OBJSYS_ObjectRecord *object, float *world, const GLCLN_RenderView *view);
// Places the light's OpenGL light at its world position under the current view and switches it
// and lighting on; nothing for a light that holds no slot. 1.
uint32_t LIGHT_SetFramePosition(OBJSYS_ObjectRecord *light, const GLCLN_RenderView *view);
// Where the stencil holds 1 (the cut openings) the depth becomes the far value; the stencil
// becomes 0 in the whole viewport; nothing without stencil bits (GLCLN_StencilBits). 1.
uint32_t CUT_ResetDepth();
