// The draw of a multi-resolution mesh: the view test, its level of detail, its placement (a sprite keeps its own rotation towards the eye), and each material group's active faces along its chain, once per pass.
#include "modules/vr/classes/prs/object/mesh/gl/draw.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "modules/glclient/glcalls.h"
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
  // Index of the group's first active face; a value at or past the mesh's FaceCount means an empty
  // chain.
  uint32_t First;
  bool WireFrame;
};

// Adapter between the pass loop's untyped callback and MESH_EmitGroup. The context must be the
// MESH_Group that MESH_DrawGroups keeps on its stack, valid only while that call runs.
void MESH_EmitPass(void *context, uint32_t units) {
  const MESH_Group &group = *(const MESH_Group *)context;
  MESH_EmitGroup(group.Mesh, group.First, units, group.WireFrame);
}

// Walks the chain that MESH_EmitGroup draws; any index at or past FaceCount ends it. With
// FaceCount 5, first 1, NextFace[1] = 4 and NextFace[4] = 5, the count is 2.
uint32_t MESH_ActiveFaces(const IMESH_Mesh *mesh, uint32_t first) {
  uint32_t count = 0;
  for (uint32_t f = first; f < mesh->FaceCount; f = mesh->Optimization->NextFace[f]) count++;
  return count;
}

}  // namespace

void MESH_TexturesOff() {
  if (GFX_Extensions.glActiveTextureARB) {
    // Counts down so that unit 0 comes last: with four units it visits 3, 2 and 1, and the code
    // below then selects unit 0 and turns it off too. A count of 0 or 1 skips the loop.
    for (uint32_t unit = NVBUFFER_TextureUnitCount; unit-- > 1;) {
      GFX_Extensions.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
      glDisable(GL_TEXTURE_2D);
    }
    GFX_Extensions.glActiveTextureARB(GL_TEXTURE0_ARB);
  }
  glDisable(GL_TEXTURE_2D);
}

uint32_t MESH_EmitGroup(const IMESH_Mesh *mesh, uint32_t first, uint32_t units, bool wireFrame) {
  const MESH_EmitFaceFunction emit = MESH_EmitFaceFor(units);
  const uint32_t *next = mesh->Optimization->NextFace;
  uint32_t faces = 0;
  if (!wireFrame) GLCLN_Gl.Begin(GL_TRIANGLES);
  for (uint32_t f = first; f < mesh->FaceCount; f = next[f], faces++) {
    // A line loop closes on its first vertex, so each face needs its own Begin and End; one shared
    // pair would join separate faces. Triangles are independent and share one pair.
    if (wireFrame) GLCLN_Gl.Begin(GL_LINE_LOOP);
    emit(mesh, f, units);
    if (wireFrame) GLCLN_Gl.End();
  }
  if (!wireFrame) GLCLN_Gl.End();
  return faces;
}

uint32_t MESH_DrawMaterialPasses(OBJSYS_ObjectRecord *object, const IMESH_MaterialRecord *own, uint32_t group,
                                 bool materialsOff, void (*emit)(void *context, uint32_t units), void *context) {
  const ObjectInterfaceData *data = GLCLN_Block<ObjectInterfaceData>(object, ObjectGlLevel);
  // Without the object's block there is no colour setting to read, so the faces go out once with
  // no material state.
  if (!data) return MESH_DrawColouredPasses(object, own, group, true, false, nullptr, emit, context);
  return MESH_DrawColouredPasses(object, own, group, materialsOff, data->UseColor != 0, data->Color, emit, context);
}

uint32_t MESH_DrawColouredPasses(OBJSYS_ObjectRecord *object, const IMESH_MaterialRecord *own, uint32_t group,
                                 bool materialsOff, bool colourMaterial, const float *colour,
                                 void (*emit)(void *context, uint32_t units), void *context, const bool *stop) {
  if (materialsOff) {
    emit(context, 0);
    return 1;
  }
  OBJSYS_ObjectRecord *material = OBJECT_GetMaterial(object, group, "MaterialGlClientClass");
  uint32_t drawn = 0;
  // The count starts at 1 so that the first pass runs; MATERIAL_SetMaterial can then change it
  // through the pointer. If it reports 3, passes 0, 1 and 2 are drawn and 3 is returned.
  for (uint32_t pass = 0, passes = 1; pass < passes && !(stop && *stop); pass++) {
    MATERIAL_TextureSetup setup{};
    // Comes before the material is set: while colour material is on, OpenGL lets the current
    // colour override the property it tracks.
    if (!colourMaterial) GLCLN_Gl.Disable(GL_COLOR_MATERIAL);
    if (material) {
      float ior = 0.0f;
      // A failure or a count of 0 ends the loop before emit, so only passes already sent are
      // counted.
      if (!MATERIAL_SetMaterial(material, pass, &passes, &setup, &ior) || passes == 0) break;
    } else if (own) {
      // The mesh's own colours, untextured: no bitmap is bound for the pass.
      MESH_TexturesOff();
      // OpenGL ignores material properties while lighting is off, so the diffuse colour is then
      // sent as the current colour.
      if (glIsEnabled(GL_LIGHTING)) {
        GLCLN_Gl.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, own->Ambient);
        GLCLN_Gl.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, own->Diffuse);
        GLCLN_Gl.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, own->Specular);
        GLCLN_Gl.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, own->Shininess);
      } else {
        GLCLN_Gl.Color4fv(own->Diffuse);
      }
    }
    if (colourMaterial) {
      GLCLN_Gl.Enable(GL_COLOR_MATERIAL);
      GLCLN_Gl.ColorMaterial(GL_FRONT_AND_BACK, GL_EMISSION);
      if (colour) GLCLN_Gl.Color4fv(colour);
    }
    // setup is cleared for every pass, so without a material BoundCount is 0 and MESH_EmitPass
    // sends normals and vertices only.
    emit(context, setup.BoundCount);
    drawn++;
  }
  return drawn;
}

const IMESH_Mesh *MESH_PrepareDraw(OBJSYS_ObjectRecord *object, GLCLN_RenderView *view, float *world) {
  const MeshGlClientClass_Record *record = (const MeshGlClientClass_Record *)object;
  const IMESH_Mesh *mesh = record->Mrm ? record->Mrm->Mesh : nullptr;
  if (!mesh || !mesh->Optimization) return nullptr;
  if (!GLCLN_Block<ObjectInterfaceData>(object, ObjectGlLevel) ||
      !GLCLN_Block<MeshInterfaceData>(object, MeshGlLevel) || !GLCLN_Block<PrsInterfaceData>(object, PrsGlLevel))
    return nullptr;
  const float distance = OBJECT_ViewConeTest(object, world, view);
  // A negative distance means the view test dropped the object; leaving here keeps its level of
  // detail unchanged.
  if (distance < 0.0f) return nullptr;
  MRM_UpdateLevelOfDetail(object, view, distance);
  return mesh;
}

void MESH_DrawGroups(OBJSYS_ObjectRecord *object, const IMESH_Mesh *mesh, const GLCLN_RenderView *view,
                     bool ownColours, bool wireFrame) {
  const bool materialsOff = view->Target && view->Target->DepthOnly;
  // The smaller count keeps m valid for both the mesh's groups and the object's material list:
  // with 4 groups and 2 entries, only groups 0 and 1 are drawn.
  const uint32_t groups = mesh->MaterialCount < OBJECT_MaterialCount(object) ? mesh->MaterialCount
                                                                            : OBJECT_MaterialCount(object);
  for (uint32_t m = 0; m < groups; m++) {
    const uint32_t first = mesh->Optimization->FirstFace[m];
    // A group with no active face at this level is skipped before any material state is set for
    // it.
    if (first >= mesh->FaceCount) continue;
    MESH_Group group{mesh, first, wireFrame};
    const uint32_t passes = MESH_DrawMaterialPasses(object, ownColours ? &mesh->Materials[m] : nullptr, m,
                                                    materialsOff, MESH_EmitPass, &group);
    // Each group counts its own faces times its own passes.
    GLCLN_FaceCount += MESH_ActiveFaces(mesh, first) * passes;
  }
}

uint32_t MESH_Draw(OBJSYS_ObjectRecord *object, GLCLN_RenderView *view) {
  float world[16];
  const IMESH_Mesh *mesh = MESH_PrepareDraw(object, view, world);
  // Leaves before OBJECT_BeginDraw, so that call and OBJECT_EndDraw stay paired; a mesh that is
  // not drawn still returns 1.
  if (!mesh) return 1;
  const MeshInterfaceData *meshData = GLCLN_Block<MeshInterfaceData>(object, MeshGlLevel);
  OBJECT_BeginDraw(object, world);
  MESH_DrawGroups(object, mesh, view, true, meshData && meshData->WireFrame);
  OBJECT_EndDraw();
  return 1;
}
