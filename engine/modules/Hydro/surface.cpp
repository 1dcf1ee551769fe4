// The water surface's force routine: the quick test above the water, the part of the body below the height field, its buoyancy and drag.
#include <cstring>

#include "modules/Hydro/hydro.h"
#include "modules/Hydro/surface_internal.h"
#include "modules/math/transform.h"
#include "modules/physics/rigidbdy/rigidbdy.h"

namespace {

// One of the surface's compiled functions of (x, y), called through the checked call. A record
// without code, or whose call was refused, answers false; code refused once is looked at again
// quietly before it is called, so that a broken function reports once, not every frame.
class HYDRO_Function {
 public:
  HYDRO_Function(const ISP_CompiledFunctionRecord &record, const void **refused) : refused(refused) {
    code = record.Tag == ISP_CompiledFunctionTag ? record.Code : nullptr;
    if (code && *refused == code) {
      if (!ISP_CompiledCodeCallable(code, 2)) code = nullptr;
      else *refused = nullptr;
    }
  }
  bool Valid() const { return code != nullptr; }
  bool operator()(double x, double y, double *result) {
    const double arguments[2] = {x, y};
    if (code && ISP_CallCompiledCode(code, arguments, 2, result)) return true;
    if (code) *refused = code;
    code = nullptr;
    return false;
  }

 private:
  const void *code;
  const void **refused;
};

// The quick test with the height function: 1 above, 0 not, -1 when the height could not be had.
int HYDRO_Above(HydroSurfaceClass_Record *surface, const PhysicsClass_Record &body, HYDRO_Function &height) {
  const double dx = body.Position.v[0] - surface->Position.v[0], dy = body.Position.v[1] - surface->Position.v[1];
  const double r = body.Radius;
  const double corners[4][2] = {{dx - r, dy - r}, {dx + r, dy - r}, {dx - r, dy + r}, {dx + r, dy + r}};
  bool above = true;
  for (const auto &corner : corners) {
    double h;
    if (!height(corner[0], corner[1], &h)) return -1;
    if (!(surface->Position.v[2] + h < body.Position.v[2] - r)) above = false;
  }
  return above ? 1 : 0;
}

}  // namespace

uint32_t HYDRO_SurfaceAbove(HydroSurfaceClass_Record *medium, HydroDynamicClass_Record *body) {
  HYDRO_Function height(medium->ElevationFunction, &medium->Refused[0]);
  return HYDRO_Above(medium, body->RigidBody.Physics, height) == 1 ? 1 : 0;
}

uint32_t HYDRO_SurfaceForce(MediumClass_Record *medium, HydroDynamicClass_Record *body, MTH_Vector3d *centre,
                            double *volume) {
  HydroSurfaceClass_Record *surface = reinterpret_cast<HydroSurfaceClass_Record *>(medium);
  PhysicsClass_Record &physics = body->RigidBody.Physics;
  HYDRO_Function height(surface->ElevationFunction, &surface->Refused[0]);
  HYDRO_Function speed(surface->ElevationSpeed, &surface->Refused[1]);
  // Without both functions nothing is known of the water: the body and the claim stay.
  if (!height.Valid() || !speed.Valid()) return 1;
  if (HYDRO_Above(surface, physics, height) != 0) return 1;
  // A body moved since its world data were built is buoyed where it is now.
  if (!physics.WorldDataValid) {
    PHYSICS_TransformObject(&physics);
    PHYSICS_PrepareObject(&physics);
  }
  HYDRO_SurfaceSums sums;
  if (!HYDRO_SumSurfaceFaces(physics.Faces, physics.FaceCount, surface->Position.v, height, speed, &sums)) return 1;
  const double submerged = sums.Volume;
  MTH_Vector3d below{{sums.MomentX, sums.MomentY, 0.0}};
  if (submerged > 0.0) below.v[0] /= submerged, below.v[1] /= submerged;
  const double rest = submerged - *volume;
  if (rest > 0.0) {
    MTH_Vector3d at;
    for (int k = 0; k < 3; k++) at.v[k] = (below.v[k] * submerged - centre->v[k] * *volume) / rest;
    const GlobalHydroClass_Record &fluid = surface->Global;
    if (fluid.Gravity > 0.0) {
      const double b = fluid.Density * rest * fluid.Gravity;
      const MTH_Vector3d lever{{at.v[0] - physics.Position.v[0], at.v[1] - physics.Position.v[1],
                                at.v[2] - physics.Position.v[2]}};
      const MTH_Vector3d torque = MTH_CrossVector3d(lever, MTH_Vector3d{{0.0, 0.0, b}});
      body->RigidBody.Force.v[2] += b;
      for (int k = 0; k < 3; k++) body->RigidBody.Torque.v[k] += torque.v[k];
    }
    const double meanSpeed = physics.FaceCount ? sums.Speed / physics.FaceCount : 0.0;
    HYDRO_Drag(&surface->Global, body, at, rest, MTH_Vector3d{{0.0, 0.0, meanSpeed}});
  }
  *centre = below;
  *volume = submerged;
  return 1;
}
