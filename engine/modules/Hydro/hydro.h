// The "Hydro" module's exports: the water media's records and force routines, the drag they share, the surface's quick test.
#pragma once
#include <cstdint>

#include "modules/isp/isp.h"
#include "modules/Medium/medium.h"

// A fluid that fills all space: its density (for the buoyancy of the media derived from it), its
// viscosities (for the drag) and the gravity (buoyancy only while it is above 0).
struct GlobalHydroClass_Record {
  MediumClass_Record Medium;
  double Density;
  double Viscosity;
  double RotViscosity;
  double Gravity;
};

// A ball of fluid about Position, world coordinates.
struct HydroSphereClass_Record {
  GlobalHydroClass_Record Global;
  MTH_Vector3d Position;
  double Radius;
};

// Water below the height field z = Position.z + ElevationFunction(x - Position.x, y - Position.y),
// whose surface rises at ElevationSpeed (the same arguments). Refused keeps the code of each
// function whose checked call was refused, so that it is looked at again quietly.
struct HydroSurfaceClass_Record {
  GlobalHydroClass_Record Global;
  MTH_Vector3d Position;
  ISP_CompiledFunctionRecord ElevationFunction;
  ISP_CompiledFunctionRecord ElevationSpeed;
  const void *Refused[2];
};

// The drag of the medium on a part of the body (volume, of the body's Volume) moving through a
// flow: a force against the velocity relative to the flow and a torque against the turn, both by
// the body's per-axis coefficients, the force acting at the body's ResistanceCenter for the flow's
// direction. A body without volume gets none. The centre is not used. 1.
uint32_t HYDRO_Drag(GlobalHydroClass_Record *medium, HydroDynamicClass_Record *body, const MTH_Vector3d &centre,
                    double volume, const MTH_Vector3d &flow);
// The force routines (MEDIUM_ForceRoutine): the global fluid drags the part of the body its
// sub-media left and claims the whole body; the ball buoys and drags the part inside it that its
// sub-media left and claims the part inside; the surface buoys and drags the part below the water.
uint32_t HYDRO_GlobalForce(MediumClass_Record *medium, HydroDynamicClass_Record *body, MTH_Vector3d *centre,
                           double *volume);
uint32_t HYDRO_SphereForce(MediumClass_Record *medium, HydroDynamicClass_Record *body, MTH_Vector3d *centre,
                           double *volume);
uint32_t HYDRO_SurfaceForce(MediumClass_Record *medium, HydroDynamicClass_Record *body, MTH_Vector3d *centre,
                            double *volume);
// 1 when the body's bounding sphere lies above the surface at the four corners of its square,
// else 0 (also when the surface cannot be computed).
uint32_t HYDRO_SurfaceAbove(HydroSurfaceClass_Record *medium, HydroDynamicClass_Record *body);

// The module's class, method and export tables, for tests that install what ships.
const MODULE_ClassGlueRecord *HYDRO_GetModuleTables();
