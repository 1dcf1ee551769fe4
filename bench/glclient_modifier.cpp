// A mesh modifier's per-frame update of a surface of 100,000 vertices (three compiled calls a vertex, through the
// compiler's checked call), beside the same arithmetic written in C++ over the same vertices; the rate is vertices per
// second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_bsd.h"
#include "bench_modules.h"
#include "kernel/gui/gui.h"
#include "modules/glclient/glclient.h"
#include "modules/glclient/levels.h"
#include "modules/isp/isp.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/path/path.h"
#include "modules/shell/shell.h"
#include "modules/vr/classes/prs/object/Meshes/Modifier/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/nvbuffer.h"

namespace {

constexpr uint32_t Vertices = 100000;

uint32_t Quiet(const char *, uint32_t) { return 1; }

OBJSYS_ObjectRecord *modifier = nullptr;

// The scene modules, the GL client's classes, a resource of the file and a modifier of it with its
// functions, without OpenGL: the pools take no vertex, so the surface lies in blocks of its own.
void StartScene() {
  static const bool started = [] {
    BENCH_StartModules("glclient_modifier", {"time", "cputime", "math", "measure", "objsys", "shell", "isp", "isputil",
                                             "vr", "server", "client"});
    GUI_InstallCallBack(Quiet);
    const std::vector<uint8_t> file = bench_bsd::MakeFile(Vertices);
    std::FILE *out = std::fopen("mesh.bsd", "wb");
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size()) std::abort();
    std::fclose(out);
    const MODULE_ClassGlueRecord *tables = GLCLN_GetModuleTables();
    if (!MODULE_AddClassList(*tables->classList) || !MODULE_InstallMethodList(*tables->methodList) ||
        !GLCLN_InitClientClasses())
      std::abort();
    for (const char *line :
         {"~/Vr/Server/AddObject S EntityServerClass;", "~/Vr/Server/S/AddObject Graphics GraphicsServerClass;",
          "~/Vr/Server/S/Graphics/AddObject R MeshResourceServerClass;",
          "~/Vr/Server/S/Graphics/AddObject Mo MeshModifierServerClass;", "~/Vr/Client/ClassUsage Graphics Gl;",
          "~/Vr/Client/Connect ~/Vr/Server;", "~/Vr/Client/S/Graphics/R/ConEvaluate SetFile[\"mesh.bsd\"];",
          "~/Vr/Server/S/Graphics/Mo/ConEvaluate SetResource[\"../R\"];",
          "~/Vr/Client/S/Graphics/Mo/ConEvaluate SetxVertex[Function[#1 + 1.0]];",
          "~/Vr/Client/S/Graphics/Mo/ConEvaluate SetyVertex[Function[#2 * 2.0]];",
          "~/Vr/Client/S/Graphics/Mo/ConEvaluate SetzVertex[Function[#3 - #1]];"})
      SHL_CallMessageDefine(line);
    modifier = OBJSYS_GetObjectIdObject(BENCH_Path("~/Vr/Client/S/Graphics/Mo"));
    const MeshModifierGlClientClass_Record *record = (const MeshModifierGlClientClass_Record *)modifier;
    if (!modifier || record->Geometry.SurfaceCount != 1 || record->Geometry.Surfaces[0].VertexCount != Vertices)
      std::abort();
    return true;
  }();
  (void)started;
}

const NVBufferVertex *Computed() {
  return ((const MeshModifierGlClientClass_Record *)modifier)->Geometry.Surfaces[0].OwnVertices;
}
const NVBufferVertex *Copied() { return ((const MeshModifierGlClientClass_Record *)modifier)->Input[0]; }

// What both peers must compute for vertex k.
bool Holds(const NVBufferVertex *in, const NVBufferVertex *out) {
  for (uint32_t k = 0; k < Vertices; k += 997) {
    const float *p = in[k].Position, *q = out[k].Position;
    if (q[0] != (float)(p[0] + 1.0) || q[1] != (float)(p[1] * 2.0) || q[2] != (float)((double)p[2] - p[0]))
      return false;
  }
  return true;
}

void BM_ModifierUpdate(benchmark::State &state) {
  StartScene();
  OBJSYS_ObjectIdClass none = OBJSYS_ClearObjectId();
  for (auto _ : state) MeshModifierGlClientClass_Update(modifier, &none, modifier->classRecord, nullptr);
  if (!Holds(Copied(), Computed())) state.SkipWithError("the update computed other positions");
  state.SetItemsProcessed(state.iterations() * Vertices);
}
BENCHMARK(BM_ModifierUpdate)->Unit(benchmark::kMillisecond);

// The peer: the same three expressions in C++, from the same copied vertices into a block of the
// same layout, in double precision as the compiled code computes.
void BM_CppUpdate(benchmark::State &state) {
  StartScene();
  const NVBufferVertex *in = Copied();
  std::vector<NVBufferVertex> out(in, in + Vertices);
  for (auto _ : state) {
    for (uint32_t v = 0; v < Vertices; v++) {
      const double x = in[v].Position[0], y = in[v].Position[1], z = in[v].Position[2];
      out[v].Position[0] = (float)(x + 1.0);
      out[v].Position[1] = (float)(y * 2.0);
      out[v].Position[2] = (float)(z - x);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  if (!Holds(in, out.data())) state.SkipWithError("the loop computed other positions");
  state.SetItemsProcessed(state.iterations() * Vertices);
}
BENCHMARK(BM_CppUpdate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
