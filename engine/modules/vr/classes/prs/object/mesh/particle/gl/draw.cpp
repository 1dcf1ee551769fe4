// The draw of a particle emitter: the view test, then the swarm as one batch of points in the first material's first pass (or black), or as mesh copies at the particles' eye-space positions, each material group once per pass with the particle's colour as emission.
#include "modules/vr/classes/prs/object/mesh/particle/gl/draw.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "modules/glclient/glcalls.h"
#include "modules/glclient/glclient.h"
#include "modules/glclient/render.h"
#include "modules/opengl/extensions.h"
#include "modules/vr/classes/material/gl/gl.h"
#include "modules/vr/classes/prs/object/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/gl/draw.h"
#include "modules/vr/classes/prs/object/mesh/gl/lod.h"
#include "modules/vr/classes/prs/object/mesh/mrmfile/mrmfile.h"
#include "modules/vr/classes/prs/object/mesh/particle/gl/internal.h"

namespace {

// What one pass of a material group draws: a copy of the group's faces for each live particle.
struct PARTICLES_Copies {
  ParticlesGlClientClass_Record *Record;
  const IMESH_Mesh *Mesh;
  uint32_t First;
  const float *View;  // the model-view matrix as the draw found it, column by column
};

// Each copy keeps the eye's axes: the matrix is the identity with the particle's eye-space
// position as its translation.
void PARTICLES_EmitCopies(void *context, uint32_t units) {
  const PARTICLES_Copies &copies = *(const PARTICLES_Copies *)context;
  const float *m = copies.View;
  float placed[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  LIST_Link *live = &copies.Record->Live.Link;
  for (LIST_Link *node = live->Next; node != live; node = node->Next) {
    const ParticleRecord *particle = PARTICLES_Of(node);
    const float *p = particle->Position;
    for (uint32_t r = 0; r < 4; r++) placed[12 + r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(placed);
    if (copies.Record->EnableColor) GLCLN_Gl.Color4ubv(particle->Colour);
    GLCLN_FaceCount += MESH_EmitGroup(copies.Mesh, copies.First, units, false);
  }
}

// Unlit points of 5 pixels in the first material's first pass, untextured on every unit (the last
// one left active), shrinking with the distance where the point parameters are offered.
void PARTICLES_DrawPoints(OBJSYS_ObjectRecord *particles) {
  ParticlesGlClientClass_Record *record = PARTICLES_Record(particles);
  glPointSize(5.0f);
  GLCLN_Gl.Disable(GL_LIGHTING);
  if (OBJSYS_ObjectRecord *material = OBJECT_GetMaterial(particles, 0, "MaterialGlClientClass")) {
    uint32_t passes = 0;
    MATERIAL_TextureSetup setup{};
    float ior = 0.0f;
    MATERIAL_SetMaterial(material, 0, &passes, &setup, &ior);
  } else {
    static const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    GLCLN_Gl.Color4fv(black);
  }
  if (GFX_Extensions.glActiveTextureARB) {
    for (uint32_t unit = 0; unit < NVBUFFER_TextureUnitCount; unit++) {
      GFX_Extensions.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
      glDisable(GL_TEXTURE_2D);
    }
  } else {
    glDisable(GL_TEXTURE_2D);
  }
  if (GLCLN_PointParametersSupported && GFX_Extensions.glPointParameterfEXT && GFX_Extensions.glPointParameterfvEXT) {
    const float distance = record->PointDistance;
    const float attenuation[3] = {0.0f, 0.0f, 1.0f / (distance * distance)};
    GFX_Extensions.glPointParameterfEXT(GL_POINT_SIZE_MIN_EXT, 1.0f);
    GFX_Extensions.glPointParameterfvEXT(GL_DISTANCE_ATTENUATION_EXT, attenuation);
  }
  GLCLN_Gl.Begin(GL_POINTS);
  LIST_Link *live = &record->Live.Link;
  for (LIST_Link *node = live->Next; node != live; node = node->Next) {
    const ParticleRecord *particle = PARTICLES_Of(node);
    if (record->EnableColor) GLCLN_Gl.Color4ubv(particle->Colour);
    GLCLN_Gl.Vertex3fv(particle->Position);
  }
  GLCLN_Gl.End();
}

// The level of detail is the object's, set once for the whole swarm; the faces go through the
// mesh draw's checks and chains.
void PARTICLES_DrawCopies(OBJSYS_ObjectRecord *particles, const IMESH_Mesh *mesh, const GLCLN_RenderView *view) {
  ParticlesGlClientClass_Record *record = PARTICLES_Record(particles);
  float m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  const bool materialsOff = view->Target && view->Target->DepthOnly;
  const uint32_t listed = OBJECT_MaterialCount(particles);
  const uint32_t groups = mesh->MaterialCount < listed ? mesh->MaterialCount : listed;
  for (uint32_t g = 0; g < groups; g++) {
    const uint32_t first = mesh->Optimization->FirstFace[g];
    if (first >= mesh->FaceCount) continue;
    PARTICLES_Copies copies{record, mesh, first, m};
    MESH_DrawColouredPasses(particles, &mesh->Materials[g], g, materialsOff, record->EnableColor != 0, nullptr,
                            PARTICLES_EmitCopies, &copies);
  }
}

}  // namespace

uint32_t PARTICLES_Draw(OBJSYS_ObjectRecord *particles, GLCLN_RenderView *view) {
  ParticlesGlClientClass_Record *record = PARTICLES_Record(particles);
  float world[16];
  const float distance = OBJECT_ViewConeTest(particles, world, view);
  if (distance < 0.0f) return 1;
  const IMESH_Mesh *mesh = record->Mesh.Mrm ? record->Mesh.Mrm->Mesh : nullptr;
  if (!record->DrawPoints) {
    if (!mesh || !mesh->Optimization) return 1;
    MRM_UpdateLevelOfDetail(particles, view, distance);
  }
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  if (record->DrawPoints)
    PARTICLES_DrawPoints(particles);
  else
    PARTICLES_DrawCopies(particles, mesh, view);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  return 1;
}
