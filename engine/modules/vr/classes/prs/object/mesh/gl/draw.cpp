// The draw of a multi-resolution mesh: the view test, its level of detail, its placement (a sprite keeps its own rotation towards the eye), and each material group's active faces along its chain, once per pass.
#include "modules/vr/classes/prs/object/mesh/gl/draw.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "modules/glclient/glclient.h"
#include "modules/glclient/levels.h"
#include "modules/glclient/render.h"
#include "modules/opengl/extensions.h"
#include "modules/vr/classes/material/gl/gl.h"
#include "modules/vr/classes/prs/object/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/gl/lod.h"
#include "modules/vr/classes/prs/object/mesh/mrmfile/mrmfile.h"

namespace {

// One group's faces in the current pass: the chain from its first face while faces are active.
struct MESH_Group {
  const IMESH_Mesh *Mesh;
  uint32_t First;
  bool WireFrame;
};

void MESH_EmitGroup(void *context, uint32_t units) {
  const MESH_Group &group = *(const MESH_Group *)context;
  const IMESH_Mesh *mesh = group.Mesh;
  const MESH_EmitFaceFunction emit = MESH_EmitFaceFor(units);
  const uint32_t *next = mesh->Optimization->NextFace;
  if (!group.WireFrame) glBegin(GL_TRIANGLES);
  for (uint32_t f = group.First; f < mesh->FaceCount; f = next[f]) {
    if (group.WireFrame) glBegin(GL_LINE_LOOP);
    emit(mesh, f, units);
    if (group.WireFrame) glEnd();
  }
  if (!group.WireFrame) glEnd();
}

// Texturing off on every unit, the first left active.
void MESH_TexturesOff() {
  if (GFX_Extensions.glActiveTextureARB) {
    for (uint32_t unit = NVBUFFER_TextureUnitCount; unit-- > 1;) {
      GFX_Extensions.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
      glDisable(GL_TEXTURE_2D);
    }
    GFX_Extensions.glActiveTextureARB(GL_TEXTURE0_ARB);
  }
  glDisable(GL_TEXTURE_2D);
}

uint32_t MESH_ActiveFaces(const IMESH_Mesh *mesh, uint32_t first) {
  uint32_t count = 0;
  for (uint32_t f = first; f < mesh->FaceCount; f = mesh->Optimization->NextFace[f]) count++;
  return count;
}

// Column-major for OpenGL from the row-major world matrix.
void MESH_Columns(const float *rows, float *columns) {
  for (uint32_t r = 0; r < 4; r++)
    for (uint32_t c = 0; c < 4; c++) columns[c * 4 + r] = rows[r * 4 + c];
}

}  // namespace

uint32_t MESH_DrawMaterialPasses(OBJSYS_ObjectRecord *object, const IMESH_Mesh *mesh, uint32_t group,
                                 bool materialsOff, void (*emit)(void *context, uint32_t units), void *context) {
  const ObjectInterfaceData *data = GLCLN_Block<ObjectInterfaceData>(object, ObjectGlLevel);
  if (materialsOff || !data) {
    emit(context, 0);
    return 1;
  }
  OBJSYS_ObjectRecord *material = OBJECT_GetMaterial(object, group, "MaterialGlClientClass");
  uint32_t drawn = 0;
  for (uint32_t pass = 0, passes = 1; pass < passes; pass++) {
    MATERIAL_TextureSetup setup{};
    if (!data->UseColor) glDisable(GL_COLOR_MATERIAL);
    if (material) {
      float ior = 0.0f;
      if (!MATERIAL_SetMaterial(material, pass, &passes, &setup, &ior) || passes == 0) break;
    } else {
      // The mesh's own colours, untextured: no bitmap is bound for the pass.
      MESH_TexturesOff();
      const IMESH_Material &own = mesh->Materials[group];
      if (glIsEnabled(GL_LIGHTING)) {
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, own.Ambient);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, own.Diffuse);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, own.Specular);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, own.Shininess);
      } else {
        glColor4fv(own.Diffuse);
      }
    }
    if (data->UseColor) {
      glColorMaterial(GL_FRONT_AND_BACK, GL_EMISSION);
      glEnable(GL_COLOR_MATERIAL);
      glColor4fv(data->Color);
    }
    emit(context, setup.BoundCount);
    drawn++;
  }
  return drawn;
}

uint32_t MESH_Draw(OBJSYS_ObjectRecord *object, GLCLN_RenderView *view) {
  const MeshGlClientClass_Record *record = (const MeshGlClientClass_Record *)object;
  const IMESH_Mesh *mesh = record->Mrm ? record->Mrm->Mesh : nullptr;
  if (!mesh || !mesh->Optimization) return 1;
  const ObjectInterfaceData *data = GLCLN_Block<ObjectInterfaceData>(object, ObjectGlLevel);
  const MeshInterfaceData *meshData = GLCLN_Block<MeshInterfaceData>(object, MeshGlLevel);
  const PrsInterfaceData *prs = GLCLN_Block<PrsInterfaceData>(object, PrsGlLevel);
  if (!data || !meshData || !prs) return 1;
  float world[16];
  const float distance = OBJECT_ViewConeTest(object, world, view);
  if (distance < 0.0f) return 1;
  MRM_UpdateLevelOfDetail(object, view, distance);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  if (!data->Sprite) {
    float columns[16];
    MESH_Columns(world, columns);
    glMultMatrixf(columns);
  } else {
    // The eye-space position of the object, with the object's own rotation and scale.
    float m[16], placed[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    const float p[4] = {world[3], world[7], world[11], 1.0f};
    for (uint32_t r = 0; r < 4; r++) {
      placed[12 + r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r] * p[3];
      for (uint32_t c = 0; c < 3; c++) placed[c * 4 + r] = prs->TMatrix[r * 4 + c];
    }
    glLoadMatrixf(placed);
  }
  glPushAttrib(GL_ENABLE_BIT);
  const ObjectGlClientClass_Record *objectRecord = &record->Object;
  if (!objectRecord->Fogging && glIsEnabled(GL_FOG)) glDisable(GL_FOG);
  const bool materialsOff = view->Target && view->Target->DepthOnly;
  const uint32_t groups = mesh->MaterialCount < OBJECT_MaterialCount(object) ? mesh->MaterialCount
                                                                            : OBJECT_MaterialCount(object);
  for (uint32_t m = 0; m < groups; m++) {
    const uint32_t first = mesh->Optimization->FirstFace[m];
    if (first >= mesh->FaceCount) continue;
    MESH_Group group{mesh, first, meshData->WireFrame != 0};
    const uint32_t passes = MESH_DrawMaterialPasses(object, mesh, m, materialsOff, MESH_EmitGroup, &group);
    // Each group counts its own faces times its own passes.
    GLCLN_FaceCount += MESH_ActiveFaces(mesh, first) * passes;
  }
  glPopAttrib();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  return 1;
}
