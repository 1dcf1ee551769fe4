// Get of script files: a generated 1 MB plain script and 10 MB scrambled script read, unscrambled, parsed and evaluated, beside cat reading the same bytes in the same run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "isp_bench_context.h"
#include "kernel/error/error.h"
#include "kernel/gui/gui.h"
#include "kernel/memory/memory.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/isp.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/pars/pars.h"
#include "modules/isp/pars/scramble.h"
#include "modules/isp/symbolid/symbolid.h"
#include "modules/objsys/path/path.h"

namespace {

OBJSYS_ObjectIdClass StartGlobalContext() { return isp_bench::GlobalContext(); }

// Settings as a scene script holds them: objects with rules, lists, numbers and texts, joined
// labels and comments, under a thousand names that the script sets again and again.
std::string GenerateScript(size_t bytes) {
  std::string text;
  text.reserve(bytes + 512);
  char line[512];
  for (unsigned i = 0; text.size() < bytes; i++) {
    std::snprintf(line, sizeof line,
                  "/* object %u */\n"
                  "Box%u = {Name -> \"box \\\"%u\\\"\", Position -> {%u.25, %u.5, 3e2}, Size -> 0x%X, Visible -> True};\n"
                  "\tLabel%u = StringJoin[\"label \", \"%u\", \" of \", Name];\n",
                  i, i % 1000, i, i % 1000, i % 97, i & 0xFFFF, i % 1000, i);
    text += line;
  }
  return text + "Done = True";
}

struct ScriptFile {
  std::string name;
  size_t bytes = 0;
};

// The script of that size in a file of its own, plain or scrambled with the default key.
ScriptFile MakeFile(size_t size, bool scrambled) {
  const std::string script = GenerateScript(size);
  std::string bytes = script;
  if (scrambled) {
    uint8_t *image = nullptr;
    uint32_t imageSize = 0;
    if (!ISP_EncodeString((const uint8_t *)script.data(), (uint32_t)script.size(), &image, &imageSize,
                          ISP_DefaultScriptKey()))
      return {};
    bytes.assign((const char *)image, imageSize);
    MEM_FreeMem(&image);
  }
  char name[] = "/tmp/isp_get_bench_XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return {};
  const bool written = write(fd, bytes.data(), bytes.size()) == (ssize_t)bytes.size();
  close(fd);
  if (!written) return {};
  return {name, bytes.size()};
}

const ScriptFile &File(int which) {
  static const ScriptFile plain1 = MakeFile(1u << 20, false);
  static const ScriptFile scrambled10 = MakeFile(10u << 20, true);
  static const ScriptFile plain10 = MakeFile(10u << 20, false);
  static const int removed = std::atexit([] {
    unlink(plain1.name.c_str());
    unlink(scrambled10.name.c_str());
    unlink(plain10.name.c_str());
  });
  (void)removed;
  return which == 0 ? plain1 : which == 1 ? scrambled10 : plain10;
}
const char *const Labels[] = {"1 MB plain", "10 MB scrambled", "10 MB plain"};

// Get[file] evaluated in the global context: read, unscrambled, parsed, evaluated.
void BM_GetScript(benchmark::State &state) {
  OBJSYS_ObjectIdClass global = StartGlobalContext();
  const ScriptFile &file = File((int)state.range(0));
  if (file.name.empty()) {
    state.SkipWithError("the script file could not be written");
    return;
  }
  for (auto _ : state) {
    ISP_Expression *call = ISP_CreateExpression(ISP_StaticExpression(ISP_IdGet));
    call->Args = ISP_CreateString(const_cast<char *>(file.name.c_str()), 1);
    const uint32_t ok = ISP_EvaluateDef(call, &global, 0);
    const bool done = ok && ISP_IsTrue(call);
    ISP_FreeExpressionDefine(call);
    if (!done) {
      state.SkipWithError("the script did not read and evaluate");
      break;
    }
  }
  state.SetLabel(Labels[state.range(0)]);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)file.bytes);
}
BENCHMARK(BM_GetScript)->ArgName("file")->Arg(0)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// cat of the same file, its start-up included, into /dev/null.
void BM_CatScript(benchmark::State &state) {
  const ScriptFile &file = File((int)state.range(0));
  if (file.name.empty()) {
    state.SkipWithError("the script file could not be written");
    return;
  }
  const std::string command = "cat '" + file.name + "' > /dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("cat failed");
      break;
    }
  state.SetLabel(Labels[state.range(0)]);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)file.bytes);
}
BENCHMARK(BM_CatScript)->ArgName("file")->Arg(0)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
