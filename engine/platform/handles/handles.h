// Slot tables of the platform units: a handle is the slot's generation in the high half and its
// number from 1 in the low half, so that 0 is never a handle and a stale handle finds nothing.
// A record type has a 16-bit Generation (starting at 1) and a Used flag; the caller holds the
// unit's lock around every call.
#pragma once
#include <cstdint>
#include <vector>

namespace plathandles {

template <class Record>
Record *FindIn(std::vector<Record> &slots, uint32_t handle) {
  uint32_t index = handle & 0xFFFF;
  if (index == 0 || index > slots.size()) return nullptr;
  Record &record = slots[index - 1];
  return record.Used && record.Generation == (handle >> 16) ? &record : nullptr;
}

// A fresh record in the first free slot and its handle; 0 when every slot is taken.
template <class Record>
uint32_t Allocate(std::vector<Record> &slots, Record **out) {
  size_t index = 0;
  while (index < slots.size() && slots[index].Used) ++index;
  if (index == slots.size()) {
    if (slots.size() >= 0xFFFF) return 0;
    slots.emplace_back();
  }
  Record &record = slots[index];
  uint16_t generation = record.Generation;
  record = Record();
  record.Generation = generation;
  record.Used = true;
  *out = &record;
  return ((uint32_t)generation << 16) | (uint32_t)(index + 1);
}

// Empties the record; its handle goes stale.
template <class Record>
void Release(Record *record) {
  uint16_t generation = (uint16_t)(record->Generation + 1);
  *record = Record();
  record->Generation = generation ? generation : 1;
}

}  // namespace plathandles
