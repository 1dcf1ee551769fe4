// The handle table: opaque 32-bit handles for records that a 32-bit field must name.
#pragma once
#include <cstdint>

struct OBJSYS_ObjectRecord;

// A handle holds a slot number (low 20 bits, never 0) and the slot's generation (high 12
// bits). It is never 0 and never 0xFFFFFFFF. Releasing a handle bumps its slot's generation,
// so the old handle, and any value that was never handed out, looks up to null. A slot whose
// generation would wrap round is retired, so a stale handle can never name a later record.
// Every function is safe to call from any thread.
class OBJSYS_HandleTable {
 public:
  OBJSYS_HandleTable();
  ~OBJSYS_HandleTable();
  OBJSYS_HandleTable(const OBJSYS_HandleTable &) = delete;
  OBJSYS_HandleTable &operator=(const OBJSYS_HandleTable &) = delete;

  // A new handle for the pointer (not null); 0 when the pointer is null or the table is full.
  uint32_t Register(void *pointer);
  // The pointer registered under the handle; null for 0, 0xFFFFFFFF, stale or forged handles.
  void *Lookup(uint32_t handle) const;
  // Frees the handle; 1 when it was live, else 0 and nothing changes.
  uint32_t Release(uint32_t handle);
  // The number of live handles.
  uint32_t Count() const;

 private:
  struct Impl;
  Impl *impl_;
};

// The process-wide table of object records. Every step from an object handle to an object
// goes through OBJSYS_LookupObjectHandle.
uint32_t OBJSYS_RegisterObjectHandle(OBJSYS_ObjectRecord *object);
// The object of the handle; 0xFFFFFFFF gives the Root; null when the handle names no object.
OBJSYS_ObjectRecord *OBJSYS_LookupObjectHandle(uint32_t handle);
uint32_t OBJSYS_ReleaseObjectHandle(uint32_t handle);
