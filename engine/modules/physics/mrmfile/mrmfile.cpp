// The MRM section of a physical mesh file skipped, then the IMESH section made into the object's mesh and faces.
#include "modules/physics/mrmfile/mrmfile.h"

#include <cstring>
#include <string>

#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/memory/memory.h"
#include "modules/physics/mrmfile/imesh.h"
#include "modules/physics/physics_internal.h"

namespace {

// Positions are stored in hundredths of the engine's length unit.
constexpr float PHYSICS_MeshScale = 0.01f;

// Turns a mesh file into the vertices, world vertices and faces of a physics object.
// PHYSICS_LoadMesh checks the MRM header, jumps over the update records and lets IMESH_Load read
// the section behind them. The result is checked, scaled and linked in a PHYSICS_NewMesh, whose
// destructor frees it on every early return. Only a complete mesh is moved into the object, in one
// step that allocates nothing.
uint32_t PHYSICS_MeshError(ERR_MessageLevel level, const char *text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "PHYSICS_LoadMesh", ERR_Error, level, text);
  return 0;
}

// Past the MRM section's vertex splits and face updates, each count checked against the file's
// length in 64 bits; 0 after the message when the file ends first.
uint32_t PHYSICS_SkipUpdates(FILE_Handle *file, uint32_t splits) {
  const uint64_t length = FILE_GetFileLength(file);
  // Offsets count from the start of the file, where the MRM header lies. The sum stays in 64 bits
  // until it has passed the length check, so a huge count cannot wrap into a small offset.
  uint64_t at = sizeof(MRM_HeaderRecord) + uint64_t{splits} * sizeof(MRM_VertexSplitRecord);
  uint32_t updates = 0;
  if (at + sizeof updates > length) return physics::IMESH_Truncated("PHYSICS_LoadMesh");
  FILE_SetFileOffset(file, (uint32_t)at);
  if (!FILE_ReadBinary(&updates, sizeof updates, file)) return physics::IMESH_Truncated("PHYSICS_LoadMesh");
  at += sizeof updates + uint64_t{updates} * sizeof(MRM_FaceUpdateRecord);
  if (at > length) return physics::IMESH_Truncated("PHYSICS_LoadMesh");
  FILE_SetFileOffset(file, (uint32_t)at);
  return 1;
}

// The new mesh, built beside the object's own until it is complete.
struct PHYSICS_NewMesh {
  float *Vertices = nullptr;
  float *WorldVertices = nullptr;
  PHYSICS_Face *Faces = nullptr;
  // Frees whatever the members still hold; the install step nulls them once the object has taken
  // the arrays over.
  ~PHYSICS_NewMesh() {
    if (Vertices) MEM_FreeMem(&Vertices);
    if (WorldVertices) MEM_FreeMem(&WorldVertices);
    if (Faces) MEM_FreeMem(&Faces);
  }
};

}  // namespace

uint32_t PHYSICS_LoadMeshFile(PhysicsClass_Record *object, const char *name) {
  if (!name) {
    ERR_PushMessage(ERR_Error, ERR_User, "PHYSICS_LoadMeshFile, File name must not be NULL.\n");
    return 0;
  }
  FILE_Handle *file = FILE_OpenFileDefine(name, FILE_ModeRead, __FILE__, (uint16_t)__LINE__);
  if (!file) {
    const std::string text = std::string("PHYSICS_LoadMeshFile, Failed to open file \"") + name + "\".\n";
    ERR_PushMessage(ERR_Error, ERR_User, text.c_str());
    return 0;
  }
  const std::string text = std::string("Server physics Mesh  \"") + name + "\":\n";
  // Pushed before loading, so that the name of the file precedes the messages of PHYSICS_LoadMesh,
  // which do not contain it.
  ERR_PushMessage(ERR_Information, ERR_Administrator, text.c_str());
  const uint32_t loaded = PHYSICS_LoadMesh(object, file);
  FILE_CloseFile(file);
  return loaded;
}

uint32_t PHYSICS_LoadMesh(PhysicsClass_Record *object, FILE_Handle *file) {
  FILE_SetFileOffset(file, 0);
  MRM_HeaderRecord header;
  // The text is read alone so that magic and version are judged before the counts. The later
  // 8-byte read fills VertexSplitCount and the field after it in one go.
  if (!FILE_ReadBinary(header.Text, sizeof header.Text, file)) return physics::IMESH_Truncated("PHYSICS_LoadMesh");
  if (std::memcmp(header.Text, "MRM", 3) != 0) return PHYSICS_MeshError(ERR_User, "No valid MRM file format.\n");
  if (physics::IMESH_Version(header.Text, 3) > MRM_MaxVersion)
    return PHYSICS_MeshError(ERR_User, "Incompatible MRM version.\n");
  if (!FILE_ReadBinary(&header.VertexSplitCount, 2 * sizeof(uint32_t), file))
    return physics::IMESH_Truncated("PHYSICS_LoadMesh");
  if (!PHYSICS_SkipUpdates(file, header.VertexSplitCount)) return 0;

  physics::IMESH_Structure mesh;
  if (!physics::IMESH_Load(&mesh, file)) return 0;
  PHYSICS_NewMesh made;
  // From here on the vertex array belongs to made, while the index array stays with mesh and is
  // freed by the guard below. Calling IMESH_FreeMem on mesh as well would free both twice.
  made.Vertices = mesh.Vertices;
  const uint32_t *indices = mesh.Faces;
  struct FaceIndices {
    uint32_t **array;
    ~FaceIndices() {
      if (*array) MEM_FreeMem(array);
    }
  } released{&mesh.Faces};
  const uint32_t vertexCount = mesh.VertexCount, faceCount = mesh.FaceCount;
  // The section must describe the same mesh as the MRM header: one vertex for each split, and
  // equal face counts.
  if (vertexCount != header.VertexSplitCount || faceCount != header.FaceCount)
    return PHYSICS_MeshError(ERR_Administrator, "The update data don't suit to the mesh\n");
  // The indices become pointers below, so each must be in range first. With 8 vertices 0 to 7
  // pass; with none, any face is refused.
  for (uint64_t i = 0; i < uint64_t{faceCount} * 3; i++)
    if (indices[i] >= vertexCount) return PHYSICS_MeshError(ERR_User, "Face index out of range in physical mesh.\n");

  const uint64_t vertexBytes = uint64_t{vertexCount} * 3 * sizeof(float);
  if (vertexCount && !(made.WorldVertices = (float *)MEM_GetMem((uint32_t)vertexBytes)))
    return PHYSICS_MeshError(ERR_Administrator, "MRM_Load, Failed to allocate vertex array.\n");
  for (uint64_t i = 0; i < uint64_t{vertexCount} * 3; i++) {
    // A stored 250 becomes 2.5. The world positions start as a copy of the local ones.
    made.Vertices[i] *= PHYSICS_MeshScale;
    made.WorldVertices[i] = made.Vertices[i];
  }
  const uint64_t faceBytes = uint64_t{faceCount} * sizeof(PHYSICS_Face);
  if (faceCount && (faceBytes > UINT32_MAX || !(made.Faces = (PHYSICS_Face *)MEM_GetMem((uint32_t)faceBytes))))
    return PHYSICS_MeshError(ERR_Administrator, "MRM_Load, Failed to allocate face array.\n");
  for (uint32_t f = 0; f < faceCount; f++) {
    PHYSICS_Face &face = made.Faces[f];
    std::memset(&face, 0, sizeof face);
    // Index 5 gives WorldVertices + 15. Faces point into this very array, so the two must be
    // replaced and freed together.
    for (int c = 0; c < 3; c++) face.Vertex[c] = made.WorldVertices + 3 * uint64_t{indices[3 * f + c]};
  }

  // The swap: readers of the list (the collision pass, other modules' walks) never see half a mesh.
  const auto install = [&] {
    PHYSICS_FreeMesh(object);
    object->VertexCount = vertexCount;
    object->Vertices = made.Vertices;
    object->WorldVertices = made.WorldVertices;
    object->FaceCount = faceCount;
    object->Faces = made.Faces;
    // Gives up ownership; otherwise the destructor of made would free the arrays the object now
    // uses.
    made.Vertices = made.WorldVertices = nullptr;
    made.Faces = nullptr;
  };
  // Without a list there is no lock to take, and the mesh is installed directly.
  if (PHYSICS_ObjectList *list = *PHYSICS_ObjectPtr) {
    MEM_WriteAccessArrayClass<uint32_t> guard(list, "PHYSICS_LoadMesh");
    install();
  } else {
    install();
  }
  return 1;
}
