// The driver functions that the object system calls through the record "WinSock TCP/IP": sending
// a block to one machine or to all, the bounded write of a block, ids and address texts, and the
// pump of the hidden window.
#include <chrono>
#include <cstring>

#include "kernel/string/string.h"
#include "modules/wintcpip/wintcpip_internal.h"

OBJSYS_TransferDriverRecord WINTCPIP_TransferDriver = {"WinSock TCP/IP",
                                                       WINTCPIP_DriverId,
                                                       0,
                                                       WINTCPIP_Channel,
                                                       WINTCPIP_SendMethodBlock,
                                                       WINTCPIP_AdjustObjectId,
                                                       WINTCPIP_AddressToString,
                                                       WINTCPIP_Pump,
                                                       WINTCPIP_HasOwnThread};

namespace {

// One block on one connection; its counters grow when it went out whole. A block cut short
// leaves a stream that cannot carry another: the connection is shut down, and its close event
// removes it.
uint32_t SendOn(WINTCPIP_HostRecord *host, OBJSYS_MethodBlock *block, uint32_t size) {
  uint32_t broken = 0;
  if (!WINTCPIP_SendData(host->socket, block, size, &broken)) {
    if (broken) PLAT_ShutdownSocket(host->socket, PLAT_ShutdownBoth);
    return 0;
  }
  host->bytesSent += size;
  host->blocksSent++;
  return 1;
}

}  // namespace

uint32_t WINTCPIP_SendMethodBlock(OBJSYS_MethodBlock *block, OBJSYS_ObjectIdClass *target, uint32_t mode) {
  if (block == nullptr || WINTCPIP_HostList == nullptr) return 0;
  const uint32_t size = OBJSYS_BlockHeaderSize + block->length;
  WINTCPIP_HostGuard guard(WINTCPIP_HostList, __func__);
  if (mode == OBJSYS_TransferNormal) {
    WINTCPIP_HostRecord *host = target != nullptr ? WINTCPIP_FindHostByAddress(&guard, target->addressWord) : nullptr;
    if (host == nullptr) {
      ERR_PushMessage(ERR_Error, ERR_Administrator, "Connection not found.\n");
      return 0;
    }
    if (!SendOn(host, block, size)) {
      ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to send block.\n");
      return 0;
    }
    return 1;
  }
  if (mode == OBJSYS_TransferBroadcast) {
    uint32_t result = 1;
    for (WINTCPIP_HostRecord *host = guard.First(); host != nullptr; host = guard.Next()) {
      if (host->state == WINTCPIP_StateWaiting) continue;
      if (!SendOn(host, block, size)) {
        ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to send broadcast block.\n");
        result = 0;
      }
    }
    return result;
  }
  ERR_PushMessage(ERR_Error, ERR_Developer, "Invalid transfer mode.\n");
  return 0;
}

uint32_t WINTCPIP_SendData(PLAT_Socket socket, const void *data, uint32_t count, uint32_t *broken) {
  if (broken != nullptr) *broken = 0;
  const uint8_t *bytes = static_cast<const uint8_t *>(data);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WINTCPIP_SendTimeOut);
  uint32_t sent = 0;
  while (sent < count) {
    const int32_t put = PLAT_Send(socket, bytes + sent, count - sent);
    if (put >= 0) {
      sent += static_cast<uint32_t>(put);
      continue;
    }
    bool timedOut = false;
    if (PLAT_GetSocketError() == PLAT_NetWouldBlock) {
      // No room: wait until there is, for the rest of the block's time.
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      const int32_t ready = PLAT_WaitWritable(socket, left.count() > 0 ? static_cast<uint32_t>(left.count()) : 0);
      if (ready == 1) continue;
      timedOut = ready == 0;
    }
    wintcpip::ReportSocketError(__func__, ERR_Error, ERR_Administrator, "Failed to send information, #");
    if (broken != nullptr) *broken = timedOut || sent > 0 ? 1 : 0;
    return 0;
  }
  return 1;
}

uint32_t WINTCPIP_AdjustObjectId(OBJSYS_ObjectIdClass *id, OBJSYS_ObjectIdClass *requester) {
  if (WINTCPIP_HostList == nullptr) return 0;
  WINTCPIP_HostGuard guard(WINTCPIP_HostList, __func__);
  WINTCPIP_HostRecord *host =
      id != nullptr && requester != nullptr ? WINTCPIP_FindHostByAddress(&guard, requester->addressWord) : nullptr;
  if (host == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Host not found.\n");
    return 0;
  }
  OBJSYS_SetObjectIdAddress(id, host->localAddress.Address, 0);
  return 1;
}

uint32_t WINTCPIP_AddressToString(OBJSYS_ObjectIdClass *id, char **text) {
  if (id == nullptr || text == nullptr) return 1;
  char dotted[16];
  PLAT_FormatAddress(id->addressWord, dotted);
  *text = STR_StringDup(dotted);
  return 1;
}

uint32_t WINTCPIP_Pump() {
  const PLAT_Window window = WINTCPIP_Window;
  // Only the window's own thread finds its messages.
  if (window == 0 || !wintcpip::OnWindowThread()) return 1;
  return WINTCPIP_PumpWindow(window);
}

uint32_t WINTCPIP_PumpWindow(PLAT_Window window) {
  PLAT_Message message;
  while (PLAT_PeekMessage(&message, window, 1)) {
    if (message.Message == WM_QUIT) {
      // The quit belongs to the thread's own loop: it is put back for it.
      if (message.Window != 0)
        PLAT_PostMessage(message.Window, WM_QUIT, message.WParam, message.LParam);
      else
        PLAT_PostQuitMessage(static_cast<int32_t>(message.WParam));
      break;
    }
    PLAT_TranslateMessage(&message);
    PLAT_DispatchMessage(&message);
  }
  return 1;
}

uint32_t WINTCPIP_HasOwnThread() { return WINTCPIP_Window != 0 && !wintcpip::OnWindowThread() ? 1 : 0; }

WINTCPIP_HostRecord *WINTCPIP_FindHostByAddress(WINTCPIP_HostGuard *guard, uint32_t address) {
  if (guard == nullptr) return nullptr;
  WINTCPIP_HostRecord *host = guard->First();
  while (host != nullptr && memcmp(&host->remoteAddress.Address, &address, sizeof(address)) != 0) host = guard->Next();
  return host;
}
