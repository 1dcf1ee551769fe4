// One frame of 10,000 homing ships: the object system's updates (homing, ship, rigid-body step) and the homing and
// ship updates alone, beside a plain loop doing the same arithmetic on arrays.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_modules.h"
#include "kernel/memory/memory.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/objsys/update/update.h"
#include "modules/physics/physics_internal.h"
#include "modules/shell/shell.h"
#include "modules/ships/ships_internal.h"

namespace {

constexpr int Ships = 10000;

// Ship i at (i, 0, 0) with its target 30 degrees (and a little more for each i) off its forward
// axis, outside its heading cone; without torque and drive it stays on that course, so that
// every frame does the whole steering without crossing the cone.
void Course(int i, double position[3], double target[3]) {
  const double angle = (30.0 + 0.001 * (i % 1000)) * std::acos(-1.0) / 180.0;
  position[0] = i, position[1] = 0.0, position[2] = 0.0;
  target[0] = i + 10.0 * std::sin(angle), target[1] = -10.0 * std::cos(angle), target[2] = 1.0;
}

std::vector<HydroHomingClass_Record *> &Fleet() {
  static std::vector<HydroHomingClass_Record *> ships = [] {
    BENCH_StartModules("ships_homing_bench", {"time", "cputime", "math", "measure", "objsys", "shell", "isp",
                                              "isputil", "vr", "server", "physics", "ships"});
    BENCH_FixedSteps(100);
    std::vector<HydroHomingClass_Record *> records;
    for (int i = 0; i < Ships; i++) {
      auto *ship = BENCH_AddObject<HydroHomingClass_Record>("S" + std::to_string(i), "HydroHomingClass");
      HydroShipClass_Record &s = ship->Ship;
      Course(i, s.Hydro.RigidBody.Physics.Position.v, ship->TargetPosition.v);
      s.MaxPitchTorque = s.MaxRollTorque = s.MaxYawTorque = s.MaxDriveForce = 0.0;
      ship->Homing = 1;
      records.push_back(ship);
    }
    PHYSICS_CollisionSwitch = 0;
    return records;
  }();
  return ships;
}

// Microseconds per ship and round.
void PerShip(benchmark::State &state) {
  state.counters["us/ship"] = benchmark::Counter((double)state.iterations() * Ships * 1e-6,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// And the kernel allocator's bytes held after the rounds beyond those held before.
void Count(benchmark::State &state, uint32_t bytesBefore) {
  PerShip(state);
  state.counters["bytes held"] = (double)MEM_GetCurrentBytes() - (double)bytesBefore;
}

// One frame: the server root's time, each ship's homing update, its ship update and its rigid
// body's step, then the collision pass's bookkeeping.
void BM_HomingFrame10000(benchmark::State &state) {
  Fleet();
  const uint32_t before = MEM_GetCurrentBytes();
  for (auto _ : state) {
    OBJSYS_UpdateBase();
    PHYSICS_Update();
  }
  Count(state, before);
}
BENCHMARK(BM_HomingFrame10000)->Unit(benchmark::kMillisecond);

// The homing and ship updates alone, on a fixed step of 10 ms.
void BM_HomingUpdates10000(benchmark::State &state) {
  std::vector<HydroHomingClass_Record *> &ships = Fleet();
  for (HydroHomingClass_Record *ship : ships) {
    PhysicsClass_Record &physics = ship->Ship.Hydro.RigidBody.Physics;
    physics.Stepped = 1, physics.TimeStep = 0.01;
  }
  OBJSYS_MethodBlock update;
  OBJSYS_InitNamedBlock(&update, "Update");
  OBJSYS_ObjectIdClass none = OBJSYS_ClearObjectId();
  const uint32_t before = MEM_GetCurrentBytes();
  for (auto _ : state)
    for (HydroHomingClass_Record *ship : ships) {
      OBJSYS_ObjectRecord *object = &ship->Ship.Hydro.RigidBody.Physics.Interface.Isp.Object;
      HydroHomingClass_Update(object, &none, object->classRecord, &update);
      HydroShipClass_Update(object, &none, object->classRecord, &update);
    }
  Count(state, before);
}
BENCHMARK(BM_HomingUpdates10000)->Unit(benchmark::kMillisecond);

// The peer: the same arithmetic on arrays of plain values, one ship after the other: the
// target in the ship's frame, the heading test, the steering and drive commands, the smoothing
// and the torque and force in world terms.
struct Arrays {
  std::vector<double> position, attitude, target, commands, torques, force, torque;
  std::vector<unsigned char> heading;
  Arrays()
      : position(3 * Ships), attitude(9 * Ships), target(3 * Ships), commands(4 * Ships), torques(4 * Ships),
        force(3 * Ships), torque(3 * Ships), heading(Ships) {
    for (int i = 0; i < Ships; i++) {
      Course(i, &position[3 * i], &target[3 * i]);
      attitude[9 * i] = attitude[9 * i + 4] = attitude[9 * i + 8] = 1.0;
    }
  }
};

void BM_PlainLoop10000(benchmark::State &state) {
  Arrays a;
  const double cosMax = std::cos(25.0 * std::acos(-1.0) / 180.0), cosHeading = std::cos(5.0 * std::acos(-1.0) / 180.0);
  const double cosDrive = std::cos(90.0 * std::acos(-1.0) / 180.0), inertia = 0.9, maximum = 0.0;
  for (auto _ : state) {
    for (int i = 0; i < Ships; i++) {
      const double *p = &a.position[3 * i], *m = &a.attitude[9 * i], *t = &a.target[3 * i];
      const double d[3] = {t[0] - p[0], t[1] - p[1], t[2] - p[2]};
      double l[3];
      for (int k = 0; k < 3; k++) l[k] = m[k] * d[0] + m[3 + k] * d[1] + m[6 + k] * d[2];
      const double length = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
      if (length == 0.0) continue;
      const double c = -l[1] / length;
      a.heading[i] = c >= cosHeading;
      double *command = &a.commands[4 * i];  // pitch, roll, yaw, drive
      if (c == 1.0) {
        command[0] = command[2] = 0.0;
      } else if (c == -1.0) {
        command[0] = 0.0, command[2] = 1.0;
      } else {
        const double h = std::sqrt(l[0] * l[0] + l[2] * l[2]), g = c < cosMax ? 1.0 : (1.0 - c) / (1.0 - cosMax);
        command[0] = g * l[2] / h, command[2] = -g * l[0] / h;
      }
      command[3] = 1.0;
      const double r = c >= cosDrive ? 1.0 : -0.8;
      double *torques = &a.torques[4 * i];  // pitch, roll, yaw torque, drive force
      for (int k = 0; k < 3; k++) torques[k] = inertia * torques[k] + (1.0 - inertia) * (maximum * command[k]);
      torques[3] = inertia * torques[3] + (1.0 - inertia) * (r * maximum * command[3]);
      const double local[3] = {-torques[0], -torques[1], -torques[2]};
      for (int k = 0; k < 3; k++) {
        a.torque[3 * i + k] += m[3 * k] * local[0] + m[3 * k + 1] * local[1] + m[3 * k + 2] * local[2];
        a.force[3 * i + k] += m[3 * k + 1] * -torques[3];
      }
    }
    benchmark::DoNotOptimize(a.torque.data());
    benchmark::DoNotOptimize(a.force.data());
  }
  PerShip(state);
}
BENCHMARK(BM_PlainLoop10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
