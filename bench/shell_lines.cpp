// Running a message file of one-command lines through the shell against reading the same file with fgets.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "kernel/memory/memory.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/handle/handle.h"
#include "modules/objsys/method/method.h"
#include "modules/objsys/path/path.h"
#include "modules/shell/shell.h"

namespace {

constexpr int LineCount = 10000;

uint32_t Rem(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *) { return 1; }

OBJSYS_ObjectIdClass machineId;
uint32_t ResolveTilde(const char *name, OBJSYS_ObjectIdClass *id) {
  if (name[0] != '~' || name[1] != 0) return 0;
  *id = machineId;
  return 1;
}

// Root, Machine (reached as "~"), the Shell object and "~/Kernel" with a no-op "Rem", and a
// file of LineCount lines "~/Kernel/Rem x;".
struct ShellSetup {
  std::filesystem::path file;

  ShellSetup() {
    OBJSYS_CreateClassContext();
    OBJSYS_CreateCallMethod();
    OBJSYS_AddClass("BaseClass", nullptr);
    OBJSYS_AddClass("ShellClass", "BaseClass");
    OBJSYS_AddClass("KernelClass", "BaseClass");
    OBJSYS_ClassRecord *base = nullptr, *shell = nullptr, *kernel = nullptr;
    {
      OBJSYS_ClassGuard guard(*OBJSYS_ClassPtr);
      OBJSYS_GetClass(&guard, "BaseClass", &base);
      OBJSYS_GetClass(&guard, "ShellClass", &shell);
      OBJSYS_GetClass(&guard, "KernelClass", &kernel);
    }
    const struct {
      OBJSYS_ClassRecord *record;
      const char *name;
      OBJSYS_MethodHandler handler;
    } methods[] = {
        {base, "Create", BaseClass_Create},       {base, "Startup", BaseClass_Startup},
        {base, "Cleanup", BaseClass_Cleanup},     {base, "Remove", BaseClass_Remove},
        {base, "AddObject", BaseClass_AddObject}, {base, "DelObject", BaseClass_DelObject},
        {base, "GetObjectId", BaseClass_GetObjectId}, {base, "Name", BaseClass_Name},
        {shell, "Create", ShellClass_Create},     {shell, "Remove", ShellClass_Remove},
        {kernel, "Rem", Rem},
    };
    for (const auto &m : methods) OBJSYS_AddMethod(m.record, m.name, m.handler, m.record == kernel ? 1 : 0);
    OBJSYS_StartupBase();
    OBJSYS_CallLocalClassStringMethod(nullptr, nullptr, base, "AddObject", "Root BaseClass", 0, 0);
    OBJSYS_ObjectRecord *root = OBJSYS_GetRootBaseObject();
    OBJSYS_CallLocalClassStringMethod(root, nullptr, base, "AddObject", "Machine BaseClass", 0, 0);
    OBJSYS_ObjectIdClass rootId = OBJSYS_MakeLocalObjectId(root->handle);
    OBJSYS_GetObject("Machine", &rootId, &machineId);
    OBJSYS_SetShortcutResolver(ResolveTilde);
    SHL_Startup();
    SHL_CallMessageDefine("~/AddObject Kernel KernelClass;");

    file = std::filesystem::temp_directory_path() / ("shell_lines_" + std::to_string(std::random_device{}()) + ".cmd");
    std::FILE *out = std::fopen(file.c_str(), "w");
    for (int i = 0; i < LineCount; i++) std::fputs("~/Kernel/Rem x;\n", out);
    std::fclose(out);
  }
  ~ShellSetup() {
    std::filesystem::remove(file);
    SHL_Cleanup();
    OBJSYS_CallLocalClassStringMethod(nullptr, nullptr, OBJSYS_GetBaseClass(), "DelObject", "Root", 0, 0);
    OBJSYS_SetShortcutResolver(nullptr);
    OBJSYS_CleanupBase();
    OBJSYS_CleanupCallMethod();
    OBJSYS_DestroyClassContext();
  }
};

void BM_ShellMessageFile(benchmark::State &state) {
  ShellSetup setup;
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot);
  for (auto _ : state) {
    if (!SHL_ExecMessageFile(&root, &root, setup.file.c_str())) state.SkipWithError("message file failed");
  }
  state.SetItemsProcessed(state.iterations() * LineCount);
}
BENCHMARK(BM_ShellMessageFile)->Unit(benchmark::kMillisecond);

// The limit: reading the same lines with fgets and nothing else.
void BM_FgetsLines(benchmark::State &state) {
  ShellSetup setup;
  char line[1024];
  for (auto _ : state) {
    std::FILE *in = std::fopen(setup.file.c_str(), "r");
    int lines = 0;
    while (std::fgets(line, sizeof(line), in)) lines++;
    std::fclose(in);
    benchmark::DoNotOptimize(lines);
  }
  state.SetItemsProcessed(state.iterations() * LineCount);
}
BENCHMARK(BM_FgetsLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
