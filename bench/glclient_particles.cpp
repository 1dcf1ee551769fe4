// The particle emitter on SDL's offscreen driver. The step of 100,000 live particles with linear resistance, the three compiled forces and the four compiled colours on (seven checked calls a particle), beside the same step written in C++ over an array of the same particles (particles per second); and 10,000 particles drawn by the scene render pass of a camera into a 64 x 64 target, as coloured 5-pixel points and as copies of a 12-face mesh, beside glDrawArrays of the same coloured points from client arrays in the same context (particles per second).
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_modules.h"
#include "display_open.h"
#include "modules/glclient/glclient.h"
#include "modules/glclient/levels.h"
#include "modules/glclient/render.h"
#include "modules/objsys/block/block.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/path/path.h"
#include "modules/opengl/extensions.h"
#include "modules/shell/shell.h"
#include "modules/vr/classes/prs/object/mesh/particle/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/particle/gl/pool.h"
#include "mrm_grid.h"

namespace {

constexpr uint32_t Stepped = 100000, Drawn = 10000;
constexpr uint64_t StepMicroseconds = 1000;

// The simulation time the client root holds, as the server sends it.
bool Clock(uint64_t stamp) {
  alignas(8) uint8_t storage[OBJSYS_BlockHeaderSize + 9 + 8] = {};
  OBJSYS_MethodBlock *block = (OBJSYS_MethodBlock *)storage;
  OBJSYS_InitBlock(block, "TimeStamp", OBJSYS_BlockHeaderSize + 9, 0, 0, 0);
  std::memcpy(OBJSYS_GetBlockPayload(block) + 1, &stamp, 8);
  OBJSYS_ObjectIdClass to = BENCH_Path("~/Vr/Client"), from = BENCH_Path("~/Vr/Server");
  return OBJSYS_CallMethodAsyncId(&to, &from, block) != 0;
}

ParticlesGlClientClass_Record *Emitter(OBJSYS_ObjectRecord *object) { return (ParticlesGlClientClass_Record *)object; }

uint32_t LiveCount(OBJSYS_ObjectRecord *object) {
  uint32_t count = 0;
  const LIST_Link *live = &Emitter(object)->Live.Link;
  for (const LIST_Link *n = live->Next; n != live; n = n->Next) count++;
  return count;
}

// The scene: camera C at the origin and the emitter P of the draws in entity E (its particles
// placed 20 units ahead, where its 5-pixel points stand, its mesh's one group in its own colours
// through an unresolved link; no step runs for it), and the emitter S of
// the step in entity F, filled by one update with 100,000 particles that live for a million seconds,
// whose emission then stops.
struct ParticleScene {
  OBJSYS_ObjectRecord *camera = nullptr, *drawn = nullptr, *stepped = nullptr;
  uint64_t stamp = 0;
  bool up = false;
  ParticleScene() {
    if (!BENCH_StartGlClient({"time", "cputime", "math", "vr", "server", "client"})) return;
    GFX_LoadExtensions();
    // As the GL client's start-up reads it (the module itself is not started here).
    GLCLN_PointParametersSupported = GFX_IsExtensionSupported("GL_EXT_point_parameters") ? 1 : 0;
    if (!BENCH_WriteGridFile("copy.mrm", 4, 3)) return;  // 12 faces
    const char *lines[] = {
        "~/Vr/Server/AddObject E EntityServerClass;",
        "~/Vr/Server/E/AddObject Graphics GraphicsServerClass;",
        "~/Vr/Server/E/Graphics/AddObject C CameraServerClass;",
        "~/Vr/Server/E/Graphics/C/ConEvaluate SetFar[1000.0];",
        "~/Vr/Server/E/Graphics/C/ConEvaluate SetFogging[False];",
        "~/Vr/Server/E/Graphics/AddObject P ParticlesServerClass;",
        "~/Vr/Server/E/Graphics/P/ConEvaluate SetMaxParticles[10000];",
        "~/Vr/Server/E/Graphics/P/ConEvaluate SetCreationRate[0.0];",
        "~/Vr/Server/E/Graphics/P/AddObject L LinkServerClass;",
        "~/Vr/Server/AddObject F EntityServerClass;",
        "~/Vr/Server/F/AddObject Graphics GraphicsServerClass;",
        "~/Vr/Server/F/Graphics/AddObject S ParticlesServerClass;",
        "~/Vr/Server/F/Graphics/S/ConEvaluate SetMaxParticles[100000];",
        "~/Vr/Server/F/Graphics/S/ConEvaluate SetLifeTime[1000000.0];",
        "~/Vr/Server/F/Graphics/S/ConEvaluate SetLifeTimeVar[0.0];",
        "~/Vr/Server/F/Graphics/S/ConEvaluate SetCreationRateVar[0.0];",
        "~/Vr/Server/F/Graphics/S/ConEvaluate SetCreationRate[10000000.0];",
        "~/Vr/Server/F/Graphics/S/ConEvaluate SetResistance[0.5];",
        "~/Vr/Server/F/Graphics/S/ConEvaluate SetMass[2.0];",
        "~/Vr/Client/ClassUsage Graphics Gl;",
        "~/Vr/Client/Connect ~/Vr/Server;",
        "~/Vr/Client/E/Graphics/P/ConEvaluate SetPointDistance[20.0];",
        "~/Vr/Client/E/Graphics/P/ConEvaluate SetEnableColor[True];",
        "~/Vr/Client/F/Graphics/S/ConEvaluate SetxForce[Function[-#1]];",
        "~/Vr/Client/F/Graphics/S/ConEvaluate SetyForce[Function[-#2]];",
        "~/Vr/Client/F/Graphics/S/ConEvaluate SetzForce[Function[#3 * 0.5 - 9.8]];",
        "~/Vr/Client/F/Graphics/S/ConEvaluate SetEnableForce[True];",
        "~/Vr/Client/F/Graphics/S/ConEvaluate SetRColor[Function[#1 / 1000000.0]];",
        "~/Vr/Client/F/Graphics/S/ConEvaluate SetGColor[Function[1.0 - #1 / 1000000.0]];",
        "~/Vr/Client/F/Graphics/S/ConEvaluate SetBColor[Function[#1 * #1 / 1000000000000.0]];",
        "~/Vr/Client/F/Graphics/S/ConEvaluate SetAColor[Function[0.75]];",
        "~/Vr/Client/F/Graphics/S/ConEvaluate SetEnableColor[True];",
        "~/Vr/Client/RequestUpdate;"};
    for (const char *line : lines) SHL_CallMessageDefine(line);
    camera = OBJSYS_GetObjectIdObject(BENCH_Path("~/Vr/Client/E/Graphics/C"));
    drawn = OBJSYS_GetObjectIdObject(BENCH_Path("~/Vr/Client/E/Graphics/P"));
    stepped = OBJSYS_GetObjectIdObject(BENCH_Path("~/Vr/Client/F/Graphics/S"));
    if (!camera || !drawn || !stepped || !Emitter(drawn)->Pool || !Emitter(stepped)->Pool) return;
    // The drawn particles: a 100 x 100 grid 20 units ahead, filling most of the view, each in
    // its own colour.
    ParticlesGlClientClass_Record *record = Emitter(drawn);
    for (uint32_t i = 0; i < Drawn; i++) {
      ParticleRecord *particle = PARTICLES_TakeFree(record);
      if (!particle) return;
      LIST_PushFront(&record->Live.Link, &particle->Link);
      const float at[3] = {-6.0f + 0.12f * (float)(i % 100), -6.0f + 0.12f * (float)(i / 100), -20.0f};
      std::memcpy(particle->Position, at, sizeof at);
      const uint8_t colour[4] = {(uint8_t)(i % 256), (uint8_t)(i / 100 * 2), 128, 255};
      std::memcpy(particle->Colour, colour, 4);
    }
    // The stepped particles: one update fills the pool; then no more emission.
    stamp = 1000000;
    if (!Clock(stamp)) return;
    ParticlesGlClientClass_Update(stepped, nullptr, nullptr, nullptr);
    SHL_CallMessageDefine("~/Vr/Server/F/Graphics/S/ConEvaluate SetCreationRate[0.0];");
    Step();  // the event already due gives its last particle, recycled from the oldest
    up = LiveCount(stepped) == Stepped && LiveCount(drawn) == Drawn;
  }
  void Step() {
    stamp += StepMicroseconds;
    Clock(stamp);
    ParticlesGlClientClass_Update(stepped, nullptr, nullptr, nullptr);
  }
};

ParticleScene &Scene() {
  static ParticleScene scene;
  return scene;
}

// Arg 1: the points; arg 0: the mesh copies.
void BM_ParticlesDraw(benchmark::State &state) {
  ParticleScene &scene = Scene();
  if (!scene.up) return state.SkipWithError("no particle scene");
  const bool points = state.range(0) == 1;
  SHL_CallMessageDefine(points ? "~/Vr/Client/E/Graphics/P/ConEvaluate SetDrawPoints[True];"
                               : "~/Vr/Client/E/Graphics/P/ConEvaluate SetDrawPoints[False];");
  if (!points) SHL_CallMessageDefine("~/Vr/Client/E/Graphics/P/ConEvaluate SetFile[\"copy.mrm\"];");
  GLCLN_RenderTarget target = BENCH_SquareTarget(64);
  uint64_t faces = 0;
  for (auto _ : state) faces += BENCH_RenderFrame(scene.camera, &target);
  if (!points) state.counters["faces_per_frame"] = (double)faces / (double)state.iterations();
  if (!points && faces != state.iterations() * 12ull * Drawn) state.SkipWithError("not every copy was drawn");
  state.SetItemsProcessed(state.iterations() * (int64_t)Drawn);
  state.counters["point_parameters"] = (double)GLCLN_PointParametersSupported;
}
BENCHMARK(BM_ParticlesDraw)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the same positions and colours in client arrays, one glDrawArrays of 5-pixel points
// into the same 64 x 64 viewport under the projection the camera's render left.
void BM_PeerDrawArrays(benchmark::State &state) {
  ParticleScene &scene = Scene();
  if (!scene.up) return state.SkipWithError("no particle scene");
  std::vector<float> positions;
  std::vector<uint8_t> colours;
  const LIST_Link *live = &Emitter(scene.drawn)->Live.Link;
  for (const LIST_Link *n = live->Next; n != live; n = n->Next) {
    const ParticleRecord *particle = (const ParticleRecord *)n;
    positions.insert(positions.end(), particle->Position, particle->Position + 3);
    colours.insert(colours.end(), particle->Colour, particle->Colour + 4);
  }
  GLCLN_RenderTarget target = BENCH_SquareTarget(64);
  SHL_CallMessageDefine("~/Vr/Client/E/Graphics/P/ConEvaluate SetDrawPoints[True];");
  BENCH_PeerView(scene.camera, &target);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glPointSize(5.0f);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, positions.data());
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours.data());
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDrawArrays(GL_POINTS, 0, (GLsizei)Drawn);
    glFinish();
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  state.SetItemsProcessed(state.iterations() * (int64_t)Drawn);
}
BENCHMARK(BM_PeerDrawArrays)->Unit(benchmark::kMillisecond)->UseRealTime();

// One update of the emitter: expiry (none is due), the motion with resistance, the three forces
// and the four colours of every particle; no emission.
void BM_ParticlesStep(benchmark::State &state) {
  ParticleScene &scene = Scene();
  if (!scene.up) return state.SkipWithError("no particle scene");
  for (auto _ : state) scene.Step();
  if (LiveCount(scene.stepped) != Stepped) state.SkipWithError("the step lost particles");
  state.SetItemsProcessed(state.iterations() * (int64_t)Stepped);
}
BENCHMARK(BM_ParticlesStep)->Unit(benchmark::kMillisecond);

// The peer: the same step in C++ over an array of the same records, the functions written out in
// double precision as the compiled code computes them.
struct Particle {
  float position[3], velocity[3];
  uint8_t colour[4];
  double death;
};

uint8_t Byte(double value) {
  const double scaled = value * 255.0;
  if (!(scaled > 0.0)) return 0;
  return scaled >= 255.0 ? 255 : (uint8_t)scaled;
}

void BM_CppStep(benchmark::State &state) {
  ParticleScene &scene = Scene();
  if (!scene.up) return state.SkipWithError("no particle scene");
  std::vector<Particle> particles;
  const LIST_Link *live = &Emitter(scene.stepped)->Live.Link;
  for (const LIST_Link *n = live->Next; n != live; n = n->Next) {
    const ParticleRecord *p = (const ParticleRecord *)n;
    Particle copy;
    std::memcpy(copy.position, p->Position, 12);
    std::memcpy(copy.velocity, p->Velocity, 12);
    std::memcpy(copy.colour, p->Colour, 4);
    copy.death = p->DeathTime;
    particles.push_back(copy);
  }
  const double resistance = 0.5, mass = 2.0, dt = StepMicroseconds * 0.000001;
  double now = scene.stamp * 0.000001;
  uint64_t alive = 0;
  for (auto _ : state) {
    now += dt;
    const double k = resistance / mass, e = std::exp(-dt * k);
    const float gone = (float)(1.0 - e), reach = (float)(1.0 / k), kept = (float)e;
    const double factor = (1.0 / mass) * dt;
    alive = 0;
    for (Particle &p : particles) {
      if (p.death <= now) continue;
      alive++;
      for (int i = 0; i < 3; i++) {
        p.position[i] += p.velocity[i] * gone * reach;
        p.velocity[i] *= kept;
      }
      const double x = p.position[0], y = p.position[1], z = p.position[2];
      p.velocity[0] = (float)(p.velocity[0] + -x * factor);
      p.velocity[1] = (float)(p.velocity[1] + -y * factor);
      p.velocity[2] = (float)(p.velocity[2] + (z * 0.5 - 9.8) * factor);
      const double left = p.death - now;
      p.colour[0] = Byte(left / 1000000.0);
      p.colour[1] = Byte(1.0 - left / 1000000.0);
      p.colour[2] = Byte(left * left / 1000000000000.0);
      p.colour[3] = Byte(0.75);
    }
    benchmark::DoNotOptimize(particles.data());
    benchmark::ClobberMemory();
  }
  if (alive != Stepped) state.SkipWithError("the loop lost particles");
  state.SetItemsProcessed(state.iterations() * (int64_t)Stepped);
}
BENCHMARK(BM_CppStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
