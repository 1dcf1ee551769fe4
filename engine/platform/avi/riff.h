// The RIFF chunks of an AVI file as both halves of the unit walk them: little-endian words and the search for a chunk
// among its siblings.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>

inline uint32_t PLAT_RiffLe32(const uint8_t *bytes) {
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// The chunk with the id (and the list type for "LIST") among the chunks from offset to end: its body's offset and
// size. At most 4096 chunks are looked at.
inline bool PLAT_RiffFindChunk(std::FILE *file, long offset, long end, const char *id, const char *listType, long *body,
                               uint32_t *size) {
  uint8_t header[12];
  for (int steps = 0; offset + 8 <= end && steps < 4096; steps++) {
    if (std::fseek(file, offset, SEEK_SET) != 0 || std::fread(header, 1, 12, file) < 8) return false;
    const uint32_t chunkSize = PLAT_RiffLe32(header + 4);
    if (std::memcmp(header, id, 4) == 0 && (listType == nullptr || std::memcmp(header + 8, listType, 4) == 0)) {
      *body = offset + 8;
      *size = chunkSize;
      return true;
    }
    offset += 8 + static_cast<long>(chunkSize) + (chunkSize & 1);
  }
  return false;
}
