// A worked expression pool for the language's benchmarks: the state a long-running engine leaves
// it in once a large value, its elements relinked in another order, has been released.
#pragma once
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "modules/isp/isp.h"

namespace isp_bench {

// A list of the given number of Integers whose elements are linked in a shuffled order, so that
// walking it visits the records scattered over the pool (in the order they were made when not
// shuffled).
inline ISP_Expression *ScatteredList(uint32_t nodes, bool shuffled = true) {
  std::vector<ISP_Expression *> elements(nodes);
  for (uint32_t i = 0; i < nodes; i++) {
    const int32_t value = (int32_t)i;
    elements[i] = ISP_CreateLong(&value);
  }
  std::mt19937 random(37);
  if (shuffled) std::shuffle(elements.begin(), elements.end(), random);
  ISP_Expression *list = ISP_CreateList();
  ISP_Expression **tail = &list->Args;
  for (ISP_Expression *e : elements) {
    *tail = e;
    tail = &e->Next;
  }
  *tail = nullptr;
  return list;
}

// Builds a scattered list and releases it, once for the run; later calls do nothing.
inline void WorkPool(uint32_t nodes = 1u << 20) {
  static const bool worked = [nodes] {
    ISP_FreeExpressionDefine(ScatteredList(nodes));
    return true;
  }();
  (void)worked;
}

// "fresh" or "worked" for the label of a benchmark whose first argument says which.
inline const char *PoolLabel(int64_t worked) { return worked ? "worked pool" : "fresh pool"; }

}  // namespace isp_bench
