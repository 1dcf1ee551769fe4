// The draw of a Boolean mesh: its level of detail and placement as a mesh has them, every active face counted into the
// stencil where it lies behind the depth stored, then its material groups drawn behind that depth where the count is
// odd.
#include "modules/vr/classes/prs/object/mesh/boolean/gl/draw.h"

#include <GL/gl.h>

#include "modules/glclient/glcalls.h"
#include "modules/glclient/glclient.h"
#include "modules/vr/classes/prs/object/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/gl/draw.h"
#include "modules/vr/classes/prs/object/mesh/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/mrmfile/imesh.h"

void BOOLEAN_BeginMarking() {
  glStencilFunc(GL_ALWAYS, 0, 1);
  glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
  glEnable(GL_STENCIL_TEST);
  glDisable(GL_CULL_FACE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glDepthMask(GL_FALSE);
  glDisable(GL_ALPHA_TEST);
  glDepthFunc(GL_GREATER);
}

void BOOLEAN_BeginCut() {
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glStencilFunc(GL_EQUAL, 1, 1);
  glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
  glFrontFace(GL_CCW);
}

void BOOLEAN_EndCut() {
  glDisable(GL_STENCIL_TEST);
  glDepthFunc(GL_LEQUAL);
  glFrontFace(GL_CCW);
}

uint32_t BOOLEAN_Draw(OBJSYS_ObjectRecord *object, GLCLN_RenderView *view) {
  if (!GLCLN_StencilBits) return 1;
  float world[16];
  const IMESH_Mesh *mesh = MESH_PrepareDraw(object, view, world);
  if (!mesh) return 1;
  OBJECT_PushPlacement(object, world);
  // Every active face, whatever its material, with its normals and no texture unit.
  BOOLEAN_BeginMarking();
  GLCLN_Gl.Begin(GL_TRIANGLES);
  for (uint32_t f = 0; f < mesh->FaceCount; f++) MESH_EmitFaceNormals(mesh, f, 0);
  GLCLN_Gl.End();
  // A null material entry sets no state: the group is drawn as the draws before left it.
  BOOLEAN_BeginCut();
  MESH_DrawGroups(object, mesh, view, false, false);
  OBJECT_PopPlacement();
  BOOLEAN_EndCut();
  return 1;
}
