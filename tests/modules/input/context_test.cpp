// Input contexts: the Global context after start-up, activity, cycling with its reports, removal, lookups by name, and
// ids that are never given twice.
#include <set>

#include "input_test.h"

namespace input_test {
namespace {

using Contexts = InputModuleTest;

TEST_F(Contexts, GlobalIsCurrentAfterStartupAndActiveBesideTheCurrentOne) {
  const INP_Context global = INP_GetGlobalContext();
  ASSERT_NE(global, INP_NoContext);
  EXPECT_EQ(INP_GetCurrentContext(), global);
  EXPECT_EQ(INP_GetContext("Global"), global);
  EXPECT_EQ(INP_IsActiveContext(global), 1u);

  INP_Context standard = 0, graphics = 0;
  ASSERT_EQ(INP_InstallContext("Graphics", &graphics), 1u);
  ASSERT_EQ(INP_InstallContext("Standard", &standard), 1u);
  EXPECT_EQ(INP_GetCurrentContext(), standard);  // the context installed last is current
  const struct {
    INP_Context current;
    INP_Context asked;
    uint32_t active;
  } cases[] = {
      {standard, standard, 1},      {standard, global, 1},
      {standard, graphics, 0},      {INP_NoContext, global, 1},
      {INP_NoContext, standard, 0}, {INP_NoContext, INP_NoContext, 1},  // ids are compared: none current is "none"
  };
  for (const auto &c : cases) {
    EXPECT_EQ(INP_SetCurrentContext(c.current), 1u);
    EXPECT_EQ(INP_IsActiveContext(c.asked), c.active) << c.current << " " << c.asked;
  }
  EXPECT_EQ(INP_InstallContext("NoOut", nullptr), 0u);
  EXPECT_EQ(capture.text(), "");
}

TEST_F(Contexts, CyclingWalksTheContextsInInstallationOrder) {
  INP_Context standard = 0, graphics = 0;
  // Only Global: it stays current, reported every time.
  for (int i = 0; i < 2; i++) {
    capture.clear();
    EXPECT_EQ(INP_CycleContext(), 1u);
    EXPECT_EQ(INP_GetCurrentContext(), INP_GetGlobalContext());
    EXPECT_TRUE(capture.contains("Context cycled: Global\n")) << capture.text();
  }
  ASSERT_EQ(INP_InstallContext("Standard", &standard), 1u);
  ASSERT_EQ(INP_InstallContext("Graphics", &graphics), 1u);
  INP_SetCurrentContext(INP_GetGlobalContext());
  const struct {
    INP_Context from;
    INP_Context to;
    const char *name;
  } steps[] = {
      {INP_GetGlobalContext(), standard, "Standard"},      {standard, graphics, "Graphics"},
      {graphics, INP_GetGlobalContext(), "Global"},        {INP_NoContext, INP_GetGlobalContext(), "Global"},
      {standard + 1000, INP_GetGlobalContext(), "Global"},  // an id that is not installed: the head
  };
  for (const auto &s : steps) {
    INP_SetCurrentContext(s.from);
    capture.clear();
    EXPECT_EQ(INP_CycleContext(), 1u);
    EXPECT_EQ(INP_GetCurrentContext(), s.to) << s.name;
    EXPECT_EQ(countOf(capture.text(), "Context cycled: "), 1) << capture.text();
    EXPECT_TRUE(capture.contains(std::string("Context cycled: ") + s.name + "\n")) << capture.text();
  }
  // Removing the current context leaves it current; the next cycle starts at the head.
  INP_SetCurrentContext(graphics);
  ASSERT_EQ(INP_RemoveContext(graphics), 1u);
  EXPECT_EQ(INP_GetCurrentContext(), graphics);
  INP_CycleContext();
  EXPECT_EQ(INP_GetCurrentContext(), INP_GetGlobalContext());
}

// The script function of "~/Input": the call stays as it is, its head the bound function.
TEST_F(Contexts, CycleContextIsAScriptFunctionOfTheInputObject) {
  const std::string result = In(Id("~/Input"), "CycleContext[1, 2]");
  EXPECT_EQ(result.rfind("CFunction[", 0), 0u) << result;
  EXPECT_EQ(result.substr(result.size() - 6), "][1,2]") << result;
  EXPECT_TRUE(capture.contains("Context cycled: Global\n")) << capture.text();
  capture.clear();
  EXPECT_EQ(Global("CycleContext[]"), "CycleContext[]");  // only "~/Input" has it
  EXPECT_FALSE(capture.contains("Context cycled")) << capture.text();
}

TEST_F(Contexts, LookupsByNameFindTheFirstAndCaseMatters) {
  INP_Context first = 0, second = 0, lower = 0;
  ASSERT_EQ(INP_InstallContext("Standard", &first), 1u);
  ASSERT_EQ(INP_InstallContext("Standard", &second), 1u);
  ASSERT_EQ(INP_InstallContext("standard", &lower), 1u);
  EXPECT_NE(first, second);
  EXPECT_EQ(INP_GetContext("Standard"), first);
  EXPECT_EQ(INP_GetContext("standard"), lower);
  EXPECT_EQ(INP_GetContext("STANDARD"), INP_NoContext);
  EXPECT_EQ(INP_SetCurrentContextByName("Standard"), 1u);
  EXPECT_EQ(INP_GetCurrentContext(), first);
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(INP_SetCurrentContextByName("Nowhere"), 0u);
  EXPECT_TRUE(capture.contains("Context \"Nowhere\" not found.\n")) << capture.text();
  EXPECT_EQ(INP_GetCurrentContext(), first);
  // With the first removed, the second is found.
  ASSERT_EQ(INP_RemoveContext(first), 1u);
  EXPECT_EQ(INP_GetContext("Standard"), second);
}

TEST_F(Contexts, ASecondRemoveFailsAndFreesNothing) {
  INP_Context standard = 0;
  ASSERT_EQ(INP_InstallContext("Standard", &standard), 1u);
  const uint32_t bytes = MEM_GetCurrentBytes();
  EXPECT_EQ(INP_RemoveContext(standard), 1u);
  EXPECT_LT(MEM_GetCurrentBytes(), bytes);
  EXPECT_EQ(capture.text(), "");
  for (INP_Context bad : {standard, (INP_Context)INP_NoContext, standard + 77}) {
    capture.clear();
    EXPECT_EQ(INP_RemoveContext(bad), 0u);
    EXPECT_TRUE(capture.contains("Failed to del context.\n")) << capture.text();
  }
  EXPECT_EQ(INP_GetContext("Global"), INP_GetGlobalContext());
}

// A window module that kept the id of its removed context never switches on another one, this
// run nor after a restart of the module.
TEST_F(Contexts, ARemovedIdNeverComesBack) {
  std::set<INP_Context> given{INP_GetGlobalContext()};
  INP_Context kept = 0;
  ASSERT_EQ(INP_InstallContext("Standard", &kept), 1u);
  given.insert(kept);
  ASSERT_EQ(INP_RemoveContext(kept), 1u);
  for (int i = 0; i < 200; i++) {
    INP_Context id = 0;
    ASSERT_EQ(INP_InstallContext("Standard", &id), 1u);
    EXPECT_TRUE(given.insert(id).second) << id;
    EXPECT_EQ(INP_IsActiveContext(kept), 0u);
    ASSERT_EQ(INP_RemoveContext(id), 1u);
  }
  ASSERT_EQ(StopInput(), 1u) << capture.text();
  ASSERT_EQ(StartInput(), 1u) << capture.text();
  EXPECT_TRUE(given.insert(INP_GetGlobalContext()).second);
  EXPECT_EQ(INP_GetCurrentContext(), INP_GetGlobalContext());
  EXPECT_EQ(INP_IsActiveContext(kept), 0u);
}

// Before the module's start-up and after its clean-up there is no list: nothing is found,
// installed or removed.
TEST_F(Contexts, WithoutTheModuleEveryFunctionFailsCleanly) {
  ASSERT_EQ(StopInput(), 1u) << capture.text();
  capture.clear();
  INP_Context id = 0;
  EXPECT_EQ(INP_InstallContext("Standard", &id), 0u);
  EXPECT_EQ(INP_GetContext("Global"), INP_NoContext);
  EXPECT_EQ(INP_RemoveContext(1), 0u);
  EXPECT_EQ(INP_SetCurrentContextByName("Global"), 0u);
  EXPECT_EQ(INP_CycleContext(), 1u);
  EXPECT_EQ(INP_GetCurrentContext(), INP_NoContext);
  EXPECT_TRUE(capture.contains("Failed to add context.\n")) << capture.text();
}

}  // namespace
}  // namespace input_test
