// The audio-input module started in-process over the language, with AudioInClass objects made by
// command lines and evaluated in their contexts; the fake capture device takes the test's frames.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/extern/extern.h"
#include "modules/AudioIn/AudioIn.h"
#include "modules/isp/module_test.h"
#include "platform/wave/fake.h"

namespace audioin_test {

// What a measure gave: its result flag, the two values and the messages.
struct Pair {
  uint32_t ok = 0;
  double left = -1.0, right = -1.0;
  std::string text;
};

// Interleaved stereo frames, each channel from its own function of the frame's index.
template <class L, class R>
std::vector<int16_t> Frames(uint32_t count, L left, R right) {
  std::vector<int16_t> frames(2 * count);
  for (uint32_t i = 0; i < count; i++) {
    frames[2 * i] = (int16_t)left(i);
    frames[2 * i + 1] = (int16_t)right(i);
  }
  return frames;
}

class AudioInTest : public isp_module::IspModuleTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(isp_module::IspModuleTest::SetUp());
    if (fake) PLAT_WaveInFakeInstall();
    for (const char *name : {"isputil", "AudioIn"}) ASSERT_EQ(EXT_AddModule(name, EXT_ModeStrict), 1u) << name;
    ASSERT_EQ(Shell("~/AddObject Mic AudioInClass;"), 1u) << capture.text();
    mic = Id("~/Mic");
    capture.clear();
  }
  void TearDown() override {
    EXPECT_EQ(Shell("~/DelObject Mic;"), 1u) << capture.text();
    for (const char *name : {"AudioIn", "isputil"}) EXPECT_EQ(EXT_DelModule(name, EXT_ModeStrict), 1u) << name;
    if (fake) {
      EXPECT_EQ(PLAT_WaveInFakeOpenCount(), 0u);
      PLAT_WaveInFakeRemove();
    }
    isp_module::IspModuleTest::TearDown();
  }

  AudioInClass_Record *Record() const { return reinterpret_cast<AudioInClass_Record *>(OBJSYS_GetObjectIdObject(mic)); }
  // The text evaluated in the object's context: its full form, with the function's head as it
  // was written (a call that stays unchanged has its bound function as head).
  std::string At(const std::string &text) {
    capture.clear();
    std::string result = Eval(text.c_str(), mic);
    if (result.rfind("CFunction[", 0) == 0) result = text.substr(0, text.find('[')) + result.substr(result.find("]") + 1);
    return result;
  }
  // The messages since the last evaluation, without the evaluator's own line on a failed call.
  std::string Reports() const {
    std::string kept, text = capture.text();
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', at);
      const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
      if (line.rfind("Error, User, Error at ", 0) != 0) kept += line;
      at = end == std::string::npos ? text.size() : end + 1;
    }
    return kept;
  }
  // A measure evaluated in the object's context, its two values read off the list it gave.
  Pair Measure(const std::string &text) {
    Pair pair;
    capture.clear();
    OBJSYS_ObjectIdClass context = mic;
    ISP_Expression *result = ISP_EvaluateString(text.c_str(), &context);
    pair.text = capture.text();
    if (!result) return pair;
    const ISP_Expression *a = result->Args;
    if (ISP_HasHeadId(result, ISP_IdList) && a && a->Next && ISP_HasHeadId(a, ISP_IdReal) &&
        ISP_HasHeadId(a->Next, ISP_IdReal)) {
      pair.ok = 1;
      pair.left = ISP_GetReal(a);
      pair.right = ISP_GetReal(a->Next);
    }
    ISP_FreeExpressionDefine(result);
    return pair;
  }
  static void Deliver(const std::vector<int16_t> &frames) {
    ASSERT_EQ(PLAT_WaveInFakeDeliver(frames.data(), (uint32_t)(frames.size() * sizeof(int16_t))), 1u);
  }

  // The level the table gives for a mean square, by the test's own formula.
  static double Level(double meanSquare) {
    long double index = std::floor(meanSquare / 16384.0);
    if (index > 65535) index = 65535;
    return (double)std::floor(65535.0L * std::log1p(1000.0L * index / 65535.0L) / std::log(1001.0L)) / 65535.0;
  }

  bool fake = true;
  OBJSYS_ObjectIdClass mic{};
};

}  // namespace audioin_test
