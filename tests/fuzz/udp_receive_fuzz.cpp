// Fuzz target: the UDP driver's receive step, fed one or several datagrams of arbitrary bytes through a datagram socket
// pair. Every block it hands to the object system is recorded by the security check (which then refuses it), and must
// be what a plain walk of each datagram finds: its whole blocks from the start, in order, up to the first that is cut.
// Empty datagrams are dropped, and the socket is empty when the steps end.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "modules/objsys/transfer/transfer.h"
#include "modules/winudpip/winudpip.h"
#include "fuzz/quiet_machine.h"
#include "remote/machine_fixture.h"

namespace {

std::vector<std::string> handed;

uint32_t RecordAndRefuse(OBJSYS_MethodBlock *block, uint32_t, OBJSYS_ObjectIdClass *source, uint32_t *) {
  if (source->driver != WINUDPIP_DriverId || source->addressHalf != 0) __builtin_trap();
  handed.emplace_back(reinterpret_cast<const char *>(block), OBJSYS_BlockHeaderSize + block->length);
  return 0;
}

// Machine "A" with messages off at every level (each would be written to the log file), in a
// directory of its own that goes when the run ends; the recording check in place of its own.
void Start() {
  fuzz_machine::StartQuietMachine("fuzz_udp_receive");
  OBJSYS_SetSecurityCheckHook(RecordAndRefuse);
}

// The blocks a plain walk of one datagram finds.
void Walk(const std::string &datagram, std::vector<std::string> *blocks) {
  size_t at = 0;
  while (datagram.size() - at >= OBJSYS_BlockHeaderSize) {
    uint32_t length;
    memcpy(&length, datagram.data() + at + 4, 4);
    if (datagram.size() - at - OBJSYS_BlockHeaderSize < length) return;
    std::string block = datagram.substr(at, OBJSYS_BlockHeaderSize + length);
    // A block for "the Root" reaches the check naming this machine's Root.
    uint32_t target;
    memcpy(&target, block.data() + offsetof(OBJSYS_MethodBlock, target), 4);
    if (target == OBJSYS_HandleRoot) {
      target = OBJSYS_GetRootHandle();
      memcpy(block.data() + offsetof(OBJSYS_MethodBlock, target), &target, 4);
    }
    blocks->push_back(block);
    at += OBJSYS_BlockHeaderSize + length;
  }
}

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool started = (Start(), true);
  (void)started;
  if (size < 1 || size > 60000) return 0;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  // The first byte chooses the cuts: datagrams of 0 to 255 bytes, the rest in the last one.
  uint32_t state = data[0] * 2654435761u + 1;
  const uint8_t *bytes = data + 1;
  const size_t length = size - 1;
  std::vector<std::string> expected;
  size_t sent = 0;
  for (size_t at = 0; at <= length;) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    const size_t piece = (state & 3) == 0 ? length - at : std::min<size_t>(state % 256, length - at);
    const std::string datagram(reinterpret_cast<const char *>(bytes + at), piece);
    if (send(fds[1], datagram.data(), datagram.size(), 0) != static_cast<ssize_t>(datagram.size())) break;
    Walk(datagram, &expected);
    sent++;
    at += piece;
    if (at == length) break;
  }
  handed.clear();
  // One step per datagram; empty ones are taken off together with the next.
  for (size_t step = 0; step < sent; step++) WINUDPIP_ReceiveMethodBlock(fds[0]);
  uint32_t left = 0;
  Check(PLAT_PeekDatagramSize(fds[0], &left) != 0 && PLAT_GetSocketError() == PLAT_NetWouldBlock);
  Check(handed == expected);
  close(fds[0]);
  close(fds[1]);
  return 0;
}
