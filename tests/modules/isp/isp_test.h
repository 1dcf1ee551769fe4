// The language core set up for a test: message levels, the expression pool and the built-in symbols, every
// printed report captured, and small builders of expressions.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "kernel/error/error.h"
#include "kernel/memory/contain/contain.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/isp/isp.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/symbolid/symbolid.h"
#include "support/capture.h"

// Switches a message level on or off; a report at a level that is off is dropped with its action,
// so a fatal report at such a level lets the test see the failing call's result.
inline void IspSetLevel(uint32_t level, uint32_t on) {
  MEM_WriteAccessArrayClass<uint32_t> levels(ERR_LevelPtr, "IspSetLevel");
  levels[level] = on;
}

class IspCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ERR_Startup();
    ASSERT_EQ(ISP_StartupPool(), 1u);
    ASSERT_EQ(ISP_SymbolIdStartup(), 1u);
    ISP_SetPoolGrowGranuality(1024);
    capture.clear();
  }
  void TearDown() override {
    // Every test gives back what it took: a node left in use is a leak of the code under test.
    EXPECT_EQ(ISP_CountUsedPoolSize(), 0u) << "nodes left in use";
    ISP_SymbolIdCleanup();
    ISP_CleanupPool();
    ERR_Cleanup();
  }

  // Everything printed since the last call, then forgotten.
  std::string Take() {
    std::string text = capture.text();
    capture.clear();
    return text;
  }

  static ISP_Expression *Record(uint8_t id) { return ISP_StaticExpression(id); }
  static ISP_Expression *Sym(const char *name) { return ISP_CreateSymbol(STR_StringDup(name), 0); }
  static ISP_Expression *Str(const char *text) { return ISP_CreateString(STR_StringDup(text), 0); }
  static ISP_Expression *Int(int32_t value) { return ISP_CreateLong(&value); }
  static ISP_Expression *Real(double value) { return ISP_CreateDouble(&value); }
  static ISP_Expression *RealBits(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return Real(value);
  }
  // head[args...]; a static head is used as it is, the arguments are linked in order.
  static ISP_Expression *Call(ISP_Expression *head, std::initializer_list<ISP_Expression *> args = {}) {
    ISP_Expression *call = ISP_CreateExpression(head);
    ISP_Expression **tail = &call->Args;
    for (ISP_Expression *arg : args) {
      *tail = arg;
      tail = &arg->Next;
    }
    return call;
  }
  static ISP_Expression *Call(uint8_t id, std::initializer_list<ISP_Expression *> args = {}) {
    return Call(Record(id), args);
  }
  // An atom of raw bytes under the head (its data owned).
  static ISP_Expression *Raw(ISP_Expression *head, const std::string &bytes) {
    ISP_Expression *atom = ISP_CreateExpression(head);
    atom->Length = (uint32_t)bytes.size();
    atom->Data = (char *)MEM_GetMem(atom->Length);
    std::memcpy(atom->Data, bytes.data(), bytes.size());
    return atom;
  }
  static ISP_Expression *Raw(ISP_Expression *head, std::initializer_list<uint8_t> bytes) {
    return Raw(head, std::string(bytes.begin(), bytes.end()));
  }
  // The full form as ISP_ToString gives it, "<null>" when it gave none.
  static std::string Text(const ISP_Expression *e) {
    char *text = nullptr;
    const uint32_t ok = ISP_ToString(e, &text);
    std::string out = text ? text : "<null>";
    if (text) MEM_FreeMem(&text);
    return ok ? out : "<failed>" + out;
  }
  // Prints and releases.
  static std::string TextOf(ISP_Expression *e) {
    std::string out = Text(e);
    ISP_FreeExpressionDefine(e);
    return out;
  }

  PrintCapture capture;
};
