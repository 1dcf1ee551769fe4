// The native stack of evaluating threads: the guard of every recursive walk over expressions, and the deepest recursion limit the stack holds.
#pragma once
#include <cstdint>

// 1 while the evaluating thread's stack has room for one more level of a recursive walk: a
// reserve is kept for the reports and the unwinding that follow a refusal. Cheap: one compare
// once the thread's bounds are known.
uint32_t ISP_StackRoomLeft();
// The guard: 1 while there is room; otherwise "<name>, Expression nested too deeply.\n" ("Error",
// "User") and 0, and the walk fails as it does for any other refusal.
uint32_t ISP_CheckStackDefine(const char *sourceUnit, uint16_t line, const char *function, const char *name);
#define ISP_CheckStack(name) ISP_CheckStackDefine(__FILE__, (uint16_t)__LINE__, __func__, (name))

// The largest RecursionLimit the smallest stack an evaluation runs on holds: the stack of a
// thread the engine starts or of the main thread, whichever is smaller, less the reserve,
// divided by what one level of a delayed definition that uses itself costs (measured).
uint32_t ISP_GetMaxRecursionLimit();
