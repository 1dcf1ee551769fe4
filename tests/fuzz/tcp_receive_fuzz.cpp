// Fuzz target: the TCP driver's receive state machine, fed arbitrary bytes in arbitrary pieces through a socket pair.
// After each input the connection's counters and its block under way must be what a plain reading of the bytes finds,
// and a connection whose stream states a block above the limit must be closed.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "modules/wintcpip/wintcpip.h"
#include "fuzz/quiet_machine.h"
#include "remote/machine_fixture.h"

namespace {

// Machine "A" with messages off at every level (each would be written to the log file), remote
// access closed (every block is refused after it was cut from the stream) and the driver's
// host list, in a directory of its own that goes when the run ends.
void Start() {
  fuzz_machine::StartQuietMachine("fuzz_tcp_receive");
  OBJSYS_SetPassword(nullptr);
  WINTCPIP_HostList = new WINTCPIP_HostListClass();
}

// What a plain reading of the stream finds: whole blocks and their bytes, the bytes of the
// block under way, and whether a header states a payload above the limit.
struct Reading {
  uint32_t blocks = 0, bytes = 0, left = 0;
  bool tooLarge = false;
};

Reading Read(const uint8_t *stream, size_t size) {
  Reading reading;
  size_t at = 0;
  while (size - at >= OBJSYS_BlockHeaderSize) {
    uint32_t length;
    memcpy(&length, stream + at + 4, 4);
    if (length > WINTCPIP_MaxPayload) {
      reading.tooLarge = true;
      return reading;
    }
    if (size - at < OBJSYS_BlockHeaderSize + length) break;
    reading.blocks++;
    reading.bytes += OBJSYS_BlockHeaderSize + length;
    at += OBJSYS_BlockHeaderSize + length;
  }
  reading.left = static_cast<uint32_t>(size - at);
  return reading;
}

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool started = (Start(), true);
  (void)started;
  if (size < 1) return 0;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  WINTCPIP_HostRecord record{};
  record.state = WINTCPIP_StateAccepted;
  record.socket = fds[0];
  record.remoteAddress.Family = PLAT_AddressFamilyInet;
  record.remoteAddress.Address = testdriver::Address(2);
  record.headerPending = 1;
  {
    WINTCPIP_HostGuard guard(WINTCPIP_HostList, "fuzz");
    guard.Append(record);
  }
  // The first byte chooses the pieces: their sizes, 1 to 64 bytes, follow from it.
  uint32_t state = data[0] * 2654435761u + 1;
  const uint8_t *stream = data + 1;
  const size_t length = size - 1;
  bool listed = true;
  for (size_t at = 0; at < length && listed;) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    const size_t piece = std::min<size_t>(1 + state % 64, length - at);
    if (write(fds[1], stream + at, piece) != static_cast<ssize_t>(piece)) break;
    at += piece;
    // Read events until the piece is taken in (each one takes at least one byte).
    for (uint32_t pending = 1; listed && pending > 0;) {
      WINTCPIP_ReceiveMethodBlock(0, fds[0]);
      WINTCPIP_HostGuard guard(WINTCPIP_HostList, "fuzz");
      listed = WINTCPIP_FindHostBySocket(&guard, fds[0]) != nullptr;
      if (listed && PLAT_GetPendingBytes(fds[0], &pending) != 0) pending = 0;
    }
  }
  const Reading expected = Read(stream, length);
  WINTCPIP_HostGuard guard(WINTCPIP_HostList, "fuzz");
  WINTCPIP_HostRecord *host = WINTCPIP_FindHostBySocket(&guard, fds[0]);
  Check((host == nullptr) == expected.tooLarge);
  if (host != nullptr) {
    Check(host->blocksReceived == expected.blocks);
    Check(host->bytesReceived == expected.bytes);
    Check(host->received == expected.left);
    Check(host->headerPending == (expected.left < OBJSYS_BlockHeaderSize ? 1u : 0u));
    WINTCPIP_Disconnect(&guard, 0, 0, host);
  }
  close(fds[1]);
  return 0;
}
