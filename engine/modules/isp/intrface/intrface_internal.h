// What the binding's own units share: the registry of ids that script values hold in place of addresses, the script functions ClassInfo and StartupObject, the member finder.
#pragma once
#include <cstdint>

#include "modules/isp/intrface/intrface.h"

// An id is a slot number (low 20 bits, from 1) with the slot's generation (high 12 bits); 0 is
// never an id. A slot belongs to one kind; an id of another kind, of a freed slot or of a
// cleared registry looks up to nothing. Every function is safe to call from any thread.
enum : uint32_t {
  ISP_RegistryFunction = 1,  // data-method accessors
  ISP_RegistryCompiled = 2,  // compiled accessors
  ISP_RegistryData = 3,      // data words of bound functions
  ISP_RegistryBinding = 4    // one bound function of one context
};

// The id of the address for the kind: the same id for the same address for as long as the
// registry is not cleared. A null address has the id 0. 0 after a report when the registry is
// full or memory ran out.
uint32_t ISP_RegisterAddress(uint32_t kind, const void *address);
// 1 with the address of a live id of the kind; 0 otherwise (nothing written).
uint32_t ISP_LookupAddress(uint32_t kind, uint32_t id, void **address);

// A bound function of a context: the function with its data word, alive while the context's
// object (owner, an object handle) is. 1 with the function word (the binding's id) and the data
// word (the data's id); the same binding again gives the same words. 0 after a report.
uint32_t ISP_RegisterBinding(ISP_BoundFunction function, void *data, uint32_t owner, uint32_t *functionWord,
                             uint32_t *dataWord);
// 1 with the function and its data when the words are those of a live binding whose owner is
// alive; 0 otherwise.
uint32_t ISP_LookupBinding(uint32_t functionWord, uint32_t dataWord, ISP_BoundFunction *function, void **data);

// Makes every id handed out so far stale (the language's clean-up). 1.
uint32_t ISP_ClearRegistry();
// The number of live slots, for tests.
uint32_t ISP_RegistryCount();

// StartupObject[]: every member of the context object's table under CSetDataMethod set to its
// default, in table order; the call becomes Null. 1.
uint32_t ISP_EvaluateStartupObject(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *data);
// What StartupObject[] does to the context object, whose context has the member table, without
// a call to write the result into.
void ISP_ApplyStartupDefaults(const OBJSYS_ObjectIdClass *context, const MEM_HTableCore *members);
// ClassInfo["name"]: the list of Rule[HoldPattern[member], Member[owner, value]] of the class.
uint32_t ISP_EvaluateClassInfo(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *data);

// Lets symbol evaluation find the members of an object's class, and stops it. 1.
uint32_t ISP_InstallMemberFinder();
uint32_t ISP_RemoveMemberFinder();
