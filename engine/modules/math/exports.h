// The maths module's export table: every exported function by name, in the module's order.
#pragma once
#include <cstdint>

struct MTH_ExportEntry {
  const char *name;
  void *address;
};

extern const MTH_ExportEntry MTH_ExportTable[];
extern const uint32_t MTH_ExportCount;
