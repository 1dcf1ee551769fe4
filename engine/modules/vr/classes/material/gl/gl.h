// The GL client of a material: its map stages, one a pass, the material's children in the order of its child list.
#pragma once
#include <cstdint>

struct OBJSYS_ObjectRecord;

// The stage array again from the material's children. 1, or 0 (with a report, and no stages) when
// the array cannot be had.
uint32_t MATERIAL_StagesChanged(OBJSYS_ObjectRecord *material);
// The number of passes, and the map stage of a pass: null past the end and for a child that is no
// map stage of this machine (the pass then has no stage state).
uint32_t MATERIAL_StageCount(OBJSYS_ObjectRecord *material);
OBJSYS_ObjectRecord *MATERIAL_GetStage(OBJSYS_ObjectRecord *material, uint32_t pass);
