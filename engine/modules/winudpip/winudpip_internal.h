// What only the UDP driver's files share: failure reports and the owner thread of the window.
#pragma once
#include <cstdint>

#include "kernel/error/error.h"
#include "modules/winudpip/winudpip.h"

namespace winudpip {

// Reports the text from the function.
void Report(const char *function, ERR_MessageType type, ERR_MessageLevel level, const char *text);
// Reports text, the socket layer's last error code and ".\n" from the function.
void ReportSocketError(const char *function, ERR_MessageType type, ERR_MessageLevel level, const char *text);
// Notes the calling thread as the one that owns the window (its creation message runs there).
void NoteWindowThread();
bool OnWindowThread();

}  // namespace winudpip
