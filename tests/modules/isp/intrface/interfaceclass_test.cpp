// IspInterfaceClass and IspOptionsClass: defaults at start-up, UpdateFunction[] on schedule under a fake clock, the DoUpdate and UpdateTime setters' refusals, updates that change the update list, the option members.
#include <cstddef>
#include <cstring>
#include <vector>

#include "binding_test.h"
#include "kernel/extern/extern.h"
#include "modules/isp/intrface/interfaceclass.h"
#include "modules/isp/intrface/intrface_internal.h"
#include "modules/isp/pars/pars.h"
#include "modules/isp/tostring/tostring.h"
#include "modules/objsys/update/update.h"

namespace {

using namespace isp_binding;

uint64_t fakeNow = 0;
uint32_t FakeClock(uint64_t *now) {
  *now = fakeNow;
  return 1;
}

class IspInterface : public IspBindingTest {
 protected:
  void SetUp() override {
    IspBindingTest::SetUp();
    fakeNow = 1000000000;
    ISP_SetSimulationTimeFunction(FakeClock);
  }
  // An object counting its updates in its own n.
  OBJSYS_ObjectIdClass Counter(const char *name) {
    const OBJSYS_ObjectIdClass id = Add(name, "IspInterfaceClass");
    EXPECT_EQ(Try("n = 0; UpdateFunction = Function[n = n + 1]; n", id).text, "0");
    return id;
  }
  std::string Count(const OBJSYS_ObjectIdClass &id) { return Try("n", id).text; }
  // One frame at the time, in seconds after the start.
  static void Frame(double seconds) {
    fakeNow = 1000000000 + (uint64_t)(seconds * 1000000.0 + 0.5);
    OBJSYS_UpdateBase();
  }
};

TEST_F(IspInterface, ObjectsStartWithTheClassDefaultsAndUnregistered) {
  const OBJSYS_ObjectIdClass u = Add("U", "IspInterfaceClass");
  EXPECT_EQ(Try("{GetDoUpdate[], GetUpdateTime[]}", u).text, "List[False,0.000000]");
  EXPECT_EQ(Record(u)->DoUpdate, 0);
  EXPECT_EQ(OBJSYS_GetUpdateCallbackCount(), 0u);
  EXPECT_EQ(Try("SetDoUpdate[True]", u).text, "True");
  EXPECT_EQ(OBJSYS_GetUpdateCallbackCount(), 1u);
  EXPECT_EQ(Try("SetDoUpdate[True]", u).ok, 1u);  // registered once
  EXPECT_EQ(OBJSYS_GetUpdateCallbackCount(), 1u);
  EXPECT_EQ(Try("SetDoUpdate[False]", u).ok, 1u);
  EXPECT_EQ(OBJSYS_GetUpdateCallbackCount(), 0u);
  ASSERT_EQ(Shell("~/DelObject U;"), 1u);
}

// Defaults changed after objects started reach the objects made afterwards, each of which does
// at its start what the setters do: it registers for the update, and its next update is due one
// period after its own start.
TEST_F(IspInterface, ObjectsMadeAfterTheDefaultsChangedStartWithThem) {
  const auto define = [](const char *doUpdate, const char *updateTime) {
    ASSERT_EQ(ISP_DefStrDataMethod("IspInterfaceClass", "SetDoUpdate", offsetof(IspInterfaceClass_Record, DoUpdate),
                                   IspInterfaceClass_SetDoUpdate, doUpdate, nullptr, nullptr),
              1u);
    ASSERT_EQ(ISP_DefStrDataMethod("IspInterfaceClass", "SetUpdateTime",
                                   offsetof(IspInterfaceClass_Record, UpdateTime), IspInterfaceClass_SetUpdateTime,
                                   updateTime, nullptr, nullptr),
              1u);
  };
  const OBJSYS_ObjectIdClass before = Add("Before", "IspInterfaceClass");
  define("True", "0.5");
  const OBJSYS_ObjectIdClass a = Add("A", "IspInterfaceClass");
  EXPECT_EQ(OBJSYS_GetUpdateCallbackCount(), 1u);
  fakeNow += 250000;
  const OBJSYS_ObjectIdClass b = Add("B", "IspInterfaceClass");
  EXPECT_EQ(OBJSYS_GetUpdateCallbackCount(), 2u);
  EXPECT_EQ(Try("{GetDoUpdate[], GetUpdateTime[]}", b).text, "List[True,0.500000]");
  EXPECT_EQ(Record(a)->NextUpdate, 1000000000 + 500000);
  EXPECT_EQ(Record(b)->NextUpdate, 1000000000 + 750000);
  EXPECT_EQ(Record(before)->DoUpdate, 0);
  define("False", "0.0");
  const OBJSYS_ObjectIdClass c = Add("C", "IspInterfaceClass");
  EXPECT_EQ(Try("{GetDoUpdate[], GetUpdateTime[]}", c).text, "List[False,0.000000]");
  EXPECT_EQ(OBJSYS_GetUpdateCallbackCount(), 2u);
  EXPECT_EQ(Record(c)->NextUpdate, (int64_t)fakeNow);
  ASSERT_EQ(Shell("~/DelObject Before; ~/DelObject A; ~/DelObject B; ~/DelObject C;"), 1u);
}

TEST_F(IspInterface, UpdateFunctionRunsOnScheduleAndStartsAgainAfterAStall) {
  const OBJSYS_ObjectIdClass u = Counter("U");
  ASSERT_EQ(Try("SetUpdateTime[0.5]; SetDoUpdate[True]", u).ok, 1u);
  const struct {
    double at;
    const char *count;
  } frames[] = {
      {0.1, "0"}, {0.499, "0"}, {0.5, "1"},  {0.7, "1"}, {1.0, "2"},  // due every 0.5 s from the setting
      {1.2, "2"}, {1.6, "3"},  // late: the next is still due at 2.0, not drifting
      {2.0, "4"}, {4.3, "5"},  // a stall of four periods: one update, the schedule starts again from now
      {4.4, "5"}, {4.5, "5"},   {4.79, "5"}, {4.8, "6"},
  };
  for (const auto &f : frames) {
    Frame(f.at);
    EXPECT_EQ(Count(u), f.count) << "at " << f.at;
  }
  // Setting the period restarts it from now; a negative one puts the next update in the past.
  Frame(5.0);
  ASSERT_EQ(Try("SetUpdateTime[-1]", u).ok, 1u);
  EXPECT_EQ(Record(u)->NextUpdate, (int64_t)fakeNow - 1000000);
  ASSERT_EQ(Try("SetUpdateTime[0]", u).ok, 1u);
  const std::string before = Count(u);
  Frame(5.0);
  Frame(5.0);
  EXPECT_EQ(Count(u), std::to_string(std::stoi(before) + 2));  // every frame
  ASSERT_EQ(Shell("~/DelObject U;"), 1u);
}

TEST_F(IspInterface, RefusedValuesFailAndKeepTheSchedule) {
  const OBJSYS_ObjectIdClass u = Counter("U");
  ASSERT_EQ(Try("SetUpdateTime[2.0]; SetDoUpdate[True]", u).ok, 1u);
  const int64_t next = Record(u)->NextUpdate;
  const struct {
    const char *text;
    const char *report;
  } cases[] = {
      {"SetDoUpdate[1]", "Error, User, SetBoolean, Wrong expression type.\n"},
      {"SetUpdateTime[Infinity]", "Error, User, SetUpdateTime, Update time must be a finite number.\n"},
      {"SetUpdateTime[Rational[1, 0]]", "Error, User, SetUpdateTime, Update time must be a finite number.\n"},
      {"SetUpdateTime[\"soon\"]", "Error, User, SetDouble, Wrong expression type.\n"},
  };
  for (const auto &c : cases) {
    const Result run = Try(c.text, u);
    EXPECT_EQ(run.ok, 0u) << c.text;
    EXPECT_EQ(run.report.find(c.report), 0u) << c.text << "\n" << run.report;
  }
  EXPECT_EQ(Record(u)->DoUpdate, 1);
  EXPECT_EQ(Record(u)->UpdateTime, 2.0);
  EXPECT_EQ(Record(u)->NextUpdate, next);
  EXPECT_EQ(OBJSYS_GetUpdateCallbackCount(), 1u);
  // A huge finite period saturates instead of overflowing.
  ASSERT_EQ(Try("SetUpdateTime[1.0e300]", u).ok, 1u);
  EXPECT_EQ(Record(u)->NextUpdate, INT64_MAX);
  ASSERT_EQ(Shell("~/DelObject U;"), 1u);
}

// UpdateFunction[] may take its own object off the update list while the walk runs (the walk
// holds the list's lock, which the same thread takes again): the objects behind it are still
// updated once in that frame.
TEST_F(IspInterface, AnUpdateThatTurnsItselfOffDuringTheWalk) {
  const OBJSYS_ObjectIdClass a = Counter("A"), b = Counter("B"), c = Counter("C");
  for (const OBJSYS_ObjectIdClass &id : {a, b, c}) ASSERT_EQ(Try("SetDoUpdate[True]", id).ok, 1u);
  ASSERT_EQ(Try("UpdateFunction = Function[n = n + 1; SetDoUpdate[False]]", b).ok, 1u);
  Frame(0.1);
  EXPECT_EQ(Count(a), "1");
  EXPECT_EQ(Count(b), "1");
  EXPECT_EQ(Count(c), "1");
  EXPECT_EQ(OBJSYS_GetUpdateCallbackCount(), 2u);
  EXPECT_EQ(Record(b)->DoUpdate, 0);
  Frame(0.2);
  EXPECT_EQ(Count(a), "2");
  EXPECT_EQ(Count(b), "1");
  EXPECT_EQ(Count(c), "2");
  // C takes A, which the walk has passed already, off the list: C's own place moves up under the
  // walk, which still reaches every object once.
  const OBJSYS_ObjectIdClass d = Counter("D");
  ASSERT_EQ(Try("SetDoUpdate[True]", d).ok, 1u);
  ASSERT_EQ(Try("UpdateFunction = Function[n = n + 1; Context[GetObject[\"~/A\"], SetDoUpdate[False]]]", c).ok, 1u);
  Frame(0.3);
  EXPECT_EQ(Count(a), "3");
  EXPECT_EQ(Count(c), "3");
  EXPECT_EQ(Count(d), "1");
  EXPECT_EQ(Record(a)->DoUpdate, 0);
  EXPECT_EQ(OBJSYS_GetUpdateCallbackCount(), 2u);
  ASSERT_EQ(Shell("~/DelObject A; ~/DelObject B; ~/DelObject C; ~/DelObject D;"), 1u);
}

// From its second frame an object's UpdateFunction[] runs from what its context remembers of the
// first: each change between frames (of the function, in place or inside, of the counter's value,
// kind and attributes, of the other definitions) is what the next frames run, and an object made after
// the first is gone counts its own.
TEST_F(IspInterface, ARememberedUpdateRunsWhatEachChangeLeaves) {
  const OBJSYS_ObjectIdClass u = Counter("U");
  ASSERT_EQ(Try("SetDoUpdate[True]", u).ok, 1u);
  const struct {
    const char *change;
    const char *count;   // after two frames
    const char *report;  // what each frame reports
  } steps[] = {
      {"n", "2", ""},
      {"UpdateFunction = Function[n = n + 10]", "22", ""},
      {"Part[UpdateFunction, 1, 2, 2] = 100", "222", ""},
      {"other = 1; m = 0", "422", ""},
      {"n = 0.5", "200.500000", ""},
      {"n := 5", "205", ""},
      {"n = 7; UpdateFunction = Function[n = n * 2]", "28", ""},
      {"SetAttributes[n, {Protected}]", "28", "Error, User, LeftSymbol, The protected symbol n cannot be modified.\n"},
      {"ClearAttributes[n, {Protected}]; UpdateFunction := (n = n + 1)", "30", ""},
      {"UpdateFunction = Function[n = n + 1]", "32", ""},
      // Changed inside to count m instead, with no other change of the object's definitions.
      {"Part[UpdateFunction, 1, 1] = ToSymbol[\"m\"]; Part[UpdateFunction, 1, 2, 1] = ToSymbol[\"m\"]", "32", ""},
  };
  double at = 0.0;
  for (const auto &s : steps) {
    ASSERT_EQ(Try(s.change, u).ok, 1u) << s.change;
    for (int frame = 0; frame < 2; frame++) {
      capture.clear();
      Frame(at += 0.1);
      EXPECT_EQ(capture.text().find(s.report), 0u) << s.change << "\n" << capture.text();
      if (!*s.report) {
        EXPECT_EQ(capture.text(), "") << s.change;
      }
    }
    EXPECT_EQ(Count(u), s.count) << s.change;
  }
  EXPECT_EQ(Try("m", u).text, "2");
  ASSERT_EQ(Shell("~/DelObject U;"), 1u);
  const OBJSYS_ObjectIdClass v = Counter("V");
  ASSERT_EQ(Try("n = 1000; SetDoUpdate[True]", v).ok, 1u);
  Frame(at += 0.1);
  Frame(at += 0.1);
  EXPECT_EQ(Count(v), "1002");
  ASSERT_EQ(Shell("~/DelObject V;"), 1u);
}

TEST_F(IspInterface, OptionsObjectsExposeTheLanguagesSettings) {
  const OBJSYS_ObjectIdClass o = Add("Options", "IspOptionsClass");
  const struct {
    const char *text;
    const char *result;
  } reads[] = {
      {"GetPerformBallanceCheck[]", "False"}, {"GetTabbing[]", "\"  \""},          {"GetNewLine[]", "\"\\r\\n\""},
      {"GetRecursionLimit[]", "1024"},        {"GetPoolGrowGranuality[]", "1024"}, {"GetPoolShrinkGranuality[]", "1"},
      {"GetInitialPoolSize[]", "512"},
  };
  for (const auto &r : reads) EXPECT_EQ(Try(r.text, o).text, r.result) << r.text;
  char *newLine = ISP_GetNewLine();
  EXPECT_STREQ(newLine, "\r\n");
  MEM_FreeMem(&newLine);
  EXPECT_EQ(Try("GetPoolSize[]", o).text, std::to_string(ISP_GetPoolSize()));
  EXPECT_EQ(Try("GetUsedPoolSize[]", o).text, Try("GetUsedPoolSize[]", o).text);
  EXPECT_EQ(Try("Head[GetUPS[]]", o).text, "Real");
  EXPECT_EQ(Try("Head[GetMeasurementResult[]]", o).text, "String");

  ASSERT_EQ(Try("SetRecursionLimit[100]; SetTabbing[\"\t\"]; SetPoolShrinkGranuality[3]", o).ok, 1u);
  EXPECT_EQ(ISP_GetRecursionLimit(), 100u);
  char *tabbing = ISP_GetTabbing();
  EXPECT_STREQ(tabbing, "\t");
  MEM_FreeMem(&tabbing);
  EXPECT_EQ(ISP_GetPoolShrinkGranuality(), 3u);
  ASSERT_EQ(Try("SetPerformBallanceCheck[True]", o).ok, 1u);
  EXPECT_EQ(ISP_GetPerformBallanceCheck(), 1u);
  EXPECT_EQ(Try("SetRecursionLimit[1.5]", o).ok, 0u);
  EXPECT_EQ(ISP_GetRecursionLimit(), 100u);
  // The options are the language's own: a second options object shows them and, starting, sets
  // every one back to its default.
  const OBJSYS_ObjectIdClass second = Add("Second", "IspOptionsClass");
  EXPECT_EQ(ISP_GetRecursionLimit(), 1024u);
  EXPECT_EQ(Try("GetRecursionLimit[]", o).text, "1024");
  EXPECT_EQ(ISP_GetPerformBallanceCheck(), 0u);
  tabbing = ISP_GetTabbing();
  EXPECT_STREQ(tabbing, "  ");
  MEM_FreeMem(&tabbing);
  EXPECT_EQ(ISP_GetPoolShrinkGranuality(), 1u);
  // Options objects run no StartupObject[]: their update fields stay cleared.
  EXPECT_EQ(Record(second)->DoUpdate, 0);
  EXPECT_EQ(Record(second)->UpdateTime, 0.0);
  ASSERT_EQ(Shell("~/DelObject Options; ~/DelObject Second;"), 1u);
}

// Other modules reach the binding through the language module's exports.
// Objects that bind a member into their context, as engine classes derived from IspInterfaceClass
// do, leave no ids behind in the binding registry when they go, whatever address each member had.
TEST_F(IspInterface, ObjectsMadeAndRemovedKeepTheBindingRegistryFlat) {
  const uint32_t start = ISP_RegistryCount();
  uint32_t highest = start;
  std::vector<double> members(100000);
  for (size_t i = 0; i < members.size(); i++) {
    OBJSYS_ObjectIdClass o = Add("Churn", "IspInterfaceClass");
    ASSERT_EQ(ISP_DefStrInterface(&o, "Period", &members[i], "0.5", ISP_GetDouble, ISP_SetDouble, nullptr, nullptr,
                                  nullptr),
              1u);
    ASSERT_EQ(Shell("~/DelObject Churn;"), 1u);
    if (ISP_RegistryCount() > highest) highest = ISP_RegistryCount();
  }
  EXPECT_LT(highest, start + 200u);
}

TEST_F(IspInterface, TheModuleExportsTheBinding) {
  const struct {
    const char *name;
    void *address;
  } exports[] = {
      {"ISP_AppendSubExpression", (void *)ISP_AppendSubExpression},
      {"ISP_InsertLevelExpression", (void *)ISP_InsertLevelExpression},
      {"ISP_SetObject", (void *)ISP_SetObject},
      {"ISP_GetDynString", (void *)ISP_GetDynString},
      {"ISP_DefDataMethod", (void *)ISP_DefDataMethod},
      {"ISP_DefStrDataMethod", (void *)ISP_DefStrDataMethod},
      {"ISP_StartupObject", (void *)ISP_StartupObject},
      {"ISP_SetSimulationTimeFunction", (void *)ISP_SetSimulationTimeFunction},
      {"ISP_DefInterface", (void *)ISP_DefInterface},
      {"ISP_DefStrInterface", (void *)ISP_DefStrInterface},
      {"ISP_DefFunctionInterface", (void *)ISP_DefFunctionInterface},
      {"ISP_DefStrFunctionInterface", (void *)ISP_DefStrFunctionInterface},
      {"ISP_CompGetBoolean", (void *)ISP_CompGetBoolean},
      {"ISP_CompDynString", (void *)ISP_CompDynString},
  };
  for (const auto &e : exports) {
    EXPECT_EQ(EXT_GetSymbol(e.name), e.address) << e.name;
    EXT_FreeSymbol(e.name);  // the look-up counts a use
  }
}

}  // namespace
