// TrackerClass: a point in orbit around a target object that points up to four source objects at that target.
#pragma once
#include <cstdint>

#include "modules/isp/intrface/interfaceclass.h"
#include "modules/isp/isp.h"
#include "modules/objsys/objectid/objectid.h"

// The record of a tracker. The orbit position is spherical: radius, polar angle from the up
// axis, azimuth from the front axis towards the right axis (radians). The track target is the
// tracking point in the target's own frame; its w stays 1, so that the point takes the target's
// translation. Level is the access level of the evaluation that last set TargetObject or
// SourceObjects: the "TMatrix" calls to the sources go out at that level.
struct TrackerClass_Record {
  IspInterfaceClass_Record Interface;
  float TrackTarget[4];
  float TrackPosition[3];
  float TrackVelocity[3];  // per second
  float MaxTrackVelocity[3];
  float MaxAltitude;  // theta stays within pi/2 +- this
  float NearestRadius;
  float FarthestRadius;
  float UpVector[3];
  float FrontVector[3];
  float RightVector[3];
  uint8_t Relative;  // the three axes turn with the target
  float Inertia;     // share of the previous position kept each frame
  float Position[3];
  uint32_t SourceCount;
  OBJSYS_ObjectIdClass Sources[4];
  OBJSYS_ObjectIdClass Target;  // unset while its driver id or its handle is 0
  uint64_t LastUpdate;          // simulation time of the previous step, microseconds
  uint32_t Level;
};

// The frame at position p looking at t with the up vector u, as a row-major 4x4 matrix: first
// axis right, second up, third away from t, origin p. 1; 0 with the translation-only frame when
// p equals t, u is zero or the line of sight is parallel to u.
uint32_t SHIP_BuildLookAtMatrix(float *matrix, const float *p, const float *t, const float *u);

// The accessors of SourceObjects: the data word is the tracker. The setter takes a List of at
// most four Object values and keeps the earlier list unless the whole list is good.
uint32_t SHIP_SetObjectList(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *tracker);
uint32_t TrackerClass_GetSourceObjects(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth,
                                       void *tracker);
// The setter of TargetObject: the data word is the target field. A refused value keeps the
// earlier target.
uint32_t TrackerClass_SetTargetObject(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth,
                                      void *target);
