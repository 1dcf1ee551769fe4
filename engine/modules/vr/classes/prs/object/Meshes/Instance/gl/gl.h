// The GL client of a mesh instance: the resource (or modifier) that its "Resource" names, and the cut lists that plain
// instances stand in by their Cuttable and CutThru flags.
#pragma once
#include <cstdint>

struct MESHRESOURCE_Source;
struct OBJSYS_ObjectRecord;

// Where an instance stands in the cuttable lists and in the cut-through list.
enum : uint16_t {
  MESHINSTANCE_InNonCuttableList = 0,  // for CutThru: left the list
  MESHINSTANCE_InCuttableList = 1,     // for CutThru: in MESHINSTANCE_CutThruList
  MESHINSTANCE_NotPlaced = 2,          // started, before its first update of the flag
  MESHINSTANCE_NeverPlaced = 3         // of a derived class (a Boolean instance): in none of the lists
};

// The Resource hook: the empty path means none; otherwise the mesh resource or modifier that the
// path names from the instance, or none after the warning "Failed to find mesh resource
// <path>.\n". Resolved here only: a resource made later is found at the next change or full
// update. 1.
uint32_t MESHINSTANCE_ResourceChanged(uint32_t instance);
// The Cuttable hook: a plain instance into the list that its flag names, at most once. 1.
uint32_t MESHINSTANCE_CuttableChanged(uint32_t instance);
// The CutThru hook: a plain instance into or out of MESHINSTANCE_CutThruList. 1.
uint32_t MESHINSTANCE_CutThruChanged(uint32_t instance);
// The full update: Cuttable, CutThru, then Resource. 1.
uint32_t MESHINSTANCE_AllDataChanged(uint32_t instance);
// What the instance draws: the resource or modifier it names, looked up now; 0 when it names none
// or that object is gone.
uint32_t MESHINSTANCE_Resource(OBJSYS_ObjectRecord *instance, MESHRESOURCE_Source *source);
