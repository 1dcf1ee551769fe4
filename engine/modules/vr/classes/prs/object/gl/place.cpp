// The frame of an object's draw: its placement on the model-view matrix (a sprite keeps its own rotation towards the eye) and its fog switch, both undone at the end; the stencil draws take the placement alone.
#include <GL/gl.h>

#include "modules/glclient/levels.h"
#include "modules/vr/classes/prs/object/gl/gl.h"

void OBJECT_PushPlacement(OBJSYS_ObjectRecord *object, const float *world) {
  const ObjectInterfaceData *data = GLCLN_Block<ObjectInterfaceData>(object, ObjectGlLevel);
  const PrsInterfaceData *prs = GLCLN_Block<PrsInterfaceData>(object, PrsGlLevel);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  if (!data || !data->Sprite || !prs) {
    float columns[16];
    for (uint32_t r = 0; r < 4; r++)
      for (uint32_t c = 0; c < 4; c++) columns[c * 4 + r] = world[r * 4 + c];
    glMultMatrixf(columns);
  } else {
    // The eye-space position of the object, with the object's own rotation and scale.
    float m[16], placed[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    const float p[4] = {world[3], world[7], world[11], 1.0f};
    for (uint32_t r = 0; r < 4; r++) {
      placed[12 + r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r] * p[3];
      for (uint32_t c = 0; c < 3; c++) placed[c * 4 + r] = prs->TMatrix[r * 4 + c];
    }
    glLoadMatrixf(placed);
  }
}

void OBJECT_PopPlacement() {
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void OBJECT_BeginDraw(OBJSYS_ObjectRecord *object, const float *world) {
  OBJECT_PushPlacement(object, world);
  glPushAttrib(GL_ENABLE_BIT);
  if (!((const ObjectGlClientClass_Record *)object)->Fogging && glIsEnabled(GL_FOG)) glDisable(GL_FOG);
}

void OBJECT_EndDraw() {
  glPopAttrib();
  OBJECT_PopPlacement();
}
