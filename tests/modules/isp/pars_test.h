// The language core with the parser started, and a parse that reports the full form or the failure with its position.
#pragma once
#include <string>

#include "isp_test.h"
#include "modules/isp/pars/pars.h"

class IspParseTest : public IspCoreTest {
 protected:
  void SetUp() override {
    IspCoreTest::SetUp();
    ASSERT_EQ(ISP_ParsStartup(), 1u);
    ISP_SetPerformBallanceCheck(0);
    capture.clear();
  }
  void TearDown() override {
    ISP_SetPerformBallanceCheck(0);
    ISP_ParsCleanup();
    IspCoreTest::TearDown();
  }

  // One parse of a text: its full form, or the messages it printed and where it stopped.
  struct Parsed {
    uint32_t ok;
    std::string form;      // full form on success
    std::string messages;  // everything printed
    long stop;             // offset of the error position on failure, -1 on success
  };

  // Parses a copy of the text, checks that the copy is byte for byte what it was and that a
  // failure leaves the result untouched, and releases the result.
  Parsed Parse(const std::string &text) {
    std::string buffer = text;
    ISP_Expression *const untouched = reinterpret_cast<ISP_Expression *>(0x1);
    ISP_Expression *result = untouched;
    const char *stop = nullptr;
    capture.clear();
    Parsed parsed;
    parsed.ok = ISP_ToExpression(buffer.c_str(), &result, nullptr, &stop);
    parsed.messages = Take();
    EXPECT_EQ(buffer, text) << "the parser changed its input";
    if (parsed.ok) {
      parsed.form = TextOf(result);
      parsed.stop = -1;
    } else {
      EXPECT_EQ(result, untouched) << "a failed parse stored a result";
      EXPECT_NE(stop, nullptr);
      parsed.stop = stop ? stop - buffer.c_str() : -2;
    }
    return parsed;
  }

  // The full form, or "<failed>" with the messages and position.
  std::string Form(const std::string &text) {
    const Parsed parsed = Parse(text);
    return parsed.ok ? parsed.form : "<failed at " + std::to_string(parsed.stop) + "> " + parsed.messages;
  }
};
