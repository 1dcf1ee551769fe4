// The language module: its start-up with the global context and the set-up texts, one-line evaluation, clean-up
// refused while IspClass objects live, a start-up that fails cleanly, repeated start and stop, class members.
#include "module_test.h"

#include "kernel/gui/gui.h"
#include "kernel/memory/contain/contain.h"
#include "kernel/memory/memory.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/objsys/class/class.h"

namespace {

using namespace isp_module;

class IspModule : public IspModuleTest {};

TEST_F(IspModule, StartupMakesTheGlobalContextAndDefinesTheDirectories) {
  ASSERT_EQ(StopLanguage(), 1u);
  ASSERT_EQ(StartLanguage(), 1u);
  EXPECT_EQ(countOf(capture.text(), "[isp] startup ...\n"), 1) << capture.text();
  const OBJSYS_ObjectIdClass global = Id("~/Isp");
  ASSERT_EQ(OBJSYS_IsObjectIdValid(global), 1u);
  EXPECT_EQ(std::memcmp(ISP_GetGlobal(), &global, sizeof(global)), 0);
  ISP_ContextData *data = ISP_GetContextData(&global);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->Parent, nullptr);
  ISP_ReleaseContextData(data);

  // The directories are strings made as nodes: the quote and the semicolon in the name stay in it.
  const std::string engine = FILE_GetWorkingDir();
  ASSERT_NE(engine.find('"'), std::string::npos);
  std::string quoted;
  for (char c : engine) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
  EXPECT_EQ(Global("EngineDirectory"), "\"" + quoted + "\"");
  EXPECT_EQ(Global("ProjectDirectory"), "\"/tmp\"");
  EXPECT_EQ(Global("Injected"), "Injected");
  if (!ISP_SymbolIdTable[ISP_IdGet].Evaluator) {
    EXPECT_EQ(Global("BasicSetup"), "Get[\"" + quoted + "/Setup.script\"]");  // Get is not bound yet
  }
}

TEST_F(IspModule, EvaluateStringVoidRunsOneLine) {
  const struct {
    const char *text;
    uint32_t result;
    const char *printed;
  } cases[] = {
      {"True", 1, ""},
      {"v = 1 + 2", 1, ""},
      {"f[1, 2", 0,
       "Error, User, ToExpression, Syntax, ']' expected, found end of text.\n"
       "Error, User, ISP_EvaluateString, Syntax error at line 1, column 7.\n"},
  };
  for (const auto &c : cases) {
    const uint32_t used = ISP_CountUsedPoolSize();
    capture.clear();
    EXPECT_EQ(ISP_EvaluateStringVoid(c.text, ISP_GetGlobal()), c.result) << c.text;
    EXPECT_EQ(capture.text(), c.printed) << c.text;
    if (std::strcmp(c.text, "True") == 0) {
      EXPECT_EQ(ISP_CountUsedPoolSize(), used);  // the static result is not freed
    }
  }
  EXPECT_EQ(Global("v"), "3");
}

TEST_F(IspModule, SyntaxErrorsOfScriptFilesAreEvaluatedInTheGlobalContext) {
  Global("SyntaxError = Function[{file, line, column}, lastError = {file, line, column}]");
  Write("bad.script", "a = 1;\n  f[");
  ISP_Expression *e = nullptr;
  EXPECT_EQ(ISP_FileToExpression("bad.script", &e, 0), 0u);
  EXPECT_EQ(Global("lastError"), "List[\"bad.script\",2,5]");
}

TEST_F(IspModule, CleanupDeletesTheObjectsLeftWhileTheirDefinitionsCanGo) {
  ASSERT_EQ(Shell("~/AddObject O IspClass;"), 1u);
  ASSERT_EQ(Shell("~/Isp/AddObject Child IspClass;"), 1u);
  ASSERT_EQ(Text(Call(Id("~/O"), "StringEvaluate", "y = {7, \"seven\"}")), "List[7,\"seven\"]");
  ASSERT_EQ(Text(Call(Id("~/Isp/Child"), "StringEvaluate", "w = 1")), "1");
  EXPECT_EQ(StopLanguage(), 1u) << capture.text();  // no node of theirs is left in the pool
  EXPECT_EQ(OBJSYS_IsObjectIdValid(Id("~/O")), 0u);
}

// The object tree's deletion of the objects of a class, replaced: one that deletes nothing and fails, one that
// deletes nothing and succeeds.
uint32_t RefuseToDelete(OBJSYS_ClassGuard *, const OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *) { return 0; }
uint32_t NothingToDelete(OBJSYS_ClassGuard *, const OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *) { return 1; }

TEST_F(IspModule, CleanupRefusesWhileAnObjectCannotBeDeleted) {
  ASSERT_EQ(Shell("~/AddObject O IspClass;"), 1u);
  ASSERT_EQ(Text(Call(Id("~/O"), "StringEvaluate", "y = 7")), "7");
  OBJSYS_SetDelObjectsByClassHook(RefuseToDelete);  // until the object system starts again
  EXPECT_EQ(EXT_DelModule("isp", EXT_ModeStrict), 0u);
  EXPECT_EQ(countOf(capture.text(), "ISP_Cleanup, Objects of IspClass are still alive.\n"), 1) << capture.text();
  EXPECT_EQ(countOf(capture.text(), "Total expression pool size"), 0);  // the pool stays
  EXPECT_EQ(OBJSYS_IsObjectIdValid(Id("~/Isp")), 0u);
  EXPECT_EQ(Text(Call(Id("~/O"), "StringEvaluate", "y + 1")), "8");
  OBJSYS_SetDelObjectsByClassHook(NothingToDelete);
  ASSERT_EQ(Shell("~/DelObject O;"), 1u);
  EXPECT_EQ(StopLanguage(), 1u) << capture.text();
  EXPECT_EQ(ISP_GetPoolSize(), 0u);
}

TEST_F(IspModule, AFailedStartupTakesItsStepsBack) {
  ASSERT_EQ(StopLanguage(), 1u);
  ASSERT_EQ(Shell("~/AddObject Isp BaseClass;"), 1u);  // the name of the global context is taken
  capture.clear();
  EXPECT_EQ(EXT_AddModule("isp", EXT_ModeStrict), 0u);
  EXPECT_EQ(countOf(capture.text(), "Critical error, Administrator, ISP_Startup, Failed to add Isp Global object.\n"),
            1)
      << capture.text();
  EXPECT_EQ(ISP_GetPoolSize(), 0u);
  EXPECT_EQ(ISP_StaticExpression(ISP_IdList), nullptr);
  EXPECT_EQ(ISP_IspClassRecord, nullptr);
  EXPECT_EQ(ISP_UpdateFunction, nullptr);
  EXPECT_EQ(ObjsysClass("IspClass"), nullptr);
  EXPECT_EQ(OBJSYS_IsObjectIdValid(Id("~/Isp")), 1u);  // the other object is left alone
  ASSERT_EQ(Shell("~/DelObject Isp;"), 1u);
  KRN_SetKernelExit(0);
  EXPECT_EQ(StartLanguage(), 1u) << capture.text();
  EXPECT_EQ(Global("1 + 1"), "2");
}

// The kernel's bytes in use, without the text-line buffer of what was printed (emptied).
uint32_t BytesWithoutPrintedLines() {
  {
    MEM_WriteAccessArrayClass<GUI_TextLine> buffer(GUI_TextBufferPtr, "test");
    for (uint32_t i = 0; i < buffer.GetCount(); i++) MEM_FreeMem(&buffer[i].text);
    buffer.Clear();
  }
  return MEM_GetCurrentBytes();
}

uint32_t released = 0;
void CountRelease(MEM_HTableCore *) { released++; }
// Stands for a member table: the class table keeps only its address.
MEM_HTableCore *Table(int &token) { return reinterpret_cast<MEM_HTableCore *>(&token); }

TEST_F(IspModule, StartStopAndStartAgainLeaveNothingBehind) {
  static int members = 0;
  released = 0;
  ASSERT_EQ(ISP_SetClassMembers("IspClass", Table(members), CountRelease), 1u);
  ASSERT_EQ(StopLanguage(), 1u);
  EXPECT_EQ(released, 1u);  // the class table went with the language
  EXPECT_EQ(ISP_FindClassMembers("IspClass"), nullptr);
  ASSERT_EQ(StartLanguage(), 1u);
  ASSERT_EQ(StopLanguage(), 1u);
  const uint32_t bytes = BytesWithoutPrintedLines();
  for (int cycle = 0; cycle < 2; cycle++) {
    ASSERT_EQ(StartLanguage(), 1u) << capture.text();
    EXPECT_EQ(Text(Call(Id("~/Isp"), "StringEvaluate", "z = 2 + 2")), "4");
    ASSERT_EQ(StopLanguage(), 1u) << capture.text();
  }
  EXPECT_EQ(BytesWithoutPrintedLines(), bytes);
  ASSERT_EQ(StartLanguage(), 1u);
  EXPECT_EQ(Global("z"), "z");  // a new start begins with an empty global context
}

// The compiler is ready after the language's start-up, and the compiled functions that scripts
// left go with the language's clean-up.
TEST_F(IspModule, CompiledFunctionsGoWithTheLanguage) {
  ASSERT_EQ(StopLanguage(), 1u);
  const uint32_t bytes = BytesWithoutPrintedLines();
  ASSERT_EQ(StartLanguage(), 1u);
  EXPECT_EQ(Text(Call(Id("~/Isp"), "StringEvaluate", "f = Compile[Function[#1 * 2 + e]]; f[4]")), "10.718281");
  ASSERT_EQ(StopLanguage(), 1u);
  EXPECT_EQ(BytesWithoutPrintedLines(), bytes);
  ASSERT_EQ(StartLanguage(), 1u);
}

TEST_F(IspModule, ObjectsTakeTheMembersOfTheirNearestClass) {
  static int sceneMembers = 0, ispMembers = 0;
  ASSERT_EQ(OBJSYS_AddClass("SceneClass", "IspClass"), 1u);
  ASSERT_EQ(OBJSYS_AddClass("MeshClass", "SceneClass"), 1u);
  ASSERT_EQ(ISP_SetClassMembers("SceneClass", Table(sceneMembers), nullptr), 1u);
  ASSERT_EQ(Shell("~/AddObject Mesh MeshClass; ~/AddObject Scene SceneClass; ~/AddObject Plain IspClass;"), 1u);
  ASSERT_EQ(ISP_SetClassMembers("IspClass", Table(ispMembers), nullptr), 1u);  // too late for the objects above
  ASSERT_EQ(Shell("~/AddObject Late IspClass;"), 1u);
  const struct {
    const char *path;
    const MEM_HTableCore *members;
  } cases[] = {{"~/Mesh", Table(sceneMembers)},
               {"~/Scene", Table(sceneMembers)},
               {"~/Plain", nullptr},
               {"~/Late", Table(ispMembers)}};
  for (const auto &c : cases) {
    const OBJSYS_ObjectIdClass id = Id(c.path);
    ISP_ContextData *data = ISP_GetContextData(&id);
    ASSERT_NE(data, nullptr) << c.path;
    EXPECT_EQ(data->MemberTable, c.members) << c.path;
    EXPECT_EQ(data->Parent, ISP_GetGlobal()) << c.path;
    ISP_ReleaseContextData(data);
  }
  ASSERT_EQ(Shell("~/DelObject Mesh; ~/DelObject Scene; ~/DelObject Plain; ~/DelObject Late;"), 1u);
  EXPECT_EQ(OBJSYS_DelClass("MeshClass"), 1u);
  EXPECT_EQ(OBJSYS_DelClass("SceneClass"), 1u);
}

TEST_F(IspModule, SetupScriptValueAndDefinitionsReachEveryContext) {
  if (!ISP_SymbolIdTable[ISP_IdGet].Evaluator) GTEST_SKIP() << "waits for the built-in Get";
  ASSERT_EQ(StopLanguage(), 1u);
  Write("Setup.script", "Answer = 42;\n{Answer, 1}");
  ASSERT_EQ(StartLanguage(), 1u) << capture.text();
  EXPECT_EQ(Global("Answer"), "42");
  ASSERT_EQ(Shell("~/AddObject O IspClass;"), 1u);
  EXPECT_EQ(Text(Call(Id("~/O"), "StringEvaluate", "Answer")), "42");
  EXPECT_EQ(Global("BasicSetup"), "List[42,1]");
  ASSERT_EQ(Shell("~/DelObject O;"), 1u);
}

TEST_F(IspModule, AMissingSetupScriptIsReportedAndStartupGoesOn) {
  if (!ISP_SymbolIdTable[ISP_IdGet].Evaluator) GTEST_SKIP() << "waits for the built-in Get";
  ASSERT_EQ(StopLanguage(), 1u);
  ASSERT_EQ(StartLanguage(), 1u);
  EXPECT_NE(capture.text().find("Setup.script"), std::string::npos) << capture.text();
  EXPECT_EQ(Global("1 + 2"), "3");
}

}  // namespace
