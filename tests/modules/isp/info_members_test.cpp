// Info and RuleInfo in the running language with the object binding: data members of the context's class listed by their getters' current values, bound getters called with no lock of the context held, setters left out.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "intrface/binding_test.h"
#include "modules/isp/evaluate/builtin.h"

namespace {

using namespace isp_binding;

// Whether another thread takes the context's lock within two seconds while the probe runs; the
// probe answers 1 when it did.
OBJSYS_ObjectIdClass Probed;
uint32_t LockProbe(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *) {
  ISP_ContextData *data = ISP_GetContextData(&Probed);
  std::atomic<bool> taken{false};
  std::thread other([&] {
    ISP_EnterContext(data, "other");
    ISP_LeaveContext(data, "other");
    taken = true;
  });
  for (int i = 0; i < 3000 && !taken; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool free = taken;
  // Held by this thread after all: let the other one in before it is joined.
  while (!taken) {
    ISP_LeaveContext(data, "probe");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  other.join();
  ISP_ReleaseContextData(data);
  ISP_WriteIntegerResult(call, free ? 1 : 0);
  return 1;
}

class IspInfoMembers : public IspBindingTest {};

TEST_F(IspInfoMembers, DataMembersAreListedByTheirGettersCurrentValues) {
  const OBJSYS_ObjectIdClass u = Add("U", "IspInterfaceClass");
  ASSERT_EQ(Try("SetUpdateTime[0.5]; Local[x = 1]", u).ok, 1u);
  const Result info = Try("Info[]", u), rules = Try("RuleInfo[]", u);
  EXPECT_EQ(info.report, "");
  // Members first, in their table's order, then the definitions; no setter of a member is listed.
  const bool doUpdateFirst = info.text.find("SetDoUpdate") < info.text.find("SetUpdateTime");
  const std::string doUpdate = "SetDoUpdate[False]", updateTime = "SetUpdateTime[0.500000]";
  EXPECT_EQ(info.text, "CompoundExpression[" +
                           (doUpdateFirst ? doUpdate + "," + updateTime : updateTime + "," + doUpdate) + ",Set[x,1]]");
  const std::string doUpdateRule = "Rule[HoldPattern[GetDoUpdate[]],False]",
                    updateTimeRule = "Rule[HoldPattern[GetUpdateTime[]],0.500000]";
  EXPECT_EQ(rules.text,
            "List[" + (doUpdateFirst ? doUpdateRule + "," + updateTimeRule : updateTimeRule + "," + doUpdateRule) +
                ",Rule[HoldPattern[x],1]]");
  ASSERT_EQ(Shell("~/DelObject U;"), 1u);
}

TEST_F(IspInfoMembers, BoundGettersAreCalledWithNoLockOfTheContextHeld) {
  const OBJSYS_ObjectIdClass o = Add("O", "IspClass");
  Probed = o;
  OBJSYS_ObjectIdClass context = o;
  // The getter is marked as a reader, its setter not: only the getter is listed, as its setter's call.
  ASSERT_EQ(ISP_DefFunctionInterface(&context, "GetProbe", LockProbe, nullptr, nullptr, nullptr, 1), 1u);
  ASSERT_EQ(ISP_DefFunctionInterface(&context, "SetProbe", LockProbe, nullptr, nullptr, nullptr, 0), 1u);
  const Result info = Try("Info[]", o), rules = Try("RuleInfo[]", o);
  EXPECT_EQ(info.text, "CompoundExpression[SetProbe[1]]") << info.report;
  EXPECT_EQ(rules.text, "List[Rule[HoldPattern[GetProbe[]],1]]") << rules.report;
  ASSERT_EQ(Shell("~/DelObject O;"), 1u);
}

}  // namespace
