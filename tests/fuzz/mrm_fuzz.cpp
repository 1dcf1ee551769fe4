// Fuzz target: a file of any bytes loaded as a multi-resolution mesh, the integrity check on for inputs of odd length.
// A loaded mesh is read as a draw reads it (every material's chain, the corners' positions, normals and texture
// coordinates) at full detail, after every split undone down to no vertex and after every split applied again; an
// index outside its array or a chain that does not ascend aborts.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/gui/gui.h"
#include "kernel/memory/contain/contain.h"
#include "quiet_files.h"
#include "modules/vr/classes/prs/object/mesh/mrmfile/mrmfile.h"

namespace {

bool Valid(uint32_t index, uint32_t count) { return index < count || index == IMESH_None; }

// Reads every face of every chain as the draw does; the sum keeps the reads.
void Draw(const IMESH_Mesh &mesh) {
  volatile float sum = 0;
  for (uint32_t m = 0; m < mesh.MaterialCount; m++) {
    uint32_t previous = IMESH_None;
    for (uint32_t f = mesh.Optimization->FirstFace[m]; f != IMESH_None; f = mesh.Optimization->NextFace[f]) {
      if (f >= mesh.FaceCount || (previous != IMESH_None && f <= previous)) abort();
      previous = f;
      const IMESH_FaceAttribute &attribute = mesh.FaceAttributes[f];
      if (attribute.Material != m) abort();
      for (uint32_t c = 0; c < 3; c++) {
        const uint32_t corner = mesh.Faces[3ull * f + c];
        if (corner >= mesh.VertexCount) abort();
        sum = sum + mesh.Positions[3ull * corner + 2];
        const uint32_t normal = attribute.Normal[c], texCoord = attribute.TexCoord[c];
        if (!Valid(normal, mesh.NormalCount) || !Valid(texCoord, mesh.TexCoordCount)) abort();
        if (normal != IMESH_None) sum = sum + mesh.Normals[3ull * normal + 2];
        if (texCoord != IMESH_None) sum = sum + mesh.TexCoords[2ull * texCoord + 1];
      }
    }
  }
}

// Writes the update's value into the field its kind names; other kinds change nothing.
void Write(IMESH_Mesh *mesh, const MRM_FaceUpdate &update, uint32_t value) {
  if (update.Face >= mesh->FaceCount) abort();
  IMESH_FaceAttribute &attribute = mesh->FaceAttributes[update.Face];
  if (update.Kind >= MRM_UpdateCorner0 && update.Kind <= MRM_UpdateCorner2)
    mesh->Faces[3ull * update.Face + (update.Kind - MRM_UpdateCorner0)] = value;
  else if (update.Kind >= MRM_UpdateNormal0 && update.Kind <= MRM_UpdateNormal2)
    attribute.Normal[update.Kind - MRM_UpdateNormal0] = value;
  else if (update.Kind >= MRM_UpdateTexCoord0 && update.Kind <= MRM_UpdateTexCoord2)
    attribute.TexCoord[update.Kind - MRM_UpdateTexCoord0] = value;
}

void Split(const MRM_Object &mrm, uint32_t split, bool apply) {
  const MRM_VertexUpdate &vertex = mrm.Update->VertexUpdates[split];
  for (uint32_t i = 0; i < vertex.FaceUpdateCount; i++)
    Write(mrm.Mesh, vertex.FaceUpdates[i], apply ? vertex.FaceUpdates[i].Applied : vertex.FaceUpdates[i].Collapsed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool started = (fuzz_files::StartQuietFiles("mrm_fuzz"), true);
  (void)started;
  if (size > (1u << 20)) return 0;
  if (FILE *file = fopen("input.mrm", "wb")) {
    if (size > 0) fwrite(data, 1, size, file);
    fclose(file);
  }
  MRM_IntegrityCheck = size & 1;
  MRM_Object *mrm = nullptr;
  if (MRM_LoadFile(&mrm, "input.mrm")) {
    if (mrm->VertexList.Count != 1 || mrm->VertexList.Entries[0] != mrm->Mesh->Positions) abort();
    Draw(*mrm->Mesh);
    for (uint32_t split = mrm->Update->VertexCount; split-- > 0;) Split(*mrm, split, false);
    Draw(*mrm->Mesh);
    for (uint32_t split = 0; split < mrm->Update->VertexCount; split++) Split(*mrm, split, true);
    Draw(*mrm->Mesh);
    if (MRM_Free(mrm) != 1) abort();
  }
  MRM_IntegrityCheck = 0;
  return 0;
}
