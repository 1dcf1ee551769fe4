// The per-frame step of a particle emitter: the clock, the expiry, the motion with linear resistance, the compiled forces and colours, and the emission of the events due, interpolated along the emitter's path since the last step.
#include <cfloat>
#include <cmath>

#include "modules/glclient/functions.h"
#include "modules/math/mth.h"
#include "modules/vr/classes/prs/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/particle/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/particle/gl/internal.h"

namespace {

constexpr double PARTICLES_Pi = 3.14159265358979323846;

// The float of a double that a float holds as a finite value; false for any other.
bool PARTICLES_ToFloat(double value, float *out) {
  if (!(std::fabs(value) <= (double)FLT_MAX)) return false;
  *out = (float)value;
  return true;
}
// The float of a drawn quantity: 0 for one that a float cannot hold.
float PARTICLES_Float(double value) {
  float out = 0.0f;
  return PARTICLES_ToFloat(value, &out) ? out : 0.0f;
}

// Each component that came out finite is stored; any other keeps the value it had, so that no
// position or velocity ever holds an infinity or a NaN.
void PARTICLES_Commit(float *to, const MTH_Vector3f &from) {
  for (uint32_t i = 0; i < 3; i++)
    if (std::isfinite(from.v[i])) to[i] = from.v[i];
}

MTH_Vector3f PARTICLES_Vector(const float *v) { return MTH_Vector3f{{v[0], v[1], v[2]}}; }

// Every live particle, newest first; the walk may move the particle it is given.
template <class Visit>
void PARTICLES_ForEachLive(ParticlesGlClientClass_Record *record, Visit visit) {
  LIST_Link *live = &record->Live.Link;
  for (LIST_Link *node = live->Next, *next; node != live; node = next) {
    next = node->Next;
    visit(PARTICLES_Of(node));
  }
}

// A direction of length s drawn uniformly over the sphere: three draws, the length first.
MTH_Vector3f PARTICLES_OnSphere(double length, double variation) {
  const float s = PARTICLES_Float(PARTICLES_RandomVariation(length, variation));
  const float theta = PARTICLES_Float(std::acos(PARTICLES_RandomVariation(0.0, 1.0)));
  const float phi = PARTICLES_Float(PARTICLES_RandomVariation(PARTICLES_Pi, PARTICLES_Pi));
  return MTH_Vector3f{{s * std::cos(phi) * std::sin(theta), s * std::sin(phi) * std::sin(theta), s * std::cos(theta)}};
}
// Three draws, one an axis.
MTH_Vector3f PARTICLES_PerAxis(const float *value, const float *variation) {
  MTH_Vector3f v;
  for (uint32_t i = 0; i < 3; i++) v.v[i] = PARTICLES_Float(PARTICLES_RandomVariation(value[i], variation[i]));
  return v;
}

// The compiled forces push every live particle, newest first: each component of the velocity
// grows by its function's value at the particle's position times the factor, stored before the
// next call. A function without code, or refused, is passed over.
void PARTICLES_Push(ParticlesGlClientClass_Record *record, double factor) {
  GLCLN_FunctionGuard hold;
  const void *code[PARTICLES_ForceFunctions];
  const void **refused = record->Refused + PARTICLES_ColourFunctions;
  for (uint32_t f = 0; f < PARTICLES_ForceFunctions; f++)
    code[f] = GLCLN_FrameFunction(record->Force[f], &refused[f], 3);
  PARTICLES_ForEachLive(record, [&](ParticleRecord *particle) {
    const double at[3] = {particle->Position[0], particle->Position[1], particle->Position[2]};
    for (uint32_t f = 0; f < PARTICLES_ForceFunctions; f++) {
      double force = 0.0;
      if (!code[f]) continue;
      if (!GLCLN_CallFrameFunction(code[f], at, 3, &force, &refused[f])) {
        code[f] = nullptr;
        continue;
      }
      float pushed = 0.0f;
      if (PARTICLES_ToFloat(particle->Velocity[f] + force * factor, &pushed)) particle->Velocity[f] = pushed;
    }
  });
}

// The compiled colours of every live particle, newest first, of its speed or of its remaining
// life; a function without code, or refused, leaves its byte as it was.
void PARTICLES_Colour(ParticlesGlClientClass_Record *record, double now) {
  GLCLN_FunctionGuard hold;
  const void *code[PARTICLES_ColourFunctions];
  for (uint32_t f = 0; f < PARTICLES_ColourFunctions; f++)
    code[f] = GLCLN_FrameFunction(record->Colour[f], &record->Refused[f], 1);
  const bool bySpeed = record->SpeedColor != 0;
  PARTICLES_ForEachLive(record, [&](ParticleRecord *particle) {
    const double argument =
        bySpeed ? (double)MTH_LengthVector3f(PARTICLES_Vector(particle->Velocity)) : particle->DeathTime - now;
    for (uint32_t f = 0; f < PARTICLES_ColourFunctions; f++) {
      double value = 0.0;
      if (!code[f]) continue;
      if (GLCLN_CallFrameFunction(code[f], &argument, 1, &value, &record->Refused[f]))
        particle->Colour[f] = PARTICLES_ColourByte(value);
      else
        code[f] = nullptr;
    }
  });
}

// One particle born for the event handled: the head of the free list, else the earliest born live
// particle, pushed to the live list's front. Its offset and velocity are drawn in the emitter's
// space and turned into the world; it stands where the emitter's birth point was at its birth
// (between the previous birth point and this one) plus its flight since. False when the pool has
// no record to give.
bool PARTICLES_Birth(ParticlesGlClientClass_Record *record, const ParticlesInterfaceData *data,
                     const MTH_Matrix4f &world, double now, double dt, double death, const MTH_Vector3f &previous,
                     MTH_Vector3f *birthPoint) {
  LIST_Link *live = &record->Live.Link;
  ParticleRecord *particle = PARTICLES_TakeFree(record);
  if (!particle && live->Prev != live) {
    particle = PARTICLES_Of(live->Prev);
    LIST_Unlink(live->Prev);
  }
  if (!particle) return false;
  LIST_PushFront(live, &particle->Link);
  particle->DeathTime = death;
  const double age = now - record->EmissionTime;

  MTH_Vector3f offset;
  if (data->SphericalOffset)
    offset = PARTICLES_OnSphere(data->StartOffset[0], data->OffsetVar[0]);
  else
    offset = PARTICLES_PerAxis(data->StartOffset, data->OffsetVar);
  MTH_Vector3f velocity;
  if (data->RadialVelocity) {
    velocity = offset;
    MTH_UnitVector3fv(velocity.v);
    MTH_ScaleInPlaceVector3f(&velocity, PARTICLES_Float(PARTICLES_RandomVariation(data->StartVelocity[0],
                                                                                  data->VelocityVar[0])));
  } else if (data->SphericalVel) {
    velocity = PARTICLES_OnSphere(data->StartVelocity[0], data->VelocityVar[0]);
  } else {
    velocity = PARTICLES_PerAxis(data->StartVelocity, data->VelocityVar);
  }
  const MTH_Vector4f turned =
      MTH_MulMatrixVector4f(world, MTH_Vector4f{{velocity.v[0], velocity.v[1], velocity.v[2], 0.0f}});
  const MTH_Vector4f placed = MTH_MulMatrixVector4f(world, MTH_Vector4f{{offset.v[0], offset.v[1], offset.v[2], 1.0f}});
  *birthPoint = MTH_Vector3f{{placed.v[0], placed.v[1], placed.v[2]}};

  // With dt 0 (the clock has not moved since the last step) the particle is at this birth point.
  float back = 0.0f;
  if (dt == 0.0 || !PARTICLES_ToFloat(age / dt, &back)) back = 0.0f;
  const float flight = PARTICLES_Float(age);
  MTH_Vector3f position = previous;
  MTH_ScaleInPlaceVector3f(&position, back);
  MTH_AddInPlaceVector3f(&position, turned.v[0] * flight, turned.v[1] * flight, turned.v[2] * flight);
  const float here = 1.0f - back;
  MTH_AddInPlaceVector3f(&position, birthPoint->v[0] * here, birthPoint->v[1] * here, birthPoint->v[2] * here);
  for (uint32_t i = 0; i < 3; i++) {
    particle->Position[i] = 0.0f;
    particle->Velocity[i] = 0.0f;
  }
  PARTICLES_Commit(particle->Position, position);
  PARTICLES_Commit(particle->Velocity, MTH_Vector3f{{turned.v[0], turned.v[1], turned.v[2]}});
  return true;
}

}  // namespace

uint8_t PARTICLES_ColourByte(double value) {
  const double scaled = value * 255.0;
  if (!(scaled > 0.0)) return 0;
  return scaled >= 255.0 ? 255 : (uint8_t)scaled;
}

uint32_t PARTICLES_Expire(OBJSYS_ObjectRecord *particles, double now) {
  ParticlesGlClientClass_Record *record = PARTICLES_Record(particles);
  if (!record->Pool) return 1;
  PARTICLES_ForEachLive(record, [&](ParticleRecord *particle) {
    if (particle->DeathTime > now) return;
    LIST_Unlink(&particle->Link);
    LIST_InsertBefore(&record->Pool->Link, &particle->Link);
  });
  return 1;
}

// The resistance solves dv/dt = -k v over dt exactly, k = Resistance / Mass. A Mass of 0 or
// less (or no number) moves the particles without resistance.
uint32_t PARTICLES_Move(OBJSYS_ObjectRecord *particles, double dt) {
  ParticlesGlClientClass_Record *record = PARTICLES_Record(particles);
  const ParticlesInterfaceData *data = PARTICLES_Data(particles);
  if (!record->Pool || !data) return 1;
  const double resistance = data->Resistance, mass = data->Mass;
  if (!(resistance > 0.0) || !(mass > 0.0)) {
    const float step = PARTICLES_Float(dt);
    PARTICLES_ForEachLive(record, [&](ParticleRecord *particle) {
      MTH_Vector3f moved = PARTICLES_Vector(particle->Position);
      const float *v = particle->Velocity;
      MTH_AddInPlaceVector3f(&moved, v[0] * step, v[1] * step, v[2] * step);
      PARTICLES_Commit(particle->Position, moved);
    });
    return 1;
  }
  const double k = resistance / mass, e = std::exp(-dt * k);
  const float gone = PARTICLES_Float(1.0 - e), reach = PARTICLES_Float(1.0 / k), kept = PARTICLES_Float(e);
  PARTICLES_ForEachLive(record, [&](ParticleRecord *particle) {
    MTH_Vector3f flight = PARTICLES_Vector(particle->Velocity);
    MTH_ScaleInPlaceVector3f(&flight, gone);
    MTH_ScaleInPlaceVector3f(&flight, reach);
    MTH_Vector3f moved = PARTICLES_Vector(particle->Position);
    MTH_AddInPlaceVector3f(&moved, flight.v[0], flight.v[1], flight.v[2]);
    PARTICLES_Commit(particle->Position, moved);
    MTH_Vector3f slowed = PARTICLES_Vector(particle->Velocity);
    MTH_ScaleInPlaceVector3f(&slowed, kept);
    PARTICLES_Commit(particle->Velocity, slowed);
  });
  return 1;
}

// At most "MaxParticles" events, read before each; an event whose particle would be dead already
// costs one and gives nothing. The interval of each event is drawn from the rate, as an absolute
// value: a rate of 0 puts the next event infinitely far.
uint32_t PARTICLES_Emit(OBJSYS_ObjectRecord *particles, double now, double dt) {
  ParticlesGlClientClass_Record *record = PARTICLES_Record(particles);
  const ParticlesInterfaceData *data = PARTICLES_Data(particles);
  if (!record->Pool || !data) return 1;
  MTH_Matrix4f world;
  MTH_Identity4f(world.m);
  PRS_WorldMatrix(particles, &world);
  const MTH_Vector3f previous = PARTICLES_Vector(record->PreviousEmission);
  MTH_Vector3f last = previous;
  for (uint32_t event = 0; event < data->MaxParticles; event++) {
    if (now < record->NextEmissionTime) break;
    const double life = PARTICLES_RandomVariation(data->LifeTime, data->LifeTimeVar);
    record->EmissionTime = record->NextEmissionTime;
    const double death = std::fabs(life) + record->EmissionTime;
    double interval = std::fabs(1.0 / PARTICLES_RandomVariation(data->CreationRate, data->CreationRateVar));
    if (std::isnan(interval)) interval = INFINITY;
    record->NextEmissionTime += interval;
    MTH_Vector3f born;
    if (now < death && PARTICLES_Birth(record, data, world, now, dt, death, previous, &born)) last = born;
  }
  for (uint32_t i = 0; i < 3; i++) record->PreviousEmission[i] = last.v[i];
  return 1;
}

uint32_t ParticlesGlClientClass_Update(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                                       OBJSYS_MethodBlock *) {
  ParticlesGlClientClass_Record *record = PARTICLES_Record(object);
  uint64_t stamp = 0;
  CLN_GetTimeStamp(&stamp);
  const double dt = (double)(int64_t)(stamp - record->LastTimeStamp) * 0.000001, now = PARTICLES_Seconds(stamp);
  record->LastTimeStamp = stamp;
  const ParticlesInterfaceData *data = PARTICLES_Data(object);
  if (!record->Pool || !data) return 1;
  PARTICLES_Expire(object, now);
  PARTICLES_Move(object, dt);
  // A Mass of 0 or less applies no force.
  const double mass = data->Mass;
  if (record->EnableForce && mass > 0.0) PARTICLES_Push(record, (1.0 / mass) * dt);
  if (record->EnableColor) PARTICLES_Colour(record, now);
  if (data->MaxParticles != 0) PARTICLES_Emit(object, now, dt);
  return 1;
}
