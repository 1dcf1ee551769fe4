// The radiosity update of each frame: the cycle's world placement of every record, the shots of the frame's budget from where the last frame stopped, and the reflection that ends a cycle.
#include "modules/vr/classes/prs/object/mesh/statmesh/gl/rdupdate.h"

#include <vector>

#include "modules/glclient/glclient.h"
#include "modules/glclient/levels.h"
#include "modules/math/transform.h"
#include "modules/measure/measure.h"
#include "modules/vr/classes/prs/gl/gl.h"
#include "modules/vr/classes/prs/object/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/bsd.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/nvbuffer.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/gl/radiosty.h"

RADIOSITY_Progress RADIOSITY_State = {0, 0, 0, 0, 0, 0xFFFFFFFFu};

namespace {

constexpr double RADIOSITY_Pi = 3.141592653589793;

// A mesh of the radiosity list as this call found it: null for a handle that names no static
// mesh with its block, which then neither shoots nor receives.
struct RADIOSITY_Member {
  StaticMeshGlClientClass_Record *Mesh;
  uint32_t Group;
};

// The members in list order, so that the progress's object index means the same here; collected
// again by every call into storage that stays.
std::vector<RADIOSITY_Member> RADIOSITY_Members;

void RADIOSITY_Collect() {
  RADIOSITY_Members.clear();
  for (uint32_t i = 0; i < STATICMESH_RadiosityList.Count; i++) {
    const StaticMeshInterfaceData *data = nullptr;
    OBJSYS_ObjectRecord *object = GLCLN_ObjectWithBlock(STATICMESH_RadiosityList.Data[i], "StaticMeshGlClientClass",
                                                        StaticMeshGlLevel, &data);
    RADIOSITY_Members.push_back({(StaticMeshGlClientClass_Record *)object, data ? data->RadiosityGroup : 0});
  }
}

uint32_t RADIOSITY_RecordCount(const StaticMeshGlClientClass_Record *mesh) {
  return mesh && mesh->Radiosity ? mesh->RadiosityCount : 0;
}

// The surface whose own vertices record s describes, or null where they do not agree (a record
// then takes no part in the placement, the shots or the transfer).
const BsdSurface *RADIOSITY_Surface(const StaticMeshGlClientClass_Record *mesh, uint32_t s) {
  if (s >= mesh->Geometry.SurfaceCount || !mesh->Geometry.Surfaces) return nullptr;
  const BsdSurface *surface = &mesh->Geometry.Surfaces[s];
  const RDSTATIC_SurfaceInfo &record = mesh->Radiosity[s];
  if (!surface->OwnVertices || surface->VertexCount < record.VertexCount) return nullptr;
  if (record.FaceCount && (!surface->Indices || surface->IndexCount / 3 < record.FaceCount)) return nullptr;
  return surface;
}

// Every record in the world as the mesh stands now: the fourth float of each vertex position (1)
// and normal (0) decides whether the translation applies.
void RADIOSITY_Place(StaticMeshGlClientClass_Record *mesh) {
  MTH_Matrix4f world;
  if (!PRS_WorldMatrix((OBJSYS_ObjectRecord *)mesh, &world)) MTH_Identity4f(world.m);
  for (uint32_t s = 0; s < RADIOSITY_RecordCount(mesh); s++) {
    const BsdSurface *surface = RADIOSITY_Surface(mesh, s);
    if (!surface) continue;
    RDSTATIC_SurfaceInfo &record = mesh->Radiosity[s];
    for (uint32_t i = 0; i < record.VertexCount; i++) {
      MTH_DotMV4fv(record.WorldPositions + 4 * i, world.m, surface->OwnVertices[i].Position);
      MTH_DotMV4fv(record.WorldNormals + 4 * i, world.m, surface->OwnVertices[i].Normal);
    }
    for (uint32_t j = 0; j < record.FaceCount; j++) {
      MTH_DotMV4fv(record.WorldCentroids + 4 * j, world.m, record.Centroids + 4 * j);
      MTH_DotMV4fv(record.WorldAreas + 4 * j, world.m, record.Areas + 4 * j);
    }
  }
}

// The record that carries a shot's energy: the module's block, or one of this unit's while the
// start-up made none.
float *RADIOSITY_Scratch() {
  alignas(16) static float own[4];
  return GLCLN_RadiosityScratch ? (float *)GLCLN_RadiosityScratch : own;
}

// Face f of record s of the shooter sends its mean radiosity to every vertex of its group.
void RADIOSITY_Shoot(const RADIOSITY_Member &shooter, uint32_t s, uint32_t f) {
  const RDSTATIC_SurfaceInfo &record = shooter.Mesh->Radiosity[s];
  const uint32_t *corners = shooter.Mesh->Geometry.Surfaces[s].Indices + 3 * (uint64_t)f;
  for (uint32_t k = 0; k < 3; k++)
    if (corners[k] >= record.VertexCount) return;
  const float *a = record.Radiosity + 4 * corners[0], *b = record.Radiosity + 4 * corners[1],
              *d = record.Radiosity + 4 * corners[2];
  float *energy = RADIOSITY_Scratch();
  for (uint32_t c = 0; c < 3; c++) energy[c] = (float)(((double)a[c] + (double)b[c] + (double)d[c]) / (RADIOSITY_Pi * 3.0));
  energy[3] = 0.0f;
  const float *centre = record.WorldCentroids + 4 * f, *normal = record.WorldAreas + 4 * f;
  const GLCLN_AccumulationRoutine accumulate =
      GLCLN_RadiosityAccumulation ? GLCLN_RadiosityAccumulation : GLCLN_AccumulateRadiosity;
  for (const RADIOSITY_Member &receiver : RADIOSITY_Members) {
    if (!receiver.Mesh || receiver.Group != shooter.Group) continue;
    for (uint32_t r = 0; r < RADIOSITY_RecordCount(receiver.Mesh); r++) {
      if (!RADIOSITY_Surface(receiver.Mesh, r)) continue;
      RDSTATIC_SurfaceInfo &target = receiver.Mesh->Radiosity[r];
      accumulate(energy, target.Energy, target.WorldPositions, target.WorldNormals, normal, centre, target.VertexCount);
    }
  }
}

// The end of a cycle: every vertex's radiosity becomes its energy times its material's Diffuse
// plus its Emission, and its energy 0.
void RADIOSITY_Reflect(StaticMeshGlClientClass_Record *mesh) {
  for (uint32_t s = 0; s < RADIOSITY_RecordCount(mesh); s++) {
    OBJSYS_ObjectRecord *material = OBJECT_GetMaterial((OBJSYS_ObjectRecord *)mesh, s, "MaterialGlClientClass");
    const MaterialInterfaceData *data = material ? GLCLN_Block<MaterialInterfaceData>(material, MaterialGlLevel) : nullptr;
    const float none[3] = {0.0f, 0.0f, 0.0f};
    const float *diffuse = data ? data->Diffuse : none, *emission = data ? data->Emission : none;
    RDSTATIC_SurfaceInfo &record = mesh->Radiosity[s];
    for (uint32_t i = 0; i < record.VertexCount; i++) {
      float *radiosity = record.Radiosity + 4 * i, *energy = record.Energy + 4 * i;
      for (uint32_t c = 0; c < 3; c++) {
        radiosity[c] = energy[c] * diffuse[c] + emission[c];
        energy[c] = 0.0f;
      }
    }
  }
}

// Shoots from the stored position on, in list order, until the budget is spent (the position is
// then stored again) or the last face of the list is shot. True when the list was gone through.
bool RADIOSITY_ShootFrom(RADIOSITY_Progress &progress, uint64_t limit) {
  uint32_t firstSurface = progress.NextSurface, firstFace = progress.NextFace;
  for (uint32_t o = progress.NextObject; o < RADIOSITY_Members.size(); o++, firstSurface = 0, firstFace = 0) {
    const RADIOSITY_Member &shooter = RADIOSITY_Members[o];
    for (uint32_t s = firstSurface; s < RADIOSITY_RecordCount(shooter.Mesh); s++, firstFace = 0) {
      if (!RADIOSITY_Surface(shooter.Mesh, s)) continue;
      for (uint32_t f = firstFace; f < shooter.Mesh->Radiosity[s].FaceCount; f++) {
        if (progress.ShotsThisCycle >= limit) {
          progress.NextObject = o;
          progress.NextSurface = s;
          progress.NextFace = f;
          return false;
        }
        progress.ShotsThisCycle++;
        RADIOSITY_Shoot(shooter, s, f);
      }
    }
  }
  return true;
}

}  // namespace

void RADIOSITY_ResetProgress() { RADIOSITY_State = {0, 0, 0, 0, 0, 0xFFFFFFFFu}; }

uint32_t RADIOSITY_Update() {
  if (GLCLN_RadiosityMeasurement) MSR_BeginMeasurement(GLCLN_RadiosityMeasurement);
  RADIOSITY_Progress &progress = RADIOSITY_State;
  RADIOSITY_Collect();
  // Objects that move during a cycle keep the placement of the cycle's start.
  if (progress.ShotsThisCycle == 0)
    for (const RADIOSITY_Member &member : RADIOSITY_Members)
      if (member.Mesh) RADIOSITY_Place(member.Mesh);
  // The budget of a call is its share of the last cycle's shots; the cycle's last call (and every
  // call with a period of 0 or 1) shoots whatever is left.
  progress.FramesThisCycle++;
  uint64_t limit = UINT64_MAX;
  if (progress.FramesThisCycle < RADIOSITY_UpdatePeriod)
    limit = progress.ShotsLastCycle / RADIOSITY_UpdatePeriod + (uint64_t)progress.ShotsThisCycle;
  if (RADIOSITY_ShootFrom(progress, limit)) {
    progress.ShotsLastCycle = progress.ShotsThisCycle;
    progress.NextObject = progress.NextSurface = progress.NextFace = 0;
    progress.FramesThisCycle = progress.ShotsThisCycle = 0;
    for (const RADIOSITY_Member &member : RADIOSITY_Members)
      if (member.Mesh) RADIOSITY_Reflect(member.Mesh);
  }
  if (GLCLN_RadiosityMeasurement) MSR_EndMeasurement(GLCLN_RadiosityMeasurement);
  return 1;
}
