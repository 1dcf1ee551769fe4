// Hash table with byte keys, generations and automatic growth; no lock of its own.
#pragma once
#include <cstdint>
#include "kernel/memory/contain/contain.h"
#include "kernel/memory/queue/queue.h"

// An entry; its value follows the header at MEM_HTableValueOffset.
struct MEM_HTableEntry {
  uint32_t Hash;
  uint32_t Generation;
  MEM_HTableEntry *Next;  // next entry of the chain, which runs in descending hash order
  uint8_t *Key;           // own copy of the key bytes
  uint32_t Length;
};
enum : uint32_t { MEM_HTableValueOffset = (sizeof(MEM_HTableEntry) + 15) & ~15u };

// The kernel's hash function for text keys: h = 1, then for each byte, taken as a signed 8-bit
// value, h = (h + byte) times an odd multiplier, modulo 2^32. Callers pass the terminating zero
// in the length.
uint32_t MEM_HTableClass_HashString(const void *key, uint32_t length);

// The table without its value type; MEM_HTableClass gives it one. An entry is live while its
// generation is the table's; a removed entry keeps its place, key and value and is found by
// Find, and a later Add of its key revives it.
class MEM_HTableCore {
 public:
  uint32_t BucketCount = 0;
  uint32_t ModificationCount = 0;
  uint32_t EntryCount = 0;  // entries stored, live or removed; it drives growth
  MEM_HTableEntry **Buckets = nullptr;
  uint32_t Borrowed = 0;      // set: the table's storage belongs to someone else, the destructor frees nothing
  uint32_t LiveCount = 0;     // entries of the current generation
  uint32_t FirstProbes = 0;   // lookups in a non-empty bucket
  uint32_t SecondProbes = 0;  // runs of equal hashes walked without a match
  uint32_t Generation = 1;
  float GrowFactor;
  float ShrinkFactor;
  uint32_t GrowThreshold = 0;
  uint32_t ShrinkThreshold = 0;
  MEM_HashFunction HashFunction;
  uint32_t ValueSize;

  MEM_HTableCore(uint32_t bucketCount, float growFactor, float shrinkFactor, MEM_HashFunction hashFunction,
                 uint32_t valueSize);
  ~MEM_HTableCore();
  MEM_HTableCore(const MEM_HTableCore &) = delete;
  MEM_HTableCore &operator=(const MEM_HTableCore &) = delete;

  // Frees every entry and its key; the bucket array stays, with its chains emptied.
  void Clear();
  void RemoveAll() { Clear(); }
  // Moves every entry into a new bucket array of the given count (at least 1); 0 when the
  // array cannot be had, the table then stays as it was.
  uint32_t Resize(uint32_t bucketCount);
  // 1 when added or replaced (an older generation's entry of the key), 0 when the key is in
  // the current generation already or memory ran out.
  uint32_t AddBytes(const void *key, uint32_t length, const void *value, MEM_HTableEntry **entry);
  // With a known entry: replaces its value and stamps it; without one: AddBytes.
  uint32_t SetBytes(const void *key, uint32_t length, const void *value, MEM_HTableEntry **entry);
  // The entry of the key, whatever its generation, or null.
  MEM_HTableEntry *Find(const void *key, uint32_t length) const;
  // Removes the live entry of the key by lowering its generation below the table's; the entry
  // stays in its chain. 1 when a live entry was removed, 0 otherwise.
  uint32_t Remove(const void *key, uint32_t length);
  // Makes every stored entry replaceable by Add without freeing any: a new generation.
  void RaiseGeneration() {
    Generation++;
    LiveCount = 0;
  }

  static void *ValueOf(MEM_HTableEntry *entry) { return (uint8_t *)entry + MEM_HTableValueOffset; }
};

template <class T>
class MEM_HTableClass : public MEM_HTableCore {
  static_assert(std::is_trivially_copyable_v<T>, "containers copy elements byte for byte");
  static_assert(alignof(T) <= 16, "value alignment above 16 bytes");

 public:
  MEM_HTableClass(uint32_t bucketCount, float growFactor, float shrinkFactor, MEM_HashFunction hashFunction)
      : MEM_HTableCore(bucketCount, growFactor, shrinkFactor, hashFunction, (uint32_t)sizeof(T)) {}

  uint32_t Add(const void *key, uint32_t length, const T &value, MEM_HTableEntry **entry = nullptr) {
    return AddBytes(key, length, &value, entry);
  }
  uint32_t Set(const void *key, uint32_t length, const T &value, MEM_HTableEntry **entry) {
    return SetBytes(key, length, &value, entry);
  }
  static T *Value(MEM_HTableEntry *entry) { return entry ? (T *)ValueOf(entry) : nullptr; }
  // The same with a text key, its terminating zero counted in the key.
  uint32_t AddString(const char *key, const T &value, MEM_HTableEntry **entry = nullptr) {
    return AddBytes(key, TextLength(key), &value, entry);
  }
  T *FindString(const char *key) const { return Value(Find(key, TextLength(key))); }

 private:
  static uint32_t TextLength(const char *key) {
    uint32_t length = 0;
    while (key[length]) length++;
    return length + 1;
  }
};
