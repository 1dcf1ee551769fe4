// Hash table with byte keys, generations and automatic growth.
#include "kernel/memory/table/table.h"
#include <cmath>
#include <cstring>

static uint32_t MEM_HTableRound(double value) {
  double rounded = std::floor(value + 0.5);
  if (rounded <= 0) return 0;
  if (rounded >= 4294967295.0) return 0xFFFFFFFFu;
  return (uint32_t)rounded;
}

MEM_HTableCore::MEM_HTableCore(uint32_t bucketCount, float growFactor, float shrinkFactor,
                               MEM_HashFunction hashFunction, uint32_t valueSize)
    : GrowFactor(growFactor), ShrinkFactor(shrinkFactor), HashFunction(hashFunction), ValueSize(valueSize) {
  Resize(bucketCount ? bucketCount : 1);
}

// The multiplier of the text hash: odd, with its bits spread over the whole word.
static const uint32_t MEM_HTableMultiplier = 0x01000193u * 0x9E3779B1u | 1u;

uint32_t MEM_HTableClass_HashString(const void *key, uint32_t length) {
  const int8_t *bytes = static_cast<const int8_t *>(key);
  uint32_t hash = 1;
  for (uint32_t i = 0; i < length; i++) hash = (hash + (uint32_t)(int32_t)bytes[i]) * MEM_HTableMultiplier;
  return hash;
}

MEM_HTableCore::~MEM_HTableCore() {
  if (Borrowed) return;
  Clear();
  if (Buckets) MEM_FreeMem(&Buckets);
}

void MEM_HTableCore::Clear() {
  for (uint32_t i = 0; i < BucketCount; i++) {
    while (MEM_HTableEntry *entry = Buckets[i]) {
      Buckets[i] = entry->Next;
      if (entry->Key) MEM_FreeMem(&entry->Key);
      MEM_FreeMem(&entry);
    }
  }
  EntryCount = 0;
  LiveCount = 0;
}

// The link in front of the first entry whose hash is not greater than the given one.
static MEM_HTableEntry **MEM_HTablePlace(MEM_HTableEntry **link, uint32_t hash) {
  while (*link && (*link)->Hash > hash) link = &(*link)->Next;
  return link;
}

// The link behind the entries of an equal hash, where a new entry of that hash goes; equal
// is set when there are such entries.
static MEM_HTableEntry **MEM_HTablePlaceAfterEqual(MEM_HTableEntry **link, uint32_t hash, bool *equal) {
  link = MEM_HTablePlace(link, hash);
  *equal = false;
  while (*link && (*link)->Hash == hash) {
    *equal = true;
    link = &(*link)->Next;
  }
  return link;
}

uint32_t MEM_HTableCore::Resize(uint32_t bucketCount) {
  if (bucketCount == 0) bucketCount = 1;
  MEM_HTableEntry **buckets =
      (MEM_HTableEntry **)MEM_ContainGetZeroed(bucketCount, (uint32_t)sizeof(MEM_HTableEntry *));
  if (!buckets) return 0;
  // The statistics are counted anew as the entries move in, old buckets in order, each chain
  // from its front; an entry goes behind those of an equal hash.
  FirstProbes = 0;
  SecondProbes = 0;
  for (uint32_t i = 0; i < BucketCount; i++) {
    while (MEM_HTableEntry *entry = Buckets[i]) {
      Buckets[i] = entry->Next;
      MEM_HTableEntry **head = &buckets[entry->Hash % bucketCount];
      if (*head) FirstProbes++;
      bool equal = false;
      MEM_HTableEntry **link = MEM_HTablePlaceAfterEqual(head, entry->Hash, &equal);
      if (equal) SecondProbes++;
      entry->Next = *link;
      *link = entry;
    }
  }
  if (Buckets) MEM_FreeMem(&Buckets);
  Buckets = buckets;
  BucketCount = bucketCount;
  GrowThreshold = MEM_HTableRound((double)bucketCount * GrowFactor);
  ShrinkThreshold = MEM_HTableRound((double)bucketCount * ShrinkFactor);
  return 1;
}

MEM_HTableEntry *MEM_HTableCore::Find(const void *key, uint32_t length) const {
  if (!BucketCount) return nullptr;
  uint32_t hash = HashFunction(key, length);
  for (MEM_HTableEntry *entry = Buckets[hash % BucketCount]; entry && entry->Hash >= hash; entry = entry->Next)
    if (entry->Hash == hash && entry->Length == length && (length == 0 || std::memcmp(entry->Key, key, length) == 0))
      return entry;
  return nullptr;
}

uint32_t MEM_HTableCore::Remove(const void *key, uint32_t length) {
  MEM_HTableEntry *entry = Find(key, length);
  if (!entry || entry->Generation != Generation) return 0;
  entry->Generation--;
  if (LiveCount) LiveCount--;
  ModificationCount++;
  return 1;
}

uint32_t MEM_HTableCore::SetBytes(const void *key, uint32_t length, const void *value, MEM_HTableEntry **entry) {
  if (entry && *entry) {
    std::memcpy(ValueOf(*entry), value, ValueSize);
    (*entry)->Generation = Generation;
    ModificationCount++;
    return 1;
  }
  return AddBytes(key, length, value, entry);
}

uint32_t MEM_HTableCore::AddBytes(const void *key, uint32_t length, const void *value, MEM_HTableEntry **entry) {
  if (EntryCount >= GrowThreshold || !BucketCount) {
    uint32_t grown = MEM_HTableRound(2.0 * (double)EntryCount / ((double)GrowFactor + (double)ShrinkFactor));
    if (grown <= BucketCount && BucketCount) grown = BucketCount + 1;
    if (!Resize(grown) && !BucketCount) return 0;
  }
  uint32_t hash = HashFunction(key, length);
  MEM_HTableEntry **link = &Buckets[hash % BucketCount];
  if (*link) FirstProbes++;
  link = MEM_HTablePlace(link, hash);
  bool equalRun = false;
  for (MEM_HTableEntry **probe = link; *probe && (*probe)->Hash == hash; probe = &(*probe)->Next) {
    equalRun = true;
    MEM_HTableEntry *found = *probe;
    if (found->Length == length && (length == 0 || std::memcmp(found->Key, key, length) == 0)) {
      if (found->Generation == Generation) return 0;
      // A removed entry, or one of an older generation, is revived with the new value.
      MEM_HTableEntry *known = found;
      SetBytes(key, length, value, &known);
      LiveCount++;
      if (entry) *entry = found;
      return 1;
    }
    link = &(*probe)->Next;
  }
  if (equalRun) SecondProbes++;
  MEM_HTableEntry *created = (MEM_HTableEntry *)MEM_GetMem(MEM_HTableValueOffset + ValueSize);
  if (!created) return 0;
  uint8_t *copy = (uint8_t *)MEM_GetMem(length ? length : 1);
  if (!copy) {
    MEM_FreeMem(&created);
    return 0;
  }
  if (length) std::memcpy(copy, key, length);
  created->Hash = hash;
  created->Generation = Generation;
  created->Key = copy;
  created->Length = length;
  std::memcpy(ValueOf(created), value, ValueSize);
  created->Next = *link;
  *link = created;
  ModificationCount++;
  EntryCount++;
  LiveCount++;
  if (entry) *entry = created;
  return 1;
}
