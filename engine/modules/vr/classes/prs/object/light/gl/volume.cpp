// The light volumes: each frame's depth render of the scene as a light sees it into the light's depth map, and the volume drawn from that map as additive triangle fans from the light to the first surface in each direction.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "modules/glclient/glcalls.h"
#include "modules/glclient/glclient.h"
#include "modules/glclient/levels.h"
#include "modules/glclient/render.h"
#include "modules/math/matrix.h"
#include "modules/vr/classes/material/gl/gl.h"
#include "modules/vr/classes/prs/gl/gl.h"
#include "modules/vr/classes/prs/object/gl/gl.h"
#include "modules/vr/classes/prs/object/light/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/gl/draw.h"

namespace {

constexpr double LIGHT_RadianToDegree = 180.0 / 3.14159265358979323846;

LightGlClientClass_Record *LIGHT_Record(OBJSYS_ObjectRecord *light) { return (LightGlClientClass_Record *)light; }

// The depth buffer cleared over the map's rectangle alone, whatever scissor the frame had.
void LIGHT_ClearDepth() {
  const GLboolean scissored = glIsEnabled(GL_SCISSOR_TEST);
  if (scissored) glDisable(GL_SCISSOR_TEST);
  glClear(GL_DEPTH_BUFFER_BIT);
  if (scissored) glEnable(GL_SCISSOR_TEST);
}

// One sample of the volume: where the ray through it meets the first surface, in the light's
// space, and its texture coordinates.
struct LIGHT_Sample {
  float Position[3];
  float TexCoord[2];
};

// The samples of the map, row by row: each window point (x, y, depth) unprojected through the
// light's projection and viewport of the map's render, with an identity model-view matrix, as
// gluUnProject does it, the inverse made once. False for a projection without an inverse.
bool LIGHT_Unproject(const LightGlClientClass_Record &record, float far, std::vector<LIGHT_Sample> &samples) {
  MTH_Matrix4d projection;
  std::memcpy(projection.m, record.LightProjection, sizeof(projection.m));
  if (MTH_Det4d(projection) == 0.0) return false;
  // The array holds OpenGL's columns: the inverse of it read as rows is the inverse's columns.
  const MTH_Matrix4d inverse = MTH_Inverse4d(projection);
  const double *m = inverse.m;
  const int32_t *viewport = record.LightViewport;
  const int32_t width = record.MapWidth, height = record.MapHeight;
  samples.resize((size_t)width * (size_t)height);
  for (int32_t y = 0; y < height; y++) {
    const double ny = 2.0 * (y - viewport[1]) / viewport[3] - 1.0;
    const float v = -1.0f + 2.0f * (float)y / (float)height;
    for (int32_t x = 0; x < width; x++) {
      const double nx = 2.0 * (x - viewport[0]) / viewport[2] - 1.0;
      const double nz = 2.0 * record.DepthMap[(size_t)y * width + x] - 1.0;
      double q[4];
      for (uint32_t i = 0; i < 4; i++) q[i] = m[i] * nx + m[4 + i] * ny + m[8 + i] * nz + m[12 + i];
      LIGHT_Sample &sample = samples[(size_t)y * width + x];
      const double w = q[3] != 0.0 ? q[3] : INFINITY;
      for (uint32_t i = 0; i < 3; i++) sample.Position[i] = (float)(q[i] / w);
      const float u = -1.0f + 2.0f * (float)x / (float)width;
      sample.TexCoord[0] = std::sqrt(u * u + v * v);
      sample.TexCoord[1] = -sample.Position[2] / far;
    }
  }
  return true;
}

// One fan from the light's origin through count samples, step apart.
void LIGHT_Fan(const LIGHT_Sample *first, size_t step, int32_t count, bool textured) {
  static const float origin[3] = {0.0f, 0.0f, 0.0f}, originCoordinate[2] = {0.0f, 0.0f};
  GLCLN_Gl.Begin(GL_TRIANGLE_FAN);
  if (textured) GLCLN_Gl.TexCoord2fv(originCoordinate);
  GLCLN_Gl.Vertex3fv(origin);
  for (int32_t i = 0; i < count; i++) {
    const LIGHT_Sample &sample = first[(size_t)i * step];
    if (textured) GLCLN_Gl.TexCoord2fv(sample.TexCoord);
    GLCLN_Gl.Vertex3fv(sample.Position);
  }
  GLCLN_Gl.End();
}

}  // namespace

void LIGHT_ReadDepth(int32_t x, int32_t y, int32_t width, int32_t height, float *out) {
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
  glPixelStorei(GL_PACK_LSB_FIRST, GL_FALSE);
  glReadPixels(x, y, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, out);
  glPopClientAttrib();
}

uint32_t LIGHT_RenderDepthMap(uint32_t handle) {
  const LightInterfaceData *data = nullptr;
  OBJSYS_ObjectRecord *light = GLCLN_ObjectWithBlock(handle, "LightGlClientClass", LightGlLevel, &data);
  if (!light) return 1;
  LightGlClientClass_Record *record = LIGHT_Record(light);
  const int32_t width = record->MapWidth, height = record->MapHeight;
  // The window may have shrunk since the map was made: a map beyond it is not rendered.
  if (!record->DepthMap || width <= 0 || height <= 0 || !LIGHT_MapFitsWindow(width, height)) return 1;
  MTH_Matrix4f world;
  if (!PRS_WorldMatrix(light, &world)) return 1;
  glViewport(0, 0, width, height);

  GLCLN_RenderTarget target{};
  target.Width = (uint32_t)width;
  target.Height = (uint32_t)height;
  target.AspectNumerator = target.AspectDenominator = 1.0;
  target.ClearColor = 0;
  target.ClearDepth = 1;
  target.DepthOnly = record->DepthOnly;
  GLCLN_RenderView view{};
  view.FOV = 2.0f * data->VolumeCutoff;
  view.Near = data->VolumeNear;
  view.Far = data->VolumeFar;
  view.Detail = data->VolumeDetail;
  view.VisibleGroup = record->VisibleGroup;
  for (uint32_t i = 0; i < 3; i++) {
    view.CameraPosition[i] = world.m[3 + 4 * i];
    view.ViewDirection[i] = -world.m[2 + 4 * i];
  }
  view.Target = &target;

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(2.0 * data->VolumeCutoff * LIGHT_RadianToDegree, 1.0, data->VolumeNear, data->VolumeFar);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  CAMERA_MultViewMatrix(world.m);
  glGetDoublev(GL_PROJECTION_MATRIX, record->LightProjection);
  glGetIntegerv(GL_VIEWPORT, record->LightViewport);
  // The view's matrices and viewport as a scene pass fills them, for the draws that read them.
  glGetFloatv(GL_MODELVIEW_MATRIX, view.ViewMatrix);
  glGetDoublev(GL_MODELVIEW_MATRIX, view.ViewMatrixd);
  std::memcpy(view.ProjectionMatrix, record->LightProjection, sizeof(view.ProjectionMatrix));
  std::memcpy(view.Viewport, record->LightViewport, sizeof(view.Viewport));

  glDepthMask(GL_TRUE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  LIGHT_ClearDepth();
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_FOG);

  // The scene pass's geometry in its order; no instances, particles, volumes, glows or texts.
  const GLCLN_DrawRoutineTable &draw = GLCLN_DrawRoutines;
  GLCLN_DrawList(draw.MeshDraw, MESH_CuttableList, &view);
  GLCLN_DrawList(draw.StaticMeshDraw, STATICMESH_CuttableList, &view);
  GLCLN_DrawList(draw.ParametricDraw, PARAMETRIC_List, &view);
  GLCLN_DrawList(draw.BooleanDraw, BOOLEAN_List, &view);
  GLCLN_DrawList(draw.StaticMeshDrawCut, STATICMESH_CutThruList, &view);
  CUT_ResetDepth();
  GLCLN_DrawList(draw.MeshDraw, MESH_NonCuttableList, &view);
  GLCLN_DrawList(draw.StaticMeshDraw, STATICMESH_NonCuttableList, &view);

  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glFinish();
  LIGHT_ReadDepth(0, 0, width, height, record->DepthMap);
  record->MapFilled = 1;
  return 1;
}

uint32_t LIGHT_DrawVolume(OBJSYS_ObjectRecord *light, GLCLN_RenderView *view) {
  if (!light || !view || (view->Target && view->Target->DepthOnly)) return 1;
  if (!CLN_IsOfClass(light, "LightGlClientClass")) return 1;
  const LightInterfaceData *data = GLCLN_Block<LightInterfaceData>(light, LightGlLevel);
  if (!data) return 1;
  float world[16];
  if (OBJECT_ViewConeTest(light, world, view) < 0.0f) return 0;
  // Only a map that a depth render filled, with the projection and viewport of that render.
  const LightGlClientClass_Record &record = *LIGHT_Record(light);
  if (!record.DepthMap || !record.MapFilled) return 1;
  static std::vector<LIGHT_Sample> samples;
  if (!LIGHT_Unproject(record, data->VolumeFar, samples)) return 1;

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  float columns[16];
  for (uint32_t r = 0; r < 4; r++)
    for (uint32_t c = 0; c < 4; c++) columns[c * 4 + r] = world[r * 4 + c];
  glMultMatrixf(columns);
  glDepthMask(GL_FALSE);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_CULL_FACE);
  bool textured = false;
  if (OBJSYS_ObjectRecord *material = OBJECT_GetMaterial(light, 1, "MaterialGlClientClass")) {
    MATERIAL_TextureSetup setup{};
    uint32_t passes = 0;
    float ior = 0.0f;
    if (MATERIAL_SetMaterial(material, 0, &passes, &setup, &ior)) textured = setup.BoundCount == 1;
    glMatrixMode(GL_MODELVIEW);
  } else {
    MESH_TexturesOff();
  }
  GLCLN_Gl.Color4fv(data->VolumeColor);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  // Each sample twice: in its row's fan and in its column's.
  const int32_t width = record.MapWidth, height = record.MapHeight;
  for (int32_t y = 0; y < height; y++) LIGHT_Fan(&samples[(size_t)y * width], 1, width, textured);
  for (int32_t x = 0; x < width; x++) LIGHT_Fan(&samples[(size_t)x], (size_t)width, height, textured);
  glDisable(GL_BLEND);
  glPopMatrix();
  return 1;
}
