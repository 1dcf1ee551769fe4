// Object ids: the 12-byte name of one object on one machine, the same bytes in memory and on the wire.
#pragma once
#include <cstddef>
#include <cstdint>

struct OBJSYS_ObjectRecord;

// Driver ids and handles with a meaning of their own.
enum : uint32_t {
  OBJSYS_DriverNone = 0,        // an unset id
  OBJSYS_DriverLocal = 0xFFFF,  // the object lives on this machine
  OBJSYS_HandleNone = 0,
  OBJSYS_HandleRoot = 0xFFFFFFFF  // the Root object of the machine that reads the id
};

#pragma pack(push, 1)
// The 6-byte machine address: its meaning belongs to the transfer driver.
struct OBJSYS_MachineAddress {
  uint32_t word;
  uint16_t half;
};

// Offsets 0 driver id, 2 address word, 6 address half-word, 8 handle; little-endian.
struct OBJSYS_ObjectIdClass {
  uint16_t driver;
  uint32_t addressWord;
  uint16_t addressHalf;
  uint32_t handle;
};
#pragma pack(pop)

static_assert(sizeof(OBJSYS_MachineAddress) == 6);
static_assert(sizeof(OBJSYS_ObjectIdClass) == 12);
static_assert(offsetof(OBJSYS_ObjectIdClass, addressWord) == 2);
static_assert(offsetof(OBJSYS_ObjectIdClass, addressHalf) == 6);
static_assert(offsetof(OBJSYS_ObjectIdClass, handle) == 8);

// The handle of this machine's Root object, 0 while there is none. The object tree sets it when
// the Root is made and clears it when the Root is deleted.
uint32_t OBJSYS_GetRootHandle();
void OBJSYS_SetRootHandle(uint32_t handle);
// The Root object's record, null while there is none.
OBJSYS_ObjectRecord *OBJSYS_GetRootBaseObject();

// 0xFFFFFFFF stands for the Root: replaced by the Root's handle (0 while there is none).
inline uint32_t OBJSYS_ResolveRootHandle(uint32_t handle) {
  return handle == OBJSYS_HandleRoot ? OBJSYS_GetRootHandle() : handle;
}

// An unset id: all 12 bytes 0.
inline OBJSYS_ObjectIdClass OBJSYS_ClearObjectId() { return OBJSYS_ObjectIdClass{0, 0, 0, 0}; }

// The local id of the object with the given handle (0xFFFFFFFF: the Root's handle).
inline OBJSYS_ObjectIdClass OBJSYS_MakeLocalObjectId(uint32_t handle) {
  return OBJSYS_ObjectIdClass{OBJSYS_DriverLocal, 0, 0, OBJSYS_ResolveRootHandle(handle)};
}

// A copy; only the Root's stand-in handle is replaced.
inline OBJSYS_ObjectIdClass OBJSYS_CopyObjectId(const OBJSYS_ObjectIdClass &other) {
  OBJSYS_ObjectIdClass id = other;
  id.handle = OBJSYS_ResolveRootHandle(other.handle);
  return id;
}

// Ids from their parts; nothing is replaced.
inline OBJSYS_ObjectIdClass OBJSYS_InitObjectId(uint16_t driver, const OBJSYS_MachineAddress &address,
                                                uint32_t handle) {
  return OBJSYS_ObjectIdClass{driver, address.word, address.half, handle};
}
inline OBJSYS_ObjectIdClass OBJSYS_InitObjectIdParts(uint16_t driver, uint32_t addressWord, uint16_t addressHalf,
                                                     uint32_t handle) {
  return OBJSYS_ObjectIdClass{driver, addressWord, addressHalf, handle};
}

// Makes an existing id the local id of the given handle.
inline void OBJSYS_InitLocalObjectId(OBJSYS_ObjectIdClass *id, uint32_t handle) {
  *id = OBJSYS_MakeLocalObjectId(handle);
}

inline void OBJSYS_SetObjectIdDriver(OBJSYS_ObjectIdClass *id, uint16_t driver) { id->driver = driver; }
inline void OBJSYS_SetObjectIdAddress(OBJSYS_ObjectIdClass *id, uint32_t word, uint16_t half) {
  id->addressWord = word;
  id->addressHalf = half;
}
inline void OBJSYS_SetObjectIdObject(OBJSYS_ObjectIdClass *id, uint32_t handle) { id->handle = handle; }
inline uint16_t OBJSYS_GetObjectIdDriver(const OBJSYS_ObjectIdClass &id) { return id.driver; }

// The local object the id's handle names (0xFFFFFFFF: the Root), through the handle table;
// null for an unset, stale or forged handle.
OBJSYS_ObjectRecord *OBJSYS_GetObjectIdObject(const OBJSYS_ObjectIdClass &id);

inline uint32_t OBJSYS_IsObjectIdValid(const OBJSYS_ObjectIdClass &id) {
  return id.driver != OBJSYS_DriverNone && id.handle != OBJSYS_HandleNone ? 1 : 0;
}
inline uint32_t OBJSYS_IsObjectIdLocal(const OBJSYS_ObjectIdClass &id) {
  return id.driver == OBJSYS_DriverLocal ? 1 : 0;
}
// The same-machine rule: two ids name objects on the same machine when both are local ids, or
// when they carry the same driver id and the same six address bytes. The handle is not compared.
inline uint32_t OBJSYS_IsSameMachine(const OBJSYS_ObjectIdClass &a, const OBJSYS_ObjectIdClass &b) {
  if (OBJSYS_IsObjectIdLocal(a) || OBJSYS_IsObjectIdLocal(b))
    return OBJSYS_IsObjectIdLocal(a) && OBJSYS_IsObjectIdLocal(b);
  return a.driver == b.driver && a.addressWord == b.addressWord && a.addressHalf == b.addressHalf ? 1 : 0;
}
// Clears every field; returns 0.
inline uint32_t OBJSYS_ResetObjectId(OBJSYS_ObjectIdClass *id) {
  *id = OBJSYS_ClearObjectId();
  return 0;
}
