// The triangle emitters of the Boolean draw: a face's corners with their normals, texture coordinates on none, one, two or n texture units, and vertices.
#include <GL/gl.h>
#include <GL/glext.h>

#include "modules/glclient/glcalls.h"
#include "modules/vr/classes/prs/object/mesh/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/mrmfile/imesh.h"

namespace {

// The corner's texture coordinate on the units 0 to units - 1; the loader leaves every index
// below its count or none.
template <uint32_t Kind>
uint32_t MESH_EmitFace(const IMESH_Mesh *mesh, uint32_t face, uint32_t units) {
  if (!mesh || face >= mesh->FaceCount || !mesh->Faces || !mesh->FaceAttributes) return 1;
  const IMESH_FaceAttribute &attribute = mesh->FaceAttributes[face];
  for (uint32_t corner = 0; corner < 3; corner++) {
    const uint32_t normal = attribute.Normal[corner], coordinate = attribute.TexCoord[corner];
    if (normal < mesh->NormalCount) GLCLN_Gl.Normal3fv(mesh->Normals + 3ull * normal);
    if (Kind != 0 && coordinate < mesh->TexCoordCount) {
      const float *t = mesh->TexCoords + 2ull * coordinate;
      if (Kind == 1) {
        GLCLN_Gl.TexCoord2fv(t);
      } else {
        const uint32_t count = Kind == 2 ? 2 : units;
        for (uint32_t unit = 0; unit < count; unit++) GLCLN_Gl.MultiTexCoord2fv(GL_TEXTURE0_ARB + unit, t);
      }
    }
    const uint32_t vertex = mesh->Faces[3ull * face + corner];
    if (vertex < mesh->VertexCount && mesh->Positions) GLCLN_Gl.Vertex3fv(mesh->Positions + 3ull * vertex);
  }
  return 1;
}

}  // namespace

uint32_t MESH_EmitFaceNormals(const IMESH_Mesh *mesh, uint32_t face, uint32_t units) {
  return MESH_EmitFace<0>(mesh, face, units);
}
uint32_t MESH_EmitFaceTextured(const IMESH_Mesh *mesh, uint32_t face, uint32_t units) {
  return MESH_EmitFace<1>(mesh, face, units);
}
uint32_t MESH_EmitFaceTwoUnits(const IMESH_Mesh *mesh, uint32_t face, uint32_t units) {
  return MESH_EmitFace<2>(mesh, face, units);
}
uint32_t MESH_EmitFaceUnits(const IMESH_Mesh *mesh, uint32_t face, uint32_t units) {
  return MESH_EmitFace<3>(mesh, face, units);
}

MESH_EmitFaceFunction MESH_EmitFaceFor(uint32_t units) {
  static const MESH_EmitFaceFunction table[4] = {MESH_EmitFaceNormals, MESH_EmitFaceTextured, MESH_EmitFaceTwoUnits,
                                                 MESH_EmitFaceUnits};
  return table[units < 3 ? units : 3];
}
