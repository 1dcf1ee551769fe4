// The draw of a text in the render pass's text layer: its culling and groups, the window position of its origin, its colour and fog switch, and the units of the view, with which it is placed.
#include <GL/gl.h>
#include <GL/glu.h>

#include "modules/glclient/glcalls.h"
#include "modules/glclient/levels.h"
#include "modules/glclient/render.h"
#include "modules/vr/classes/prs/gl/gl.h"
#include "modules/vr/classes/prs/object/text/gl/gl.h"

// No distance or cone test: a text keeps its pixel size at any distance, and is dropped only
// when its origin lies behind the camera or beyond the far plane.
uint32_t TEXT_Draw(OBJSYS_ObjectRecord *text, GLCLN_RenderView *view) {
  if (!text || !view || !CLN_IsOfClass(text, "TextGlClientClass")) return 1;
  const ObjectInterfaceData *object = GLCLN_Block<ObjectInterfaceData>(text, ObjectGlLevel);
  const TextInterfaceData *data = GLCLN_Block<TextInterfaceData>(text, TextGlLevel);
  const ObjectGlClientClass_Record *record = (const ObjectGlClientClass_Record *)text;
  if (!object || !data || object->Culling || !(record->VisibilityGroup & view->VisibleGroup)) return 1;
  MTH_Matrix4f world;
  if (!PRS_WorldMatrix(text, &world)) return 1;
  GLdouble x = 0.0, y = 0.0, z = 0.0;
  if (gluProject(world.m[3], world.m[7], world.m[11], view->ViewMatrixd, view->ProjectionMatrix, view->Viewport, &x,
                 &y, &z) != GL_TRUE)
    return 1;
  if (!(z >= 0.0 && z <= 1.0)) return 1;

  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
  if (!record->Fogging && glIsEnabled(GL_FOG)) glDisable(GL_FOG);
  GLCLN_Gl.Color4fv(object->Color);
  // A unit is the viewport's height in pixels on both axes for a viewport of the target's
  // shape; across, it follows the target's aspect ratio.
  const GLCLN_RenderTarget *target = view->Target;
  const bool shaped = target && target->AspectNumerator > 0.0 && target->AspectDenominator > 0.0;
  const double unitY = view->Viewport[3];
  const double unitX = shaped ? view->Viewport[2] * target->AspectDenominator / target->AspectNumerator : unitY;
  TEXT_PlaceText(text, x, y, unitX, unitY, data->TextScaling[0], data->TextScaling[1]);
  glPopAttrib();
  return 1;
}
