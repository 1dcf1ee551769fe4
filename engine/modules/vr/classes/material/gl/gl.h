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

// What one pass asks of the geometry's texture coordinates, filled by MATERIAL_SetMaterial: the
// number of bitmaps whose texture is bound and enabled (the caller clears it before each pass),
// and for each texture unit with a bitmap its coordinate channel (counted from 0) and mapping
// mode; the entries of other units stay as they were.
enum : uint32_t { MATERIAL_TextureUnits = 16 };
struct MATERIAL_TextureSetup {
  uint32_t BoundCount;
  uint32_t Channels[MATERIAL_TextureUnits];
  uint32_t Modes[MATERIAL_TextureUnits];
};

// Sets the OpenGL state of the material's pass (counted from 0): face culling at pass 0 by
// "DoubleSided", the stage's display list, its bitmaps on the texture units (the units above them
// disabled). passes receives the stage count and ior the material's "IOR". 1, or 0 for a pass the
// material has not (pass 0 of a material without stages is set, with no stage state), with the
// report and nothing written. The active texture unit and the matrix mode are left as the bitmaps
// left them.
uint32_t MATERIAL_SetMaterial(OBJSYS_ObjectRecord *material, uint32_t pass, uint32_t *passes,
                              MATERIAL_TextureSetup *setup, float *ior);
// A bitmap's part of a pass on the active texture unit: the texture matrix from the bitmap's
// world matrix, the environment mode of its "Operation", its current frame bound and counted, and
// the unit's channel and mode. 1, or 0 for an "Operation" of no mode (reported; the texture is
// neither bound nor counted).
uint32_t BITMAP_SetMaterial(OBJSYS_ObjectRecord *bitmap, MATERIAL_TextureSetup *setup, uint32_t unit);
