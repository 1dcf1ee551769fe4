// The obstacle avoidance of one frame: 100 autopilot ships in "Approach" among 1,000 physics objects each scan the
// collidable list for the first threat on their way, beside a plain pair loop over the same positions and velocities
// held as arrays.
#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bench_modules.h"
#include "kernel/memory/contain/contain.h"
#include "modules/physics/physics_internal.h"
#include "modules/ships/ship/homing/AutoPilot/autopilot.h"
#include "modules/ships/ships_internal.h"

namespace {

constexpr int Ships = 100, Objects = 1000;

struct World {
  std::vector<AutoPilotShipClass_Record *> ships;
  std::vector<PhysicsClass_Record *> objects;
};

// Objects and ships at random places in a cube of 200 units with random velocities of up to
// 2 units a second, all of radius 1 in group 1; ship i approaches object i.
World &Scene() {
  static World world = [] {
    BENCH_StartModules("ships_autopilot_bench", {"time", "cputime", "math", "measure", "objsys", "shell", "isp",
                                                 "isputil", "vr", "server", "physics", "ships"});
    BENCH_FixedSteps(100);
    World w;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> place(-100.0, 100.0), speed(-2.0, 2.0);
    auto put = [&](PhysicsClass_Record &body) {
      for (int k = 0; k < 3; k++) body.Position.v[k] = place(random), body.Velocity.v[k] = speed(random);
      body.Radius = 1.0;
      body.Group = 1;
    };
    for (int i = 0; i < Objects; i++) {
      w.objects.push_back(BENCH_AddObject<PhysicsClass_Record>("O" + std::to_string(i), "PhysicsClass"));
      put(*w.objects.back());
    }
    for (int i = 0; i < Ships; i++) {
      const std::string name = "S" + std::to_string(i);
      auto *ship = BENCH_AddObject<AutoPilotShipClass_Record>(name, "AutoPilotShipClass");
      put(ship->Ship.Hydro.RigidBody.Physics);
      OBJSYS_ObjectIdClass id = BENCH_Path(("~/" + name).c_str());
      const std::string text = "{SetFlightTarget[GetObject[\"~/O" + std::to_string(i) + "\"]], SetAutoPilot[\"Approach\"]}";
      ISP_FreeExpressionDefine(ISP_EvaluateString(text.c_str(), &id));
      if (AUTOPILOT_SetState(ship) != 2) std::abort();
      w.ships.push_back(ship);
    }
    return w;
  }();
  return world;
}

// The offset and rate of ship i's goal, as "Approach" hands them to the scan.
void Goal(const World &w, int i, MTH_Vector3d *p, MTH_Vector3d *v) {
  const PhysicsClass_Record &ship = w.ships[i]->Ship.Hydro.RigidBody.Physics, &target = *w.objects[i];
  *p = MTH_SubVector3d(target.Position, ship.Position);
  *v = MTH_SubVector3d(target.Velocity, ship.Velocity);
}

void PerPair(benchmark::State &state, double threats) {
  state.counters["ns/pair"] = benchmark::Counter((double)state.iterations() * Ships * (Ships + Objects) * 1e-9,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["threats"] = threats;
}

// Each ship's scan of the list under its read guard, the detour past the earliest threat included.
void BM_AvoidanceScans100x1000(benchmark::State &state) {
  World &w = Scene();
  double threats = 0;
  for (auto _ : state) {
    threats = 0;
    for (int i = 0; i < Ships; i++) {
      MTH_Vector3d p, v;
      Goal(w, i, &p, &v);
      AUTOPILOT_AvoidObjects(w.ships[i], &p, &v);
      threats += w.ships[i]->AvoidedObject.handle != 0;
      benchmark::DoNotOptimize(p);
      benchmark::DoNotOptimize(v);
    }
  }
  PerPair(state, threats);
}
BENCHMARK(BM_AvoidanceScans100x1000)->Unit(benchmark::kMillisecond);

// The peer: the same threat test over arrays of coordinates, every ship against every body (the
// ships included, each skipping itself), keeping the earliest threat.
struct Arrays {
  std::vector<double> x, y, z, vx, vy, vz, radius;
  std::vector<uint32_t> group;
  explicit Arrays(const World &w) {
    MEM_ReadAccessArrayClass<uint32_t> guard(*PHYSICS_ObjectPtr, "bench");
    for (uint32_t i = 0; i < guard.GetCount(); i++) {
      const PhysicsClass_Record *o = PHYSICS_ListObject(guard[i]);
      if (!o) continue;
      x.push_back(o->Position.v[0]), y.push_back(o->Position.v[1]), z.push_back(o->Position.v[2]);
      vx.push_back(o->Velocity.v[0]), vy.push_back(o->Velocity.v[1]), vz.push_back(o->Velocity.v[2]);
      radius.push_back(o->Radius), group.push_back(o->Group);
    }
    (void)w;
  }
};

void BM_PlainPairLoop100x1000(benchmark::State &state) {
  World &w = Scene();
  const Arrays a(w);
  const size_t n = a.x.size();
  const double factor = w.ships[0]->SafetyRadius;
  double threats = 0;
  for (auto _ : state) {
    threats = 0;
    for (int i = 0; i < Ships; i++) {
      const PhysicsClass_Record &s = w.ships[i]->Ship.Hydro.RigidBody.Physics;
      MTH_Vector3d p, v;
      Goal(w, i, &p, &v);
      double bestTime = std::numeric_limits<double>::infinity();
      size_t best = n;
      for (size_t j = 0; j < n; j++) {
        if (!(a.group[j] & s.Group)) continue;
        const double dx = a.x[j] - s.Position.v[0], dy = a.y[j] - s.Position.v[1], dz = a.z[j] - s.Position.v[2];
        const double wx = a.vx[j] - s.Velocity.v[0], wy = a.vy[j] - s.Velocity.v[1], wz = a.vz[j] - s.Velocity.v[2];
        const double ww = wx * wx + wy * wy + wz * wz;
        if (ww == 0.0) continue;  // at rest with the ship, or the ship itself
        const double l = std::sqrt(ww), t = -(dx * wx + dy * wy + dz * wz) / ww;
        const double qx = dx + wx * t, qy = dy + wy * t, qz = dz + wz * t, qq = qx * qx + qy * qy + qz * qz;
        const double rs = factor * (a.radius[j] + s.Radius);
        if (qq > rs * rs) continue;
        const double h = std::sqrt(rs * rs - qq) / l;
        if (!(h + t >= 0.0)) continue;
        if ((t - h) * l > -(p.v[0] * wx + p.v[1] * wy + p.v[2] * wz) / l) continue;
        if (bestTime > t) bestTime = t, best = j;
      }
      threats += best != n;
      benchmark::DoNotOptimize(best);
    }
  }
  PerPair(state, threats);
}
BENCHMARK(BM_PlainPairLoop100x1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
