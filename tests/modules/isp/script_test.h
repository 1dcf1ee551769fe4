// Script files set up for a test: evaluation with the file reader's SyntaxError seam installed and recorded, files written and read byte for byte, and the fixtures of nested scripts.
#pragma once
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "eval_test.h"
#include "kernel/file/file.h"
#include "modules/isp/evaluate/io/io.h"

namespace isp_eval {

// What the SyntaxError seam was given: each expression's full form and the thread's script
// directory at that moment.
struct SyntaxErrorCall {
  std::string form;
  std::string directory;
};
inline std::vector<SyntaxErrorCall> &SyntaxErrors() {
  static std::vector<SyntaxErrorCall> calls;
  return calls;
}
inline uint32_t RecordSyntaxError(ISP_Expression *expression, OBJSYS_ObjectIdClass *context) {
  char *text = nullptr;
  ISP_ToString(expression, &text);
  const char *directory = ISP_GetScriptDirectory();
  SyntaxErrors().push_back({text ? text : "<null>", directory ? directory : "<none>"});
  if (text) MEM_FreeMem(&text);
  return ISP_Evaluate(expression, context);
}

class IspScriptTest : public IspEvalTest {
 public:
  void SetUp() override {
    IspEvalTest::SetUp();
    SyntaxErrors().clear();
    // The language module's start-up installs the evaluator here; these tests stand in for it.
    ISP_SetScriptFileEvaluator(RecordSyntaxError);
    // Each test works in an empty directory of its own.
    outside = std::filesystem::current_path();
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path own = outside / (std::string(test->test_suite_name()) + "." + test->name());
    std::filesystem::remove_all(own);
    std::filesystem::create_directory(own);
    std::filesystem::current_path(own);
    startDirectory = own.string();
  }
  void TearDown() override {
    ISP_SetScriptFileEvaluator(nullptr);
    // Nothing a test ran changes the process's current directory or leaves a script directory.
    EXPECT_EQ(std::filesystem::current_path().string(), startDirectory);
    EXPECT_EQ(ISP_GetScriptDirectory(), nullptr);
    std::filesystem::current_path(outside);
    std::filesystem::remove_all(startDirectory);
    IspEvalTest::TearDown();
  }

  // The fixture's absolute path.
  static std::string Fixture(const std::string &name) {
    return std::filesystem::absolute(std::string(ENGINE_TEST_FIXTURES) + "/isp/" + name).lexically_normal().string();
  }
  // A file of these bytes (in the working directory for a relative name).
  static std::string Write(const std::string &name, const std::string &bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
    return name;
  }
  // The file's bytes, "<missing>" without one.
  static std::string Read(const std::string &name) {
    std::ifstream file(name, std::ios::binary);
    if (!file) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  // The names in the directory that are not the log's.
  static std::vector<std::string> Files(const std::string &directory = ".") {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(directory)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("guilog", 0) != 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // A script call with a string argument, quoted for the text of a call.
  static std::string Quote(const std::string &text) { return "\"" + text + "\""; }

  std::filesystem::path outside;
  std::string startDirectory;
};

}  // namespace isp_eval
