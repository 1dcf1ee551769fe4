// Receiving method blocks: each connection's stream is cut back into blocks (a 23-byte header and
// as many payload bytes as it states), pieces are gathered across read events, and every whole
// block goes to the object system under the host list's lock.
#include <cstring>

#include "kernel/gui/guistring.h"
#include "modules/wintcpip/wintcpip_internal.h"

namespace {

uint32_t PayloadLength(const uint8_t *header) {
  uint32_t length;
  memcpy(&length, header + offsetof(OBJSYS_MethodBlock, length), sizeof(length));
  return length;
}

// Grows the record's buffer to exactly size bytes; false when the allocator has none.
bool Grow(WINTCPIP_HostRecord *host, uint32_t size) {
  if (host->capacity >= size) return true;
  void *grown = MEM_ReGetMem(&host->receiveBuffer, size);
  if (grown == nullptr) return false;
  host->receiveBuffer = static_cast<uint8_t *>(grown);
  host->capacity = size;
  return true;
}

// A stream whose next block cannot be found again is closed, its peer kicked without telling it.
uint32_t Abandon(WINTCPIP_HostGuard *guard, PLAT_Window window, WINTCPIP_HostRecord *host, const char *text) {
  wintcpip::Report("WINTCPIP_ReceiveMethodBlock", ERR_Error, ERR_Administrator, text);
  WINTCPIP_Disconnect(guard, window, 0, host);
  return 0;
}

// After a block was handed over, its buffer goes back to its connection, unless the handler
// closed the connection or a block received inside the handler has a buffer of its own there.
void ReturnBuffer(WINTCPIP_HostGuard *guard, PLAT_Socket socket, uint8_t *buffer, uint32_t capacity) {
  WINTCPIP_HostRecord *host = wintcpip::PeekHostBySocket(guard, socket);
  if (host != nullptr && host->receiveBuffer != nullptr && host->headerPending && host->received == 0 &&
      host->capacity < capacity) {
    MEM_FreeMem(&host->receiveBuffer);
    host->receiveBuffer = nullptr;
    host->capacity = 0;
  }
  if (host != nullptr && host->receiveBuffer == nullptr) {
    host->receiveBuffer = buffer;
    host->capacity = capacity;
    return;
  }
  MEM_FreeMem(&buffer);
}

}  // namespace

uint32_t WINTCPIP_ReceiveMethodBlock(PLAT_Window window, PLAT_Socket socket) {
  if (WINTCPIP_HostList == nullptr) return 0;
  WINTCPIP_HostGuard guard(WINTCPIP_HostList, __func__);
  if (socket == PLAT_InvalidSocket) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Invalid socket.\n");
    return 0;
  }
  WINTCPIP_HostRecord *host = WINTCPIP_FindHostBySocket(&guard, socket);
  if (host == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Host not found.\n");
    return 0;
  }
  if (host->headerPending) {
    if (!Grow(host, OBJSYS_BlockHeaderSize)) {
      ERR_PushMessage(ERR_Error, ERR_Administrator, "Insufficient memory for block header.\n");
      return 0;
    }
    // A header that arrives in pieces is kept and completed by the next reads.
    uint32_t read = 0;
    const uint32_t ok = WINTCPIP_ReceiveData(socket, host->receiveBuffer + host->received,
                                             OBJSYS_BlockHeaderSize - host->received, &read);
    host->received += read;
    if (!ok) {
      ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to receive block header.\n");
      return 0;
    }
    if (host->received < OBJSYS_BlockHeaderSize) return 1;
    const uint32_t length = PayloadLength(host->receiveBuffer);
    if (length > WINTCPIP_MaxPayload) {
      GUI_StringClass message;
      message.AddString("Block too large, ").AddUnsigned(length).AddString(" payload bytes.\n");
      return Abandon(&guard, window, host, message.GetData());
    }
    if (!Grow(host, OBJSYS_BlockHeaderSize + length))
      return Abandon(&guard, window, host, "Insufficient memory for block.\n");
    host->headerPending = 0;
  }
  const uint32_t size = OBJSYS_BlockHeaderSize + PayloadLength(host->receiveBuffer);
  if (host->received < size) {
    uint32_t read = 0;
    const uint32_t ok =
        WINTCPIP_ReceiveData(socket, host->receiveBuffer + host->received, size - host->received, &read);
    host->received += read;
    if (!ok) return Abandon(&guard, window, host, "Failed to receive block.\n");
    if (host->received < size) return 1;
  }
  host->bytesReceived += size;
  host->blocksReceived++;
  // The block leaves the record while it is handled: a handler that waits for an answer reads
  // the next blocks of this connection into a buffer of their own.
  uint8_t *block = host->receiveBuffer;
  const uint32_t capacity = host->capacity;
  host->receiveBuffer = nullptr;
  host->capacity = 0;
  host->received = 0;
  host->headerPending = 1;
  OBJSYS_ObjectIdClass source = wintcpip::MachineId(*host);
  const uint32_t handled = OBJSYS_ReceiveMethodBlockOn(&source, reinterpret_cast<OBJSYS_MethodBlock *>(block), size,
                                                       WINTCPIP_Channel, host->connection);
  ReturnBuffer(&guard, socket, block, capacity);
  if (!handled) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to handle receive block.\n");
    return 0;
  }
  return 1;
}

uint32_t WINTCPIP_ReceiveData(PLAT_Socket socket, uint8_t *buffer, uint32_t wanted, uint32_t *read) {
  uint32_t count = 0;
  if (read != nullptr) *read = 0;
  if (wanted == 0) return 1;
  if (socket == PLAT_InvalidSocket) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Invalid socket.\n");
    return 0;
  }
  while (count < wanted) {
    const int32_t got = PLAT_Receive(socket, buffer + count, wanted - count);
    if (got < 0) {
      if (PLAT_GetSocketError() == PLAT_NetWouldBlock) break;
      wintcpip::ReportSocketError(__func__, ERR_Error, ERR_Administrator, "Failed to receive data, #");
      if (read != nullptr) *read = count;
      return 0;
    }
    if (got == 0) {
      ERR_PushMessage(ERR_Warning, ERR_Administrator, "Connection lost.\n");
      if (read != nullptr) *read = count;
      return 0;
    }
    count += static_cast<uint32_t>(got);
  }
  if (read != nullptr) *read = count;
  return 1;
}
