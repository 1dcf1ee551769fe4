// Class member tables: definitions and their reports, inheritance and overrides, data methods called from scripts and refused when forged, StartupObject and ClassInfo.
#include <cstring>

#include "binding_test.h"
#include "modules/isp/intrface/intrface_internal.h"

namespace {

using namespace isp_binding;

class IspMembers : public IspBindingTest {
 protected:
  void SetUp() override {
    IspBindingTest::SetUp();
    AddShipClasses();
    countedSets = 0;
    capture.clear();
  }
  static uint32_t Define(const char *className, const char *name, uint32_t offset, ISP_BoundFunction accessor,
                         const char *defaultText, const char *typeText = nullptr,
                         ISP_CompiledAccessor compiled = nullptr) {
    return ISP_DefStrDataMethod(className, name, offset, accessor, defaultText, typeText, compiled);
  }
  void DefineSpeed(const char *className, const char *defaultText) {
    ASSERT_EQ(
        Define(className, "GetSpeed", offsetof(ShipRecord, Speed), ISP_GetDouble, nullptr, "_Real", ISP_CompGetDouble),
        1u);
    ASSERT_EQ(Define(className, "SetSpeed", offsetof(ShipRecord, Speed), ISP_SetDouble, defaultText, "_Real",
                     ISP_CompSetDouble),
              1u);
  }
  static std::string Id(ISP_BoundFunction f) {
    return std::to_string((int32_t)ISP_RegisterAddress(ISP_RegistryFunction, (const void *)f));
  }
};

TEST_F(IspMembers, ClassInfoListsTheMembersOfTheScriptInterfaceClass) {
  const std::string doUpdate = std::to_string(offsetof(IspInterfaceClass_Record, DoUpdate));
  const std::string updateTime = std::to_string(offsetof(IspInterfaceClass_Record, UpdateTime));
  const Result info = G("ClassInfo[\"IspInterfaceClass\"]");
  EXPECT_EQ(info.ok, 1u);
  EXPECT_EQ(countOf(info.text, "Rule["), 4) << info.text;
  const std::string rules[] = {"Rule[HoldPattern[GetDoUpdate],Member[\"IspInterfaceClass\",CGetDataMethod[" + doUpdate +
                                   "," + Id(ISP_GetBoolean) + "]]]",
                               "Rule[HoldPattern[SetDoUpdate],Member[\"IspInterfaceClass\",CSetDataMethod[" + doUpdate +
                                   "," + Id(IspInterfaceClass_SetDoUpdate) + ",False]]]",
                               "Rule[HoldPattern[GetUpdateTime],Member[\"IspInterfaceClass\",CGetDataMethod[" +
                                   updateTime + "," + Id(ISP_GetDouble) + "]]]",
                               "Rule[HoldPattern[SetUpdateTime],Member[\"IspInterfaceClass\",CSetDataMethod[" +
                                   updateTime + "," + Id(IspInterfaceClass_SetUpdateTime) + ",0.000000]]]"};
  for (const std::string &rule : rules) EXPECT_NE(info.text.find(rule), std::string::npos) << rule << "\n" << info.text;

  const struct {
    const char *text;
    uint32_t ok;
    const char *result;
    const char *report;
  } cases[] = {
      {"ClassInfo[\"NoSuchClass\"]", 1, "List[]", ""},
      {"ClassInfo[\"IspClass\"]", 1, "List[]", ""},  // registered, no members
      {"Length[ClassInfo[\"IspInterfaceClass\", 7]]", 1, "4", ""},
      {"ClassInfo[]", 0, nullptr, "Error, User, ClassInfo, Wrong number of arguments. (1 expected)\n"},
      {"ClassInfo[1]", 0, nullptr, "Error, User, ClassInfo, String expected.\n"},
  };
  for (const auto &c : cases) {
    const Result run = G(c.text);
    EXPECT_EQ(run.ok, c.ok) << c.text;
    if (c.result) {
      EXPECT_EQ(run.text, c.result) << c.text;
    }
    EXPECT_EQ(run.report.substr(0, std::strlen(c.report)), c.report) << c.text << "\n" << run.report;
  }
}

TEST_F(IspMembers, DefinitionsReportTheirFailuresAsAChain) {
  const struct {
    const char *className;
    const char *defaultText;
    const char *typeText;
    uint32_t result;
    const char *report;
  } cases[] = {
      {"NoSuchClass", nullptr, nullptr, 0,
       "Error, User, Failed to find class NoSuchClass.\nError, User, Failed to create member\n"},
      {"TestShipClass", "{1, 2", nullptr, 0,
       "Error, User, ISP_EvaluateString, Syntax error at line 1, column 6.\n"
       "Error, User, Syntax error in DefaultValue string. \"{1, 2\" of member SetX of class TestShipClass.\n"},
      {"TestShipClass", "1.5", "f[", 1,
       "Error, User, ISP_EvaluateString, Syntax error at line 1, column 3.\n"
       "Error, User, Syntax error in Type string. \"f[\" of member SetX of class TestShipClass. No compiled access "
       "possible.\n"},
  };
  for (const auto &c : cases) {
    capture.clear();
    EXPECT_EQ(Define(c.className, "SetX", offsetof(ShipRecord, Speed), ISP_SetDouble, c.defaultText, c.typeText,
                     ISP_CompSetDouble),
              c.result)
        << c.className;
    const std::string report = capture.text();
    EXPECT_NE(report.find(c.report), std::string::npos) << report;
  }
  EXPECT_EQ(ISP_FindClassMembers("NoSuchClass"), nullptr);
  // The member with the unreadable type has no type and no compiled accessor.
  const ISP_ClassMember *member = ISP_FindMember(ISP_FindClassMembers("TestShipClass"), "SetX");
  ASSERT_NE(member, nullptr);
  char *text = nullptr;
  ISP_ToString(member->Value, &text);
  EXPECT_EQ(std::string(text),
            "CSetDataMethod[" + std::to_string(offsetof(ShipRecord, Speed)) + "," + Id(ISP_SetDouble) + ",1.500000]");
  MEM_FreeMem(&text);
}

TEST_F(IspMembers, MembersAreReadAndWrittenByNameInTheObjectsContext) {
  DefineSpeed("TestShipClass", "45.0*Degree");  // evaluated once, when defined
  const OBJSYS_ObjectIdClass ship = Add("Ship", "TestShipClass");
  EXPECT_NEAR(Ship(ship)->Speed, 45.0 * 3.14159265358979323846 / 180.0, 1e-12);
  const struct {
    const char *text;
    uint32_t ok;
    const char *result;
  } steps[] = {
      {"SetSpeed[3]", 1, "3.000000"},
      {"GetSpeed[]", 1, "3.000000"},
      {"SetSpeed[Rational[1, 2]]", 1, "0.500000"},
      {"GetDoUpdate[]", 1, "False"},  // inherited from IspInterfaceClass
      {"GetUpdateTime[]", 1, "0.000000"},
      {"SetSpeed[\"fast\"]", 0, nullptr},
  };
  for (const auto &s : steps) {
    const Result run = Try(s.text, ship);
    EXPECT_EQ(run.ok, s.ok) << s.text << "\n" << run.report;
    if (s.result) {
      EXPECT_EQ(run.text, s.result) << s.text;
    }
  }
  EXPECT_EQ(Ship(ship)->Speed, 0.5);
  // The global context does not know them; a global definition of a member's name hides it.
  EXPECT_EQ(G("GetSpeed[]").text, "GetSpeed[]");
  G("GetDoUpdate = 7");
  EXPECT_EQ(Try("GetDoUpdate", ship).text, "7");
  // An object of a class without members keeps the names as symbols.
  const OBJSYS_ObjectIdClass plain = Add("Plain", "IspClass");
  EXPECT_EQ(Try("GetSpeed[]", plain).text, "GetSpeed[]");
  EXPECT_EQ(Try("StartupObject[]", plain).ok, 1u);
  ASSERT_EQ(Shell("~/DelObject Ship; ~/DelObject Plain;"), 1u);
}

// A data method honours only heads that a member of a live object's table produced.
TEST_F(IspMembers, ForgedOrStaleDataMethodsWriteAndReadNothing) {
  DefineSpeed("TestShipClass", "1.0");
  const OBJSYS_ObjectIdClass ship = Add("Ship", "TestShipClass");
  const std::string h = std::to_string((int32_t)ship.handle), off = std::to_string(offsetof(ShipRecord, Speed));
  const std::string setter = Id(ISP_SetDouble), getter = Id(ISP_GetDouble);
  // The words are put together by Apply, so that a negative word (an id of a high generation,
  // after long use of the registry) is the integer itself, as in a member's value, and not the
  // negation that its text reads as under the held head.
  const auto applied = [](const char *head, const std::string &words, const char *arguments) {
    return std::string("Apply[") + head + ", {" + words + "}][" + arguments + "]";
  };
  EXPECT_EQ(Try(applied("CSetDataMethod", h + "," + off + "," + setter + ",1.", "2.5").c_str(), ship).ok, 1u);
  EXPECT_EQ(Ship(ship)->Speed, 2.5);  // the very words a member resolves to
  const std::string forged[] = {
      applied("CSetDataMethod", h + ",0," + setter + ",1.", "9."),                    // an offset of no member
      applied("CSetDataMethod", h + "," + off + "," + Id(ISP_SetLong) + ",1.", "9"),  // an accessor of no member
      applied("CSetDataMethod", h + "," + off + ",12345,1.", "9."),                   // no accessor at all
      applied("CSetDataMethod",
           std::to_string((int32_t)(ship.handle ^ 0x00100000u)) + "," + off + "," + setter + ",1.",
           "9."),                                                            // a stale handle
      applied("CSetDataMethod", "-1," + off + "," + setter + ",1.", "9."),   // the Root: no members
      applied("CSetDataMethod", h + "," + off, "9."),                         // words missing
      applied("CGetDataMethod", std::to_string((int32_t)ISP_GetGlobal()->handle) + "," + off + "," + getter, ""),
  };
  for (const std::string &f : forged) {
    const Result run = Try(f.c_str(), ship);
    EXPECT_EQ(run.ok, 0u) << f;
    EXPECT_NE(run.report.find("DataMethod, Data method is no member of a live object.\n"), std::string::npos)
        << f << "\n"
        << run.report;
  }
  EXPECT_EQ(Ship(ship)->Speed, 2.5);
  // A resolved head kept past its object calls nothing.
  ISP_Expression *kept = ISP_EvaluateString("GetSpeed", const_cast<OBJSYS_ObjectIdClass *>(&ship));
  ASSERT_EQ(Shell("~/DelObject Ship;"), 1u);
  ISP_Expression *call = ISP_CreateExpression(kept);
  capture.clear();
  EXPECT_EQ(ISP_EvaluateDef(call, ISP_GetGlobal(), 0), 0u);
  EXPECT_NE(capture.text().find("CGetDataMethod, Data method is no member of a live object.\n"), std::string::npos);
  ISP_FreeExpressionDefine(call);
}

TEST_F(IspMembers, DerivedTablesInheritEveryMemberAndOverridesKeepSharedValues) {
  DefineSpeed("TestShipClass", "1.0");
  // A member the script interface class gains after TestShipClass's table was made reaches
  // TestShipClass's table no more, but a table made later from both.
  ASSERT_EQ(
      Define("IspInterfaceClass", "GetLate", offsetof(IspInterfaceClass_Record, UpdateTime), ISP_GetDouble, nullptr),
      1u);
  ASSERT_EQ(Define("TestFastShipClass", "SetCounted", offsetof(ShipRecord, Counted), CountingSet, "5"), 1u);
  const MEM_HTableCore *fast = ISP_FindClassMembers("TestFastShipClass");
  for (const char *name : {"GetDoUpdate", "SetDoUpdate", "GetUpdateTime", "SetUpdateTime", "GetSpeed", "SetSpeed",
                           "GetLate", "SetCounted"})
    EXPECT_NE(ISP_FindMember(fast, name), nullptr) << name;
  EXPECT_EQ(ISP_FindMember(ISP_FindClassMembers("TestShipClass"), "GetLate"), nullptr);
  EXPECT_STREQ(ISP_FindMember(fast, "GetSpeed")->Owner, "TestShipClass");

  // TestShipClass overrides its own member, which TestFastShipClass's table shares: the old value
  // stays for the descendant, the warning comes once.
  capture.clear();
  ASSERT_EQ(Define("TestShipClass", "SetSpeed", offsetof(ShipRecord, Speed), ISP_SetDouble, "2.0"), 1u);
  EXPECT_EQ(capture.text(), "Warning, User, Class Interface, Overriding member SetSpeed in class TestShipClass.\n");
  // A derived class that overrides an inherited member warns too and leaves the ancestor alone.
  capture.clear();
  ASSERT_EQ(Define("TestFastShipClass", "SetUpdateTime", offsetof(IspInterfaceClass_Record, UpdateTime),
                   IspInterfaceClass_SetUpdateTime, "0.250000"),
            1u);
  EXPECT_EQ(capture.text(),
            "Warning, User, Class Interface, Overriding member SetUpdateTime in class TestFastShipClass.\n");
  EXPECT_STREQ(ISP_FindMember(fast, "SetUpdateTime")->Owner, "TestFastShipClass");
  EXPECT_STREQ(ISP_FindMember(ISP_FindClassMembers("IspInterfaceClass"), "SetUpdateTime")->Owner, "IspInterfaceClass");

  const OBJSYS_ObjectIdClass ship = Add("Ship", "TestShipClass"), fastShip = Add("Fast", "TestFastShipClass");
  EXPECT_EQ(Ship(ship)->Speed, 2.0);
  EXPECT_EQ(Ship(ship)->Base.UpdateTime, 0.0);
  EXPECT_EQ(Ship(fastShip)->Speed, 1.0);  // the value its table was made with
  EXPECT_EQ(Ship(fastShip)->Base.UpdateTime, 0.25);
  EXPECT_EQ(Ship(fastShip)->Counted, 5u);
  EXPECT_EQ(countedSets, 1u);  // once per object, from its own class's start-up only
  const Result info = G("ClassInfo[\"TestFastShipClass\"]");
  EXPECT_EQ(countOf(info.text, "Rule["), 8) << info.text;
  EXPECT_NE(info.text.find("Member[\"TestShipClass\",CSetDataMethod[" + std::to_string(offsetof(ShipRecord, Speed)) +
                           "," + Id(ISP_SetDouble) + ",1.000000,Blank[Real],"),
            std::string::npos)
      << info.text;
  ASSERT_EQ(Shell("~/DelObject Ship; ~/DelObject Fast;"), 1u);
}

TEST_F(IspMembers, DefiningAMemberTwiceWarnsOnceAndTheSecondDefaultApplies) {
  ASSERT_EQ(Define("TestShipClass", "SetCounted", offsetof(ShipRecord, Counted), CountingSet, "1"), 1u);
  capture.clear();
  ASSERT_EQ(Define("TestShipClass", "SetCounted", offsetof(ShipRecord, Counted), CountingSet, "2"), 1u);
  EXPECT_EQ(countOf(capture.text(), "Overriding member SetCounted"), 1);
  // A member with a setter but no default is left alone by the start-up and still stores.
  ASSERT_EQ(Define("TestShipClass", "PutSpeed", offsetof(ShipRecord, Speed), ISP_SetDouble, nullptr), 1u);
  const OBJSYS_ObjectIdClass ship = Add("Ship", "TestShipClass");
  EXPECT_EQ(Ship(ship)->Counted, 2u);
  EXPECT_EQ(countedSets, 1u);
  EXPECT_EQ(Ship(ship)->Speed, 0.0);
  EXPECT_EQ(Try("PutSpeed[4]", ship).text, "4.000000");
  EXPECT_EQ(Ship(ship)->Speed, 4.0);
  ASSERT_EQ(Shell("~/DelObject Ship;"), 1u);
}

// The start-up keeps a list of each table's defaults: objects started after a default, a member
// or an ancestor's table changed get what the table says now, and a default that is not inert is
// still evaluated for each object in its own context.
TEST_F(IspMembers, EachObjectGetsTheDefaultsItsClassHasWhenItStarts) {
  ASSERT_EQ(Define("TestShipClass", "SetCounted", offsetof(ShipRecord, Counted), CountingSet, "1"), 1u);
  const OBJSYS_ObjectIdClass first = Add("First", "TestShipClass");
  EXPECT_EQ(Ship(first)->Counted, 1u);
  EXPECT_EQ(Ship(first)->Speed, 0.0);

  ASSERT_EQ(Define("TestShipClass", "SetCounted", offsetof(ShipRecord, Counted), CountingSet, "2"), 1u);
  DefineSpeed("TestShipClass", "perObjectSpeed");
  ASSERT_EQ(G("perObjectSpeed = 7.5").ok, 1u);
  const OBJSYS_ObjectIdClass second = Add("Second", "TestShipClass");
  EXPECT_EQ(Ship(second)->Counted, 2u);
  EXPECT_EQ(Ship(second)->Speed, 7.5);
  ASSERT_EQ(G("perObjectSpeed = 9.0").ok, 1u);
  const OBJSYS_ObjectIdClass third = Add("Third", "TestShipClass");
  EXPECT_EQ(Ship(third)->Speed, 9.0);
  EXPECT_EQ(Ship(second)->Speed, 7.5);
  EXPECT_EQ(Ship(first)->Counted, 1u);
  EXPECT_EQ(countedSets, 3u);

  // A member whose calls hold their arguments takes its default as it stands, unevaluated: the
  // symbol itself, which the Double setter refuses, so the field stays 0.
  ASSERT_EQ(ISP_HoldDataMethodArguments("TestShipClass", "SetSpeed"), 1u);
  const OBJSYS_ObjectIdClass held = Add("Held", "TestShipClass");
  EXPECT_EQ(Ship(held)->Speed, 0.0);
  EXPECT_EQ(Ship(held)->Counted, 2u);
  ASSERT_EQ(Shell("~/DelObject First; ~/DelObject Second; ~/DelObject Third; ~/DelObject Held;"), 1u);
}

// What a start-up finds under StartupObject is remembered for the next object: objects started
// after the global context got a definition of its own run that one, without the defaults.
TEST_F(IspMembers, EachStartupRunsTheStartupObjectThatIsDefinedWhenItStarts) {
  ASSERT_EQ(Define("TestShipClass", "SetCounted", offsetof(ShipRecord, Counted), CountingSet, "3"), 1u);
  const OBJSYS_ObjectIdClass first = Add("First", "TestShipClass");
  const OBJSYS_ObjectIdClass second = Add("Second", "TestShipClass");
  EXPECT_EQ(Ship(first)->Counted, 3u);
  EXPECT_EQ(Ship(second)->Counted, 3u);
  ASSERT_EQ(G("StartupObject = Function[Print[\"own start-up\"]]").ok, 1u);
  capture.clear();
  const OBJSYS_ObjectIdClass third = Add("Third", "TestShipClass");
  EXPECT_EQ(capture.text(), "\"own start-up\"\n");
  EXPECT_EQ(Ship(third)->Counted, 0u);
  EXPECT_EQ(countedSets, 2u);
  ASSERT_EQ(Shell("~/DelObject First; ~/DelObject Second; ~/DelObject Third;"), 1u);
}

TEST_F(IspMembers, ResolvedMembersCarryTheirCompiledAccessors) {
  DefineSpeed("TestShipClass", "1.0");
  const OBJSYS_ObjectIdClass ship = Add("Ship", "TestShipClass");
  OBJSYS_ObjectIdClass context = ship;
  for (const auto &c : {std::pair<const char *, ISP_CompiledAccessor>{"GetSpeed", ISP_CompGetDouble},
                        std::pair<const char *, ISP_CompiledAccessor>{"SetSpeed", ISP_CompSetDouble}}) {
    ISP_Expression *head = ISP_EvaluateString(c.first, &context);
    ASSERT_NE(head, nullptr);
    ISP_DataMethodCall call{};
    ASSERT_EQ(ISP_ResolveDataMethod(head, &call), 1u) << c.first;
    EXPECT_EQ(call.Address, &Ship(ship)->Speed);
    EXPECT_EQ(call.Compiled, c.second) << c.first;
    ISP_FreeExpressionDefine(head);
  }
  ASSERT_EQ(Shell("~/DelObject Ship;"), 1u);
}

// Setters that refuse: one leaves the call as it came, one first makes the call its argument. The
// same call again, whose member is then found at once, is left and reported as the first one:
// with the member's head in place where the call was left as it came, as the setter made it
// otherwise. The defaults that an object's start-up applies are refused and reported alike.
uint32_t RefuseAsItCame(ISP_Expression *, OBJSYS_ObjectIdClass *, uint32_t, void *) {
  ERR_PushMessage(ERR_Error, ERR_User, "RefuseAsItCame, Refused.\n");
  return 0;
}
uint32_t RefuseAfterWriting(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *) {
  ISP_SetterResult(call, call->Args);
  ERR_PushMessage(ERR_Error, ERR_User, "RefuseAfterWriting, Refused.\n");
  return 0;
}

TEST_F(IspMembers, ARefusedCallIsLeftAndReportedAsTheFirstOneWasWhenItsMemberIsFoundAtOnce) {
  ASSERT_EQ(Define("TestShipClass", "SetAsItCame", offsetof(ShipRecord, Speed), RefuseAsItCame, "1.5"), 1u);
  ASSERT_EQ(Define("TestShipClass", "SetAfterWriting", offsetof(ShipRecord, Counted), RefuseAfterWriting, "2"), 1u);
  capture.clear();
  const OBJSYS_ObjectIdClass ship = Add("Ship", "TestShipClass");
  const std::string startup = capture.text();
  EXPECT_NE(startup.find("RefuseAsItCame, Refused."), std::string::npos) << startup;
  EXPECT_NE(startup.find("Error at  CSetDataMethod["), std::string::npos) << startup;
  EXPECT_NE(startup.find("Error at  2 ."), std::string::npos) << startup;
  const struct {
    const char *text;
    const char *left;  // how the refused call begins
  } cases[] = {{"SetAsItCame[3.5]", "CSetDataMethod["}, {"SetAfterWriting[4]", "4"}};
  for (const auto &c : cases) {
    const Result first = Try(c.text, ship), again = Try(c.text, ship);
    EXPECT_EQ(first.ok, 0u) << c.text;
    EXPECT_EQ(first.text.rfind(c.left, 0), 0u) << first.text;
    EXPECT_NE(first.report.find(std::string("Error at  ") + c.left), std::string::npos) << first.report;
    EXPECT_EQ(again.ok, first.ok) << c.text;
    EXPECT_EQ(again.text, first.text);
    EXPECT_EQ(again.report, first.report);
  }
  EXPECT_EQ(Try("{1, 2.5, \"x\", True}", ship).text, "List[1,2.500000,\"x\",True]");
  ASSERT_EQ(Shell("~/DelObject Ship;"), 1u);
}

}  // namespace
