// Appending to the kernel's containers beside std::vector and std::list, and string-tree and
// hash-table lookups beside std::unordered_map.
#include "kernel/memory/contain/contain.h"
#include "kernel/memory/queue/queue.h"
#include "kernel/memory/table/table.h"
#include "kernel/memory/tree/tree.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Measures two kinds of work. The append, insert and add benchmarks build a container from empty
// inside the timed loop, so growth counts in their figures. The lookup benchmarks fill their table
// once before the loop and time only the searches. SymbolNames gives all three lookups the same
// keys in the same order, and TextHash serves both MEM_HTableClass benchmarks. Results go through
// DoNotOptimize so that the compiler cannot drop the work.
const uint32_t Elements = 1000000;

void BM_AppendStdVector(benchmark::State &state) {
  for (auto _ : state) {
    std::vector<uint32_t> v;
    // Nothing is reserved beforehand, so the time includes the vector's reallocations and the
    // copying of its elements.
    for (uint32_t i = 0; i < Elements; i++) v.push_back(i);
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_AppendStdVector)->Unit(benchmark::kMillisecond);

void BM_AppendArray(benchmark::State &state) {
  for (auto _ : state) {
    MEM_ArrayClass<uint32_t> array;
    // Declared after the array, so the guard is destroyed first, while the array it points to
    // still exists.
    MEM_WriteAccessArrayClass<uint32_t> guard(&array);
    for (uint32_t i = 0; i < Elements; i++) guard.Append(i);
    benchmark::DoNotOptimize(array.Data);
  }
}
BENCHMARK(BM_AppendArray)->Unit(benchmark::kMillisecond);

void BM_AppendSArray(benchmark::State &state) {
  for (auto _ : state) {
    MEM_SArrayClass<uint32_t> array;
    for (uint32_t i = 0; i < Elements; i++) array.Append(i);
    benchmark::DoNotOptimize(array.Data);
  }
}
BENCHMARK(BM_AppendSArray)->Unit(benchmark::kMillisecond);

// A list that allocates every node on its own, for comparison with the kernel's list.
void BM_AppendStdList(benchmark::State &state) {
  for (auto _ : state) {
    std::list<uint32_t> list;
    for (uint32_t i = 0; i < Elements; i++) list.push_back(i);
    benchmark::DoNotOptimize(&list.back());
  }
}
BENCHMARK(BM_AppendStdList)->Unit(benchmark::kMillisecond);

void BM_AppendDll(benchmark::State &state) {
  for (auto _ : state) {
    MEM_DllClass<uint32_t> list;
    MEM_WriteAccessDllClass<uint32_t> guard(&list);
    for (uint32_t i = 0; i < Elements; i++) guard.Append(i);
    // Emptying the list counts in the time, as the destructor of std::list does in
    // BM_AppendStdList. It has to come before the guard goes out of scope.
    guard.Clear();
  }
}
BENCHMARK(BM_AppendDll)->Unit(benchmark::kMillisecond);

void BM_AppendSll(benchmark::State &state) {
  for (auto _ : state) {
    MEM_SllClass<uint32_t> list;
    MEM_WriteAccessSllClass<uint32_t> guard(&list);
    for (uint32_t i = 0; i < Elements; i++) guard.Append(i);
    guard.Clear();
  }
}
BENCHMARK(BM_AppendSll)->Unit(benchmark::kMillisecond);

void BM_InsertSprQueueAscending(benchmark::State &state) {
  for (auto _ : state) {
    MEM_SprQueueClass<uint32_t> queue;
    // Both arguments are i, so the keys arrive in ascending order without duplicates.
    for (uint32_t i = 0; i < Elements; i++) queue.Insert(i, i);
    benchmark::DoNotOptimize(queue.Data);
  }
}
BENCHMARK(BM_InsertSprQueueAscending)->Unit(benchmark::kMillisecond);

// Starts from 1 and, for each byte, adds it and multiplies, wrapping modulo 2^32. The single byte
// "a" gives (1 + 97) * 16777619 = 1644206662; a length of 0 gives 1.
uint32_t TextHash(const void *key, uint32_t length) {
  const uint8_t *bytes = static_cast<const uint8_t *>(key);
  uint32_t h = 1;
  // Bytes count as signed, so 0xFF subtracts 1 instead of adding 255.
  for (uint32_t i = 0; i < length; i++) h = (h + (int8_t)bytes[i]) * 16777619u;
  return h;
}

void BM_AddHTable(benchmark::State &state) {
  std::vector<std::string> keys;
  // The keys are made before the loop, which keeps the text formatting out of the time.
  for (uint32_t i = 0; i < Elements; i++) keys.push_back("key" + std::to_string(i));
  for (auto _ : state) {
    MEM_HTableClass<uint32_t> table(32, 0.375f, 0.125f, TextHash);
    // The length includes the terminating zero, so "key0" is stored as 5 bytes.
    for (uint32_t i = 0; i < Elements; i++) table.Add(keys[i].c_str(), (uint32_t)keys[i].size() + 1, i);
    benchmark::DoNotOptimize(table.EntryCount);
  }
}
BENCHMARK(BM_AddHTable)->Unit(benchmark::kMillisecond);

void BM_AddStdUnorderedMap(benchmark::State &state) {
  std::vector<std::string> keys;
  for (uint32_t i = 0; i < Elements; i++) keys.push_back("key" + std::to_string(i));
  for (auto _ : state) {
    std::unordered_map<std::string, uint32_t> map;
    for (uint32_t i = 0; i < Elements; i++) map.emplace(keys[i], i);
    benchmark::DoNotOptimize(map.size());
  }
}
BENCHMARK(BM_AddStdUnorderedMap)->Unit(benchmark::kMillisecond);

// Lookups of 10^5 stored symbol-like names, each found once per iteration.
const uint32_t LookupKeys = 100000;

std::vector<std::string> SymbolNames() {
  std::vector<std::string> keys;
  // The product wraps modulo 2^32 before the remainder is taken, which scatters the numbers: i =
  // 0, 1, 2 give Symbol0, Symbol427799 and Symbol901187.
  for (uint32_t i = 0; i < LookupKeys; i++) keys.push_back("Symbol" + std::to_string(i * 2654435761u % 1000003u));
  return keys;
}

void BM_LookupStringTree(benchmark::State &state) {
  std::vector<std::string> keys = SymbolNames();
  MEM_StringTree tree;
  MEM_StartupStringTree(&tree, 28);
  // Values start at 1, so even the first key adds something to the sum when found.
  for (uint32_t i = 0; i < LookupKeys; i++) MEM_AddString(&tree, keys[i].c_str(), i + 1);
  for (auto _ : state) {
    // The sum may wrap, which is defined for unsigned: 1 to 100000 add up to 5000050000, kept as
    // 705082704. It only keeps the lookups alive.
    uint32_t sum = 0;
    MEM_StringTreeEntry *entry;
    for (const std::string &key : keys)
      if (MEM_SearchString(&tree, key.c_str(), &entry)) sum += entry->Value;
    benchmark::DoNotOptimize(sum);
  }
  // One iteration makes LookupKeys searches, so the reported rate is per lookup.
  state.SetItemsProcessed(state.iterations() * LookupKeys);
  MEM_CleanupStringTree(&tree);
}
BENCHMARK(BM_LookupStringTree)->Unit(benchmark::kMillisecond);

void BM_LookupHTable(benchmark::State &state) {
  std::vector<std::string> keys = SymbolNames();
  MEM_HTableClass<uint32_t> table(32, 0.375f, 0.125f, TextHash);
  // The length passed here must match the one given to Find below, since TextHash covers the
  // terminating zero too.
  for (uint32_t i = 0; i < LookupKeys; i++) table.Add(keys[i].c_str(), (uint32_t)keys[i].size() + 1, i + 1);
  for (auto _ : state) {
    uint32_t sum = 0;
    for (const std::string &key : keys)
      if (MEM_HTableEntry *e = table.Find(key.c_str(), (uint32_t)key.size() + 1))
        sum += *MEM_HTableClass<uint32_t>::Value(e);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * LookupKeys);
}
BENCHMARK(BM_LookupHTable)->Unit(benchmark::kMillisecond);

void BM_LookupStdUnorderedMap(benchmark::State &state) {
  std::vector<std::string> keys = SymbolNames();
  // This map uses std::hash, not TextHash, so the comparison covers the hash function as well as
  // the table.
  std::unordered_map<std::string, uint32_t> map;
  for (uint32_t i = 0; i < LookupKeys; i++) map.emplace(keys[i], i + 1);
  for (auto _ : state) {
    uint32_t sum = 0;
    for (const std::string &key : keys) {
      auto found = map.find(key);
      if (found != map.end()) sum += found->second;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * LookupKeys);
}
BENCHMARK(BM_LookupStdUnorderedMap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
