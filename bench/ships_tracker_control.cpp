// One frame of 1,000 key-framed controllers and of 1,000 trackers, each with local targets, beside plain loops that evaluate the same cubics and build the same look-at frames from arrays.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_modules.h"
#include "kernel/memory/memory.h"
#include "modules/control/control.h"
#include "modules/objsys/update/update.h"
#include "modules/ships/ship/tracker/tracker.h"
#include "modules/ships/ships_internal.h"

namespace {

constexpr int Count = 1000;

void Start() {
  static const bool started = [] {
    BENCH_StartModules("ships_tracker_control_bench", {"time", "cputime", "math", "measure", "objsys", "shell", "isp",
                                                       "isputil", "vr", "server", "physics"});
    // The tracker's defaults call the set-up script's orbit functions.
    ISP_FreeExpressionDefine(
        ISP_EvaluateString("Spherical = Function[{r, t, p}, {r, t, p}]; SetSpherical = Function[Null]", ISP_GetGlobal()));
    for (const char *name : {"ships", "control"})
      if (!EXT_AddModule(name, EXT_ModeStrict)) std::abort();
    BENCH_FixedSteps(100);
    return true;
  }();
  (void)started;
}

void Evaluate(const std::string &path, const std::string &text) {
  OBJSYS_ObjectIdClass id = BENCH_Path(path.c_str());
  ISP_FreeExpressionDefine(ISP_EvaluateString(text.c_str(), &id));
}

// Controller i plays four keys (a cubic in each component) in a loop into the "Value" of its own
// Vector4fServerClass object.
std::vector<ControlVector4fClass_Record *> &Controllers() {
  static std::vector<ControlVector4fClass_Record *> controllers = [] {
    Start();
    std::vector<ControlVector4fClass_Record *> records;
    for (int i = 0; i < Count; i++) {
      const std::string n = std::to_string(i);
      if (!SHL_CallMessageDefine(("~/Vr/Server/AddObject V" + n + " Vector4fServerClass;").c_str())) std::abort();
      records.push_back(BENCH_AddObject<ControlVector4fClass_Record>("Q" + n, "ControlVector4fClass"));
      Evaluate("~/Q" + n, "{SetTargetObject[GetObject[\"~/Vr/Server/V" + n +
                              "\"]], SetProperty[\"Value\"], SetPeriod[3.0], SetLooping[True], "
                              "SetKeyList[{{0, {0.5, 0, 0, 0}}, {0.25, {1, 2, 3, 4}}, {0.75, {-1, 0, 1, 2}}, {1, {0, 1, 2, 3}}}], "
                              "SetPlaying[True]}");
    }
    return records;
  }();
  return controllers;
}

// Tracker i orbits its own physics target at (i, 0, 0) and frames one physics source.
std::vector<TrackerClass_Record *> &Trackers() {
  static std::vector<TrackerClass_Record *> trackers = [] {
    Start();
    std::vector<TrackerClass_Record *> records;
    for (int i = 0; i < Count; i++) {
      const std::string n = std::to_string(i);
      BENCH_AddObject<PhysicsClass_Record>("T" + n, "PhysicsClass")->Position = MTH_Vector3d{{(double)i, 0, 0}};
      BENCH_AddObject<PhysicsClass_Record>("S" + n, "PhysicsClass");
      records.push_back(BENCH_AddObject<TrackerClass_Record>("K" + n, "TrackerClass"));
      Evaluate("~/K" + n, "{SetTargetObject[GetObject[\"~/T" + n + "\"]], SetSourceObjects[{GetObject[\"~/S" + n +
                              "\"]}], SetTrackVelocity[{0.0, 0.1, 0.5}], SetMaxAltitude[60.0*Degree]}");
    }
    return records;
  }();
  return trackers;
}

// The first component of the value that the first scene object holds: 0.5 (the first key, at
// the phase of a clock that stands still) once the calls landed.
double FirstValue() {
  OBJSYS_ObjectIdClass id = BENCH_Path("~/Vr/Server/V0");
  ISP_Expression *value = ISP_EvaluateString("GetValue[]", &id);
  const double x = value && value->Args ? ISP_GetReal(value->Args) : 0.0;
  ISP_FreeExpressionDefine(value);
  return x;
}

void PerObject(benchmark::State &state) {
  state.counters["us/object"] = benchmark::Counter((double)state.iterations() * Count * 1e-6,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Each controller's update: the phase, the cubic and the value call into its scene object.
void BM_ControllerUpdates1000(benchmark::State &state) {
  std::vector<ControlVector4fClass_Record *> &controllers = Controllers();
  OBJSYS_MethodBlock update;
  OBJSYS_InitNamedBlock(&update, "Update");
  OBJSYS_ObjectIdClass none = OBJSYS_ClearObjectId();
  const uint32_t before = MEM_GetCurrentBytes();
  for (auto _ : state)
    for (ControlVector4fClass_Record *c : controllers) {
      OBJSYS_ObjectRecord *object = &c->Interface.Isp.Object;
      ControlVector4fClass_Update(object, &none, object->classRecord, &update);
    }
  PerObject(state);
  state.counters["V0 x"] = FirstValue();
  state.counters["bytes held"] = (double)MEM_GetCurrentBytes() - (double)before;
}
BENCHMARK(BM_ControllerUpdates1000)->Unit(benchmark::kMicrosecond);

// Each tracker's update: "GetTMatrix" of its target, the orbit step, the smoothing and the
// "TMatrix" to its source.
void BM_TrackerUpdates1000(benchmark::State &state) {
  std::vector<TrackerClass_Record *> &trackers = Trackers();
  OBJSYS_MethodBlock update;
  OBJSYS_InitNamedBlock(&update, "Update");
  OBJSYS_ObjectIdClass none = OBJSYS_ClearObjectId();
  const uint32_t before = MEM_GetCurrentBytes();
  for (auto _ : state)
    for (TrackerClass_Record *t : trackers) {
      OBJSYS_ObjectRecord *object = &t->Interface.Isp.Object;
      TrackerClass_Update(object, &none, object->classRecord, &update);
    }
  PerObject(state);
  state.counters["S0 y"] = reinterpret_cast<PhysicsClass_Record *>(
                               OBJSYS_GetObjectIdObject(BENCH_Path("~/S0")))->Position.v[1];
  state.counters["bytes held"] = (double)MEM_GetCurrentBytes() - (double)before;
}
BENCHMARK(BM_TrackerUpdates1000)->Unit(benchmark::kMicrosecond);

// The peers: the same cubics from arrays of coefficients, and the same orbit steps and look-at
// frames from arrays of matrices and orbits, written to arrays.
void BM_PlainCubics1000(benchmark::State &state) {
  std::vector<float> coefficients(16 * Count), values(4 * Count);
  for (int i = 0; i < 16 * Count; i++) coefficients[i] = (float)((i * 7) % 11) - 5.0f;
  double time = 0.0;
  for (auto _ : state) {
    time += 0.01;
    for (int i = 0; i < Count; i++) {
      const float x = (float)std::fmod(time / 3.0, 1.0);
      const float *c = &coefficients[16 * i];
      float *v = &values[4 * i];
      for (int j = 0; j < 4; j++) v[j] = c[j] + c[4 + j] * x + c[8 + j] * (x * x) + c[12 + j] * (x * x * x);
    }
    benchmark::DoNotOptimize(values.data());
  }
  PerObject(state);
}
BENCHMARK(BM_PlainCubics1000)->Unit(benchmark::kMicrosecond);

void BM_PlainLookAt1000(benchmark::State &state) {
  std::vector<float> matrices(16 * Count, 0.0f), orbits(3 * Count), positions(3 * Count, 0.0f), frames(16 * Count);
  for (int i = 0; i < Count; i++) {
    float *m = &matrices[16 * i];
    m[0] = m[5] = m[10] = m[15] = 1.0f;
    m[3] = (float)i;
    orbits[3 * i] = 1.0f, orbits[3 * i + 1] = 1.5707964f, orbits[3 * i + 2] = 0.0f;
  }
  const float dt = 0.01f, up[3] = {0, 0, 1}, front[3] = {0, 1, 0}, right[3] = {1, 0, 0};
  const float halfPi = 1.5707964f, maxAltitude = 1.0471976f, twoPi = 6.2831855f;
  for (auto _ : state) {
    for (int i = 0; i < Count; i++) {
      const float *m = &matrices[16 * i];
      float *o = &orbits[3 * i], *p = &positions[3 * i];
      const float r = std::fmax(std::fmin(o[0], 10.0f), 1.0f);
      const float theta = std::fmax(std::fmin(o[1] + dt * 0.1f, halfPi + maxAltitude), halfPi - maxAltitude);
      const float phi = std::fmod(o[2] + dt * 0.5f, twoPi);
      o[0] = r, o[1] = theta, o[2] = phi;
      const float t[3] = {m[3], m[7], m[11]};
      float u[3], f[3], g[3];
      for (int k = 0; k < 3; k++) {
        u[k] = m[4 * k] * up[0] + m[4 * k + 1] * up[1] + m[4 * k + 2] * up[2];
        f[k] = m[4 * k] * front[0] + m[4 * k + 1] * front[1] + m[4 * k + 2] * front[2];
        g[k] = m[4 * k] * right[0] + m[4 * k + 1] * right[1] + m[4 * k + 2] * right[2];
      }
      const float a = r * std::cos(theta), b = r * std::sin(theta) * std::cos(phi), c = r * std::sin(theta) * std::sin(phi);
      for (int k = 0; k < 3; k++) p[k] = 0.5f * (t[k] + a * u[k] + b * f[k] + c * g[k]) + 0.5f * p[k];
      SHIP_BuildLookAtMatrix(&frames[16 * i], p, t, u);
    }
    benchmark::DoNotOptimize(frames.data());
  }
  PerObject(state);
}
BENCHMARK(BM_PlainLookAt1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
