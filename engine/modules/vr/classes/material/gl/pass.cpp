// The OpenGL state of one pass of a material: face culling, the map stage's display list, and each of the stage's bitmaps on its texture unit with its texture matrix, environment mode and frame.
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

#include "kernel/error/error.h"
#include "modules/glclient/glclient.h"
#include "modules/glclient/levels.h"
#include "modules/opengl/extensions.h"
#include "modules/opengl/opengl.h"
#include "modules/vr/classes/material/gl/gl.h"
#include "modules/vr/classes/prs/gl/gl.h"
#include "modules/vr/classes/prs/object/gl/gl.h"
#include "modules/vr/classes/prs/object/map/bitmap/gl/gl.h"

namespace {

const char *MATERIAL_Name(const OBJSYS_ObjectRecord *object) { return object->name ? object->name : ""; }

// The driver's texture units, the first alone without the multitexture entry point.
uint32_t MATERIAL_DriverUnits() {
  if (!GFX_Extensions.glActiveTextureARB) return NVBUFFER_TextureUnitCount ? 1 : 0;
  return NVBUFFER_TextureUnitCount;
}

void MATERIAL_ActiveUnit(uint32_t unit) {
  if (GFX_Extensions.glActiveTextureARB) GFX_Extensions.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
}

}  // namespace

uint32_t MATERIAL_SetMaterial(OBJSYS_ObjectRecord *material, uint32_t pass, uint32_t *passes,
                              MATERIAL_TextureSetup *setup, float *ior) {
  const MaterialInterfaceData *data =
      material ? GLCLN_Block<MaterialInterfaceData>(material, MaterialGlLevel) : nullptr;
  if (pass == 0) {
    if (data && data->DoubleSided)
      glDisable(GL_CULL_FACE);
    else
      glEnable(GL_CULL_FACE);
  }
  GFX_ErrorReport("MaterialGlClientClass_SetMaterial");
  const uint32_t stages = MATERIAL_StageCount(material);
  if (!data || (pass >= stages && pass != 0)) {
    ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, __func__, ERR_Error, ERR_Administrator,
                          (std::string("MATERIAL_SetMaterial, Invalid pass number given for material \"") +
                           (material ? MATERIAL_Name(material) : "") + "\" : " + std::to_string(pass) + ".\n")
                              .c_str());
    return 0;
  }
  // A child that is no map stage of this machine gives its pass no stage state and no bitmaps.
  uint32_t unit = 0;
  const uint32_t driverUnits = MATERIAL_DriverUnits();
  const uint32_t units = driverUnits < MATERIAL_TextureUnits ? driverUnits : MATERIAL_TextureUnits;
  if (OBJSYS_ObjectRecord *stage = MATERIAL_GetStage(material, pass)) {
    const MapStageGlClientClass_Record *record = (const MapStageGlClientClass_Record *)stage;
    if (record->DisplayList) glCallList(record->DisplayList);
    const uint32_t bitmaps = OBJECT_MaterialCount(stage);
    for (; unit < bitmaps && unit < units; unit++) {
      MATERIAL_ActiveUnit(unit);
      // An unresolved link leaves its unit's texture state as it was.
      if (OBJSYS_ObjectRecord *bitmap = OBJECT_GetMaterial(stage, unit, "BitmapGlClientClass"))
        BITMAP_SetMaterial(bitmap, setup, unit);
    }
  }
  for (uint32_t rest = unit; rest < driverUnits; rest++) {
    MATERIAL_ActiveUnit(rest);
    glDisable(GL_TEXTURE_2D);
  }
  *passes = stages;
  *ior = data->IOR;
  return 1;
}

uint32_t BITMAP_SetMaterial(OBJSYS_ObjectRecord *bitmap, MATERIAL_TextureSetup *setup, uint32_t unit) {
  const BitmapInterfaceData *data = GLCLN_Block<BitmapInterfaceData>(bitmap, BitmapGlLevel);
  if (!data || unit >= MATERIAL_TextureUnits) return 0;
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  // The texture coordinates go through the matrix that places the bitmap in the world; OpenGL
  // takes it by columns.
  MTH_Matrix4f world;
  if (PRS_WorldMatrix(bitmap, &world)) {
    float columns[16];
    for (uint32_t row = 0; row < 4; row++)
      for (uint32_t column = 0; column < 4; column++) columns[column * 4 + row] = world.m[row * 4 + column];
    glMultMatrixf(columns);
  }
  static const GLint modes[4] = {GL_REPLACE, GL_MODULATE, GL_DECAL, GL_ADD};
  if (data->Operation >= 4) {
    ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, __func__, ERR_Error, ERR_Administrator,
                          ("BITMAP_SetMaterial, Unsupported operation " + std::to_string(data->Operation) +
                           " for bitmap \"" + MATERIAL_Name(bitmap) + "\".\n")
                              .c_str());
    return 0;
  }
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, modes[data->Operation]);
  if (SetCurrentImage(bitmap)) setup->BoundCount++;
  // A channel of 0, which counts from 1, reads as the first.
  setup->Channels[unit] = data->CoordChannel ? data->CoordChannel - 1 : 0;
  setup->Modes[unit] = data->MappingMode;
  return 1;
}
