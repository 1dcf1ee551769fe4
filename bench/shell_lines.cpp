// Running a message file of one-command lines through the shell against reading the same file
// with fgets, and one long command appended in the pieces a message file is read in.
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
#include "../tests/support/objsys_setup.h"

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
    ObjsysCreateCore();
    ObjsysAddBaseClass();
    ObjsysAddTableClass(SHL_GetModuleTables(), "ShellClass");
    ObjsysAddClass("KernelClass", "BaseClass", {{"Rem", Rem, 1}});
    ObjsysStartBase();
    OBJSYS_ObjectRecord *root = OBJSYS_GetRootBaseObject();
    OBJSYS_CallLocalClassStringMethod(root, nullptr, root->classRecord, "AddObject", "Machine BaseClass", 0, 0);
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
    ObjsysStopBase();
    OBJSYS_SetShortcutResolver(nullptr);
    ObjsysDestroyCore();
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

// A command of state.range(0) bytes that arrives in pieces of 1023 bytes before its ";": each
// append scans only what it adds, so the time grows with the length, not with its square.
void BM_LongCommandInPieces(benchmark::State &state) {
  ShellSetup setup;
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot);
  const size_t length = (size_t)state.range(0);
  const std::string piece(1023, 'x');
  for (auto _ : state) {
    SHL_ExecBuffer buffer = nullptr;
    SHL_CreateExecBuffer(&buffer);
    SHL_AddExecBufferSimulate(&buffer, &root, &root, "~/Kernel/Rem ", 0, 0, 1);
    for (size_t sent = 0; sent < length; sent += piece.size())
      SHL_AddExecBufferSimulate(&buffer, &root, &root, piece.c_str(), 0, 0, 1);
    if (!SHL_AddExecBufferSimulate(&buffer, &root, &root, ";", 0, 0, 1)) state.SkipWithError("command failed");
    SHL_RemoveExecBuffer(&buffer);
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)length);
}
BENCHMARK(BM_LongCommandInPieces)->Arg(256 << 10)->Arg(512 << 10)->Arg(1000 << 10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
