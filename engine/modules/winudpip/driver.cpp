// The driver "WinSock UDP/IP": the hidden window's procedure, the read of the datagrams that wait
// and the walk of the method blocks they hold, and the functions that the object system calls
// through the driver record (sending a block to one machine or to all, ids, address texts, the
// pump).
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <thread>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/objsys/remote/remote.h"
#include "modules/winudpip/winudpip_internal.h"
#include "modules/wintcpip/wintcpip.h"

PLAT_Socket WINUDPIP_Socket = PLAT_InvalidSocket;
PLAT_SocketAddress WINUDPIP_AddressTemplate = {};
std::atomic<PLAT_Window> WINUDPIP_Window{0};
char WINUDPIP_LocalHostName[WINUDPIP_NameSize] = {};

OBJSYS_TransferDriverRecord WINUDPIP_TransferDriver = {"WinSock UDP/IP",
                                                       WINUDPIP_DriverId,
                                                       0,
                                                       WINUDPIP_Channel,
                                                       WINUDPIP_SendMethodBlock,
                                                       WINUDPIP_AdjustObjectId,
                                                       WINUDPIP_AddressToString,
                                                       WINUDPIP_Pump,
                                                       WINUDPIP_HasOwnThread};

namespace {

std::atomic<std::thread::id> windowThread{};

// Empty datagrams that one read event drops at most; a flood of them is taken on by the next
// event, so that the window thread goes on with its other messages meanwhile.
constexpr uint32_t MaxEmptyDrops = 64;

uint32_t PayloadLength(const uint8_t *header) {
  uint32_t length;
  memcpy(&length, header + offsetof(OBJSYS_MethodBlock, length), sizeof(length));
  return length;
}

// The bytes a block needs whose header begins at header, counted in 64 bits: a stated length near
// 2^32 cannot wrap past the datagram's end.
uint64_t BlockSize(const uint8_t *header) { return uint64_t{OBJSYS_BlockHeaderSize} + PayloadLength(header); }

void ReportReceive(const char *text) {
  winudpip::Report("WINUDPIP_ReceiveMethodBlock", ERR_Error, ERR_Administrator, text);
}

// Takes the empty datagrams at the head of the queue off the socket (the pending bytes read 0 for
// them as for none): the size of the datagram that waits, 0 when none waits (*none set), or the
// failure of the peek.
bool NextDatagram(PLAT_Socket socket, uint32_t *pending, bool *none) {
  *none = false;
  for (uint32_t dropped = 0; dropped < MaxEmptyDrops; dropped++) {
    if (PLAT_GetPendingBytes(socket, pending) != 0) return false;
    if (*pending > 0) return true;
    uint32_t size = 0;
    if (PLAT_PeekDatagramSize(socket, &size) != 0) {
      if (PLAT_GetSocketError() != PLAT_NetWouldBlock) return false;
      *none = true;
      return true;
    }
    if (size > 0) {
      *pending = size;
      return true;
    }
    uint8_t byte;
    PLAT_ReceiveFrom(socket, &byte, sizeof(byte), nullptr);
  }
  *none = true;
  return true;
}

// Hands every block of the datagrams read to the object system, each with its sender's machine
// as the source; the blocks stay in the buffer.
uint32_t WalkBlocks(uint8_t *buffer, uint32_t total, const WINUDPIP_Datagram *datagrams, uint32_t count) {
  const uint32_t first = datagrams[0].length;
  if (first < OBJSYS_BlockHeaderSize || BlockSize(buffer) > first) {
    // A datagram too short for the length field needs at least a header.
    const uint64_t needed = first < offsetof(OBJSYS_MethodBlock, syncId) ? uint64_t{OBJSYS_BlockHeaderSize}
                                                                         : BlockSize(buffer);
    char numbers[64];
    snprintf(numbers, sizeof(numbers), "%" PRIu32 " vs. %" PRIu64 ".\n", first, needed);
    GUI_StringClass message;
    message.AddString("Invalid or fragmented packet received ").AddString(numbers);
    ReportReceive(message.GetData());
    return 0;
  }
  uint32_t result = 1;
  uint32_t datagram = 0;
  uint64_t at = 0, end = first;
  for (;;) {
    const uint64_t size = BlockSize(buffer + at);
    OBJSYS_ObjectIdClass source =
        OBJSYS_InitObjectIdParts(WINUDPIP_DriverId, datagrams[datagram].address, 0, OBJSYS_HandleNone);
    // Datagrams have no connection: all of them are one channel, apart from every TCP connection.
    if (!OBJSYS_ReceiveMethodBlockOn(&source, reinterpret_cast<OBJSYS_MethodBlock *>(buffer + at),
                                     static_cast<uint32_t>(size), WINUDPIP_Channel, 0)) {
      ReportReceive("Failed to handle receive block.\n");
      result = 0;
    }
    at += size;
    if (at == total) return result;
    if (at == end && datagram + 1 < count) end += datagrams[++datagram].length;
    if (end - at < OBJSYS_BlockHeaderSize || BlockSize(buffer + at) > end - at) {
      ReportReceive("Invalid or fragmented packet received.\n");
      return 0;
    }
  }
}

}  // namespace

void winudpip::Report(const char *function, ERR_MessageType type, ERR_MessageLevel level, const char *text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, type, level, text);
}

void winudpip::ReportSocketError(const char *function, ERR_MessageType type, ERR_MessageLevel level,
                                 const char *text) {
  GUI_StringClass message;
  message.AddString(text).AddInt(PLAT_GetSocketError()).AddString(".\n");
  Report(function, type, level, message.GetData());
}

void winudpip::NoteWindowThread() { windowThread.store(std::this_thread::get_id()); }

bool winudpip::OnWindowThread() { return windowThread.load() == std::this_thread::get_id(); }

intptr_t WINUDPIP_WindowProc(PLAT_Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case WM_CREATE:
      winudpip::NoteWindowThread();
      return 0;
    case WM_DESTROY:
      // The window belongs to the main window thread, whose loop goes on: no quit message.
      return 0;
    case WINUDPIP_SocketMessage: {
      const PLAT_Socket socket = static_cast<PLAT_Socket>(static_cast<uint32_t>(wParam));
      // An event that waited while the clean-up closed the socket is passed over: its number may
      // be another socket's by now. The error part of the event word is not looked at.
      if (socket != std::atomic_ref<PLAT_Socket>(WINUDPIP_Socket).load()) return 0;
      if ((static_cast<uint32_t>(lParam) & 0xFFFF) == PLAT_NetRead && !WINUDPIP_ReceiveMethodBlock(socket))
        winudpip::Report(__func__, ERR_Error, ERR_Administrator, "Failed to receive information.\n");
      return 0;
    }
    default:
      return PLAT_DefWindowProc(window, message, wParam, lParam);
  }
}

uint32_t WINUDPIP_ReceiveMethodBlock(PLAT_Socket socket) {
  if (socket == PLAT_InvalidSocket) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Invalid socket.\n");
    return 0;
  }
  uint32_t pending = 0;
  bool none = false;
  if (!NextDatagram(socket, &pending, &none)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to get packet size.\n");
    return 0;
  }
  if (none) return 1;
  uint8_t *buffer = static_cast<uint8_t *>(MEM_GetMem(pending));
  if (buffer == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Insufficient memory for block.\n");
    return 0;
  }
  WINUDPIP_Datagram datagrams[WINUDPIP_MaxDatagrams];
  uint32_t count = 0, read = 0;
  uint32_t result = 1;
  if (!WINUDPIP_ReceiveData(socket, buffer, pending, datagrams, WINUDPIP_MaxDatagrams, &count, &read)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to receive block.\n");
    result = 0;
  } else if (read > 0) {
    result = WalkBlocks(buffer, read, datagrams, count);
  }
  MEM_FreeMem(&buffer);
  return result;
}

uint32_t WINUDPIP_ReceiveData(PLAT_Socket socket, uint8_t *buffer, uint32_t wanted, WINUDPIP_Datagram *datagrams,
                              uint32_t maxDatagrams, uint32_t *count, uint32_t *read) {
  uint32_t taken = 0, bytes = 0;
  if (count != nullptr) *count = 0;
  if (read != nullptr) *read = 0;
  if (socket == PLAT_InvalidSocket) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Invalid socket.\n");
    return 0;
  }
  if (buffer == nullptr || datagrams == nullptr) return 0;
  uint32_t result = 1;
  while (bytes < wanted && taken < maxDatagrams) {
    // The next datagram's size first: a datagram read into less room than it needs would lose
    // its end.
    uint32_t size = 0;
    if (PLAT_PeekDatagramSize(socket, &size) != 0) {
      if (PLAT_GetSocketError() == PLAT_NetWouldBlock) break;
      winudpip::ReportSocketError(__func__, ERR_Error, ERR_Administrator, "Failed to receive data, #");
      result = 0;
      break;
    }
    const uint32_t room = wanted - bytes;
    if (size > room && bytes > 0) break;  // it waits for the next read
    PLAT_SocketAddress from{};
    const int32_t got = PLAT_ReceiveFrom(socket, buffer + bytes, room, &from);
    if (got < 0) {
      if (PLAT_GetSocketError() == PLAT_NetWouldBlock) break;
      winudpip::ReportSocketError(__func__, ERR_Error, ERR_Administrator, "Failed to receive data, #");
      result = 0;
      break;
    }
    if (size > room) {
      // It fits no buffer it could be given: its piece is dropped.
      GUI_StringClass message;
      message.AddString("Failed to receive data, #").AddInt(PLAT_NetMessageSize).AddString(".\n");
      winudpip::Report(__func__, ERR_Error, ERR_Administrator, message.GetData());
      result = 0;
      break;
    }
    // An empty datagram carries nothing: it is dropped, and the read goes on behind it.
    if (got == 0) continue;
    datagrams[taken++] = WINUDPIP_Datagram{from.Address, static_cast<uint32_t>(got)};
    bytes += static_cast<uint32_t>(got);
  }
  if (count != nullptr) *count = taken;
  if (read != nullptr) *read = bytes;
  return result;
}

uint32_t WINUDPIP_SendMethodBlock(OBJSYS_MethodBlock *block, OBJSYS_ObjectIdClass *target, uint32_t mode) {
  if (block == nullptr) return 0;
  PLAT_SocketAddress to = WINUDPIP_AddressTemplate;
  const char *failure = nullptr;
  if (mode == OBJSYS_TransferNormal) {
    if (target == nullptr) return 0;
    to.Address = target->addressWord;
    failure = "Failed to send block.\n";
  } else if (mode == OBJSYS_TransferBroadcast) {
    to.Address = PLAT_AddressBroadcast;
    failure = "Failed to send broadcast block.\n";
  } else {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Invalid transfer mode.\n");
    return 0;
  }
  // The datagram is the block as it lies in memory, header and payload.
  if (!WINUDPIP_SendData(WINUDPIP_Socket, &to, block, OBJSYS_BlockHeaderSize + block->length)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, failure);
    return 0;
  }
  return 1;
}

uint32_t WINUDPIP_SendData(PLAT_Socket socket, const PLAT_SocketAddress *to, const void *data, uint32_t count) {
  const uint8_t *bytes = static_cast<const uint8_t *>(data);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WINTCPIP_SendTimeOut);
  uint32_t sent = 0;
  do {
    const int32_t put = PLAT_SendTo(socket, bytes + sent, count - sent, to);
    if (put >= 0) {
      sent += static_cast<uint32_t>(put);
      continue;
    }
    if (PLAT_GetSocketError() == PLAT_NetWouldBlock) {
      // The send buffer is full: wait for room, within the bound of a send, rather than spin.
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (PLAT_WaitWritable(socket, left.count() > 0 ? static_cast<uint32_t>(left.count()) : 0) == 1) continue;
    }
    winudpip::ReportSocketError(__func__, ERR_Error, ERR_Administrator, "Failed to send information, #");
    return 0;
  } while (sent < count);
  return 1;
}

uint32_t WINUDPIP_AdjustObjectId(OBJSYS_ObjectIdClass *, OBJSYS_ObjectIdClass *) {
  // A datagram driver cannot tell a peer which address the peer is reached under.
  ERR_PushMessage(ERR_Error, ERR_Developer, "Adjust function not supported.\n");
  return 0;
}

uint32_t WINUDPIP_AddressToString(OBJSYS_ObjectIdClass *id, char **text) {
  if (id == nullptr || text == nullptr) return 1;
  char dotted[16];
  PLAT_FormatAddress(id->addressWord, dotted);
  *text = STR_StringDup(dotted);
  return 1;
}

uint32_t WINUDPIP_Pump() {
  const PLAT_Window window = WINUDPIP_Window;
  // Only the window's own thread finds its messages.
  if (window == 0 || !winudpip::OnWindowThread()) return 1;
  return WINTCPIP_PumpWindow(window);
}

uint32_t WINUDPIP_HasOwnThread() { return WINUDPIP_Window != 0 && !winudpip::OnWindowThread() ? 1 : 0; }
