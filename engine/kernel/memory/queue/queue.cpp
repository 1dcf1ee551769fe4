// Sorted queues: the text-hash queue with its collision chains.
#include "kernel/memory/queue/queue.h"
#include <cstring>

// Maps byte keys to pointer-wide values through an array sorted by hash, which is searched by
// halving. Keys that share a hash hang in a chain behind their array entry, so Count is the number
// of distinct hashes and ChainedCount holds the other entries. Insert, Remove and both Find forms
// rely on that order and compare length and bytes once the hash matches. A nonzero Keep stops the
// destructor from releasing the storage.
MEM_HprQueueClass::~MEM_HprQueueClass() {
  if (!Keep) Release();
}

void MEM_HprQueueClass::FreeChain(Entry *entry) {
  // Iterative, so long chains cannot exhaust the stack; the order of freeing stays rest first.
  while (entry) {
    Entry *next = entry->Next;
    if (entry->Key) MEM_FreeMem(&entry->Key);
    MEM_FreeMem(&entry);
    entry = next;
  }
}

void MEM_HprQueueClass::Release() {
  for (uint32_t i = 0; i < Count; i++) {
    FreeChain(Data[i].Next);
    if (Data[i].Key) MEM_FreeMem(&Data[i].Key);
  }
  MEM_ContainRelease((void **)&Data, &Capacity);
  Count = 0;
  ChainedCount = 0;
}

uint32_t MEM_HprQueueClass::Insert(const char *key, uint32_t length, uintptr_t value) {
  uint32_t hash = HashFunction(key, length);
  char *copy = (char *)MEM_GetMem(length ? length : 1);
  if (!copy) return 0;
  if (length) std::memcpy(copy, key, length);
  // Finds the first index whose hash is not smaller. With hashes 10, 20, 30 and a new 25, lo ends
  // at 2, the place that keeps the order.
  uint32_t lo = 0, hi = Count;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (Data[mid].Hash < hash)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < Count && Data[lo].Hash == hash) {
    // The array entry moves into the chain; the new key takes its place, found first.
    Entry *chained = (Entry *)MEM_GetMem((uint32_t)sizeof(Entry));
    if (!chained) {
      MEM_FreeMem(&copy);
      return 0;
    }
    *chained = Data[lo];
    // The copied entry took the old Next along, so the chain continues behind it. An equal key is
    // not looked for: a repeated insert hides the older value until Remove takes the newer one
    // out.
    Data[lo].Next = chained;
    Data[lo].Key = copy;
    Data[lo].Length = length;
    Data[lo].Value = value;
    ChainedCount++;
    return 1;
  }
  if (!MEM_ContainGrow((void **)&Data, &Capacity, Count, (uint32_t)sizeof(Entry))) {
    MEM_FreeMem(&copy);
    return 0;
  }
  if (lo < Count) std::memmove(&Data[lo + 1], &Data[lo], (size_t)(Count - lo) * sizeof(Entry));
  Data[lo] = Entry{hash, copy, length, nullptr, value};
  Count++;
  return 1;
}

uintptr_t *MEM_HprQueueClass::Find(const char *key, uint32_t length, uint32_t hash, int32_t first, int32_t last) const {
  int32_t lo = first, hi = last;
  if (lo < 0 || hi >= (int32_t)Count) return nullptr;
  while (lo <= hi) {
    // The sum is formed in 64 bits, so two large indexes cannot overflow.
    int32_t mid = (int32_t)(((int64_t)lo + hi) / 2);
    if (Data[mid].Hash == hash) {
      for (Entry *entry = &Data[mid]; entry; entry = entry->Next)
        if (entry->Length == length && (length == 0 || std::memcmp(entry->Key, key, length) == 0)) return &entry->Value;
      return nullptr;
    }
    if (hash > Data[mid].Hash)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return nullptr;
}

uintptr_t *MEM_HprQueueClass::Find(const char *key, uint32_t length) const {
  // An empty queue passes -1 as the last index, and the search loop never runs.
  return Find(key, length, HashFunction(key, length), 0, (int32_t)Count - 1);
}

uint32_t MEM_HprQueueClass::Remove(const char *key, uint32_t length) {
  const uint32_t hash = HashFunction(key, length);
  uint32_t lo = 0, hi = Count;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (Data[mid].Hash < hash)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo >= Count || Data[lo].Hash != hash) return 0;
  auto matches = [&](const Entry *entry) {
    return entry->Length == length && (length == 0 || std::memcmp(entry->Key, key, length) == 0);
  };
  Entry *head = &Data[lo];
  if (matches(head)) {
    if (head->Key) MEM_FreeMem(&head->Key);
    if (Entry *chained = head->Next) {
      *head = *chained;
      // Only the emptied entry is freed; its key copy and the rest of its chain now belong to the
      // array entry.
      MEM_FreeMem(&chained);
      ChainedCount--;
    } else {
      if (lo + 1 < Count) std::memmove(&Data[lo], &Data[lo + 1], (size_t)(Count - lo - 1) * sizeof(Entry));
      Count--;
    }
    return 1;
  }
  Entry *before = head;
  while (Entry *entry = before->Next) {
    if (!matches(entry)) {
      before = entry;
      continue;
    }
    before->Next = entry->Next;
    if (entry->Key) MEM_FreeMem(&entry->Key);
    MEM_FreeMem(&entry);
    ChainedCount--;
    return 1;
  }
  return 0;
}
