// Marking free storage that the kernel keeps for reuse: in the test build such bytes are
// poisoned, so that any use of them is caught where it happens; elsewhere nothing is done.
#pragma once
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define MEM_PoisonBytes(address, size) ASAN_POISON_MEMORY_REGION((address), (size))
#define MEM_UnpoisonBytes(address, size) ASAN_UNPOISON_MEMORY_REGION((address), (size))
#else
#define MEM_PoisonBytes(address, size) ((void)(address), (void)(size))
#define MEM_UnpoisonBytes(address, size) ((void)(address), (void)(size))
#endif
