// The transfer object "~/Network/TcpIp" (WinTcpIpClass): listening, connecting (and waiting for
// the machine), closing, listing and resetting connections of the TCP driver by user command.
#include <chrono>
#include <thread>

#include "kernel/gui/guistring.h"
#include "kernel/kernel.h"
#include "kernel/string/string.h"
#include "kernel/sysinfo/sysinfo.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/listing/listing.h"
#include "modules/objsys/root/root.h"
#include "modules/wintcpip/wintcpip_internal.h"

namespace {

// How long ConnectWait waits for the machine to announce itself, in seconds.
constexpr double ConnectWaitTime = 10.0;

// Indexed by a record's state number, so the order of the texts must follow the order of the
// states.
const char *const StateTexts[] = {"waiting for connection", "connected", "accepted"};

// The bound comes from the table's own size: with three texts, state 3 or higher reads as
// "unknown" instead of running past the end.
const char *StateText(uint32_t state) {
  return state < sizeof(StateTexts) / sizeof(StateTexts[0]) ? StateTexts[state] : "unknown";
}

// The whole argument text: a host's name, blanks and all; "" when the block carries none.
const char *ArgumentText(const OBJSYS_MethodBlock *block) {
  const char *text = block != nullptr ? OBJSYS_GetBlockString(block) : nullptr;
  return text != nullptr ? text : "";
}

// Starts the connection to the host and lists it; its failures are the connect routine's own.
void StartConnection(const char *host) {
  // Without a host list the driver has not started, and the command ends quietly.
  if (WINTCPIP_HostList == nullptr) return;
  WINTCPIP_HostRecord scratch;
  // The guard ends with this function. ConnectWait relies on that: were the list still locked
  // during its wait, a window thread of its own could not hand in received blocks.
  WINTCPIP_HostGuard guard(WINTCPIP_HostList, "WinTcpIpClass_Connect");
  WINTCPIP_Connect(&guard, WINTCPIP_Window, host, &scratch);
}

// The table access covers one lookup and is given up on return, so the waiting loop holds no table
// while it runs a frame. Without a table the machine counts as unknown.
bool MachineKnown(const char *name) {
  OBJSYS_MachineTableAccess access("WinTcpIpClass_ConnectWait");
  return access.Table != nullptr && OBJSYS_FindMachineByName(name) != MEM_NotFound;
}

// Prints the text to the caller and returns 1, so a usage hint or a "not connected" answer counts
// as a handled call, not as a failed one.
uint32_t Answer(OBJSYS_ObjectIdClass *source, OBJSYS_ObjectRecord *object, OBJSYS_ClassRecord *classRecord,
                OBJSYS_MethodBlock *block, const char *text) {
  OBJSYS_PrintDefine(source, object, classRecord, block, text);
  return 1;
}

}  // namespace

// The object is a bare record without fields of its own; the methods below work on the module's
// global host list, listen record and window.
uint32_t WinTcpIpClass_Create(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                              OBJSYS_MethodBlock *block) {
  return OBJSYS_CreateRecord(block, sizeof(OBJSYS_ObjectRecord), "WinTcpIpClass_Create, Insufficient memory for object.\n");
}

uint32_t WinTcpIpClass_Remove(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                              OBJSYS_MethodBlock *block) {
  return OBJSYS_RemoveRecord(block);
}

uint32_t WinTcpIpClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                  OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  return OBJSYS_ListClassMethods(object, source, classRecord, block);
}

// Listening uses the one global listen record, which StopListen hands back to the clean-up.
uint32_t WinTcpIpClass_StartListen(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                                   OBJSYS_MethodBlock *) {
  if (!WINTCPIP_StartupListen(&WINTCPIP_ListenHost, WINTCPIP_Port, WINTCPIP_Window)) {
    wintcpip::Report(__func__, ERR_Error, ERR_Administrator, "Failed to startup listen handling.\n");
    return 0;
  }
  return 1;
}

uint32_t WinTcpIpClass_StopListen(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                                  OBJSYS_MethodBlock *) {
  if (!WINTCPIP_CleanupListen(&WINTCPIP_ListenHost, WINTCPIP_Window)) {
    wintcpip::Report(__func__, ERR_Error, ERR_Administrator, "Failed to cleanup listen handling.\n");
    return 0;
  }
  return 1;
}

uint32_t WinTcpIpClass_Connect(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  const char *host = ArgumentText(block);
  if (host[0] == 0) return Answer(source, object, classRecord, block, "Usage: Connect RemoteHostName|RemoteHostIpAdr\n");
  // The connect routine's result is not passed on: 1 says that the command was taken, not that the
  // host is connected.
  StartConnection(host);
  return 1;
}

// Starts the connection, then runs kernel frames until the machine table knows the given name, the
// kernel asks to stop or the time is over. Only the first of these gives 1.
uint32_t WinTcpIpClass_ConnectWait(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                   OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  const char *host = ArgumentText(block);
  if (host[0] == 0)
    return Answer(source, object, classRecord, block, "Usage: ConnectWait RemoteHostName|RemoteHostIpAdr\n");
  // This comes before the thread check, so a call from another thread still gets its connection
  // started although it returns 0.
  StartConnection(host);
  // Frames run only on the main thread: the window thread that hands in remote calls, or a pipe's
  // thread, must not run the modules' updates.
  if (!KRN_IsMainThread()) {
    wintcpip::Report(__func__, ERR_Warning, ERR_Administrator,
                     "Waiting is possible on the main thread only, the connection is started.\n");
    return 0;
  }
  double start = 0.0, now = 0.0;
  TIME_GetTime(&start);
  TIME_GetTime(&now);
  bool known = false;
  // At most one pass a millisecond, as the kernel's own loop runs, so that the wait does not
  // spin a core while the frames go on.
  const auto minimumPass = std::chrono::milliseconds(1);
  auto passStart = std::chrono::steady_clock::now();
  while (now - start < ConnectWaitTime) {
    // When the kernel wants no further frame the wait ends at once; known is still false then, so
    // the result is 0.
    if (!KRN_Update()) break;
    // Looked up after the frame and before the time is tested again, so a machine that appears
    // during the last frame still counts.
    known = MachineKnown(host);
    TIME_GetTime(&now);
    if (known) break;
    const auto passEnd = std::chrono::steady_clock::now();
    // A pass of 0.3 ms sleeps for the other 0.7 ms. The start then moves by exactly 1 ms, not to
    // the time of waking, so a sleep that lasts too long shortens the next one.
    if (passEnd - passStart < minimumPass) {
      std::this_thread::sleep_until(passStart + minimumPass);
      passStart += minimumPass;
    } else {
      // A pass of 5 ms starts the count afresh at its end; otherwise the following passes would
      // run without sleep to catch up.
      passStart = passEnd;
    }
  }
  return known ? 1 : 0;
}

uint32_t WinTcpIpClass_Disconnect(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                  OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  const char *host = ArgumentText(block);
  if (host[0] == 0) return Answer(source, object, classRecord, block, "Usage: Disconnect RemoteHostName\n");
  if (WINTCPIP_HostList == nullptr) return 1;
  // Held from the search to the disconnect, so no other thread can remove the record in between.
  WINTCPIP_HostGuard guard(WINTCPIP_HostList, __func__);
  WINTCPIP_HostRecord *record = WINTCPIP_FindHostByName(&guard, host);
  if (record == nullptr) return Answer(source, object, classRecord, block, "Specified host not connected.\n");
  // A failed disconnect is only reported; the command itself still returns 1.
  if (!WINTCPIP_Disconnect(&guard, WINTCPIP_Window, 1, record))
    wintcpip::Report(__func__, ERR_Warning, ERR_User, "Failed to disconnect.\n");
  return 1;
}

// Prints one line for each record, those still waiting for their connection included; an empty
// list prints nothing.
uint32_t WinTcpIpClass_List(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                            OBJSYS_MethodBlock *block) {
  if (WINTCPIP_HostList == nullptr) return 1;
  WINTCPIP_HostGuard guard(WINTCPIP_HostList, __func__);
  for (WINTCPIP_HostRecord *host = guard.First(); host != nullptr; host = guard.Next()) {
    char local[16], remote[16];
    PLAT_FormatAddress(host->localAddress.Address, local);
    PLAT_FormatAddress(host->remoteAddress.Address, remote);
    GUI_StringClass line;
    line.AddString("Local ")
        .AddString(local)
        .AddString(" <=> remote ")
        .AddString(remote)
        .AddString(", ")
        .AddString(host->name)
        .AddString(", ")
        .AddString(StateText(host->state))
        .AddString(", ")
        .AddUnsigned(host->bytesSent)
        .AddString(" bytes/")
        .AddUnsigned(host->blocksSent)
        .AddString(" blocks sent, ")
        .AddUnsigned(host->bytesReceived)
        .AddString(" bytes/")
        .AddUnsigned(host->blocksReceived)
        .AddString(" blocks received\n");
    OBJSYS_PrintDefine(source, object, classRecord, block, line.GetData());
  }
  return 1;
}

uint32_t WinTcpIpClass_Reset(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                             OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  if (WINTCPIP_HostList == nullptr) return 1;
  WINTCPIP_HostGuard guard(WINTCPIP_HostList, __func__);
  const char *host = ArgumentText(block);
  if (host[0] == 0) return Answer(source, object, classRecord, block, "Usage: Reset RemoteHostName\n");
  WINTCPIP_HostRecord *record = WINTCPIP_FindHostByName(&guard, host);
  if (record == nullptr) {
    GUI_StringClass text;
    text.AddString("Host \"").AddString(host).AddString("\" not found.\n");
    return Answer(source, object, classRecord, block, text.GetData());
  }
  // Sending and receiving grow these counters under the same lock, so no update falls between the
  // four writes. The connection itself is left as it is.
  record->bytesSent = record->bytesReceived = record->blocksSent = record->blocksReceived = 0;
  return 1;
}

// The caller's guard keeps the list locked, and the returned record may be used only while that
// guard lives. The search moves the guard, so it must not run inside a First/Next loop on the same
// guard.
WINTCPIP_HostRecord *WINTCPIP_FindHostByName(WINTCPIP_HostGuard *guard, const char *name) {
  if (guard == nullptr || name == nullptr) return nullptr;
  // STR_StringCompare gives nonzero for equal names, unlike strcmp. The first match wins when two
  // records share a name, and the guard is left standing on it.
  WINTCPIP_HostRecord *host = guard->First();
  while (host != nullptr && !STR_StringCompare(host->name, name)) host = guard->Next();
  return host;
}
