// Results of device calls: silent plain success, warnings for the other success codes, errors for failures, and the
// texts by code.
#include "inpdx_test.h"

namespace inpdx_test {
namespace {

using Results = InpdxTest;

// The sign of the code decides the return value: negative gives 0 and an error, anything else
// gives 1. Code 5 has no text of its own, yet still counts as a success with a warning, while
// 0x80000000 is negative as an int32_t and fails with the same fallback text.
TEST_F(Results, OnlyPlainSuccessIsSilentAndNegativeCodesFail) {
  const struct {
    const char *operation;
    int32_t result;
    uint32_t ok;
    // The whole expected output, line end included; empty means that nothing may be printed.
    std::string printed;
  } cases[] = {
      {"IDirectInputDevice2::Poll()", DI_OK, 1, ""},
      {"IDirectInputDevice2::GetDeviceData()", DI_BUFFEROVERFLOW, 1,
       "Warning, Administrator, \"IDirectInputDevice2::GetDeviceData()\" The operation had no effect or the device "
       "buffer overflowed and some input was lost.\n"},
      {"IDirectInputDevice2::Poll()", DIERR_NOTACQUIRED, 0,
       "Error, Administrator, \"IDirectInputDevice2::Poll()\" The operation cannot be performed unless the device is "
       "acquired.\n"},
      {"IDirectInputEffect::SetParemter()", (int32_t)0x80000000, 0,
       "Error, Administrator, \"IDirectInputEffect::SetParemter()\" The error is not specified by DirectInput.\n"},
      {"DirectInputEffect::Start(1, 0)", 5, 1,
       "Warning, Administrator, \"DirectInputEffect::Start(1, 0)\" The error is not specified by DirectInput.\n"},
      {"DirectInputDevice2::CreateEffect()", DI_TRUNCATEDANDRESTARTED, 1,
       "Warning, Administrator, \"DirectInputDevice2::CreateEffect()\" The parameters of the effect were successfully "
       "updated, but some of them were beyond the capabilities of the device and were truncated to the nearest "
       "supported value.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.result);
    // Without this the text of earlier cases would remain and the exact comparison below would
    // fail.
    capture.clear();
    EXPECT_EQ(INPDX_PrintResult(c.operation, c.result), c.ok);
    EXPECT_EQ(capture.text(), c.printed);
  }
  // Two codes share one text. The contents are compared, so the pointers need not be equal.
  EXPECT_STREQ(INPDX_GetResultText(DI_TRUNCATED), INPDX_GetResultText(DI_TRUNCATEDANDRESTARTED));
  // Looked up directly, since the cases above do not print these two codes.
  EXPECT_STREQ(INPDX_GetResultText(DIERR_INPUTLOST),
               "Access to the input device has been lost. It must be reacquired.");
  EXPECT_STREQ(INPDX_GetResultText(DIERR_UNSUPPORTED), "The function called is not supported at this time.");
}

}  // namespace
}  // namespace inpdx_test
