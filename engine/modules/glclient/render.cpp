// The routines that the scene render pass and the draws share beside the camera's: the lights' position in the frame and the reset of the depth behind the cut openings.
#include "modules/glclient/render.h"

#include <GL/gl.h>

#include "modules/glclient/glclient.h"
#include "modules/vr/classes/prs/gl/gl.h"

uint32_t LIGHT_SetFramePosition(OBJSYS_ObjectRecord *light, const GLCLN_RenderView *) {
  const int32_t slot = GLCLN_DrawRoutines.LightSlot ? GLCLN_DrawRoutines.LightSlot(light) : -1;
  if (slot < 0) return 1;
  MTH_Matrix4f world;
  if (!PRS_WorldMatrix(light, &world)) return 1;
  const GLfloat position[4] = {world.m[3], world.m[7], world.m[11], 1.0f};
  glLightfv(GL_LIGHT0 + slot, GL_POSITION, position);
  glEnable(GL_LIGHT0 + slot);
  glEnable(GL_LIGHTING);
  return 1;
}

// One quad over the viewport on the far plane, drawn only where the stencil holds 1, which sets
// the stencil to 0 wherever it is drawn or not. Without a stencil buffer every fragment would pass
// the stencil test and the quad would wipe the whole picture: nothing is drawn then.
uint32_t CUT_ResetDepth() {
  if (!GLCLN_StencilBits) return 1;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, 1.0, 0.0, 1.0, 0.0, 1.0);
  glDisable(GL_BLEND);
  glStencilFunc(GL_EQUAL, 1, ~0u);
  glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
  glEnable(GL_STENCIL_TEST);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  glDepthMask(GL_TRUE);
  glColor3d(0.0, 1.0, 0.0);
  glDisable(GL_CULL_FACE);
  glBegin(GL_QUADS);
  glVertex3d(0.0, 0.0, -1.0);
  glVertex3d(1.0, 0.0, -1.0);
  glVertex3d(1.0, 1.0, -1.0);
  glVertex3d(0.0, 1.0, -1.0);
  glEnd();
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_STENCIL_TEST);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  return 1;
}
