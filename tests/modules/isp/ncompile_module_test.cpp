// Tests of native code with the language module loaded for real: runtime-library exports reached through external references, pieces copied from a module of the engine's directory with their initialisation, and the modules that are refused.
#include <dlfcn.h>
#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "kernel/extern/extern.h"
#include "kernel/memory/contain/contain.h"
#include "module_test.h"
#include "modules/isp/compile/ncompile/extsym.h"
#include "modules/isp/compile/ncompile/generate.h"
#include "modules/isp/compile/ncompile/ncompile.h"
#include "modules/isp/compile/runtime/runtime.h"
#include "modules/isp/evaluate/access.h"

namespace isp_module {
namespace {

// What the module's recording initialisation was given (as the module lays it out).
struct Recording {
  uint32_t Calls;
  void *Destination;
  uint32_t Count;
  ISP_InitArgument Arguments[8];
};

std::string Error(const std::string &text) { return "Error, User, " + text; }

class IspNCompileModule : public IspModuleTest {
 protected:
  void SetUp() override {
    IspModuleTest::SetUp();
    std::filesystem::copy_file(ENGINE_TEST_EXTCODE, dir / "extcode.dll");
    // The language's start-up made the compiler context.
    compiler = Id("~/Isp/Compiler");
    ASSERT_TRUE(OBJSYS_IsObjectIdValid(compiler));
    const std::string get = std::string("Get[\"") + ENGINE_TEST_FIXTURES + "/isp/ncompile/DoCompile.script\"]";
    Eval(get.c_str(), compiler);
    ASSERT_EQ(capture.text(), "");
  }
  std::string Module() const { return (dir / "extcode.dll").string(); }

  // The codelet list, evaluated as a script's result is, then assembled: the id of its block (0
  // when the generation failed) and what it printed.
  uint32_t Generate(const char *text, std::string *printed) {
    capture.clear();
    ISP_Expression *list = ISP_EvaluateString(text, ISP_GetGlobal());
    EXPECT_NE(list, nullptr) << text;
    if (!list) return 0;
    const uint32_t id = ISP_GenerateCode(list) ? list->Length : 0;
    ISP_FreeExpressionDefine(list);
    *printed = capture.text();
    capture.clear();
    return id;
  }

  OBJSYS_ObjectIdClass compiler{};
};

TEST_F(IspNCompileModule, CompiledCodeCallsTheRuntimeLibrary) {
  EXPECT_EQ(Global("length = NCompile[{s}, StringLength[s]]; length[\"hello\"]"), "5");
  EXPECT_EQ(Global("length[\"\"]"), "0");
  EXPECT_EQ(Global("{length[\"a\"], length[\"abc\"]}"), "List[1,3]");
  EXPECT_EQ(capture.text(), "");
}

// A list without codelets makes a block of no code, whose call returns at once.
TEST_F(IspNCompileModule, AnEmptyBlockReturnsAtOnce) {
  const uint32_t id = (uint32_t)std::stoul(Global("empty = NCompile[Empty[]]; Part[empty, 3]"));
  uint32_t size = 1;
  EXPECT_NE(ISP_LookupNCompiledCode(id, &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(Global("{empty[], empty[]}"), "List[Null,Null]");
  EXPECT_EQ(capture.text(), "");
}

// The piece's word is the label's address: its initialisation saw the label resolved.
TEST_F(IspNCompileModule, ALabelReferenceReachesTheInitialisation) {
  const uint32_t id = (uint32_t)std::stoul(Global("here = NCompile[Here[]]; Part[here, 3]"));
  uint32_t size = 0;
  const void *code = ISP_LookupNCompiledCode(id, &size);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(size, 14u);  // the piece reaches up to the next one in the module's order
  EXPECT_EQ(Global("here[]"), std::to_string((uint32_t)(uintptr_t)code + 14));
  EXPECT_EQ(capture.text(), "");
}

TEST_F(IspNCompileModule, TheInitialisationSeesItsArgumentsInOrder) {
  void *library = dlopen(Module().c_str(), RTLD_NOW);
  ASSERT_NE(library, nullptr);
  auto recorded = (const Recording *(*)())dlsym(library, "ExtCodeRecorded");
  auto setHook = (void (*)(void (*)()))dlsym(library, "ExtCodeSetHook");
  ASSERT_TRUE(recorded && setHook);
  // While the module's own code runs, another thread can take the module-driver list.
  static std::atomic<int> driversFree;
  driversFree = -1;
  setHook([] {
    std::atomic<bool> taken{false};
    std::thread other([&] {
      EXT_DriverAccess drivers(EXT_ModuleDriverPtr, "other");
      taken = true;
    });
    for (int i = 0; i < 3000 && !taken; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    driversFree = taken ? 1 : 0;
    other.detach();  // when the list is held, it ends once the holder gives it back
  });
  std::string printed;
  const uint32_t id = Generate(
      "{Int8[1], ExternalSymbol[\"extcode.dll\", \"ExtCodeRecord\", 7, 2.5, Label[a], "
      "ExternalReference[\"ISP_StringLen\"], -3], Label[a], ExternalSymbol[\"extcode.dll\", \"ExtCodeRecord\"]}",
      &printed);
  setHook(nullptr);
  EXPECT_EQ(printed, "");
  ASSERT_NE(id, 0u);
  EXPECT_EQ(driversFree.load(), 1);
  uint32_t size = 0;
  const uint8_t *code = (const uint8_t *)ISP_LookupNCompiledCode(id, &size);
  ASSERT_EQ(size, 3u);
  EXPECT_EQ(std::memcmp(code, "\x01\x90\x90", 3), 0);
  // Called once: pass 1 measures without it, and the codelet without arguments calls nothing.
  const Recording &r = *recorded();
  EXPECT_EQ(r.Calls, 1u);
  EXPECT_EQ(r.Destination, code + 1);
  ASSERT_EQ(r.Count, 5u);
  EXPECT_EQ(r.Arguments[0].Kind, ISP_InitInteger);
  EXPECT_EQ(r.Arguments[0].Integer, 7);
  EXPECT_EQ(r.Arguments[1].Kind, ISP_InitReal);
  EXPECT_EQ(r.Arguments[1].Real, 2.5);
  EXPECT_EQ(r.Arguments[2].Integer, (int32_t)(uintptr_t)(code + 2));
  EXPECT_EQ(r.Arguments[4].Integer, -3);
  // The external reference is a jump entry in the block's low 2 GB that jumps to the export.
  const uint8_t *entry = (const uint8_t *)(uintptr_t)(uint32_t)r.Arguments[3].Integer;
  EXPECT_EQ(entry, code + 3);
  EXPECT_EQ(std::memcmp(entry, "\xFF\x25\x00\x00\x00\x00", 6), 0);
  void *target = nullptr;
  std::memcpy(&target, entry + 6, sizeof target);
  EXPECT_EQ(target, (void *)&ISP_StringLen);
  dlclose(library);
}

// Compound arguments are passed over: the initialisation sees the numbers alone, in order.
TEST_F(IspNCompileModule, TheInitialisationPassesOverCompoundArguments) {
  void *library = dlopen(Module().c_str(), RTLD_NOW);
  ASSERT_NE(library, nullptr);
  auto recorded = (const Recording *(*)())dlsym(library, "ExtCodeRecorded");
  ASSERT_NE(recorded, nullptr);
  const uint32_t before = recorded()->Calls;
  std::string printed;
  EXPECT_NE(Generate("{ExternalSymbol[\"extcode.dll\", \"ExtCodeRecord\", f[x], 7, g[1][2], 2.5]}", &printed), 0u);
  EXPECT_EQ(printed, "");
  const Recording &r = *recorded();
  EXPECT_EQ(r.Calls, before + 1);
  ASSERT_EQ(r.Count, 2u);
  EXPECT_EQ(r.Arguments[0].Kind, ISP_InitInteger);
  EXPECT_EQ(r.Arguments[0].Integer, 7);
  EXPECT_EQ(r.Arguments[1].Kind, ISP_InitReal);
  EXPECT_EQ(r.Arguments[1].Real, 2.5);
  // Only compound arguments: the function is called with none.
  EXPECT_NE(Generate("{ExternalSymbol[\"extcode.dll\", \"ExtCodeRecord\", f[x]]}", &printed), 0u);
  EXPECT_EQ(recorded()->Calls, before + 2);
  EXPECT_EQ(recorded()->Count, 0u);
  dlclose(library);
}

// However many of its pieces one generation copies, over both passes, it loads the module once.
TEST_F(IspNCompileModule, AModuleIsLoadedOncePerGeneration) {
  const auto loads = [this] {
    int count = 0;
    for (void *h; count < 50 && (h = dlopen(Module().c_str(), RTLD_NOW | RTLD_NOLOAD)); count++) {
      dlclose(h);
      dlclose(h);
    }
    return count;
  };
  loads();  // whatever an earlier test of this process left
  std::string printed;
  EXPECT_NE(Generate("{ExternalSymbol[\"extcode.dll\", \"ExtCodePlain\"], ExternalSymbol[\"extcode.dll\", "
                     "\"ExtCodeRecord\"], ExternalSymbol[\"extcode.dll\", \"ExtCodePlain\"]}",
                     &printed),
            0u);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(loads(), 1);
}

// A generation that fails after its block was mapped leaves no block behind.
TEST_F(IspNCompileModule, AFailedGenerationReleasesItsBlock) {
  void *library = dlopen(Module().c_str(), RTLD_NOW);
  ASSERT_NE(library, nullptr);
  auto recorded = (const Recording *(*)())dlsym(library, "ExtCodeRecorded");
  ASSERT_NE(recorded, nullptr);
  std::string printed;
  EXPECT_EQ(Generate("{ExternalSymbol[\"extcode.dll\", \"ExtCodeRecord\", 1], \"0G\"}", &printed), 0u);
  EXPECT_EQ(printed, Error("Add String, Invalid hex digit \"G\".\n"));
  // The initialisation saw where the piece was to go: that page is no longer mapped.
  const uintptr_t page = (uintptr_t)recorded()->Destination & ~(uintptr_t)4095;
  ASSERT_NE(page, 0u);
  EXPECT_EQ(msync((void *)page, 4096, MS_ASYNC), -1);
  EXPECT_EQ(errno, ENOMEM);
  dlclose(library);
}

// The uses that the kernel counts on an export, read from the loaded modules' export lists.
uint32_t UsesOf(const char *name) {
  EXT_ModuleAccess modules(EXT_ModulePtr, "test");
  for (EXT_ModuleRecord *module = modules.First(); module; module = modules.Next())
    if (const MODULE_LogListRecord *info = module->Info(); info && info->exportList)
      for (const MODULE_SymbolNode *node = *info->exportList; node; node = node->next)
        if (std::strcmp(node->name, name) == 0) return node->timesUsed;
  return 0xFFFFFFFF;
}

// Code that reaches another module's export keeps that module in use while the code lives; the
// language's own exports are not counted, so that the language can always be cleaned up.
TEST_F(IspNCompileModule, ExportUsesLastAsLongAsTheCode) {
  const uint32_t foreign = UsesOf("OBJSYS_GetHashCode"), own = UsesOf("ISP_StringLen");
  std::string printed;
  const char *list =
      "{ExternalSymbol[\"extcode.dll\", \"ExtCodeRecord\", ExternalReference[\"OBJSYS_GetHashCode\"], "
      "ExternalReference[\"ISP_StringLen\"]]%s}";
  char text[512];
  std::snprintf(text, sizeof text, list, "");
  EXPECT_NE(Generate(text, &printed), 0u);
  EXPECT_EQ(UsesOf("OBJSYS_GetHashCode"), foreign + 1);
  EXPECT_EQ(UsesOf("ISP_StringLen"), own);
  // A generation that fails gives its uses back.
  std::snprintf(text, sizeof text, list, ", \"0G\"");
  EXPECT_EQ(Generate(text, &printed), 0u);
  EXPECT_EQ(UsesOf("OBJSYS_GetHashCode"), foreign + 1);
  // The language's clean-up releases the blocks and their uses.
  EXPECT_EQ(ISP_NCompileCleanup(), 1u);
  EXPECT_EQ(UsesOf("OBJSYS_GetHashCode"), foreign);
}

TEST_F(IspNCompileModule, ExternalSymbolsThatFail) {
  const std::string outside = "ExternalSymbol, Only modules of the engine's directory can be loaded.\n";
  const std::string size = "within module \"extcode.dll\". (Make sure there is another symbol after the searched one)\n";
  const std::string init = "ExternalSymbol, Initialisation for external symbol failed.\n";
  struct Case {
    const char *list;
    std::string printed;
  };
  const Case cases[] = {
      {"{ExternalSymbol[\"../extcode.dll\", \"ExtCodePlain\"]}",
       Error(outside) + Error("ExternalSymbol, Failed to load module \"../extcode.dll\".\n")},
      {"{ExternalSymbol[\"/tmp/extcode.dll\", \"ExtCodePlain\"]}",
       Error(outside) + Error("ExternalSymbol, Failed to load module \"/tmp/extcode.dll\".\n")},
      {"{ExternalSymbol[\"sub\\\\extcode.dll\", \"ExtCodePlain\"]}",
       Error(outside) + Error("ExternalSymbol, Failed to load module \"sub\\extcode.dll\".\n")},
      {"{ExternalSymbol[\"\", \"ExtCodePlain\"]}", Error(outside) + Error("ExternalSymbol, Failed to load module \"\".\n")},
      {"{ExternalSymbol[\"none.dll\", \"ExtCodePlain\"]}", Error("ExternalSymbol, Failed to load module \"none.dll\".\n")},
      {"{ExternalSymbol[\"extcode.dll\", \"Nothing\"]}",
       Error("ExternalSymbol, Failed find symbol \"Nothing\" within module \"extcode.dll\".\n")},
      // The last piece has none above it.
      {"{ExternalSymbol[\"extcode.dll\", \"ExtCodeEnd\"]}",
       Error("ExternalSymbol, Failed to determine size of symbol \"ExtCodeEnd\" " + size)},
      {"{ExternalSymbol[\"extcode.dll\", \"ExtCodePlain\", 1]}",
       Error("ExternalSymbol, Initialisation function \"ExtCodePlainInit\" not found.\n") + Error(init)},
      // Arguments other than numbers pass pass 1 and fail the initialisation.
      {"{ExternalSymbol[\"extcode.dll\", \"ExtCodeRecord\", \"text\"]}", Error(init)},
      {"{ExternalSymbol[\"extcode.dll\", \"ExtCodeRecord\", Label[y]]}",
       Error("ResolveLabel, Failed to resolve the label \"y\".\n") + Error(init)},
      {"{ExternalSymbol[\"extcode.dll\", \"ExtCodeRecord\", ExternalReference[\"NoSuchExport\"]]}",
       "Warning, Developer, Symbol NoSuchExport has not been found.\n" +
           Error("ExternalReference, Symbol \"NoSuchExport\" not found.\n") + Error(init)},
  };
  for (const Case &c : cases) {
    std::string printed;
    EXPECT_EQ(Generate(c.list, &printed), 0u) << c.list;
    EXPECT_EQ(printed, c.printed) << c.list;
  }
}

// A method call from compiled code runs at the level of the evaluation that runs the code.
TEST_F(IspNCompileModule, MethodCallsFromCodeKeepTheEvaluationLevel) {
  const uint32_t isp = Id("~/Isp").handle, root = OBJSYS_ResolveRootHandle(OBJSYS_HandleRoot);
  EXPECT_NE(ISP_CompCallMethod(root, "GetObjectId", isp), 0u);
  EXPECT_NE(ISP_CompCallMethodParam(root, "", "MethodList", isp), 0u);
  capture.clear();
  {
    ISP_EvaluationLevelScope user(OBJSYS_LevelUser);
    EXPECT_NE(ISP_CompCallMethodParam(root, "", "MethodList", isp), 0u);
    capture.clear();
    EXPECT_EQ(ISP_CompCallMethod(root, "GetObjectId", isp), 0u);
    EXPECT_EQ(countOf(capture.text(), "CallMethod, Method call failed.\n"), 1) << capture.text();
    capture.clear();
    EXPECT_EQ(ISP_System("true"), 0u);
    EXPECT_EQ(capture.text(), Error("System, access denied.\n"));
  }
  capture.clear();
  EXPECT_EQ(ISP_CompCallMethod(root, "NoSuchMethod", isp), 0u);
  EXPECT_EQ(countOf(capture.text(), "CallMethod, Method call failed.\n"), 1) << capture.text();
}

}  // namespace
}  // namespace isp_module
