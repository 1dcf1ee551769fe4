// Tests of the Kernel object's commands and reports, called from a recording object that keeps
// every text answered to it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/error/error.h"
#include "kernel/kernel.h"
#include "kernel/memory/contain/contain.h"
#include "kernel/memory/memory.h"
#include "modules/krnlco/krnlco.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/listing/listing.h"
#include "modules/objsys/method/method.h"
#include "modules/objsys/reply/reply.h"
#include "support/module_system.h"
#include "support/objsys_setup.h"

namespace {

typedef std::vector<std::string> Texts;
Texts &answers = RecordedPrints();  // the texts replied to the recording object, one per "Print" call

// The kernel in-process with the object system made by hand: Root, "Kernel" of KernelClass and
// "Recorder", whose Print method keeps the answers.
class KernelObject : public ModuleSystem {
 protected:
  OBJSYS_ObjectRecord *root = nullptr, *kernel = nullptr;
  OBJSYS_ObjectIdClass kernelId{}, recorderId{};

  void SetUp() override {
    ModuleSystem::SetUp();
    answers.clear();
    ASSERT_EQ(ObjsysCreateCore(), 1u);
    ASSERT_EQ(ObjsysAddBaseClass(), 1u);
    ASSERT_EQ(ObjsysAddTableClass(KCO_GetModuleTables(), "KernelClass"), 1u);
    ASSERT_EQ(ObjsysAddClass("RecorderClass", "BaseClass", {{"Print", RecordingPrint, 1}}), 1u);
    ASSERT_EQ(ObjsysAddClass("DeepClass", "RecorderClass"), 1u);
    ASSERT_EQ(OBJSYS_StartupBase(), 1u);
    ASSERT_EQ(
        OBJSYS_CallLocalClassStringMethod(nullptr, nullptr, OBJSYS_GetBaseClass(), "AddObject", "Root BaseClass", 0, 0),
        1u);
    root = OBJSYS_GetRootBaseObject();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(AddChild("Kernel KernelClass"), 1u);
    ASSERT_EQ(AddChild("Recorder RecorderClass"), 1u);
    kernel = Child(0);
    kernelId = OBJSYS_MakeLocalObjectId(kernel->handle);
    recorderId = OBJSYS_MakeLocalObjectId(Child(1)->handle);
    Take();
  }
  void TearDown() override {
    KRN_SetKernelExit(0);
    KRN_SetKernelRestart(0);
    EXPECT_EQ(OBJSYS_CallLocalClassStringMethod(nullptr, nullptr, OBJSYS_GetBaseClass(), "DelObject", "Root", 0, 0),
              1u);
    EXPECT_EQ(OBJSYS_GetNumberOfObjects(), 0u);
    EXPECT_EQ(OBJSYS_CleanupBase(), 1u);
    EXPECT_EQ(ObjsysDestroyCore(), 1u);
    ModuleSystem::TearDown();
  }
  uint32_t AddChild(const char *text) {
    return OBJSYS_CallLocalClassStringMethod(root, nullptr, root->classRecord, "AddObject", text, 0, 0);
  }
  OBJSYS_ObjectRecord *Child(uint32_t index) {
    OBJSYS_ChildList copy;
    EXPECT_EQ(OBJSYS_CopyChildren(root, &copy), 1u);
    return index < copy.Count ? OBJSYS_GetObjectIdObject(copy.Data[index]) : nullptr;
  }
  // Calls the Kernel object's method from the recorder at user level, as a console does; the
  // handler's result, read from the automatic acknowledge. The answers start afresh.
  uint32_t Send(const char *method, const char *text = "") {
    answers.clear();
    OBJSYS_MethodBlock *answer = nullptr;
    const uint32_t called = OBJSYS_CallStringMethodSyncId(&kernelId, &recorderId, method, text, 1, &answer);
    uint32_t result = 0;
    if (answer != nullptr && answer->length >= 5) result = static_cast<OBJSYS_ValueBlock *>(answer)->value;
    if (answer != nullptr) OBJSYS_ReleaseBlock(answer);
    return called ? result : 0;
  }
  // The same call as if it had come in through transfer driver 1 from another machine.
  uint32_t SendRemote(const char *method, const char *text = "") {
    OBJSYS_ObjectIdClass remote = OBJSYS_InitObjectIdParts(1, 0x0100007F, 4000, 77);
    return OBJSYS_CallLocalClassStringMethod(kernel, &remote, kernel->classRecord, method, text, 0, 1);
  }
  void WriteFile(const std::string &name, const std::string &text) { std::ofstream(dir / name) << text; }
};

TEST_F(KernelObject, ClassListShowsEveryAncestorInPieces) {
  EXPECT_EQ(Send("ClassList"), 1u);
  EXPECT_EQ(answers, (Texts{"BaseClass ", "\n",                           //
                            "KernelClass ", "=> ", "BaseClass ", "\n",    //
                            "RecorderClass ", "=> ", "BaseClass ", "\n",  //
                            "DeepClass ", "=> ", "RecorderClass ", "=> ", "BaseClass ", "\n"}));
}

TEST_F(KernelObject, MessageLevelListsAndSwitches) {
  EXPECT_EQ(Send("MessageLevel"), 1u);
  EXPECT_EQ(answers, (Texts{"Level  User  on\n", "Level  Administrator  on\n", "Level  Developer  on\n",
                            "Level  Debug  off\n"}));
  const struct {
    const char *text;
    Texts answers;
    uint32_t debug;  // the Debug switch afterwards
  } cases[] = {
      {"Debug on", {}, 1},
      {"Debug maybe", {"Unknown switch \"maybe\".\n"}, 1},
      {"debug off", {"Levelname \"debug\" not found.\n"}, 1},
      {"Debug off", {}, 0},
      {"Debug", {"Usage: MessageLevel levelname on|off\n"}, 0},
      {"Debug on now", {"Usage: MessageLevel levelname on|off\n"}, 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Send("MessageLevel", c.text), 1u) << c.text;
    EXPECT_EQ(answers, c.answers) << c.text;
    MEM_ReadAccessArrayClass<uint32_t> levels(ERR_LevelPtr);
    EXPECT_EQ(levels[ERR_Debug], c.debug) << c.text;
    EXPECT_EQ(levels[ERR_User], 1u) << c.text;
  }
}

TEST_F(KernelObject, MemoryInfoGivesWholeMegabytesAndWholeKilobytes) {
  EXPECT_EQ(Send("MemoryInfo"), 1u);
  const char *labels[] = {
      "Total virtual memory      : ", "Total physical memory     : ", "Free memory               : ",
      "Current allocated memory  : ", "Max peak allocated memory : "};
  ASSERT_EQ(answers.size(), 5u);
  for (size_t i = 0; i < 5; i++) {
    // label, megabytes, " mb, ", kilobytes, " kb\n"
    const std::string &a = answers[i];
    ASSERT_EQ(a.substr(0, 28), labels[i]);
    unsigned long long mb = 0, kb = 0;
    ASSERT_EQ(std::sscanf(a.c_str() + 28, "%llu mb, %llu kb", &mb, &kb), 2) << a;
    EXPECT_EQ(a, std::string(labels[i]) + std::to_string(mb) + " mb, " + std::to_string(kb) + " kb\n");
    EXPECT_EQ(mb, kb >> 10) << a;
  }
  const uint64_t physical = MEM_GetTotalPhysicalMemory();
  EXPECT_EQ(answers[1], std::string(labels[1]) + std::to_string(physical >> 20) + " mb, " +
                            std::to_string(physical >> 10) + " kb\n");
}

TEST_F(KernelObject, TypeSendsTheFileInReadPieces) {
  WriteFile("long.txt", std::string(3000, 'x') + "\nlast");
  WriteFile("empty.txt", "");
  EXPECT_EQ(Send("Type", "long.txt"), 1u);
  EXPECT_EQ(answers, (Texts{std::string(1023, 'x'), std::string(1023, 'x'), std::string(954, 'x') + "\n", "last"}));
  EXPECT_EQ(Send("Type", "empty.txt"), 1u);
  EXPECT_TRUE(answers.empty());
}

TEST_F(KernelObject, TypeReadsOnlyBelowTheWorkingDirectory) {
  std::filesystem::create_directory(dir / "sub");
  WriteFile("sub/in.txt", "inside\n");
  const std::filesystem::path outside = dir.parent_path() / (dir.filename().string() + "_outside.txt");
  std::ofstream(outside) << "secret\n";
  std::filesystem::create_symlink(outside, dir / "link.txt");
  const std::string outsideName = outside.string();
  const std::string dotted = "sub/../../" + outside.filename().string();
  const struct {
    std::string text;
    Texts answers;
  } cases[] = {
      {"sub/in.txt", {"inside\n"}},
      {"./sub/../sub/in.txt", {"inside\n"}},
      {(dir / "sub/in.txt").string(), {"inside\n"}},
      {"missing.txt", {"Failed to open file \"missing.txt\".\n"}},
      {outsideName, {"Failed to open file \"" + outsideName + "\".\n"}},
      {dotted, {"Failed to open file \"" + dotted + "\".\n"}},
      {"link.txt", {"Failed to open file \"link.txt\".\n"}},
      {"sub", {"Failed to open file \"sub\".\n"}},
      {"", {"Usage: Type TextFile\n"}},
      {"a b", {"Usage: Type TextFile\n"}},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Send("Type", c.text.c_str()), 1u) << c.text;
    EXPECT_EQ(answers, c.answers) << c.text;
  }
  std::filesystem::remove(outside);
}

TEST_F(KernelObject, ExitAndRestartSetTheKernelFlags) {
  ASSERT_EQ(KRN_GetKernelExit(), 0u);
  EXPECT_EQ(Send("Exit", "ignored"), 1u);
  EXPECT_EQ(KRN_GetKernelExit(), 1u);
  EXPECT_EQ(KRN_Update(), 0u);  // no further frame runs
  EXPECT_EQ(Take(), "Shutting down kernel...\n");
  KRN_SetKernelExit(0);
  EXPECT_EQ(Send("Restart"), 1u);
  EXPECT_EQ(KRN_GetKernelExit(), 1u);
  EXPECT_EQ(Take(), "Shutting down kernel...\n");
  EXPECT_TRUE(answers.empty());
}

TEST_F(KernelObject, RemoteCallersAreRefusedWhatEndsLoadsOrRuns) {
  WriteFile("run.cmd", "Rem nothing\n");
  const struct {
    const char *method, *text;
  } cases[] = {
      {"Exit", ""},        {"Restart", ""}, {"AddModule", "math"},    {"DelModule", "kernel"},
      {"Exec", "run.cmd"}, {"Shell", ""},   {"Wnt", "~/Kernel/Exit"}, {"Win", "~/Kernel/Exit"},
      {"Dos", "x"},        {"W9x", "x"},
  };
  setenv("SHELL", "/bin/true", 1);
  for (const auto &c : cases) {
    EXPECT_EQ(SendRemote(c.method, c.text), 0u) << c.method;
    EXPECT_EQ(KRN_GetKernelExit(), 0u) << c.method;
  }
  EXPECT_EQ(Take().find("math"), std::string::npos);
  // What only reports still answers a remote caller.
  EXPECT_EQ(SendRemote("ObjectCount"), 1u);
  EXPECT_EQ(SendRemote("Rem", "x"), 1u);
  // The same calls from a local caller go through.
  EXPECT_EQ(Send("Exec", "run.cmd"), 1u);
  EXPECT_EQ(Send("Shell"), 1u);
  unsetenv("SHELL");
}

TEST_F(KernelObject, FastExitIsRefusedRemotelyAndEndsTheProcessLocally) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SendRemote("FastExit");
        std::_Exit(7);
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_EXIT(Send("FastExit"), ::testing::ExitedWithCode(0), "");
}

TEST_F(KernelObject, CommandsWithWordsReplyTheirUsage) {
  const struct {
    const char *method, *text, *usage;
  } cases[] = {
      {"PlayWave", "", "Usage: PlayWave WaveFile.wav [Loop]\n"},
      {"PlayWave", "a.wav True x", "Usage: PlayWave WaveFile.wav [Loop]\n"},
      {"AddModule", "", "Usage: AddModule ModuleName\n"},
      {"AddModule", "a b", "Usage: AddModule ModuleName\n"},
      {"DelModule", "", "Usage: DelModule ModuleName\n"},
      {"Exec", "", "usage: Exec ScriptFile\n"},
      {"Exec", "a b", "usage: Exec ScriptFile\n"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Send(c.method, c.text), 1u) << c.method << " " << c.text;
    EXPECT_EQ(answers, Texts{c.usage}) << c.method << " " << c.text;
  }
  EXPECT_EQ(Take(), "");  // nothing was loaded or run
}

TEST_F(KernelObject, FailuresOfTheKernelServicesAreReported) {
  WriteFile("shell.msg", "~/Kernel/Echo x;\n");
  const struct {
    const char *method, *text, *message;
  } cases[] = {
      {"AddModule", "nosuchmodule", "Failed to add module \"nosuchmodule\".\n"},
      {"Exec", "missing.cmd", "Failed to exec \"missing.cmd\".\n"},
      {"Exec", "shell.msg", "Failed to exec \"shell.msg\".\n"},  // a shell file is no kernel file
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Send(c.method, c.text), 0u) << c.method;
    const std::string printed = Take();
    EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
    EXPECT_TRUE(answers.empty());
  }
  setenv("SHELL", "/nonexistent/shell", 1);
  EXPECT_EQ(Send("Shell"), 0u);
  EXPECT_NE(Take().find("Failed to spawn shell.\n"), std::string::npos);
  unsetenv("SHELL");
}

TEST_F(KernelObject, EchoPrintsLocallyAndErrorFollowsTheUserLevel) {
  EXPECT_EQ(Send("Echo", "hello  world "), 1u);
  EXPECT_EQ(Send("Echo"), 1u);
  EXPECT_EQ(Take(), "hello  world \n\n");
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(Send("Error", "a user error"), 1u);
  const std::string printed = Take();
  EXPECT_NE(printed.find("a user error\n"), std::string::npos) << printed;
  EXPECT_EQ(Send("MessageLevel", "User off"), 1u);
  EXPECT_EQ(Send("Error", "hidden"), 1u);
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(Send("MessageLevel", "User on"), 1u);
  EXPECT_EQ(Send("Rem", "anything at all"), 1u);
  EXPECT_EQ(Take(), "");
}

TEST_F(KernelObject, ObjectCountFollowsTheTree) {
  EXPECT_EQ(Send("ObjectCount"), 1u);
  const uint32_t live = OBJSYS_GetNumberOfObjects();
  EXPECT_EQ(answers, Texts{"There exist " + std::to_string(live) + " local objects.\n"});
  ASSERT_EQ(AddChild("Extra BaseClass"), 1u);
  EXPECT_EQ(Send("ObjectCount"), 1u);
  EXPECT_EQ(answers, Texts{"There exist " + std::to_string(live + 1) + " local objects.\n"});
  ASSERT_EQ(OBJSYS_CallLocalClassStringMethod(root, nullptr, root->classRecord, "DelObject", "Extra", 0, 0), 1u);
  EXPECT_EQ(Send("ObjectCount"), 1u);
  EXPECT_EQ(answers, Texts{"There exist " + std::to_string(live) + " local objects.\n"});
}

TEST_F(KernelObject, ModuleReportsListDriversAndModules) {
  EXPECT_EQ(Send("ModuleDrvList"), 1u);
  EXPECT_EQ(answers, (Texts{"Pseudoloader for static object modules for extension obj\n",
                            "Windows DLL Loader for PE/NE format for extension dll\n", "\n"}));
  ASSERT_EQ(EXT_AddModule("math", EXT_ModeStrict), 1u);
  Take();
  EXPECT_EQ(Send("ModuleList"), 1u);
  ASSERT_EQ(answers.size(), 2u);
  // A module of the working directory itself shows "." as its directory.
  EXPECT_EQ(answers[0].rfind("kernel (.) version ", 0), 0u) << answers[0];
  EXPECT_EQ(answers[1].rfind("math (.) version 1.23.35  exp ", 0), 0u) << answers[1];
  EXPECT_TRUE(answers[1].ends_with("  imp 0\n")) << answers[1];
  WriteFile("math.mod", "");
  EXPECT_EQ(Send("ModuleList"), 1u);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(answers[1].ends_with("  imp 0   module is not uptodate !!!\n")) << answers[1];
  std::filesystem::remove(dir / "math.mod");
  EXPECT_EQ(Send("ModuleList"), 1u);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(answers[1].ends_with("  imp 0\n")) << answers[1];
  ASSERT_EQ(EXT_DelModule("math", EXT_ModeStrict), 1u);
}

TEST_F(KernelObject, MessageStackAndMethodList) {
  EXPECT_EQ(Send("MessageStack"), 1u);
  EXPECT_EQ(answers, (Texts{"\n*** message stack ***\n\n", "(empty)\n", "\n*** message stack ***\n\n"}));
  EXPECT_EQ(Send("MethodList", "user"), 1u);
  std::string all;
  for (const std::string &a : answers) all += a;
  // The parent's methods come before the class's own.
  EXPECT_LT(all.find("AddObject"), all.find("ClassList")) << all;
  EXPECT_NE(all.find("MemoryInfo"), std::string::npos) << all;
  // The class is installed from the module's own tables: every method that ships is listed.
  for (const char *method : {"SetLogoText", "SetLogoBitmap", "StopWave", "Restart"})
    EXPECT_NE(all.find(method), std::string::npos) << method << " in " << all;
}

TEST(KernelObjectExports, IdAndClassSlot) {
  EXPECT_EQ(KCO_GetKernelObjectId(nullptr), 0u);
  EXPECT_EQ(KCO_GetKernelClass(nullptr), 0u);
  OBJSYS_ClassRecord *record = reinterpret_cast<OBJSYS_ClassRecord *>(1);
  EXPECT_EQ(KCO_GetKernelClass(&record), 1u);
  EXPECT_EQ(record, nullptr);
  OBJSYS_ObjectIdClass id = OBJSYS_InitObjectIdParts(1, 2, 3, 4);
  EXPECT_EQ(KCO_GetKernelObjectId(&id), 1u);
  EXPECT_NE(id.handle, 4u);  // overwritten with the stored id
}

}  // namespace
