// A client of the engine's interface pipe, as a program of the same user writes one: blocks of
// the 23-byte header and their payload out, the engine's blocks in.
#pragma once
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "modules/intrface/intrface.h"
#include "modules/objsys/block/block.h"
#include "platform/pipe/pipe.h"

namespace pipe_client {

// Opens the engine's pipe while the engine starts: one try every 50 ms, at most attempts tries
// (fewer once stop reads true). The descriptor, or -1.
inline int Open(int attempts, const std::atomic<bool> *stop = nullptr) {
  int fd = -1;
  for (int i = 0; i < attempts && fd < 0 && !(stop && *stop); i++) {
    fd = PLAT_OpenPipeClient(INTERFACE_PipeName);
    if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return fd;
}

// Exactly count bytes within the time; fewer when it ran out or the engine closed the pipe.
inline std::string ReadBytes(int fd, size_t count, int milliseconds = 20000) {
  std::string bytes;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (bytes.size() < count && std::chrono::steady_clock::now() < end) {
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, 100) != 1) continue;
    char buffer[4096];
    const ssize_t got = recv(fd, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
    if (got <= 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  return bytes;
}

// A block as a client writes it.
inline std::string Block(const char *method, const std::string &payload, uint8_t flags = OBJSYS_LevelUser,
                         uint32_t syncId = 0, uint32_t target = 0, uint32_t source = 0) {
  OBJSYS_MethodBlock header{};
  header.nameHash = OBJSYS_GetHashCode(method, static_cast<uint32_t>(std::strlen(method)));
  header.length = static_cast<uint32_t>(payload.size());
  header.syncId = syncId;
  header.target = target;
  header.source = source;
  header.flags = flags;
  return std::string(reinterpret_cast<const char *>(&header), sizeof header) + payload;
}

// Writes a call of the interface object at the user level (the text with its terminator) and
// reads blocks until the one that answers it, skipping any other the engine sends, at most
// maxBlocks; false when none came. The answer's header and payload go where asked.
inline bool Call(int fd, const char *method, const std::string &text, OBJSYS_MethodBlock *answer = nullptr,
                 std::string *answerPayload = nullptr, int maxBlocks = 1 << 20) {
  const std::string block = Block(method, text + '\0');
  if (send(fd, block.data(), block.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(block.size())) return false;
  OBJSYS_MethodBlock header{};
  for (int blocks = 0; blocks < maxBlocks; blocks++) {
    const std::string head = ReadBytes(fd, sizeof header);
    if (head.size() != sizeof header) return false;
    std::memcpy(&header, head.data(), sizeof header);
    const std::string payload = ReadBytes(fd, header.length);
    if (payload.size() != header.length) return false;
    if (!(header.flags & OBJSYS_BlockAnswer)) continue;
    if (answer) *answer = header;
    if (answerPayload) *answerPayload = payload;
    return true;
  }
  return false;
}

}  // namespace pipe_client
