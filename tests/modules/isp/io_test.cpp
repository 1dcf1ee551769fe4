// Tests of Get, Put, Evaluate and FileSyntaxQ: nested scripts read beside their files, the script directory left on every path, paths whose directory cannot be entered, concurrent reads, the recursion limit, Put's bytes and failed writes, Reals read back, and access levels.
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <string>
#include <thread>

#include "modules/isp/evaluate/access.h"
#include "modules/isp/pars/scramble.h"
#include "modules/objsys/block/block.h"
#include "script_test.h"

namespace isp_eval {
namespace {

class IspScriptFiles : public IspScriptTest {};

std::string ErrorAt(const std::string &text) { return "Error, User, Error at  " + text + " .\n"; }
std::string GetOf(const std::string &path) { return "Get[\"" + path + "\"]"; }

TEST_F(IspScriptFiles, NestedScriptsAreReadBesideTheirFiles) {
  // The fixture reads the script beside it and one below it, which reads one of its parent,
  // while the caller's directory holds none of them.
  const std::string outer = GetOf(Fixture("get/outer.script"));
  EXPECT_EQ(Eval(outer.c_str()), (Outcome{1, "List[4,14]"}));
  EXPECT_EQ(Take(), "");
  // A bare name is read from the current directory; an empty file gives Null.
  Write("local.script", "x = 3; x + 1");
  Write("empty.script", "");
  std::filesystem::create_directory("sub");
  Write("sub/deep.script", "{Get[\"../local.script\"], Get[\"" + Fixture("get/inner.script") + "\"]}");
  Steps({
      {"Get[\"local.script\"]", {1, "4"}, ""},
      {"Get[\"empty.script\"]", {1, "Null"}, ""},
      {"Get[\"sub/deep.script\"]", {1, "List[4,4]"}, ""},
      {"Get[\"./sub/../local.script\"]", {1, "4"}, ""},
      // Arguments after the key are not looked at.
      {"Get[\"local.script\", 0, 7]", {1, "4"}, ""},
  });
}

TEST_F(IspScriptFiles, TheScriptDirectoryIsLeftOnEveryPath) {
  const std::string dir = Fixture("get");
  const std::string evalError = GetOf(dir + "/eval_error.script");
  const std::string syntaxError = GetOf(dir + "/syntax_error.script");
  const std::string lengthFailure = "Error, User, Length, Wrong number of arguments. (1 expected)\n" +
                                    ErrorAt("Length[]") + ErrorAt("CompoundExpression[1,Length[]]");
  const std::string syntaxFailure =
      "Error, User, ToExpression, Syntax, Unexpected error.\n"
      "Error, User, ToExpression, Syntax error in file \"syntax_error.script\" at line 2, "
      "column 7.\n";
  Steps({
      {evalError.c_str(),
       {0, evalError},
       lengthFailure + "Error, User, Get, Evaluation error in file \"" + dir + "/eval_error.script\".\n" +
           ErrorAt(evalError)},
      {syntaxError.c_str(), {0, syntaxError}, syntaxFailure + ErrorAt(syntaxError)},
  });
  // SyntaxError is evaluated with the file name, line and column, in the file's directory.
  ASSERT_EQ(SyntaxErrors().size(), 1u);
  EXPECT_EQ(SyntaxErrors()[0].form, "SyntaxError[\"syntax_error.script\",2,7]");
  EXPECT_EQ(SyntaxErrors()[0].directory, dir);
  // After an inner file failed, the outer one goes on in its own directory: the next Get finds
  // the file beside it.
  const std::string afterEval = GetOf(dir + "/after_eval_error.script");
  const std::string afterSyntax = GetOf(dir + "/after_syntax_error.script");
  const std::string innerEval = "Get[\"eval_error.script\"]", innerSyntax = "Get[\"syntax_error.script\"]";
  Steps({
      {afterEval.c_str(),
       {0, afterEval},
       lengthFailure + "Error, User, Get, Evaluation error in file \"eval_error.script\".\n" + ErrorAt(innerEval) +
           "Error, User, Get, Evaluation error in file \"" + dir + "/after_eval_error.script\".\n" +
           ErrorAt(afterEval)},
      {afterSyntax.c_str(),
       {0, afterSyntax},
       syntaxFailure + ErrorAt(innerSyntax) + "Error, User, Get, Evaluation error in file \"" + dir +
           "/after_syntax_error.script\".\n" + ErrorAt(afterSyntax)},
  });
  // The evaluated lists show what the outer scripts got: the inner call left in place, then 4.
  EXPECT_EQ(Stored(global, "x"), "3");
  ASSERT_EQ(SyntaxErrors().size(), 2u);
  EXPECT_EQ(SyntaxErrors()[1].directory, dir);
}

TEST_F(IspScriptFiles, FileBuiltInsInAScriptTakeNamesBesideIt) {
  // Put, Encode, FileSyntaxQ and Get inside a script read and write beside it, whatever the
  // caller's directory; the reports name the files as the script does.
  std::filesystem::create_directory("sub");
  Write("sub/plain.script", "{\"beside\", 1}");
  Write("sub/run.script",
        "Put[{2}, \"put.script\"]; Encode[\"plain.script\", \"scrambled.script\", \"k\"];"
        "{FileSyntaxQ[\"put.script\"], Get[\"put.script\"], Get[\"scrambled.script\", \"k\"]}");
  Write("sub/missing.script", "Encode[\"absent.script\", \"x.script\"]");
  EXPECT_EQ(Eval("Get[\"sub/run.script\"]"), (Outcome{1, "List[True,List[2],List[\"beside\",1]]"}));
  EXPECT_EQ(Read("sub/put.script"), std::string("List[2]", 8));
  EXPECT_EQ(Files(), (std::vector<std::string>{"sub"}));
  EXPECT_EQ(Files("sub"), (std::vector<std::string>{"missing.script", "plain.script", "put.script", "run.script",
                                                    "scrambled.script"}));
  EXPECT_EQ(Eval("Get[\"sub/missing.script\"]").ok, 0u);
  EXPECT_EQ(Take().find("Error, User, Failed to open file \"absent.script\".\n"), 0u);
}

TEST_F(IspScriptFiles, AFileIsLookedForInItsOwnDirectoryOnly) {
  // The directory part cannot be entered: the file of that name in the current directory is not
  // read in its place.
  Write("inner.script", "\"the wrong file\"");
  const std::string rootOnly = "root_only_" + std::to_string(getpid()) + ".script";
  Write(rootOnly, "\"the wrong file\"");
  const std::string atRoot = GetOf("/" + rootOnly);
  Steps({
      {"Get[\"missing/inner.script\"]",
       {0, "Get[\"missing/inner.script\"]"},
       "Warning, User, Failed to change to directory \"missing\".\n" + ErrorAt("Get[\"missing/inner.script\"]")},
      {"Get[\"inner.script/inner.script\"]",
       {0, "Get[\"inner.script/inner.script\"]"},
       "Warning, User, Failed to change to directory \"inner.script\".\n" +
           ErrorAt("Get[\"inner.script/inner.script\"]")},
      // A path whose one separator stands first names a file of the root directory.
      {atRoot.c_str(),
       {0, atRoot},
       "Error, User, ToExpression, Failed to open file \"" + rootOnly + "\".\n" + ErrorAt(atRoot)},
      {"Get[\"missing.script\"]",
       {0, "Get[\"missing.script\"]"},
       "Error, User, ToExpression, Failed to open file \"missing.script\".\n" + ErrorAt("Get[\"missing.script\"]")},
  });
}

TEST_F(IspScriptFiles, ThreadsReadNestedScriptsAtOnceWithoutSeeingEachOthersDirectories) {
  const std::string outer = GetOf(Fixture("get/outer.script"));
  std::filesystem::create_directory("here");
  Write("here/inner.script", "\"here\"");
  Write("here/outer.script", "{Get[\"inner.script\"], Get[\"inner.script\"]}");
  std::atomic<uint32_t> wrong{0};
  auto reader = [&](const std::string &text, const std::string &expected) {
    for (int i = 0; i < 40; i++)
      if (Eval(text.c_str(), global) != Outcome{1, expected}) wrong++;
  };
  std::thread a(reader, outer, "List[4,14]");
  std::thread b(reader, std::string("Get[\"here/outer.script\"]"), "List[\"here\",\"here\"]");
  reader(outer, "List[4,14]");
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0u);
  EXPECT_EQ(Take(), "");
}

TEST_F(IspScriptFiles, ArgumentsAndTheRecursionLimit) {
  Write("local.script", "1");
  Steps({
      {"Get[]", {0, "Get[]"}, "Error, User, Get, Wrong number of arguments. (1 expected)\n" + ErrorAt("Get[]")},
      {"Get[5]", {0, "Get[5]"}, "Error, User, Get, String (filename) expected as argument.\n" + ErrorAt("Get[5]")},
      {"Get[\"local.script\", 1.5]",
       {0, "Get[\"local.script\",<key>]"},
       "Error, User, Get, Integer expected.\n" + ErrorAt("Get[\"local.script\",<key>]")},
  });
  // A script that reads itself ends at the recursion limit, one level per file.
  const uint32_t limit = ISP_RecursionLimit;
  ISP_RecursionLimit = 3;
  const std::string self = GetOf(Fixture("get/self.script"));
  const Outcome outcome = Eval(self.c_str());
  ISP_RecursionLimit = limit;
  EXPECT_EQ(outcome, (Outcome{0, self}));
  const std::string printed = Take();
  EXPECT_EQ(printed.find("Error, Administrator, Get, Recursion limit of 3 exceeded\n"), 0u) << printed;
  EXPECT_EQ(countOf(printed, "Get, Evaluation error in file"), 3) << printed;
}

TEST_F(IspScriptFiles, PutWritesTheTextAndOneZeroByte) {
  Write("old.script", std::string(100, 'x'));
  Steps({
      {"Put[a + b, \"sum.script\"]", {1, "Null"}, ""},
      {"Put[{1, \"two\"}, \"old.script\", 7]", {1, "Null"}, ""},
      {"Get[\"sum.script\"]", {1, "Plus[a,b]"}, ""},
      {"Put[1]", {0, "Put[1]"}, "Error, User, Put, Wrong number of arguments. (2 expected)\n" + ErrorAt("Put[1]")},
      {"Put[1, 2]",
       {0, "Put[1,2]"},
       "Error, User, Put, String (filename) expected as second argument.\n" + ErrorAt("Put[1,2]")},
      {"Put[1, \"missing/x.script\"]",
       {0, "Put[1,\"missing/x.script\"]"},
       "Error, User, Put, Failed to open \"missing/x.script\" for writing.\n" + ErrorAt("Put[1,\"missing/x.script\"]")},
  });
  EXPECT_EQ(Read("sum.script"), std::string("Plus[a,b]", 10));
  EXPECT_EQ(Read("old.script"), std::string("List[1,\"two\"]", 14));
  // A write that fails halfway leaves the old file, and no part of the new one.
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  void (*signalBefore)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = before;
  limited.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const std::string big = "Put[\"" + std::string(4000, 'y') + "\", \"old.script\"]";
  const Outcome outcome = Eval(big.c_str());
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, signalBefore);
  EXPECT_EQ(outcome.ok, 0u);
  EXPECT_EQ(Take().find("Error, User, Put, Failed to write \"old.script\".\n"), 0u);
  EXPECT_EQ(Read("old.script"), std::string("List[1,\"two\"]", 14));
  EXPECT_EQ(Files(), (std::vector<std::string>{"old.script", "sum.script"}));
}

TEST_F(IspScriptFiles, ARealPutAndReadBackIsTheSameDouble) {
  const double values[] = {0.1, 1.0 / 3.0, 2.5, 1e300, 5e-324, 123456789.125, 6.02214076e23, 1.0, -0.1, -1e-300};
  for (double value : values) {
    ISP_Expression *put = Call(ISP_IdPut, {Real(value), Str("real.script")});
    ASSERT_EQ(ISP_EvaluateDef(put, &global, 0), 1u);
    ISP_FreeExpressionDefine(put);
    ISP_Expression *get = Call(ISP_IdGet, {Str("real.script")});
    ASSERT_EQ(ISP_EvaluateDef(get, &global, 0), 1u);
    ASSERT_TRUE(ISP_HasHeadId(get, ISP_IdReal)) << Text(get);
    const double back = ISP_GetReal(get);
    EXPECT_EQ(std::memcmp(&back, &value, sizeof value), 0) << Read("real.script");
    ISP_FreeExpressionDefine(get);
  }
  EXPECT_EQ(Take(), "");
}

TEST_F(IspScriptFiles, EvaluateAndFileSyntaxQ) {
  Write("good.script", "f[x]");
  Write("open.script", "f[x");
  Write("scrambled.script", "");
  uint8_t *image = nullptr;
  uint32_t size = 0;
  for (uint32_t key : {0u, 1u}) {
    ASSERT_EQ(ISP_EncodeString((const uint8_t *)"{1, 2}", 6, &image, &size, key), 1u);
    Write(key ? "other_key.script" : "check_key.script", std::string((const char *)image, size));
    MEM_FreeMem(&image);
  }
  Steps({
      {"y = z", {1, "z"}, ""},
      {"z = 5", {1, "5"}, ""},
      {"y", {1, "z"}, ""},
      {"Evaluate[y]", {1, "5"}, ""},
      {"Evaluate[y, 2]",
       {0, "Evaluate[z,2]"},
       "Error, User, Evaluate, Wrong number of arguments. (1 expected)\n" + ErrorAt("Evaluate[z,2]")},
      {"Evaluate[]",
       {0, "Evaluate[]"},
       "Error, User, Evaluate, Wrong number of arguments. (1 expected)\n" + ErrorAt("Evaluate[]")},
      {"FileSyntaxQ[\"good.script\"]", {1, "True"}, ""},
      {"FileSyntaxQ[\"check_key.script\"]", {1, "True"}, ""},
      {"FileSyntaxQ[\"missing.script\"]",
       {1, "False"},
       "Error, User, ToExpression, Failed to open file \"missing.script\".\n"},
      {"FileSyntaxQ[\"open.script\"]",
       {1, "False"},
       "Error, User, ToExpression, Syntax, ']' expected, found end of text.\n"
       "Error, User, ToExpression, Syntax error in file \"open.script\" at line 1, column 4.\n"},
      {"FileSyntaxQ[]",
       {0, "FileSyntaxQ[]"},
       "Error, User, FileSyntaxQ, Wrong number of arguments. (1 expected)\n" + ErrorAt("FileSyntaxQ[]")},
      {"FileSyntaxQ[5]",
       {0, "FileSyntaxQ[5]"},
       "Error, User, FileSyntaxQ, String expected.\n" + ErrorAt("FileSyntaxQ[5]")},
  });
  ASSERT_EQ(SyntaxErrors().size(), 1u);
  EXPECT_EQ(SyntaxErrors()[0].form, "SyntaxError[\"open.script\",1,4]");
  // Scrambled with another key, the text is other bytes (the parser's report says which).
  EXPECT_EQ(Eval("FileSyntaxQ[\"other_key.script\"]"), (Outcome{1, "False"}));
  Take();
}

TEST_F(IspScriptFiles, AtTheUserLevelFilesAreOutOfReach) {
  Write("local.script", "1");
  {
    ISP_EvaluationLevelScope user(OBJSYS_LevelUser);
    // A scope inside never raises the level again.
    ISP_EvaluationLevelScope system(OBJSYS_LevelSystem);
    EXPECT_EQ(ISP_GetEvaluationLevel(), (uint32_t)OBJSYS_LevelUser);
    Steps({
        {"Get[\"local.script\"]",
         {0, "Get[\"local.script\"]"},
         "Error, User, Get, access denied.\n" + ErrorAt("Get[\"local.script\"]")},
        {"Get[\"local.script\", \"k\"]",
         {0, "Get[\"local.script\",<key>]"},
         "Error, User, Get, access denied.\n" + ErrorAt("Get[\"local.script\",<key>]")},
        {"Put[1, \"put.script\"]",
         {0, "Put[1,\"put.script\"]"},
         "Error, User, Put, access denied.\n" + ErrorAt("Put[1,\"put.script\"]")},
        {"Encode[\"local.script\", \"e.script\"]",
         {0, "Encode[\"local.script\",\"e.script\"]"},
         "Error, User, Encode, access denied.\n" + ErrorAt("Encode[\"local.script\",\"e.script\"]")},
        {"FileSyntaxQ[\"local.script\"]",
         {0, "FileSyntaxQ[\"local.script\"]"},
         "Error, User, FileSyntaxQ, access denied.\n" + ErrorAt("FileSyntaxQ[\"local.script\"]")},
        // What stays inside the language answers as always.
        {"Evaluate[StringJoin[\"a\", \"b\"]]", {1, "\"ab\""}, ""},
    });
  }
  EXPECT_EQ(ISP_GetEvaluationLevel(), (uint32_t)OBJSYS_LevelSystem);
  EXPECT_EQ(Files(), (std::vector<std::string>{"local.script"}));
  EXPECT_EQ(Eval("Get[\"local.script\"]"), (Outcome{1, "1"}));
}

}  // namespace
}  // namespace isp_eval
