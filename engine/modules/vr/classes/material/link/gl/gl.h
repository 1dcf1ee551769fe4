// The GL client of a link: the object its "Target" names, of which its parent (a geometry object or a map stage) is told.
#pragma once
#include <cstdint>

struct OBJSYS_ObjectRecord;

// The Target hook: resolves the path from the link itself (the empty text and a path that names
// nothing, with a warning, give no target), then tells the parent. 1.
uint32_t LINK_TargetUpdate(uint32_t link);
// Sends "MaterialChanged" from the link to its parent, asking no answer. 1.
uint32_t LINK_SendMaterialChanged(OBJSYS_ObjectRecord *link);
