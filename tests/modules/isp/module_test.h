// The language module started in-process as the kernel starts it: the modules "measure", "objsys", "shell" and "isp"
// loaded by name in a temporary working directory whose name holds a double quote and a semicolon, the printed text
// captured, method calls with their answer blocks, and evaluation in the contexts of objects.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "eval_test.h"
#include "kernel/error/error.h"
#include "kernel/extern/extern.h"
#include "kernel/file/file.h"
#include "kernel/kernel.h"
#include "modules/isp/isp.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/ispclass.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/path/path.h"
#include "modules/shell/shell.h"
#include "support/capture.h"

namespace isp_module {

// What a synchronous call gave back: the call's result, the answer's header and its payload.
struct Answer {
  uint32_t ok = 0;
  OBJSYS_MethodBlock header{};
  std::string payload;
  bool present = false;
};

// The 32-bit little-endian words of a payload, for raw answers.
inline std::string Words(std::initializer_list<uint32_t> words) {
  std::string bytes;
  for (uint32_t w : words)
    for (int i = 0; i < 4; i++) bytes += (char)(uint8_t)(w >> (8 * i));
  return bytes;
}
inline uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

class IspModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = std::filesystem::current_path();
    // A directory name that would end a quoted string and add a definition if it were pasted into script text.
    char pattern[] = "/tmp/isp \"module\"; Injected = 1; \"_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    std::filesystem::current_path(dir);
    FILE_Startup();
    ERR_Startup();
    ASSERT_EQ(EXT_Startup(), 1u);
    for (const char *name : {"measure", "objsys", "shell"}) ASSERT_EQ(EXT_AddModule(name, EXT_ModeStrict), 1u) << name;
    ASSERT_EQ(StartLanguage(), 1u) << capture.text();
    capture.clear();
  }
  void TearDown() override {
    if (languageUp) {
      EXPECT_EQ(StopLanguage(), 1u) << capture.text();
    }
    for (const char *name : {"shell", "objsys", "measure"}) EXPECT_EQ(EXT_DelModule(name, EXT_ModeStrict), 1u) << name;
    EXPECT_EQ(EXT_Cleanup(), 1u);
    ERR_Cleanup();
    FILE_Cleanup();
    KRN_SetKernelExit(0);  // a critical error asks the kernel to stop
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
  }

  // Loads "isp", and the test evaluators of Plus, Less and Minus while no arithmetic is bound.
  uint32_t StartLanguage() {
    if (!EXT_AddModule("isp", EXT_ModeStrict)) return 0;
    languageUp = true;
    if (!ISP_SymbolIdTable[ISP_IdPlus].Evaluator && !ISP_SymbolIdTable[ISP_IdLess].Evaluator &&
        !ISP_SymbolIdTable[ISP_IdMinus].Evaluator)
      testArithmetic = ISP_RegisterEvaluators(&isp_eval::TestArithmeticUnit);
    return 1;
  }
  // Removes "isp"; the pool must have no node left in use.
  uint32_t StopLanguage() {
    if (testArithmetic) ISP_UnregisterEvaluators(&isp_eval::TestArithmeticUnit);
    testArithmetic = 0;
    capture.clear();
    const uint32_t removed = EXT_DelModule("isp", EXT_ModeStrict);
    if (removed) languageUp = false;
    EXPECT_EQ(countOf(capture.text(), "Expressions left allocated"), 0) << capture.text();
    return removed;
  }

  static OBJSYS_ObjectIdClass Id(const char *path) {
    OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), id = OBJSYS_ClearObjectId();
    return OBJSYS_GetObjectByPath(&root, path, &id) ? id : OBJSYS_ClearObjectId();
  }
  // A command line through the shell, at the system level.
  static uint32_t Shell(const std::string &line) { return SHL_CallMessageDefine(line.c_str()); }

  // Calls the method synchronously with the text at the level, from the Root; the answer as it came.
  static Answer Call(const OBJSYS_ObjectIdClass &target, const char *method, const char *text, uint8_t level = 0) {
    OBJSYS_ObjectIdClass to = target, from = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot);
    OBJSYS_MethodBlock *block = nullptr;
    Answer answer;
    answer.ok = OBJSYS_CallStringMethodSyncId(&to, &from, method, text, level, &block);
    if (block) {
      answer.present = true;
      answer.header = *block;
      answer.payload.assign(reinterpret_cast<const char *>(OBJSYS_GetBlockPayload(block)), block->length);
      OBJSYS_ReleaseBlock(block);
    }
    return answer;
  }
  // The text argument of an answer: its payload without the terminating zero.
  static std::string Text(const Answer &answer) {
    return answer.payload.empty() ? "<none>" : answer.payload.substr(0, answer.payload.size() - 1);
  }

  // The full form of the text evaluated in the context.
  static std::string Eval(const char *text, OBJSYS_ObjectIdClass context) {
    ISP_Expression *result = ISP_EvaluateString(text, &context);
    if (!result) return "<unreadable>";
    char *printed = nullptr;
    ISP_ToString(result, &printed);
    ISP_FreeExpressionDefine(result);
    const std::string out = printed ? printed : "<null>";
    if (printed) MEM_FreeMem(&printed);
    return out;
  }
  std::string Global(const char *text) { return Eval(text, *ISP_GetGlobal()); }

  void Write(const std::string &name, const std::string &text) { std::ofstream(dir / name, std::ios::binary) << text; }

  std::filesystem::path dir, previous;
  PrintCapture capture;
  bool languageUp = false;
  uint32_t testArithmetic = 0;
};

}  // namespace isp_module
