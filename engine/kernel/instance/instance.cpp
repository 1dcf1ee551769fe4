// The instance file "instance.dat": one unsigned 32-bit little-endian instance number.
#include "kernel/kernel.h"
#include "kernel/file/file.h"

uint32_t TOOL_ResetInstance() {
  FILE_Handle *file = FILE_OpenFile("instance.dat", FILE_ModeWrite);
  if (!file) return 0;
  const uint32_t value = 0;
  const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  FILE_WriteBinary(bytes, sizeof(bytes), file);
  FILE_CloseFile(file);
  return 1;
}
