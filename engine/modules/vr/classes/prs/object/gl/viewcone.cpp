// The view-cone test of a drawable object: its culling flag, its groups against the camera's, then its bounding sphere against the view cone and the far plane.
#include <cmath>
#include <cstring>

#include "modules/glclient/levels.h"
#include "modules/glclient/render.h"
#include "modules/math/scalar.h"
#include "modules/math/transform.h"
#include "modules/objsys/class/class.h"
#include "modules/vr/classes/prs/gl/gl.h"

float OBJECT_ViewConeTest(OBJSYS_ObjectRecord *object, float *world, const GLCLN_RenderView *view) {
  if (!object || !view || !CLN_IsOfClass(object, "ObjectGlClientClass")) return -1.0f;
  const ObjectInterfaceData *data = GLCLN_Block<ObjectInterfaceData>(object, ObjectGlLevel);
  const ObjectGlClientClass_Record *record = (const ObjectGlClientClass_Record *)object;
  if (!data || data->Culling) return -1.0f;
  if (!(record->VisibilityGroup & view->VisibleGroup)) return -1.0f;
  MTH_Matrix4f m;
  PRS_WorldMatrix(object, &m);
  if (world) std::memcpy(world, m.m, sizeof(m.m));
  const float d[3] = {m.m[3] - view->CameraPosition[0], m.m[7] - view->CameraPosition[1],
                      m.m[11] - view->CameraPosition[2]};
  const float distance = (float)(MTH_Square(d[0]) + MTH_Square(d[1]) + MTH_Square(d[2]));
  const float along = (float)MTH_DotVV3fv(d, view->ViewDirection);
  // The half opening angle: half the vertical field of view, widened by the aspect ratio for a
  // target wider than high.
  const double a = view->Target ? view->Target->AspectNumerator : 1.0, b = view->Target ? view->Target->AspectDenominator : 1.0;
  const float half = b >= a ? (float)(0.5 * view->FOV) : (float)(a * (0.5 * view->FOV) / b);
  const float r = record->Radius, r2 = (float)MTH_Square(r);
  if (distance <= r2) return distance;
  const float t = std::cos(half) * std::sqrt(distance - r2) - r * std::sin(half);
  if (t > along) return -1.0f;
  if (along - r > view->Far) return -1.0f;
  return distance;
}
