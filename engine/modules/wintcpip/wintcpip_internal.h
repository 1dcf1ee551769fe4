// What only the TCP driver's files share: socket failure reports, the owner thread of the
// window, and closing a socket whose record is dropped.
#pragma once
#include <cstdint>

#include "kernel/error/error.h"
#include "modules/wintcpip/wintcpip.h"

namespace wintcpip {

// Reports text, the socket layer's last error code and ".\n" from the function.
void ReportSocketError(const char *function, ERR_MessageType type, ERR_MessageLevel level, const char *text);
// Reports the text from the function.
void Report(const char *function, ERR_MessageType type, ERR_MessageLevel level, const char *text);
// Notes the calling thread as the one that owns the window (its creation message runs there).
void NoteWindowThread();
bool OnWindowThread();
// Cancels the socket's events and closes it, with no report.
void CloseQuietly(PLAT_Socket socket);
// Frees the record's receive buffer and removes the record (through the guard when the guard
// stands on it, else by its socket); false when it is not in the list.
bool ForgetHost(WINTCPIP_HostGuard *guard, WINTCPIP_HostRecord *record);
// The record with the socket, found without moving the guard; null when none.
WINTCPIP_HostRecord *PeekHostBySocket(WINTCPIP_HostGuard *guard, PLAT_Socket socket);
// The id of the peer's machine: driver 1, the peer's IPv4 address, handle 0.
OBJSYS_ObjectIdClass MachineId(const WINTCPIP_HostRecord &record);
// Frees the blocks that wait for the window thread; with the host list's lock held, when the list
// is emptied.
void DropCutBlocks();

}  // namespace wintcpip
