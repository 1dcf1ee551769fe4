// Shared symbol names: the names that the parser reads, kept once for the whole run in one
// reserved region, so that a symbol node and all its copies point at the same text.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_map>

#include "modules/isp/isp_internal.h"

namespace {

// The region is taken once and never given back: a shared name outlives every node, the pool's
// clean-up and restarts included. Only the pages that names fill are ever touched. When it
// is full, names are no longer shared (the parser then gives each symbol a text of its own).
constexpr size_t ISP_NameRegionBytes = ISP_SharedNameRegionBytes;
// Longer names are rare and not worth keeping for the whole run.
constexpr uint32_t ISP_LongestSharedName = 256;

std::mutex ISP_NameLock;
size_t ISP_NameUsed = 0;
std::unordered_map<std::string_view, const char *> *ISP_NameTable = nullptr;

}  // namespace

uintptr_t ISP_SharedNameRegion = 0;

const char *ISP_ShareName(const char *text, uint32_t length) {
  if (length == 0 || length > ISP_LongestSharedName) return nullptr;
  const std::string_view key(text, length);
  std::lock_guard<std::mutex> guard(ISP_NameLock);
  uintptr_t region = __atomic_load_n(&ISP_SharedNameRegion, __ATOMIC_RELAXED);
  if (!region) {
    // A block this large comes straight from the system, whose pages are only given when first
    // written.
    void *reserved = std::malloc(ISP_NameRegionBytes);
    if (!reserved) return nullptr;
    ISP_NameTable = new (std::nothrow) std::unordered_map<std::string_view, const char *>();
    if (!ISP_NameTable) {
      std::free(reserved);
      return nullptr;
    }
    region = (uintptr_t)reserved;
    __atomic_store_n(&ISP_SharedNameRegion, region, __ATOMIC_RELEASE);
  }
  try {
    auto found = ISP_NameTable->find(key);
    if (found != ISP_NameTable->end()) return found->second;
    if (ISP_NameUsed + length + 1 > ISP_NameRegionBytes) return nullptr;
    char *name = (char *)region + ISP_NameUsed;
    std::memcpy(name, text, length);
    name[length] = 0;
    ISP_NameTable->emplace(std::string_view(name, length), name);
    ISP_NameUsed += length + 1;
    return name;
  } catch (...) {
    return nullptr;
  }
}
