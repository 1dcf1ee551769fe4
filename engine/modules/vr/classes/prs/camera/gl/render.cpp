// The scene render pass of a camera: projection and view, clear, fog and lights, the draw routines over the object lists in their fixed order, then the screen-space layers of glows and text.
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cmath>
#include <cstring>

#include "modules/glclient/glclient.h"
#include "modules/glclient/levels.h"
#include "modules/glclient/render.h"
#include "modules/math/matrix.h"
#include "modules/objsys/class/class.h"
#include "modules/opengl/extensions.h"
#include "modules/opengl/text/text.h"
#include "modules/vr/classes/prs/gl/gl.h"

GLCLN_DrawRoutineTable GLCLN_DrawRoutines = {};

namespace {

constexpr double GLCLN_RadianToDegree = 180.0 / 3.14159265358979323846;

// The display module prints from client arrays of its own on texture unit 0: before texts are
// printed, the vertex buffer's arrays (those of every unit, the client unit left at the last, and
// their lock) are let go, and no buffer counts as bound, so that the next draw of a buffer binds
// it again. A pass without texts keeps the buffer bound.
void CAMERA_ReleaseClientArrays() {
  if (NVBUFFER_CurrentBuffer) NVBUFFER_UnbindArrays(NVBUFFER_CurrentBuffer);
  NVBUFFER_CurrentBuffer = nullptr;
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  if (GFX_Extensions.glClientActiveTextureARB) {
    for (uint32_t unit = NVBUFFER_TextureUnitCount; unit-- > 1;) {
      GFX_Extensions.glClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    GFX_Extensions.glClientActiveTextureARB(GL_TEXTURE0_ARB);
  }
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void CAMERA_SetFog(const CameraInterfaceData &camera) {
  if (!camera.Fogging) {
    glDisable(GL_FOG);
    return;
  }
  glEnable(GL_FOG);
  glFogfv(GL_FOG_COLOR, camera.FogColor);
  // FogNear and FogHalfDist are one stored value: linear fog's start, exponential fog's half
  // distance, at which the fog factor is one half.
  switch (camera.FogMode) {
    case 0:
      glFogi(GL_FOG_MODE, GL_LINEAR);
      glFogf(GL_FOG_START, camera.FogNear);
      glFogf(GL_FOG_END, camera.FogFar);
      break;
    case 1:
      glFogi(GL_FOG_MODE, GL_EXP);
      glFogf(GL_FOG_DENSITY, (float)(std::log(2.0) / camera.FogHalfDist));
      break;
    case 2:
      glFogi(GL_FOG_MODE, GL_EXP2);
      glFogf(GL_FOG_DENSITY, (float)(std::sqrt(std::log(2.0)) / camera.FogHalfDist));
      break;
    default:
      break;
  }
}

}  // namespace

void GLCLN_DrawList(GLCLN_DrawRoutine draw, GLCLN_ObjectList &list, GLCLN_RenderView *view) {
  if (!draw) return;
  for (uint32_t i = 0; i < list.Count; i++)
    if (OBJSYS_ObjectRecord *object = CLN_ObjectOfHandle(list.Data[i])) draw(object, view);
}

void CAMERA_MultViewMatrix(const float *world) {
  MTH_Matrix4f columns;
  for (uint32_t r = 0; r < 4; r++)
    for (uint32_t c = 0; c < 4; c++) columns.m[c * 4 + r] = world[r * 4 + c];
  const MTH_Matrix4f inverse = MTH_Inverse4f(columns);
  glMultMatrixf(inverse.m);
}

uint32_t CAMERA_RenderScene(OBJSYS_ObjectRecord *camera, GLCLN_RenderTarget *target) {
  if (!camera || !target || !CLN_IsOfClass(camera, "CameraGlClientClass")) return 0;
  const CameraInterfaceData *data = GLCLN_Block<CameraInterfaceData>(camera, CameraGlLevel);
  if (!data) return 0;
  // The camera's values are read once: a hook of a draw cannot change them under the pass.
  CameraInterfaceData values;
  std::memcpy(&values, data, sizeof(values));
  GLCLN_RenderView view{};
  view.FOV = values.FOV;
  view.Near = values.Near;
  view.Far = values.Far;
  view.Detail = values.Detail;
  view.VisibleGroup = ((CameraGlClientClass_Record *)camera)->VisibleGroup;
  std::memcpy(view.Adaptation, values.Adaptation, sizeof(view.Adaptation));
  view.Target = target;

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(values.FOV * GLCLN_RadianToDegree, target->AspectNumerator / target->AspectDenominator, values.Near,
                 values.Far);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  MTH_Matrix4f world;
  PRS_WorldMatrix(camera, &world);
  for (uint32_t i = 0; i < 3; i++) {
    view.CameraPosition[i] = world.m[3 + 4 * i];
    view.ViewDirection[i] = -world.m[2 + 4 * i];
  }
  CAMERA_MultViewMatrix(world.m);
  glGetFloatv(GL_MODELVIEW_MATRIX, view.ViewMatrix);
  glGetDoublev(GL_MODELVIEW_MATRIX, view.ViewMatrixd);
  glGetDoublev(GL_PROJECTION_MATRIX, view.ProjectionMatrix);
  glGetIntegerv(GL_VIEWPORT, view.Viewport);

  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // A clear reaches the whole window whatever the viewport: the scissor keeps it to the target's
  // rectangle, so that screens side by side keep each other's pictures.
  const GLboolean scissored = glIsEnabled(GL_SCISSOR_TEST);
  glScissor(view.Viewport[0], view.Viewport[1], view.Viewport[2], view.Viewport[3]);
  glEnable(GL_SCISSOR_TEST);
  if (target->ClearColor) {
    glClearColor(values.BgColor[0], values.BgColor[1], values.BgColor[2], values.BgColor[3]);
    glClear(GL_COLOR_BUFFER_BIT | (target->ClearDepth ? GL_DEPTH_BUFFER_BIT : 0));
  } else if (target->ClearDepth) {
    glClear(GL_DEPTH_BUFFER_BIT);
  }
  if (!scissored) glDisable(GL_SCISSOR_TEST);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LEQUAL);
  CAMERA_SetFog(values);
  for (uint32_t i = 0; i < LIGHT_List.Count; i++)
    if (OBJSYS_ObjectRecord *light = CLN_ObjectOfHandle(LIGHT_List.Data[i])) LIGHT_SetFramePosition(light, &view);

  // The cuttable objects first, then the Boolean and cut-through objects that open them; the
  // others after the depth reset, so that the openings show them.
  const GLCLN_DrawRoutineTable &draw = GLCLN_DrawRoutines;
  GLCLN_DrawList(draw.MeshDraw, MESH_CuttableList, &view);
  GLCLN_DrawList(draw.StaticMeshDraw, STATICMESH_CuttableList, &view);
  GLCLN_DrawList(draw.MeshInstanceDraw, MESHINSTANCE_CuttableList, &view);
  GLCLN_DrawList(draw.ParametricDraw, PARAMETRIC_List, &view);
  GLCLN_DrawList(draw.BooleanDraw, BOOLEAN_List, &view);
  GLCLN_DrawList(draw.BooleanInstanceDraw, BOOLEANINSTANCE_List, &view);
  GLCLN_DrawList(draw.StaticMeshDrawCut, STATICMESH_CutThruList, &view);
  GLCLN_DrawList(draw.MeshInstanceDrawCut, MESHINSTANCE_CutThruList, &view);
  CUT_ResetDepth();
  GLCLN_DrawList(draw.MeshDraw, MESH_NonCuttableList, &view);
  GLCLN_DrawList(draw.StaticMeshDraw, STATICMESH_NonCuttableList, &view);
  GLCLN_DrawList(draw.MeshInstanceDraw, MESHINSTANCE_NonCuttableList, &view);
  GLCLN_DrawList(draw.NotebookDraw, NOTEBOOK_List, &view);
  GLCLN_DrawList(draw.ParticlesDraw, PARTICLES_List, &view);
  GLCLN_DrawList(draw.LightDrawVolume, LIGHT_VolumeList, &view);
  glDisable(GL_LIGHTING);

  // The glow layer, in a unit square around the centre of the viewport.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(-0.5, 0.5, -0.5, 0.5, 0.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  GLCLN_DrawList(draw.LightDrawGlow, LIGHT_GlowList, &view);

  // The text layer: one unit a pixel of the viewport, blended, texture unit 0 alone.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_BLEND);
  if (GFX_Extensions.glActiveTextureARB) {
    for (uint32_t unit = 1; unit < NVBUFFER_TextureUnitCount; unit++) {
      GFX_Extensions.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
      glDisable(GL_TEXTURE_2D);
    }
    GFX_Extensions.glActiveTextureARB(GL_TEXTURE0_ARB);
  }
  glEnable(GL_TEXTURE_2D);
  if (TEXT_List.Count) CAMERA_ReleaseClientArrays();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(view.Viewport[0], view.Viewport[0] + view.Viewport[2] - 1, view.Viewport[1],
          view.Viewport[1] + view.Viewport[3] - 1, 0.0, 1.0);
  GLCLN_DrawList(draw.TextDraw, TEXT_List, &view);
  GLTXT_InvalidateFont();
  glFrontFace(GL_CCW);

  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopMatrix();
  return 1;
}
