// The module glue: records linked before main, classes registered parents first with their
// methods, removed derived classes first, banners, and the failures of each step.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "glue_modules.h"
#include "kernel/error/error.h"
#include "kernel/kernel.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/method/method.h"
#include "support/capture.h"

namespace {

// Walks the list of linked modules and gives nullptr for a name that is not in it, so callers
// assert the result before they use it.
const MODULE_DescriptorRecord *FindModule(const char *name) {
  for (const MODULE_DescriptorRecord *d = MODULE_StaticModuleList.head; d; d = d->next)
    if (std::strcmp(d->name, name) == 0) return d;
  return nullptr;
}

// The guard ends with this function while the record pointer lives on in the caller, so the
// pointer may be used just until the class is removed or the context destroyed.
OBJSYS_ClassRecord *FindClass(const char *name) {
  OBJSYS_ClassGuard guard(*OBJSYS_ClassPtr);
  OBJSYS_ClassRecord *record = nullptr;
  return OBJSYS_GetClass(&guard, name, &record) ? record : nullptr;
}

// Copies the names into strings in list order, so the result can be compared after the guard is
// gone. The tests rely on that order being the order of registration.
std::vector<std::string> ClassNames() {
  std::vector<std::string> names;
  OBJSYS_ClassGuard guard(*OBJSYS_ClassPtr);
  for (OBJSYS_ClassRecord *r = guard.First(); r; r = guard.Next()) names.push_back(r->name);
  return names;
}

// Every test starts with an empty class list, as the object system leaves it at its start-up.
class GlueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(OBJSYS_CreateClassContext(), 1u);
    // The switches and the trace are globals shared by the whole program.
    // FailedOwnStepsLeaveNoClassesBehind ends with lastStep at 0, which would fail the next test's
    // clean-up without this reset.
    GlueFamily = GlueFamilySwitches();
    GlueTrace.clear();
  }
  void TearDown() override {
    // Must succeed with classes still registered too: RemovalStopsAtTheFirstFailure and
    // ChildDeclaredBeforeItsParentFailsButTheRestRegister leave some behind.
    EXPECT_EQ(OBJSYS_DestroyClassContext(), 1u);
    KRN_SetKernelExit(0);  // a critical error asks the kernel to stop
  }
};

// Needs no fixture: it reads records that exist before any start-up and touches no class context.
TEST(GlueRecords, LinkedBeforeMainInDeclarationOrder) {
  const MODULE_DescriptorRecord *family = FindModule("gluefamily");
  ASSERT_NE(family, nullptr);
  for (const char *name : {"gluedisorder", "glueempty", "glueplain"}) EXPECT_NE(FindModule(name), nullptr) << name;
  EXPECT_NE(family->update, nullptr);
  EXPECT_EQ(FindModule("gluedisorder")->update, nullptr);
  const MODULE_LogListRecord *info = family->info;
  EXPECT_EQ(info->versionMajor, 1u);
  EXPECT_EQ(info->versionMinor, 23u);
  EXPECT_EQ(info->versionBuild, 35u);
  EXPECT_EQ(*info->exportCount, 0u);
  EXPECT_EQ(*info->importCount, 0u);

  // Each push goes in front: the lists run from the record written last.
  std::vector<std::string> classes, methods;
  for (const MODULE_ClassRecord *c = GlueFamilyClassList(); c; c = c->next) classes.push_back(c->name);
  for (const MODULE_MethodRecord *m = GlueFamilyMethodList(); m; m = m->next)
    methods.push_back(std::string(m->classRecord->name) + "::" + m->name + "/" + std::to_string(m->level));
  // Declared as parent then child, the classes come out as child then parent; Ping, Create, Pong
  // likewise come out as Pong, Create, Ping. The number after the slash is the level, 1 for
  // OBJSYS_LevelUser and 0 for OBJSYS_LevelSystem.
  EXPECT_EQ(classes, (std::vector<std::string>{"GlueChildClass", "GlueParentClass"}));
  EXPECT_EQ(methods, (std::vector<std::string>{"GlueChildClass::Pong/1", "GlueParentClass::Create/0",
                                               "GlueParentClass::Ping/1"}));
  EXPECT_EQ(GlueFamilyClassCount(), 2u);
  EXPECT_EQ(GlueFamilyMethodCount(), 3u);

  const MODULE_LogListRecord *plain = FindModule("glueplain")->info;
  ASSERT_EQ(*plain->exportCount, 1u);
  EXPECT_STREQ((*plain->exportList)->name, "GluePlainValue");
  // Comparing addresses shows that the export refers to the variable itself and not to a copy of
  // its value.
  EXPECT_EQ((*plain->exportList)->address, &GluePlainValue);
}

TEST_F(GlueTest, StartupRegistersParentsFirstAndCleanupRemovesThem) {
  const MODULE_DescriptorRecord *family = FindModule("gluefamily");
  ASSERT_NE(family, nullptr);
  PrintCapture capture;
  ASSERT_EQ(family->startup(), 1u);
  EXPECT_EQ(capture.text(), "[gluefamily] startup ...\n");
  EXPECT_EQ(GlueTrace, "first;startup;");

  // The linked list runs child first, so this order shows that start-up registers from the far end
  // of the list, where the parent stands.
  EXPECT_EQ(ClassNames(), (std::vector<std::string>{"GlueParentClass", "GlueChildClass"}));
  OBJSYS_ClassRecord *parent = FindClass("GlueParentClass");
  OBJSYS_ClassRecord *child = FindClass("GlueChildClass");
  ASSERT_TRUE(parent && child);
  EXPECT_EQ(parent->parent, nullptr);
  EXPECT_EQ(child->parent, parent);
  struct Case {
    OBJSYS_ClassRecord *owner;
    const char *method;
    OBJSYS_MethodHandler handler;
    uint32_t level;
  } cases[] = {
      {parent, "Ping", GlueParent_Ping, OBJSYS_LevelUser},
      {parent, "Create", GlueParent_Ping, OBJSYS_LevelSystem},
      {child, "Pong", GlueChild_Pong, OBJSYS_LevelUser},
  };
  // Ping and Create have the same handler, so for these two the level is what proves that each
  // name got its own record.
  for (const Case &c : cases) {
    OBJSYS_MethodPair *pair = nullptr;
    ASSERT_EQ(OBJSYS_GetMethod(c.owner, c.method, &pair), 1u) << c.method;
    EXPECT_EQ(pair->handler, c.handler) << c.method;
    EXPECT_EQ(pair->level, c.level) << c.method;
  }
  EXPECT_EQ(child->methodCount, 1u);  // a class gets only its own methods

  capture.clear();
  EXPECT_EQ(family->cleanup(), 1u);
  EXPECT_EQ(capture.text(), "[gluefamily] cleanup ...\n");
  // The trace was not cleared after start-up, so it shows all four steps in sequence.
  EXPECT_EQ(GlueTrace, "first;startup;cleanup;last;");
  EXPECT_TRUE(ClassNames().empty());
  // Started again after a clean-up, as a kernel restart does.
  EXPECT_EQ(family->startup(), 1u);
  EXPECT_EQ(family->cleanup(), 1u);
  EXPECT_TRUE(ClassNames().empty());
}

// The module's own steps fail one at a time: a failed start-up leaves no class behind, and a
// clean-up runs all its steps whatever fails.
TEST_F(GlueTest, FailedOwnStepsLeaveNoClassesBehind) {
  const MODULE_DescriptorRecord *family = FindModule("gluefamily");
  ASSERT_NE(family, nullptr);
  // The switches are given in the order first step, start-up, clean-up, last step. The field
  // cleaned counts just where started is 1, because clean-up is not called after a failed
  // start-up.
  struct Case {
    const char *name;
    GlueFamilySwitches switches;
    uint32_t started, cleaned;
    const char *trace;
  } cases[] = {
      {"first step", {0, 1, 1, 1}, 0, 0, "first;"},
      {"own start-up", {1, 0, 1, 1}, 0, 0, "first;startup;"},
      {"own clean-up", {1, 1, 0, 1}, 1, 0, "first;startup;cleanup;last;"},
      {"last step", {1, 1, 1, 0}, 1, 0, "first;startup;cleanup;last;"},
  };
  // The cases share one class context, so each must end with an empty class list or the class
  // counts of the next would be wrong.
  for (const Case &c : cases) {
    GlueFamily = c.switches;
    GlueTrace.clear();
    PrintCapture capture;
    EXPECT_EQ(family->startup(), c.started) << c.name;
    EXPECT_EQ(ClassNames().size(), c.started ? 2u : 0u) << c.name;
    // The glue adds no message of its own to a failed own step.
    EXPECT_EQ(capture.text(), "[gluefamily] startup ...\n") << c.name;
    if (c.started) {
      EXPECT_EQ(family->cleanup(), c.cleaned) << c.name;
    }
    // With clean-up set to 0 the trace still ends in "last;", so the failure changes the result
    // but does not cut the sequence short.
    EXPECT_EQ(GlueTrace, c.trace) << c.name;
    EXPECT_TRUE(ClassNames().empty()) << c.name;
  }
}

// Derived classes go first, and removal stops at the first class that cannot go.
TEST_F(GlueTest, RemovalStopsAtTheFirstFailure) {
  const MODULE_DescriptorRecord *family = FindModule("gluefamily");
  ASSERT_NE(family, nullptr);
  ASSERT_EQ(family->startup(), 1u);
  // Taking the child away by hand makes the very first removal fail. The parent, next in turn, is
  // then not tried and stays registered, although it could have gone.
  ASSERT_EQ(OBJSYS_DelClass("GlueChildClass"), 1u);
  PrintCapture capture;
  EXPECT_EQ(family->cleanup(), 0u);
  EXPECT_EQ(capture.text(),
            "[gluefamily] cleanup ...\n"
            "Error, Administrator, Class \"GlueChildClass\" not found.\n"
            "Error, Administrator, Failed to remove classes.\n");
  EXPECT_EQ(ClassNames(), std::vector<std::string>{"GlueParentClass"});
  // The module's own last step still runs after the failed removal of the classes.
  EXPECT_EQ(GlueTrace, "first;startup;cleanup;last;");
}

// Registration does not sort by parent. GlueLateChildClass comes up first, finds no parent and is
// skipped, while the two classes after it still register. Start-up answers 0 all the same, so a
// failed start-up can leave classes behind.
TEST_F(GlueTest, ChildDeclaredBeforeItsParentFailsButTheRestRegister) {
  const MODULE_DescriptorRecord *disorder = FindModule("gluedisorder");
  ASSERT_NE(disorder, nullptr);
  PrintCapture capture;
  EXPECT_EQ(disorder->startup(), 0u);
  EXPECT_EQ(capture.text(),
            "[gluedisorder] startup ...\n"
            "Error, Administrator, Parent class \"GlueLateParentClass\" not found.\n"
            "Error, Administrator, Failed to install classes.\n");
  EXPECT_EQ(ClassNames(), (std::vector<std::string>{"GlueLateParentClass", "GlueLoneClass"}));
}

TEST_F(GlueTest, ModulesWithoutClassesStartAndStop) {
  struct Case {
    const char *module;
    const char *startText, *cleanupText;
  } cases[] = {
      {"glueempty", "[glueempty] startup ...\n", "[glueempty] cleanup ...\n"},
      {"glueplain", "", ""},  // its own entries print nothing
  };
  for (const Case &c : cases) {
    const MODULE_DescriptorRecord *module = FindModule(c.module);
    ASSERT_NE(module, nullptr) << c.module;
    PrintCapture capture;
    EXPECT_EQ(module->startup(), 1u) << c.module;
    EXPECT_EQ(capture.text(), c.startText) << c.module;
    capture.clear();
    EXPECT_EQ(module->cleanup(), 1u) << c.module;
    EXPECT_EQ(capture.text(), c.cleanupText) << c.module;
    EXPECT_TRUE(ClassNames().empty()) << c.module;
  }
  // The fixture does not reset this counter, so the value 1 holds as long as no other test starts
  // "glueplain" in the same run.
  EXPECT_EQ(GluePlainStarts, 1u);
}

TEST_F(GlueTest, InstallClassMethodFailuresAreCritical) {
  ASSERT_EQ(OBJSYS_AddClass("GlueHandClass", nullptr), 1u);
  // This first installation succeeds and sets up the duplicate that the second case runs into.
  ASSERT_EQ(MODULE_InstallClassMethod("GlueHandClass", "Ping", GlueParent_Ping, OBJSYS_LevelUser), 1u);
  struct Case {
    const char *className, *method;
    std::string message;
  } cases[] = {
      {"GlueNoClass", "Ping",
       "Critical error, Administrator, Failed to get class \"GlueNoClass\".\n"
       "Shutting down kernel...\n"},
      {"GlueHandClass", "Ping",
       "Error, Administrator, Method \"Ping\" already exists.\n"
       "Critical error, Administrator, Failed to add method \"Ping\".\n"
       "Shutting down kernel...\n"},
  };
  for (const Case &c : cases) {
    // Each case raises a critical error, which asks the kernel to stop, so the request is
    // withdrawn before the next one.
    KRN_SetKernelExit(0);
    const uint32_t criticals = ERR_GetCriticalCount();
    PrintCapture capture;
    // Handler and level differ from those of the installed Ping, so the refusal rests on the name
    // alone.
    EXPECT_EQ(MODULE_InstallClassMethod(c.className, c.method, GlueChild_Pong, OBJSYS_LevelSystem), 0u);
    EXPECT_EQ(capture.text(), c.message);
    // The duplicate prints two errors, but just the outer one is critical, so the count rises by
    // one in both cases.
    EXPECT_EQ(ERR_GetCriticalCount(), criticals + 1);
  }
  EXPECT_EQ(FindClass("GlueHandClass")->methodCount, 1u);
  EXPECT_EQ(OBJSYS_DelClass("GlueHandClass"), 1u);
}

// A method record whose class did not register stops the installation there; the start-up
// fails and leaves its classes registered.
TEST_F(GlueTest, MethodOfAnUnregisteredClassStopsInstallation) {
  // The records are linked by hand from the last to the first, giving First, Second, Third. The
  // record missing is not in the class list, so Second names a class that is not registered.
  MODULE_ClassRecord missing = {"GlueMissingClass", "", nullptr};
  MODULE_ClassRecord hand = {"GlueHandClass", "", nullptr};
  MODULE_MethodRecord third = {&hand, "Third", GlueParent_Ping, OBJSYS_LevelUser, nullptr};
  MODULE_MethodRecord second = {&missing, "Second", GlueParent_Ping, OBJSYS_LevelUser, &third};
  MODULE_MethodRecord first = {&hand, "First", GlueParent_Ping, OBJSYS_LevelUser, &second};
  MODULE_ClassRecord *classes = &hand;
  MODULE_MethodRecord *methods = &first;
  // The glue record takes the addresses of the two head pointers, so classes and methods must live
  // until the clean-up below has run.
  const MODULE_ClassGlueRecord glue = {"gluehand", &classes, &methods, nullptr, nullptr, nullptr, nullptr, nullptr, 0};
  PrintCapture capture;
  EXPECT_EQ(MODULE_StartupClasses(&glue), 0u);
  EXPECT_EQ(capture.text(),
            "Critical error, Administrator, Failed to get class \"GlueMissingClass\".\n"
            "Shutting down kernel...\n"
            "Error, Administrator, Failed to install class methods.\n");
  OBJSYS_ClassRecord *record = FindClass("GlueHandClass");
  ASSERT_NE(record, nullptr);
  // Methods are installed from the head of the list: First is in place before Second fails, and
  // Third is not reached. A null last argument asks just whether the method exists.
  EXPECT_EQ(OBJSYS_GetMethod(record, "First", nullptr), 1u);
  EXPECT_EQ(OBJSYS_GetMethod(record, "Third", nullptr), 0u);
  capture.clear();
  // Clean-up works after the half-finished start-up: it removes GlueHandClass with its one method
  // and prints nothing.
  EXPECT_EQ(MODULE_CleanupClasses(&glue), 1u);
  EXPECT_EQ(capture.text(), "");
  EXPECT_TRUE(ClassNames().empty());
}

}  // namespace
