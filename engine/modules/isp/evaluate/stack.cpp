// The native stack of evaluating threads: its bounds as the thread library gives them, the reserve kept below every walk, and the recursion limit it holds.
#include "modules/isp/evaluate/stack.h"

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/sync/sync.h"

namespace {

// What one level of a delayed definition that uses itself (x := x + 1) takes of the stack, twice
// what was measured: about 325 bytes in the sanitiser build, whose frames are larger, and about
// 225 in the optimised build.
#if defined(__SANITIZE_ADDRESS__)
constexpr uintptr_t ISP_BytesPerLevel = 640;
#else
constexpr uintptr_t ISP_BytesPerLevel = 400;
#endif

// The part of a stack kept free below the deepest walk, for the reports that follow a refusal: a
// sixty-fourth, and no less than 64 KiB.
uintptr_t ISP_Reserve(uintptr_t size) {
  const uintptr_t part = size / 64;
  return part > (64u << 10) ? part : (64u << 10);
}

}  // namespace

constinit thread_local uintptr_t ISP_StackFloor = 0;

uintptr_t ISP_FindStackFloor() {
  uintptr_t low = 0, size = 0;
  return ISP_StackFloor = SYNC_GetThreadStack(&low, &size) ? low + ISP_Reserve(size) : 1;
}

uint32_t ISP_ReportStackDefine(const char *sourceUnit, uint16_t line, const char *function, const char *name) {
  GUI_StringClass text;
  text.AddString(name).AddString(", Expression nested too deeply.\n");
  ERR_PushMessageDefine(sourceUnit, line, function, ERR_Error, ERR_User, text.GetData());
  return 0;
}

uint32_t ISP_GetMaxRecursionLimit() {
  static const uint32_t limit = [] {
    const uintptr_t size = SYNC_GetSmallestThreadStack();
    const uintptr_t levels = (size - ISP_Reserve(size)) / ISP_BytesPerLevel;
    return (uint32_t)(levels > 0xFFFFFFFFu ? 0xFFFFFFFFu : levels);
  }();
  return limit;
}
