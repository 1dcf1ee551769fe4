// The native stack of evaluating threads: the guard of every recursive walk over expressions, and the deepest recursion limit the stack holds.
#pragma once
#include <cstdint>

// 1 while the evaluating thread's stack has room for one more level of a recursive walk: a
// reserve is kept for the reports and the unwinding that follow a refusal. Cheap: one compare
// once the thread's bounds are known.
inline uint32_t ISP_StackRoomLeft();
// The guard: 1 while there is room; otherwise "<name>, Expression nested too deeply.\n" ("Error",
// "User") and 0, and the walk fails as it does for any other refusal.
inline uint32_t ISP_CheckStackDefine(const char *sourceUnit, uint16_t line, const char *function, const char *name);

// The lowest address a walk may reach on this thread; 0 until it is known, 1 when the thread's
// bounds cannot be had (then nothing is refused). ISP_FindStackFloor learns it.
extern constinit thread_local uintptr_t ISP_StackFloor;
uintptr_t ISP_FindStackFloor();
// The report of a refused walk; 0.
uint32_t ISP_ReportStackDefine(const char *sourceUnit, uint16_t line, const char *function, const char *name);
inline uint32_t ISP_StackRoomLeft() {
  uintptr_t floor = ISP_StackFloor;
  if (__builtin_expect(!floor, 0)) floor = ISP_FindStackFloor();
  return (uintptr_t)__builtin_frame_address(0) > floor ? 1 : 0;
}
inline uint32_t ISP_CheckStackDefine(const char *sourceUnit, uint16_t line, const char *function, const char *name) {
  return ISP_StackRoomLeft() ? 1 : ISP_ReportStackDefine(sourceUnit, line, function, name);
}
#define ISP_CheckStack(name) ISP_CheckStackDefine(__FILE__, (uint16_t)__LINE__, __func__, (name))

// The largest RecursionLimit the smallest stack an evaluation runs on holds: the stack of a
// thread the engine starts or of the main thread, whichever is smaller, less the reserve,
// divided by what one level of a delayed definition that uses itself costs (measured).
uint32_t ISP_GetMaxRecursionLimit();
