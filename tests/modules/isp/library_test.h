// The built-in library under test: script text in full form is read, evaluated and printed back, with the flag word and
// the reports it gave.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "isp_test.h"
#include "kernel/gui/guistring.h"
#include "modules/isp/pars/pars.h"

// What one evaluation gave: its success, the full form and flag word of the result, the reports.
struct IspOutcome {
  uint32_t ok;
  std::string form;
  uint16_t flags;
  std::string printed;
};

// Flag words of results: numbers, Booleans, calls that stay as they are, Null.
const uint16_t NUMBER = 0x0304, BOOLEAN = 0x0205, CALL = 0x0000, NULLWORD = 0x0005;

// A row of a table: the text, the full form and flag word of its value, what it reported.
struct IspCase {
  const char *text;
  const char *form;
  uint16_t flags;
  std::string printed = "";
};

// The reports of a failed built-in: its own message, then the evaluator's line for the call.
inline std::string Failed(const std::string &message, const std::string &form) {
  return "Error, User, " + message + "Error, User, Error at  " + form + " .\n";
}
inline std::string Count(const std::string &name, const char *expected) {
  return name + ", Wrong number of arguments. (" + expected + " expected)\n";
}

class IspLibraryTest : public IspCoreTest {
 protected:
  // Runs every row; a row fails exactly when the evaluator's "Error at" line is among its reports.
  void RunTable(const std::vector<IspCase> &cases) {
    for (const IspCase &c : cases) {
      const IspOutcome outcome = Run(c.text);
      EXPECT_EQ(outcome.form, c.form) << c.text;
      EXPECT_EQ(outcome.flags, c.flags) << c.text;
      EXPECT_EQ(outcome.printed, c.printed) << c.text;
      EXPECT_EQ(outcome.ok, c.printed.find("Error at") == std::string::npos) << c.text;
    }
  }

  void SetUp() override {
    IspCoreTest::SetUp();
    ASSERT_EQ(ISP_ParsStartup(), 1u);
    capture.clear();
  }
  void TearDown() override {
    ISP_ParsCleanup();
    IspCoreTest::TearDown();
  }

  // The expression the text reads as, null after the parser's reports.
  static ISP_Expression *Read(const char *text) {
    ISP_Expression *e = nullptr;
    EXPECT_EQ(ISP_ToExpression(text, &e, nullptr, nullptr), 1u) << text;
    return e;
  }

  // Evaluates as the language does: the head unless it is a built-in record, the arguments the
  // head's Hold bits leave free, then the evaluator of the built-in that governs the expression
  // when its kind matches the level; a failing evaluator is followed by the "Error at" report.
  static uint32_t Evaluate(ISP_Expression *e, OBJSYS_ObjectIdClass *context = &ISP_GlobalContextId,
                           uint32_t depth = 0) {
    if (!(e->Head->Flags & ISP_FlagBuiltIn) && !Evaluate(e->Head, context, depth)) return 0;
    uint32_t firstOk = 1;
    if (ISP_Expression *first = e->Args) {
      if (!(e->Head->Flags & ISP_FlagHoldFirst)) firstOk = Evaluate(first, context, depth);
      if (!(e->Head->Flags & ISP_FlagHoldRest))
        for (ISP_Expression *arg = first->Next; arg; arg = arg->Next)
          if (!Evaluate(arg, context, depth)) return 0;
    }
    int32_t level = 0;
    const ISP_Expression *governor = e;
    for (; !(governor->Flags & ISP_FlagBuiltIn); governor = governor->Head) level++;
    const ISP_BuiltinEntry &row = ISP_SymbolIdTable[governor->SymbolId];
    if (row.Evaluator && row.Kind == level && !row.Evaluator(e, context, depth)) {
      GUI_StringClass text;
      text.AddString("Error at  ").AddString(Text(e).c_str()).AddString(" .\n");
      ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "ISP_EvaluateDef", ERR_Error, ERR_User, text.GetData());
      return 0;
    }
    return firstOk;
  }

  // Reads, evaluates, prints and releases.
  IspOutcome Run(const char *text) {
    Take();
    ISP_Expression *e = Read(text);
    if (!e) return IspOutcome{0, "<unread>", 0, Take()};
    const uint32_t ok = Evaluate(e);
    IspOutcome outcome{ok, Text(e), e->Flags, Take()};
    ISP_FreeExpressionDefine(e);
    return outcome;
  }

  // Reads, evaluates and hands the result over (the caller releases it).
  static ISP_Expression *Evaluated(const char *text) {
    ISP_Expression *e = Read(text);
    Evaluate(e);
    return e;
  }

  static uint64_t Bits(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
  }
};
