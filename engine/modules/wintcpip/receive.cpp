// Receiving method blocks: each connection's stream is cut back into blocks (a 23-byte header and
// as many payload bytes as it states), pieces are gathered across reads, and every whole block
// goes to the object system under the host list's lock. The poller thread reads and cuts the
// streams (WINTCPIP_ReadBlocks) and hands the whole blocks to the window thread, where they are
// handled in the order they were cut; an answer that a waiting call takes goes to that call at
// once. Whatever the poller thread cannot take in (the list held by another thread, a block too
// large, a stream that ended inside a block, no memory) is left to the window thread's receive of
// the read event, which reports it.
#include <algorithm>
#include <cstring>
#include <deque>

#include "kernel/gui/guistring.h"
#include "kernel/sync/sync.h"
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

// After a block was handed over, its buffer goes back to its connection's record (when the
// connection is still there), unless the next block already lies in a buffer there that is at least
// as large; a smaller one gives its bytes to the returning buffer. So the record keeps the largest
// buffer its blocks needed.
void ReturnBuffer(WINTCPIP_HostRecord *host, uint8_t *buffer, uint32_t capacity) {
  if (host != nullptr && (host->receiveBuffer == nullptr || host->capacity < capacity)) {
    if (host->receiveBuffer != nullptr) {
      memcpy(buffer, host->receiveBuffer, host->received);
      MEM_FreeMem(&host->receiveBuffer);
    }
    host->receiveBuffer = buffer;
    host->capacity = capacity;
    return;
  }
  MEM_FreeMem(&buffer);
}

// The record of the connection, found without moving the guard; null when it is gone.
WINTCPIP_HostRecord *PeekHostByConnection(WINTCPIP_HostGuard *guard, uint64_t connection) {
  for (auto *node = guard->List->Head.Next; node != &guard->List->End; node = node->Next)
    if (node->Element.connection == connection) return &node->Element;
  return nullptr;
}

// Hands the whole block in the record's buffer to the object system, the counters grown first; the
// buffer leaves the record meanwhile (a handler that waits for an answer reads the next blocks of
// this connection into a buffer of their own) and comes back after. 1, or 0 after the report of a
// block the object system refused.
uint32_t HandOver(WINTCPIP_HostGuard *guard, WINTCPIP_HostRecord *host, uint8_t *block, uint32_t size,
                  uint32_t capacity) {
  host->bytesReceived += size;
  host->blocksReceived++;
  const uint64_t connection = host->connection;
  OBJSYS_ObjectIdClass source = wintcpip::MachineId(*host);
  const uint32_t handled = OBJSYS_ReceiveMethodBlockOn(&source, reinterpret_cast<OBJSYS_MethodBlock *>(block), size,
                                                       WINTCPIP_Channel, connection);
  // The handler may have closed the connection, or another one may have the socket's number now.
  ReturnBuffer(PeekHostByConnection(guard, connection), block, capacity);
  if (!handled) {
    wintcpip::Report("WINTCPIP_ReceiveMethodBlock", ERR_Error, ERR_Administrator, "Failed to handle receive block.\n");
    return 0;
  }
  return 1;
}

// A whole block that the poller thread cut from a connection's stream and that waits for the
// window thread, with the buffer it lies in.
struct CutBlock {
  uint64_t connection;
  uint8_t *buffer;
  uint32_t size;
  uint32_t capacity;
};

// The cut blocks in the order they were cut, one window message posted for each; under the host
// list's lock.
std::deque<CutBlock> cutBlocks;
uint32_t cutBytes = 0;

bool CutBlockWaits(uint64_t connection) {
  return std::any_of(cutBlocks.begin(), cutBlocks.end(),
                     [connection](const CutBlock &cut) { return cut.connection == connection; });
}

// How far the poller thread may read ahead of the window thread: a stream that gets further ahead
// is left to the window thread's reads, one block per read event, at the pace it hands them in
// (the peer waits for room meanwhile, as it would without the poller thread's reading).
constexpr uint32_t CutBlocksMost = 64;
constexpr uint32_t CutBytesMost = 1u << 20;
// The most blocks one call of the reader takes off a stream; the rest make the next call.
constexpr uint32_t BlocksPerRead = 64;

// Grows the buffer as Grow does, without a report: a block that the poller thread finds no room for
// is left to the window thread, which reports it.
bool GrowQuietly(WINTCPIP_HostRecord *host, uint32_t size) {
  if (host->capacity >= size) return true;
  uint8_t *grown = static_cast<uint8_t *>(MEM_GetMemQuiet(size));
  if (grown == nullptr) return false;
  if (host->receiveBuffer != nullptr) {
    memcpy(grown, host->receiveBuffer, host->received);
    MEM_FreeMem(&host->receiveBuffer);
  }
  host->receiveBuffer = grown;
  host->capacity = size;
  return true;
}

// What the receives of the poller thread found: all the bytes asked for, fewer because no more
// wait now, or the end of the stream (or its failure) after whatever bytes came before it.
enum class Taken { Bytes, None, Ended };

// Receives up to wanted bytes of the current block into the record's buffer. A receive that comes
// short is followed by another until none waits: an end of the stream that is already there
// behind a piece of a block is found now, not left for a close event that would drop the piece
// unreported.
Taken TakeBytes(PLAT_Socket socket, WINTCPIP_HostRecord *host, uint32_t wanted) {
  while (wanted > 0) {
    const int32_t got = PLAT_Receive(socket, host->receiveBuffer + host->received, wanted);
    if (got <= 0) return got < 0 && PLAT_GetSocketError() == PLAT_NetWouldBlock ? Taken::None : Taken::Ended;
    host->received += static_cast<uint32_t>(got);
    wanted -= static_cast<uint32_t>(got);
  }
  return Taken::Bytes;
}

// The whole block in the record's buffer, on the poller thread: an answer that a waiting call takes
// goes to it at once (no handler runs for it), when no earlier block of the connection still waits
// for the window thread; any other block leaves the record to wait for the window thread, which
// a message tells. False when it could not be posted.
bool Deliver(WINTCPIP_HostRecord *host, PLAT_Window window, uint32_t size) {
  host->received = 0;
  host->headerPending = 1;
  auto *block = reinterpret_cast<OBJSYS_MethodBlock *>(host->receiveBuffer);
  if ((block->flags & OBJSYS_BlockAnswer) && !CutBlockWaits(host->connection)) {
    OBJSYS_ObjectIdClass source = wintcpip::MachineId(*host);
    if (OBJSYS_ReceiveAwaitedAnswerOn(&source, block, size, WINTCPIP_Channel, host->connection)) {
      host->bytesReceived += size;
      host->blocksReceived++;
      return true;
    }
  }
  cutBlocks.push_back(CutBlock{host->connection, host->receiveBuffer, size, host->capacity});
  cutBytes += size;
  host->receiveBuffer = nullptr;
  host->capacity = 0;
  if (PLAT_PostMessage(window, WINTCPIP_BlockMessage, static_cast<uintptr_t>(static_cast<uint32_t>(host->socket)),
                       0))
    return true;
  // No window to hand it to: the block goes back as if it had not been cut.
  const CutBlock cut = cutBlocks.back();
  cutBlocks.pop_back();
  cutBytes -= cut.size;
  host->receiveBuffer = cut.buffer;
  host->capacity = cut.capacity;
  host->received = size;
  host->headerPending = 0;
  return false;
}

// WINTCPIP_ReadBlocks with the host list's lock held. A receive that comes short means that no more
// bytes wait now. The end of the stream is left alone between two blocks (the close event tells
// it); inside a block, and where a receive failed, the window thread's receive meets it and
// reports it.
uint32_t ReadHeld(PLAT_Socket socket, uint32_t broken) {
  const PLAT_Window window = WINTCPIP_Window;
  WINTCPIP_HostGuard guard(WINTCPIP_HostList, "WINTCPIP_ReadBlocks");
  WINTCPIP_HostRecord *host = wintcpip::PeekHostBySocket(&guard, socket);
  if (host == nullptr || window == 0) return PLAT_ReaderDecline;
  for (uint32_t blocks = 0; blocks < BlocksPerRead; blocks++) {
    if (cutBlocks.size() >= CutBlocksMost || cutBytes >= CutBytesMost) return PLAT_ReaderDecline;
    if (host->headerPending) {
      if (!GrowQuietly(host, OBJSYS_BlockHeaderSize)) return PLAT_ReaderDecline;
      // The end of the stream after a piece of a header is met by the window thread's receive;
      // between two blocks it is left to the close event.
      if (TakeBytes(socket, host, OBJSYS_BlockHeaderSize - host->received) == Taken::Ended && host->received != 0)
        return PLAT_ReaderDecline;
      if (host->received < OBJSYS_BlockHeaderSize) break;
      const uint32_t length = PayloadLength(host->receiveBuffer);
      if (length > WINTCPIP_MaxPayload || !GrowQuietly(host, OBJSYS_BlockHeaderSize + length))
        return PLAT_ReaderDecline;
      host->headerPending = 0;
    }
    const uint32_t size = OBJSYS_BlockHeaderSize + PayloadLength(host->receiveBuffer);
    if (host->received < size && TakeBytes(socket, host, size - host->received) == Taken::Ended)
      return PLAT_ReaderDecline;
    if (host->received < size) break;
    if (!Deliver(host, window, size)) return PLAT_ReaderDecline;
  }
  // A stream that ended or broke inside a block: the window thread's receive meets the end.
  if (broken && (!host->headerPending || host->received != 0)) return PLAT_ReaderDecline;
  return PLAT_ReaderDone;
}

}  // namespace

uint32_t WINTCPIP_ReadBlocks(PLAT_Socket socket, uint32_t broken) {
  WINTCPIP_HostListClass *list = WINTCPIP_HostList;
  if (list == nullptr) return PLAT_ReaderDecline;
  // While another thread holds the list (a handler runs, a block goes out), the read event goes to
  // the window thread as ever: this thread never waits for a handler.
  SYNC_CriticalSection *section = &list->Lock.Section;
  if (!SYNC_TryEnterCriticalSection(section)) return PLAT_ReaderDecline;
  const uint32_t result = ReadHeld(socket, broken);
  SYNC_LeaveCriticalSectionDefine(section, "WINTCPIP_ReadBlocks");
  return result;
}

uint32_t WINTCPIP_HandInBlock() {
  if (WINTCPIP_HostList == nullptr) return 1;
  WINTCPIP_HostGuard guard(WINTCPIP_HostList, "WINTCPIP_ReceiveMethodBlock");
  if (cutBlocks.empty()) return 1;
  const CutBlock cut = cutBlocks.front();
  cutBlocks.pop_front();
  cutBytes -= cut.size;
  WINTCPIP_HostRecord *host = PeekHostByConnection(&guard, cut.connection);
  if (host == nullptr) {
    // The connection closed meanwhile: its blocks go with it.
    uint8_t *buffer = cut.buffer;
    MEM_FreeMem(&buffer);
    return 1;
  }
  return HandOver(&guard, host, cut.buffer, cut.size, cut.capacity);
}

void wintcpip::DropCutBlocks() {
  for (CutBlock &cut : cutBlocks) MEM_FreeMem(&cut.buffer);
  cutBlocks.clear();
  cutBytes = 0;
}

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
  uint8_t *block = host->receiveBuffer;
  const uint32_t capacity = host->capacity;
  host->receiveBuffer = nullptr;
  host->capacity = 0;
  host->received = 0;
  host->headerPending = 1;
  return HandOver(&guard, host, block, size, capacity);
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
