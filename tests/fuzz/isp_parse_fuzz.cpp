// Fuzz target: arbitrary bytes parsed as script text and read as a script file, plain or scrambled.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/error/error.h"
#include "kernel/gui/gui.h"
#include "kernel/memory/contain/contain.h"
#include "modules/isp/isp.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/pars/pars.h"
#include "modules/isp/pars/scramble.h"
#include "modules/isp/symbolid/symbolid.h"

namespace {

uint32_t Quiet(const char *, uint32_t) { return 1; }

// Counts the SyntaxError evaluations, which stand in for the evaluator.
uint32_t Evaluations = 0;
uint32_t CountEvaluation(ISP_Expression *, OBJSYS_ObjectIdClass *) {
  Evaluations++;
  return 1;
}

std::string Directory, FileName;

void RemoveFiles() {
  unlink(FileName.c_str());
  rmdir(Directory.c_str());
}

// The language core with its parser; messages off at every level (each would reach the log),
// and the files of the run in a directory of their own.
void Start() {
  ERR_Startup();
  GUI_InstallCallBack(Quiet);
  {
    MEM_WriteAccessArrayClass<uint32_t> levels(ERR_LevelPtr, "fuzz");
    for (uint32_t i = 0; i < levels.GetCount(); i++) levels[i] = 0;
  }
  if (!ISP_StartupPool() || !ISP_SymbolIdStartup() || !ISP_ParsStartup()) abort();
  ISP_SetScriptFileEvaluator(CountEvaluation);
  char pattern[] = "/tmp/isp_parse_fuzz_XXXXXX";
  if (!mkdtemp(pattern)) abort();
  Directory = pattern;
  FileName = Directory + "/input.script";
  atexit(RemoveFiles);
}

void Release(ISP_Expression *e) {
  ISP_FreeExpressionDefine(e);
  // Everything a parse made is the caller's or gone: no node stays in use.
  if (ISP_CountUsedPoolSize() != 0) abort();
}

}  // namespace

// The first byte chooses: bit 0 clear parses the rest as text (bit 1 switches the balance
// pre-check on); bit 0 set writes the rest to a file and reads it, behind the scrambled-file
// marker when bit 2 is set, with the key in the next four bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool started = (Start(), true);
  (void)started;
  if (size == 0 || size > (1u << 20)) return 0;
  const uint8_t mode = data[0];
  ISP_SetPerformBallanceCheck((mode >> 1) & 1);
  ISP_Expression *result = nullptr;
  if (!(mode & 1)) {
    // The text in storage of exactly its bytes and the terminating zero, so that ASan sees every
    // read past it; it must come back unchanged.
    std::vector<char> text(data + 1, data + size);
    text.push_back(0);
    const std::vector<char> before = text;
    const char *stop = nullptr;
    const uint32_t ok = ISP_ToExpression(text.data(), &result, nullptr, &stop);
    if (text != before) abort();
    if (!ok && (stop < text.data() || stop > text.data() + text.size() - 1)) abort();
    if (ok) Release(result);
    return 0;
  }
  uint32_t key = 0;
  size_t at = 1;
  if (size >= 5) {
    std::memcpy(&key, data + 1, 4);
    at = 5;
  }
  std::string bytes;
  if (mode & 4) {
    const uint32_t marker = ISP_ScrambledFileMarker();
    bytes = {(char)(marker >> 24), (char)(marker >> 16), (char)(marker >> 8), (char)marker};
  }
  bytes.append((const char *)data + at, size - at);
  FILE *file = fopen(FileName.c_str(), "wb");
  if (!file) abort();
  fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
  const uint32_t evaluated = Evaluations;
  const uint32_t ok = ISP_FileToExpression(FileName.c_str(), &result, key);
  // A plain file's syntax error is evaluated once; nothing else is.
  const bool scrambled = bytes.size() >= 4 && ISP_IsScrambledFileMarker((const uint8_t *)bytes.data());
  if (Evaluations - evaluated != (!ok && !scrambled ? 1u : 0u)) abort();
  if (ok) Release(result);
  else if (ISP_CountUsedPoolSize() != 0) abort();
  return 0;
}
