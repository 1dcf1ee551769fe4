// Steps the list built-ins share when they relink element chains: writable nodes in place of shared ones, the list test, the atom refusal.
#pragma once
#include <cstdint>

#include "modules/isp/isp.h"

// A list: an expression whose head is the symbol List. Atoms and other heads are leaves.
inline uint32_t ISP_IsList(const ISP_Expression *e) { return !e->Data && ISP_HasHeadId(e, ISP_IdList); }

// Makes the node that *link holds safe to relink where it stands. A static node or a built-in
// record is shared, so neither its Next nor its elements may be written: it is replaced by a copy
// that the chain owns, with copies of its elements and the same Next. 1; 0 when no copy could be
// had (the pool has reported it), the chain then unchanged.
uint32_t ISP_WritableAt(ISP_Expression **link);
// The same for every node of the chain that starts at *link.
uint32_t ISP_WritableChain(ISP_Expression **link);

// "<name>, An atom cannot hold elements.\n" ("Error", "User"): a built-in that links elements
// into its argument was given an atom.
void ISP_ReportAtomDefine(const char *sourceUnit, uint16_t line, const char *function, const char *name);
#define ISP_ReportAtom(function, name) ISP_ReportAtomDefine(__FILE__, (uint16_t)__LINE__, (function), (name))
