// Steps of 10,000 free rigid bodies, a frame of the object system's updates and the step routine alone, beside the
// peer's quick step of 10,000 free bodies.
#include <benchmark/benchmark.h>

#include <ode/ode.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench_modules.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/objsys/update/update.h"
#include "modules/physics/physics_internal.h"
#include "modules/physics/rigidbdy/rigidbdy.h"
#include "modules/shell/shell.h"

namespace {

constexpr int Bodies = 10000;
constexpr double Step = 0.01;

// Body i moves and turns: each its own velocity and angular velocity, so that every step turns
// its attitude by a rotation of its own.
void Motion(int i, double velocity[3], double angular[3]) {
  velocity[0] = 1.0 + 0.001 * i, velocity[1] = -0.5, velocity[2] = 0.25;
  angular[0] = 0.3, angular[1] = 0.001 * (i % 100), angular[2] = -0.2;
}

// 10,000 rigid bodies "~/R<i>" in the collidable list, started once; the server root on fixed
// 10 ms steps. The collision switch is off, so that a frame is the steps and the pass's
// bookkeeping of the frame's flags.
std::vector<RigidBodyClass_Record *> &World() {
  static std::vector<RigidBodyClass_Record *> bodies = [] {
    BENCH_StartModules("physics_rigidbody_bench", {"time", "cputime", "math", "measure", "objsys", "shell", "isp",
                                                   "isputil", "vr", "server", "physics"});
    BENCH_FixedSteps(100);
    std::vector<RigidBodyClass_Record *> records;
    for (int i = 0; i < Bodies; i++) {
      auto *body = BENCH_AddObject<RigidBodyClass_Record>("R" + std::to_string(i), "RigidBodyClass");
      Motion(i, body->Physics.Velocity.v, body->Physics.AngularVelocity.v);
      RIGIDBODY_MomentumFromVelocity(body);
      RIGIDBODY_AngularMomentumFromVelocity(body);
      records.push_back(body);
    }
    PHYSICS_CollisionSwitch = 0;
    return records;
  }();
  return bodies;
}

// One frame: the object system's updates (the server root's time, then every body's step) and
// the collision pass, which ends the frame's flags.
void BM_RigidBodyFrames10000(benchmark::State &state) {
  World();
  for (auto _ : state) {
    OBJSYS_UpdateBase();
    PHYSICS_Update();
  }
  state.counters["steps/s"] = benchmark::Counter((double)state.iterations() * Bodies, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RigidBodyFrames10000)->Unit(benchmark::kMillisecond);

// The step routine alone over the same bodies.
void BM_RigidBodyIntegrate10000(benchmark::State &state) {
  std::vector<RigidBodyClass_Record *> &bodies = World();
  for (auto _ : state)
    for (RigidBodyClass_Record *body : bodies) RIGIDBODY_Integrate(body, Step);
  state.counters["steps/s"] = benchmark::Counter((double)state.iterations() * Bodies, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RigidBodyIntegrate10000)->Unit(benchmark::kMillisecond);

// The peer: 10,000 free bodies of unit mass (unit boxes) with the same motions, no gravity, no
// joints; each round is one quick step of 10 ms.
void BM_PeerQuickStep10000(benchmark::State &state) {
  dInitODE2(0);
  dWorldID world = dWorldCreate();
  dWorldSetGravity(world, 0, 0, 0);
  for (int i = 0; i < Bodies; i++) {
    dBodyID body = dBodyCreate(world);
    dMass mass;
    dMassSetBoxTotal(&mass, 1.0, 1.0, 1.0, 1.0);
    dBodySetMass(body, &mass);
    double velocity[3], angular[3];
    Motion(i, velocity, angular);
    dBodySetLinearVel(body, velocity[0], velocity[1], velocity[2]);
    dBodySetAngularVel(body, angular[0], angular[1], angular[2]);
  }
  for (auto _ : state) dWorldQuickStep(world, Step);
  state.counters["steps/s"] = benchmark::Counter((double)state.iterations() * Bodies, benchmark::Counter::kIsRate);
  dWorldDestroy(world);
  dCloseODE();
}
BENCHMARK(BM_PeerQuickStep10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
