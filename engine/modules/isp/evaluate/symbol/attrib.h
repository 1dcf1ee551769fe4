// The attribute bits of a definition: setting and clearing them from a list of attribute symbols.
#pragma once
#include <cstdint>

#include "modules/isp/isp.h"

// Set or clear on the definition's attribute word the bit of every element of the list (the
// arguments of a List), matched by the element's built-in symbol id in the attribute table. The
// whole list is checked first: an element that is no attribute is reported and nothing changes.
// 1 when every bit was changed (also for an empty list); 0 after the report.
uint32_t ISP_SetAttribute(ISP_Expression *definition, const ISP_Expression *list);
uint32_t ISP_ClearAttribute(ISP_Expression *definition, const ISP_Expression *list);
