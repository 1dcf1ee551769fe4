// Sorted queues: entries kept in ascending order of a 32-bit key, and of a text's hash with
// collision chains; neither has a lock of its own.
#pragma once
#include <cstdint>
#include "kernel/memory/contain/contain.h"

// Sorted queue keyed by a 32-bit number; the payload is stored by value.
template <class T>
class MEM_SprQueueClass {
  static_assert(std::is_trivially_copyable_v<T>, "containers copy elements byte for byte");

 public:
  struct Entry {
    uint32_t Key;
    T Payload;
  };

  uint32_t Count = 0;
  uint32_t Keep = 0;
  Entry *Data = nullptr;
  uint32_t Capacity = 0;

  MEM_SprQueueClass() = default;
  ~MEM_SprQueueClass() {
    if (!Keep) Release();
  }
  MEM_SprQueueClass(const MEM_SprQueueClass &) = delete;
  MEM_SprQueueClass &operator=(const MEM_SprQueueClass &) = delete;

  void Release() {
    MEM_ContainRelease((void **)&Data, &Capacity);
    Count = 0;
  }
  // Places the entry before every entry whose key is not smaller.
  uint32_t Insert(uint32_t key, const T &payload) {
    if (!MEM_ContainGrow((void **)&Data, &Capacity, Count, (uint32_t)sizeof(Entry))) return 0;
    uint32_t lo = 0, hi = Count;
    while (lo < hi) {
      uint32_t mid = lo + (hi - lo) / 2;
      if (Data[mid].Key < key)
        lo = mid + 1;
      else
        hi = mid;
    }
    if (lo < Count) MEM_MemMove(&Data[lo + 1], &Data[lo], (Count - lo) * (uint32_t)sizeof(Entry));
    Data[lo].Key = key;
    MEM_MemCopy(&Data[lo].Payload, &payload, (uint32_t)sizeof(T));
    Count++;
    return 1;
  }
  // Binary search between two inclusive indexes (callers pass 0 and Count - 1).
  T *Find(uint32_t key, int32_t first, int32_t last) const {
    int32_t lo = first, hi = last;
    if (lo < 0 || hi >= (int32_t)Count) return nullptr;
    while (lo <= hi) {
      int32_t mid = (int32_t)(((int64_t)lo + hi) / 2);
      if (Data[mid].Key == key) return &Data[mid].Payload;
      if (key > Data[mid].Key)
        lo = mid + 1;
      else
        hi = mid - 1;
    }
    return nullptr;
  }
  T *Find(uint32_t key) const { return Find(key, 0, (int32_t)Count - 1); }
};

// Hash function of a text queue or table: (key bytes, length) -> hash.
typedef uint32_t (*MEM_HashFunction)(const void *key, uint32_t length);

// Sorted queue keyed by a text's hash; one array entry per distinct hash, further keys of the
// same hash in a chain behind it, the newest first. The value is pointer-wide so that it can
// carry an address.
class MEM_HprQueueClass {
 public:
  struct Entry {
    uint32_t Hash;
    char *Key;        // own copy, terminating zero included
    uint32_t Length;  // key length, terminating zero included
    Entry *Next;      // next entry of the collision chain
    uintptr_t Value;
  };

  uint32_t Count = 0;  // entries in the array
  uint32_t Keep = 0;
  uint32_t ChainedCount = 0;  // entries in collision chains
  Entry *Data = nullptr;
  MEM_HashFunction HashFunction;
  uint32_t Capacity = 0;

  explicit MEM_HprQueueClass(MEM_HashFunction hashFunction) : HashFunction(hashFunction) {}
  ~MEM_HprQueueClass();
  MEM_HprQueueClass(const MEM_HprQueueClass &) = delete;
  MEM_HprQueueClass &operator=(const MEM_HprQueueClass &) = delete;

  // Frees every key copy, every chain and the array.
  void Release();
  uint32_t Insert(const char *key, uint32_t length, uintptr_t value);
  uint32_t Add(const char *key, uint32_t length, uintptr_t value) { return Insert(key, length, value); }
  // Takes the entry of the key out, an array entry or one of a chain, and frees its key copy
  // (the value stays the caller's): an array entry with a chain gives its place to the first
  // entry of the chain, one without a chain leaves the array, the later entries moving down.
  // 1 when the key was there, 0 (and no change) otherwise.
  uint32_t Remove(const char *key, uint32_t length);
  // Binary search by hash between two inclusive indexes, then the first entry of the chain
  // whose key bytes equal the text; the value's address or null.
  uintptr_t *Find(const char *key, uint32_t length, uint32_t hash, int32_t first, int32_t last) const;
  uintptr_t *Find(const char *key, uint32_t length) const;
  // Frees the rest of the chain, then the entry's key copy, then the entry.
  void FreeChain(Entry *entry);
};
