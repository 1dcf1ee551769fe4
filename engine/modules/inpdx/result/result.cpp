// Results of device calls: the text of each result code, and the report of every result but plain success.
#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "modules/inpdx/inpdx_internal.h"

namespace {

// Pairs one result code with its message. The texts are string constants, so pointers to them stay
// valid for the whole run and need no freeing.
struct INPDX_ResultText {
  int32_t Code;
  const char *Text;
};

// Shared by DI_TRUNCATED and DI_TRUNCATEDANDRESTARTED, which therefore read the same in a report.
const char INPDX_TruncatedText[] =
    "The parameters of the effect were successfully updated, but some of them were beyond the capabilities of the "
    "device and were truncated to the nearest supported value.";

// Searched from the top, so the first row with a code wins and the order matters only for equal
// codes. DirectInput gives several names to some values, which is why some texts name two causes:
// DI_NOEFFECT has the same value as DI_BUFFEROVERFLOW, and DIERR_OTHERAPPHASPRIO the same as
// DIERR_READONLY.
const INPDX_ResultText INPDX_ResultTexts[] = {
    {DI_OK, "The operation completed successfully."},
    {DI_NOEFFECT, "The operation had no effect or the device buffer overflowed and some input was lost."},
    {DI_POLLEDDEVICE,
     "The device is a polled device. As a result, device buffering will not collect any data and event notifications "
     "will not be signaled until the IDirectInputDevice2::Poll method is called."},
    {DI_DOWNLOADSKIPPED,
     "The parameters of the effect were successfully updated, but the effect could not be downloaded because the "
     "associated device was not acquired in exclusive mode."},
    {DI_EFFECTRESTARTED, "The effect was stopped, the parameters were updated, and the effect was restarted."},
    {DI_TRUNCATED, INPDX_TruncatedText},
    {DI_TRUNCATEDANDRESTARTED, INPDX_TruncatedText},
    {DIERR_ACQUIRED, "The operation cannot be performed while the device is acquired."},
    {DIERR_BADDRIVERVER,
     "The object could not be created due to an incompatible driver version or mismatched or incomplete driver "
     "components."},
    {DIERR_DEVICEFULL, "The device is full."},
    {DIERR_DEVICENOTREG, "The device or device instance is not registered with DirectInput."},
    {DIERR_EFFECTPLAYING,
     "The parameters were updated in memory but were not downloaded to the device because the device does not "
     "support updating an effect while it is still playing."},
    {DIERR_HASEFFECTS, "The device cannot be reinitialized because there are still effects attached to it."},
    {DIERR_GENERIC, "An undetermined error occurred inside the DirectInput subsystem."},
    {DIERR_INCOMPLETEEFFECT, "The effect could not be downloaded because essential information is missing."},
    {DIERR_INPUTLOST, "Access to the input device has been lost. It must be reacquired."},
    {DIERR_INVALIDPARAM,
     "An invalid parameter was passed to the returning function, or the object was not in a state that permitted "
     "the function to be called."},
    {DIERR_MOREDATA, "Not all the requested information fitted into the buffer."},
    {DIERR_NOAGGREGATION, "This object does not support aggregation."},
    {DIERR_NOINTERFACE, "The specified interface is not supported by the object."},
    {DIERR_NOTACQUIRED, "The operation cannot be performed unless the device is acquired."},
    {DIERR_NOTBUFFERED, "The device is not buffered."},
    {DIERR_NOTDOWNLOADED, "The effect is not downloaded."},
    {DIERR_NOTEXCLUSIVEACQUIRED, "The operation cannot be performed unless the device is acquired in exclusive mode."},
    {DIERR_NOTFOUND, "The requested object does not exist."},
    {DIERR_NOTINITIALIZED, "This object has not been initialized."},
    {DIERR_OUTOFMEMORY, "The DirectInput subsystem couldn't allocate sufficient memory to complete the call."},
    {DIERR_OTHERAPPHASPRIO,
     "Another application has a higher priority level, preventing this call from succeeding or the specified "
     "property cannot be changed."},
    {DIERR_UNSUPPORTED, "The function called is not supported at this time."},
};

// Stands in for codes without a row, so that a lookup yields a text for every result.
const char INPDX_UnknownResultText[] = "The error is not specified by DirectInput.";

}  // namespace

// A linear search over a few dozen rows. The result is not null, so callers can append it without
// a test, and it must not be freed.
const char *INPDX_GetResultText(int32_t result) {
  for (const INPDX_ResultText &entry : INPDX_ResultTexts)
    if (entry.Code == result) return entry.Text;
  return INPDX_UnknownResultText;
}

// Lets set-up steps be chained with && and ||: the device call runs as the argument, and the
// return value tells whether to go on.
uint32_t INPDX_PrintResult(const char *operation, int32_t result) {
  // Plain success leaves early, without building a text or pushing a message.
  if (result == DI_OK) return 1;
  GUI_StringClass text;
  // A null operation is shown as an empty pair of quotes. The text follows the operation, as in
  // "IDirectInput::CreateDevice()" The device is full.
  text.AddString("\"").AddString(operation ? operation : "").AddString("\" ").AddString(INPDX_GetResultText(result));
  text.AddString("\n");
  // If no text could be built the report is dropped, but the return value below is unaffected.
  if (text.GetData())
    ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "INPDX_PrintResult", result > 0 ? ERR_Warning : ERR_Error,
                          ERR_Administrator, text.GetData());
  // DirectInput's failure codes have the top bit set and are negative as int32_t. DI_POLLEDDEVICE,
  // which is 2, gives a warning and 1; DIERR_INVALIDPARAM, 0x80070057, gives an error and 0.
  return result > 0 ? 1 : 0;
}
