// The GL client of a particle emitter: the hooks of its replicated members, the switches of its compiled forces and colours, its Startup and Cleanup, and the per-frame step that expires, moves, pushes, colours and emits its particles.
#pragma once
#include <cstdint>

struct ISP_Expression;
struct OBJSYS_ClassRecord;
struct OBJSYS_MethodBlock;
struct OBJSYS_ObjectIdClass;
struct OBJSYS_ObjectRecord;

// The member hooks, with the client object's handle; each 1.
// CreationRate: the next event is brought forward to now + 1 / rate when that is earlier.
uint32_t PARTICLES_CreationRateChanged(uint32_t particles);
// MaxParticles: the pool is built anew with the new size; every particle is lost.
uint32_t PARTICLES_MaxParticlesChanged(uint32_t particles);
// Reset True: the next births interpolate from the translation of the object's own TMatrix.
uint32_t PARTICLES_ResetChanged(uint32_t particles);
// Kill True: every live particle goes to the free list's tail, in live-list order.
uint32_t PARTICLES_KillChanged(uint32_t particles);
// A whole block: the four hooks above in that order.
uint32_t PARTICLES_AllDataChanged(uint32_t particles);

// "SetEnableForce" and "SetEnableColor": the switch is stored; switched on while one of its
// functions has no code, the functions without are reported ("EnableForce, {yForce,} not
// successfuly compiled.\n") and the switch goes off again. 1, or 0 when the value is no Boolean.
uint32_t PARTICLES_SetEnableForce(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t PARTICLES_SetEnableColor(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
// The setter of the force and colour functions: the record holds the new function's code, or,
// when it does not compile, none (0 after the compiler's report), so that its switch sees it.
uint32_t PARTICLES_SetFunction(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);

// The per-frame "Update": one step of the simulation to the client root's time stamp. 1.
uint32_t ParticlesGlClientClass_Update(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                       OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
// The step's parts: the particles whose death time is not later than now go to the free list's
// tail; the live ones move over dt seconds with the linear resistance (and the Mass's division);
// the events due by now are emitted along the emitter's path since the last step, at most
// "MaxParticles" of them. An object without a pool has no particles and emits none.
uint32_t PARTICLES_Expire(OBJSYS_ObjectRecord *particles, double now);
uint32_t PARTICLES_Move(OBJSYS_ObjectRecord *particles, double dt);
uint32_t PARTICLES_Emit(OBJSYS_ObjectRecord *particles, double now, double dt);
// The byte of a colour function's value: value × 255 truncated, within 0 and 255 (a value that
// is not a number gives 0).
uint8_t PARTICLES_ColourByte(double value);
