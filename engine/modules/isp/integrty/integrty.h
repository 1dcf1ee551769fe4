// Debug checks of the language core: a snapshot and check of the built-in records, and the pool links of one node.
#pragma once
#include <cstdint>

#include "modules/isp/isp.h"

// Copies every built-in record into its shadow entry. 1.
uint32_t ISP_StaticExpressionSnapshot();
// Compares every built-in record with its shadow entry (Spare aside); each record that changed is
// reported, followed by a break point, and written back from the shadow. 1 when none changed.
// Before the first snapshot it reports that and changes nothing (0).
uint32_t ISP_StaticExpressionCheck();
// 1 when both pool links in front of the node are set; 0 after a report and a break point.
uint32_t ISP_PoolIntegrityCheck(const ISP_Expression *node);
