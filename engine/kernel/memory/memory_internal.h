// Steps that the memory unit's files share and no other unit needs.
#pragma once
#include <cstdint>
#include "kernel/memory/memory.h"

// Changes the current byte count by delta (atomically) and raises the peak after an increase.
void MEM_CountBytes(int64_t delta);
// Sets both counters to 0.
void MEM_ClearCounters();
// "Insufficient memory.\n" as a Fatal error at level User, named after the given function.
void MEM_ReportNoMemory(uint16_t line, const char *function);

// Memory-context registry (context.cpp). The id of the current context, with its bytes raised by
// the block's size, when the calling thread is the main thread and a started context is
// current; else 0.
uint32_t MEM_ChargeNewBlock(uint64_t bytes);
// Changes the bytes charged to the context of the id; nothing when that context has ended.
void MEM_ChargeBlock(uint32_t id, int64_t delta);
// Makes the context's slot the one new blocks are charged to (null or unknown: none).
void MEM_SelectContextSlot(MEM_Context *context);
// MEM_StartupContext, and MEM_MoveContext between two words that are not null, each followed by
// MEM_SelectContextSlot of the context then named, under one hold of the registry.
void MEM_StartupAndSelectContext(MEM_Context *context);
void MEM_MoveAndSelectContext(MEM_Context *from, MEM_Context *to);
// The ordinary bytes now charged to the context.
uint64_t MEM_GetContextOrdinaryBytes(MEM_Context *context);
// The word of the live context with the id, or null.
MEM_Context *MEM_GetContextOfId(uint32_t id);
// Takes the block off its context's count and returns that context (null for none); the
// guarded set records the context in its own record instead.
MEM_Context *MEM_TakeBlockContext(void *data);

// The block steps behind the ordinary and the guarded allocation.
void *MEM_AllocBlock(uint32_t size);
void *MEM_ResizeBlock(void *data, uint32_t newSize);
uint32_t MEM_FreeBlock(void *data);
uint32_t MEM_SetBlockReserve(void *data, uint32_t reserve);
