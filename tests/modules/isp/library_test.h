// The built-in library under test: script text is parsed, evaluated in a context and printed back in full form, with the flag word and the reports it gave.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "eval_test.h"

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

class IspLibraryTest : public isp_eval::IspEvalTest {
 protected:
  // Runs every row in order in the context (the global one unless given); a row fails exactly
  // when the evaluator's "Error at" line is among its reports.
  void RunTable(const std::vector<IspCase> &cases, const OBJSYS_ObjectIdClass *context = nullptr) {
    for (const IspCase &c : cases) {
      const IspOutcome outcome = Evaluate(c.text, context ? *context : global);
      EXPECT_EQ(outcome.form, c.form) << c.text;
      EXPECT_EQ(outcome.flags, c.flags) << c.text;
      EXPECT_EQ(outcome.printed, c.printed) << c.text;
      EXPECT_EQ(outcome.ok, c.printed.find("Error at") == std::string::npos) << c.text;
    }
  }

  // Parses, evaluates, prints and releases.
  IspOutcome Evaluate(const char *text, OBJSYS_ObjectIdClass context) {
    Take();
    ISP_Expression *e = Parse(text);
    if (!e) return IspOutcome{0, "<unreadable>", 0, Take()};
    const uint32_t ok = ISP_EvaluateDef(e, &context, 0);
    IspOutcome outcome{ok, Text(e), e->Flags, Take()};
    ISP_FreeExpressionDefine(e);
    return outcome;
  }

  // Parses and evaluates in the global context and hands the result over (the caller releases it).
  ISP_Expression *Evaluated(const char *text) {
    ISP_Expression *e = Parse(text);
    ISP_EvaluateDef(e, &global, 0);
    return e;
  }

  static uint64_t Bits(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
  }
};
