// Evaluation set up for a test: the object system with a stand-in IspClass whose objects are evaluation contexts,
// the global context "Isp" and an object context "O", the parser, test evaluators for Plus, Less and Minus while no
// arithmetic is bound, and views of the definition stores.
#pragma once
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "isp_test.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/pars/pars.h"
#include "modules/objsys/path/path.h"
#include "support/isp_standin.h"
#include "support/objsys_setup.h"

namespace isp_eval {

// Integer-only stand-ins for Plus, Less and Minus: numbers in, a number or a Boolean out; anything
// else stays as it is.
inline uint32_t TestPlus(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  uint32_t sum = 0;
  for (const ISP_Expression *arg = call->Args; arg; arg = arg->Next) {
    if (!ISP_HasHeadId(arg, ISP_IdInteger) || (arg->Flags & ISP_FlagBuiltIn)) return 1;
    sum += arg->Length;
  }
  ISP_MoveResult(call, ISP_CreateULong(&sum));
  return 1;
}
inline uint32_t TestLess(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  const ISP_Expression *a = call->Args, *b = a ? a->Next : nullptr;
  if (!b || !ISP_HasHeadId(a, ISP_IdInteger) || !ISP_HasHeadId(b, ISP_IdInteger)) return 1;
  const uint8_t less = ISP_GetInteger(a) < ISP_GetInteger(b);
  ISP_MoveResult(call, ISP_CreateBoolean(&less));
  return 1;
}
// Minus[n] of an Integer, so that a text can write a negative number.
inline uint32_t TestMinus(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  const ISP_Expression *a = call->Args;
  if (!a || a->Next || !ISP_HasHeadId(a, ISP_IdInteger)) return 1;
  const uint32_t negated = 0u - a->Length;
  ISP_MoveResult(call, ISP_CreateULong(&negated));
  return 1;
}
inline const ISP_EvaluatorBinding TestArithmetic[] = {
    {ISP_IdPlus, TestPlus}, {ISP_IdLess, TestLess}, {ISP_IdMinus, TestMinus}};
inline ISP_EvaluatorUnit TestArithmeticUnit = {"TestArithmetic", TestArithmetic, 3, nullptr};

// What one evaluation gave: its result flag and the full form of the expression afterwards.
struct Outcome {
  uint32_t ok;
  std::string text;
  bool operator==(const Outcome &other) const { return ok == other.ok && text == other.text; }
};
inline std::ostream &operator<<(std::ostream &out, const Outcome &o) { return out << o.ok << " " << o.text; }

// One step of a table evaluated in order: later steps see what earlier ones defined.
struct Step {
  const char *text;
  Outcome outcome;
  std::string report;  // what the step printed
};

class IspEvalTest : public IspCoreTest {
 public:
  using IspCoreTest::Take;

  void SetUp() override {
    IspCoreTest::SetUp();
    ASSERT_EQ(ISP_ParsStartup(), 1u);
    if (!ISP_SymbolIdTable[ISP_IdPlus].Evaluator && !ISP_SymbolIdTable[ISP_IdLess].Evaluator &&
        !ISP_SymbolIdTable[ISP_IdMinus].Evaluator)
      testArithmetic = ISP_RegisterEvaluators(&TestArithmeticUnit);
    ASSERT_EQ(ObjsysCreateCore(), 1u);
    ASSERT_EQ(ObjsysAddBaseClass(), 1u);
    ASSERT_EQ(ObjsysAddClass("IspClass", "BaseClass",
                             {{"Create", IspStandInCreate, OBJSYS_LevelSystem},
                              {"Startup", IspStandInStartup, OBJSYS_LevelSystem},
                              {"Cleanup", IspStandInCleanup, OBJSYS_LevelSystem},
                              {"Remove", BaseClass_Remove, OBJSYS_LevelSystem}},
                             &ispClass),
              1u);
    ISP_IspClassRecord = ispClass;
    ASSERT_EQ(ObjsysStartBase(&root), 1u);
    global = AddContext("Isp");
    ISP_GlobalContextId = global;
    Data(global)->Parent = nullptr;
    object = AddContext("O");
    capture.clear();
  }
  void TearDown() override {
    EXPECT_EQ(ObjsysStopBase(), 1u);
    EXPECT_EQ(ObjsysDestroyCore(), 1u);
    ISP_IspClassRecord = nullptr;
    ISP_GlobalContextId = OBJSYS_ClearObjectId();
    if (testArithmetic) ISP_UnregisterEvaluators(&TestArithmeticUnit);
    ISP_ParsCleanup();
    IspCoreTest::TearDown();
  }

  // A new IspClass object below the Root; its local id.
  OBJSYS_ObjectIdClass AddContext(const char *name) {
    const std::string line = std::string(name) + " IspClass";
    EXPECT_EQ(ObjsysCall(root, "AddObject", line.c_str()), 1u);
    OBJSYS_ObjectIdClass parent = OBJSYS_MakeLocalObjectId(root->handle), id = OBJSYS_ClearObjectId();
    EXPECT_EQ(OBJSYS_GetObject(name, &parent, &id), 1u);
    return id;
  }
  // The object's context, not pinned: the tests read it while its object lives.
  static ISP_ContextData *Data(const OBJSYS_ObjectIdClass &id) {
    ISP_ContextData *data = ISP_GetContextData(&id);
    ISP_ReleaseContextData(data);
    return data;
  }

  // The text parsed; a text that does not parse fails the test.
  static ISP_Expression *Parse(const char *text) {
    ISP_Expression *e = nullptr;
    if (!ISP_ToExpression(text, &e, nullptr, nullptr)) ADD_FAILURE() << "does not parse: " << text;
    return e;
  }
  // Evaluates the text in the context and gives the result flag and the full form afterwards.
  static Outcome Eval(const char *text, OBJSYS_ObjectIdClass context) {
    ISP_Expression *e = Parse(text);
    if (!e) return {0, "<unreadable>"};
    const uint32_t ok = ISP_EvaluateDef(e, &context, 0);
    return {ok, TextOf(e)};
  }
  Outcome Eval(const char *text) { return Eval(text, global); }
  // Evaluates each step's text in the context and compares what it gave and printed.
  void Steps(std::initializer_list<Step> steps, const OBJSYS_ObjectIdClass *context = nullptr) {
    for (const Step &s : steps) {
      EXPECT_EQ(Eval(s.text, context ? *context : global), s.outcome) << s.text;
      EXPECT_EQ(Take(), s.report) << s.text;
    }
  }
  // Evaluates the text in the global context; its result flag, with nothing printed.
  uint32_t Run(const char *text) {
    const Outcome o = Eval(text);
    EXPECT_EQ(Take(), "") << text;
    return o.ok;
  }

  // The value the context's own store holds for the name, "<none>" without one.
  static std::string Stored(const OBJSYS_ObjectIdClass &context, const char *name) {
    ISP_ContextData *data = Data(context);
    ISP_EnterContext(data, "test");
    const ISP_Expression *value = ISP_FindDefinition(data, name, (uint32_t)std::strlen(name) + 1);
    const std::string text = value ? Text(value) : "<none>";
    ISP_LeaveContext(data, "test");
    return text;
  }
  static ISP_Expression *StoredNode(const OBJSYS_ObjectIdClass &context, const char *name) {
    ISP_ContextData *data = Data(context);
    ISP_EnterContext(data, "test");
    ISP_Expression *value = ISP_FindDefinition(data, name, (uint32_t)std::strlen(name) + 1);
    ISP_LeaveContext(data, "test");
    return value;
  }
  // How many entries of the context's store carry the name.
  static uint32_t Occurrences(const OBJSYS_ObjectIdClass &context, const char *name) {
    ISP_ContextData *data = Data(context);
    ISP_EnterContext(data, "test");
    uint32_t count = 0;
    const ISP_DefinitionStore &store = data->Definitions;
    for (uint32_t i = 0; i < store.Count; i++)
      for (const ISP_DefinitionEntry *entry = &store.Data[i]; entry; entry = entry->Next)
        count += std::strcmp(entry->Key, name) == 0;
    ISP_LeaveContext(data, "test");
    return count;
  }
  // Whether another thread can take the context's lock within the patience (milliseconds). If it
  // cannot, this thread holds it (once): it leaves it once, so that the other thread ends; the
  // other thread may take a while to be run on a busy machine, and the lock is never left more
  // often than it was entered.
  static bool LockFree(const OBJSYS_ObjectIdClass &context, int patience = 60000) {
    ISP_ContextData *data = Data(context);
    std::atomic<bool> taken{false};
    std::thread other([&] {
      ISP_EnterContext(data, "other");
      ISP_LeaveContext(data, "other");
      taken = true;
    });
    bool free = false;
    for (int i = 0; i < patience / 10 && !(free = taken.load()); i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!free) ISP_LeaveContext(data, "test");
    other.join();
    return free;
  }

  OBJSYS_ClassRecord *ispClass = nullptr;
  OBJSYS_ObjectRecord *root = nullptr;
  OBJSYS_ObjectIdClass global{}, object{};
  uint32_t testArithmetic = 0;
};

}  // namespace isp_eval
