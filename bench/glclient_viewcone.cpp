// The view-cone test of a drawable GL client object, whose world matrix is built from its chain of parent spaces at depth 0 and 3, beside a plain loop of 4 x 4 float multiplies.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include "bench_modules.h"
#include "modules/glclient/glclient.h"
#include "modules/glclient/levels.h"
#include "modules/glclient/render.h"
#include "modules/isp/isp.h"
#include "modules/math/matrix.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/path/path.h"
#include "modules/shell/shell.h"
#include "modules/vr/classes/prs/gl/gl.h"

namespace {

OBJSYS_ObjectRecord *Object(const char *path) {
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), id = OBJSYS_ClearObjectId();
  OBJSYS_GetObjectByPath(&root, path, &id);
  return OBJSYS_GetObjectIdObject(id);
}

// A scene of this machine mirrored by GL clients: a mesh at the top of the Graphics node, and one
// three parent spaces deep (its placement in B's space, B in A's, A in P's). Once a run.
void StartScene() {
  static const bool started = [] {
    BENCH_StartModules("glclient_viewcone", {"time", "cputime", "math", "measure", "objsys", "shell", "isp",
                                             "isputil", "vr", "server", "client"});
    const MODULE_ClassGlueRecord *tables = GLCLN_GetModuleTables();
    if (!MODULE_AddClassList(*tables->classList) || !MODULE_InstallMethodList(*tables->methodList) ||
        !GLCLN_InitClientClasses())
      std::abort();
    const char *lines =
        "~/Vr/Server/AddObject E EntityServerClass;~/Vr/Server/E/AddObject Graphics GraphicsServerClass;"
        "~/Vr/Server/E/Graphics/AddObject Top MeshServerClass;~/Vr/Server/E/Graphics/AddObject P PrsServerClass;"
        "~/Vr/Server/E/Graphics/P/AddObject A PrsServerClass;~/Vr/Server/E/Graphics/P/A/AddObject B PrsServerClass;"
        "~/Vr/Server/E/Graphics/P/A/B/AddObject Deep MeshServerClass;~/Vr/Client/ClassUsage Graphics Gl;"
        "~/Vr/Client/Connect ~/Vr/Server;";
    if (!SHL_CallMessageDefine(lines)) std::abort();
    for (const char *path : {"~/Vr/Server/E/Graphics/P/A", "~/Vr/Server/E/Graphics/P/A/B",
                             "~/Vr/Server/E/Graphics/P/A/B/Deep"}) {
      OBJSYS_ObjectRecord *server = Object(path);
      OBJSYS_ObjectIdClass id = OBJSYS_MakeLocalObjectId(server->handle);
      ISP_EvaluateStringVoid("SetParentSpace[\"..\"]; SetPosition[{0.0, 0.0, -1.0}]", &id);
    }
    MTH_Matrix4f world;
    if (!PRS_WorldMatrix(Object("~/Vr/Client/E/Graphics/P/A/B/Deep"), &world) || std::fabs(world.m[11] + 3.0f) > 1e-5f)
      std::abort();
    return true;
  }();
  (void)started;
}

void ViewCone(benchmark::State &state, const char *path) {
  StartScene();
  OBJSYS_ObjectRecord *object = Object(path);
  GLCLN_RenderTarget target{};
  target.AspectNumerator = 4.0;
  target.AspectDenominator = 3.0;
  GLCLN_RenderView view{};
  view.FOV = 0.785398f;
  view.Far = 100.0f;
  view.VisibleGroup = ~0u;
  view.ViewDirection[2] = -1.0f;
  view.Target = &target;
  ((ObjectGlClientClass_Record *)object)->Radius = 0.5f;
  float world[16];
  for (auto _ : state) benchmark::DoNotOptimize(OBJECT_ViewConeTest(object, world, &view));
}

void BM_ViewConeTestDepth0(benchmark::State &state) { ViewCone(state, "~/Vr/Client/E/Graphics/Top"); }
BENCHMARK(BM_ViewConeTestDepth0);
void BM_ViewConeTestDepth3(benchmark::State &state) { ViewCone(state, "~/Vr/Client/E/Graphics/P/A/B/Deep"); }
BENCHMARK(BM_ViewConeTestDepth3);

// The peer: one 4 x 4 float multiply an object, as a plain loop would place it.
void BM_PeerMatrixMultiply(benchmark::State &state) {
  MTH_Matrix4f a{}, b{};
  for (uint32_t i = 0; i < 16; i++) {
    a.m[i] = i % 5 == 0 ? 1.0f : 0.25f;
    b.m[i] = (float)i;
  }
  for (auto _ : state) {
    MTH_Matrix4f c;
    for (uint32_t r = 0; r < 4; r++)
      for (uint32_t k = 0; k < 4; k++) {
        float sum = 0.0f;
        for (uint32_t j = 0; j < 4; j++) sum += a.m[r * 4 + j] * b.m[j * 4 + k];
        c.m[r * 4 + k] = sum;
      }
    benchmark::DoNotOptimize(c);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PeerMatrixMultiply);

}  // namespace

BENCHMARK_MAIN();
