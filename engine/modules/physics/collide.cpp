// Collision detection: the pass over the collidable list, the triangle-mesh test of a pair, the normal and world cache.
#include <cmath>
#include <cstring>

#include "kernel/error/error.h"
#include "kernel/sync/sync.h"
#include "modules/math/mth.h"
#include "modules/objsys/class/class.h"
#include "modules/physics/physics_internal.h"
#include "modules/vr/classes/prs/intrface.h"

namespace {

uint32_t PHYSICS_EdgesCollected = 0;

inline float Dot(const float *a, const float *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void Sub(float *r, const float *a, const float *b) {
  r[0] = a[0] - b[0];
  r[1] = a[1] - b[1];
  r[2] = a[2] - b[2];
}
inline void Cross(float *r, const float *a, const float *b) {
  const float x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
  r[0] = x;
  r[1] = y;
  r[2] = z;
}
inline void Copy(float *r, const float *a) { std::memcpy(r, a, 3 * sizeof(float)); }

// The signed distance of a point from a face's plane, d - n . p.
inline float Dist(const float *p, const PHYSICS_Face &f) { return f.Distance - Dot(f.Normal, p); }

// Where edge i of the face crosses the other face's plane: p_i + t e_i with t = d_i / (e_i . n).
// An edge that lies in that plane (e_i . n = 0, so d_i is 0 too) gives its own start point, so
// that a face resting on the plane yields the edge itself, not a point without a number.
inline void Crossing(float *point, const PHYSICS_Face &face, uint32_t edge, float distance, const float *otherNormal) {
  const float *e = face.Edge[edge];
  const float along = Dot(e, otherNormal);
  const float t = along != 0.0f ? distance / along : 0.0f;
  const float *p = face.Vertex[edge];
  point[0] = p[0] + t * e[0];
  point[1] = p[1] + t * e[1];
  point[2] = p[2] + t * e[2];
}

// The two edges of a face that cross the other plane, by the signs of its corners' distances.
inline void CrossingEdges(float d0, float d1, float d2, uint32_t *first, uint32_t *second) {
  if (d0 * d1 > 0.0f) {
    *first = 1;
    *second = 2;
  } else {
    *first = 0;
    *second = d1 * d2 <= 0.0f ? 1 : 2;
  }
}

// The segment where face a of A and face b of B overlap, the cheapest rejections first.
bool PHYSICS_FacePair(const PHYSICS_Face &a, const PHYSICS_Face &b, PHYSICS_IntersectionEdge *segment) {
  const float dA0 = Dist(a.Vertex[0], b);
  if (dA0 * dA0 > a.SquaredSize) return false;
  const float dB0 = Dist(b.Vertex[0], a);
  if (dB0 * dB0 > b.SquaredSize) return false;
  const float dA1 = Dist(a.Vertex[1], b);
  if (dA1 * dA1 > a.SquaredSize) return false;
  const float dB1 = Dist(b.Vertex[1], a);
  if (dB1 * dB1 > b.SquaredSize) return false;
  const float dA2 = Dist(a.Vertex[2], b);
  const float dB2 = Dist(b.Vertex[2], a);
  if (!((dA0 * dA1 <= 0.0f || dA1 * dA2 <= 0.0f) && (dB0 * dB1 <= 0.0f || dB1 * dB2 <= 0.0f))) return false;
  float line[3];
  Cross(line, a.Normal, b.Normal);
  if (line[0] == 0.0f && line[1] == 0.0f && line[2] == 0.0f) return false;

  const float dA[3] = {dA0, dA1, dA2}, dB[3] = {dB0, dB1, dB2};
  uint32_t a0, a1, b0, b1;
  CrossingEdges(dA0, dA1, dA2, &a0, &a1);
  CrossingEdges(dB0, dB1, dB2, &b0, &b1);
  float pA0[3], pA1[3], pB0[3], pB1[3];
  Crossing(pA0, a, a0, dA[a0], b.Normal);
  Crossing(pA1, a, a1, dA[a1], b.Normal);
  Crossing(pB0, b, b0, dB[b0], a.Normal);
  Crossing(pB1, b, b1, dB[b1], a.Normal);

  // The two intervals on the planes' common line overlap in the segment; on equal projections
  // A's point is taken.
  const float sA0 = Dot(pA0, line), sA1 = Dot(pA1, line), sB0 = Dot(pB0, line), sB1 = Dot(pB1, line);
  const float *minA = sA1 < sA0 ? pA1 : pA0, *maxA = sA0 <= sA1 ? pA1 : pA0;
  const float *minB = sB1 < sB0 ? pB1 : pB0, *maxB = sB0 <= sB1 ? pB1 : pB0;
  const float sMinA = sA1 < sA0 ? sA1 : sA0, sMaxA = sA0 <= sA1 ? sA1 : sA0;
  const float sMinB = sB1 < sB0 ? sB1 : sB0, sMaxB = sB0 <= sB1 ? sB1 : sB0;
  if (!(sMinB <= sMaxA && sMinA <= sMaxB)) return false;
  Copy(segment->Start, sMinA < sMinB ? minB : minA);
  Copy(segment->End, sMaxA > sMaxB ? maxB : maxA);
  return true;
}

// Every face of A against every face of B, in order: the segments fill the edge array from index
// 0 and their end points add up in sum. A pair that crosses in more segments than the array holds
// goes on with those it has. The number of segments.
uint32_t PHYSICS_CollectSegments(const PhysicsClass_Record *a, const PhysicsClass_Record *b, float sum[3]) {
  PHYSICS_IntersectionEdge *const edges = PHYSICS_State.Edges;
  const uint32_t capacity = edges ? PHYSICS_State.EdgeCapacity : 0;
  uint32_t n = 0;
  PHYSICS_IntersectionEdge segment;
  for (uint32_t fa = 0; fa < a->FaceCount; fa++) {
    const PHYSICS_Face &faceA = a->Faces[fa];
    for (uint32_t fb = 0; fb < b->FaceCount; fb++) {
      if (!PHYSICS_FacePair(faceA, b->Faces[fb], &segment)) continue;
      if (n == capacity) {
        ERR_PushMessage(ERR_Warning, ERR_Administrator,
                        "PHYSICS_IntersectObjects, Intersection edge array full, further edges are dropped.\n");
        return n;
      }
      edges[n] = segment;
      for (int k = 0; k < 3; k++) sum[k] = sum[k] + segment.Start[k] + segment.End[k];
      n++;
    }
  }
  return n;
}

// The object's pose into the TMatrix of its target: a live scene object of this machine whose
// class is based on PrsServerClass; any other id is left alone. No notify list runs.
void PHYSICS_WriteTarget(const PhysicsClass_Record *object) {
  const OBJSYS_ObjectIdClass target = object->TargetObject;
  if (target.driver != OBJSYS_DriverLocal || target.handle == OBJSYS_HandleNone) return;
  OBJSYS_ObjectRecord *scene = OBJSYS_GetObjectIdObject(target);
  if (!scene || !OBJSYS_IsObjectOf(scene, "PrsServerClass")) return;
  uint8_t *block = reinterpret_cast<uint8_t *>(scene) + VR_BlockOffset(&PrsInterface);
  float matrix[16];
  std::memcpy(matrix, block + offsetof(PrsInterfaceData, TMatrix), sizeof matrix);
  PHYSICS_MakeTMatrix(matrix, object->Attitude, object->Position);
  std::memcpy(block + offsetof(PrsInterfaceData, TMatrix), matrix, sizeof matrix);
}

// An object's own lock, entered only while it asks for serialised calls.
bool PHYSICS_EnterObject(PhysicsClass_Record *object) {
  OBJSYS_ObjectRecord *record = &object->Interface.Isp.Object;
  if (!record->serialize) return false;
  SYNC_EnterCriticalSectionDefine(&record->lock, "PHYSICS_Update");
  return true;
}
// Leaves the lock of the object of the handle, when the object is still there: a handler may
// have deleted it meanwhile, and its lock with it.
void PHYSICS_LeaveObject(uint32_t handle, bool entered) {
  if (!entered) return;
  if (PhysicsClass_Record *object = PHYSICS_ListObject(handle))
    SYNC_LeaveCriticalSectionDefine(&object->Interface.Isp.Object.lock, "PHYSICS_Update");
}

// Two objects are tested when they share a group and no shared group is in both Spin sets.
bool PHYSICS_PairAllowed(const PhysicsClass_Record *a, const PhysicsClass_Record *b) {
  const uint32_t groups = a->Group & b->Group, spin = a->Spin & b->Spin;
  return groups != 0 && (groups & spin) == 0;
}

// Every pair of a moved object with an object after it in the list; collision handlers run on
// this thread and may change the list, so its length is read anew and its objects are looked up
// by their handles after every pair.
// Where the walk goes on after the entry that held handle at index: a hook may have deleted objects
// (their entries leave the list) or added some, so the entry is looked for again when it moved.
uint32_t PHYSICS_ResumeAfter(MEM_ReadAccessArrayClass<uint32_t> &list, uint32_t index, uint32_t handle) {
  if (index < list.GetCount() && list[index] == handle) return index + 1;
  const uint32_t at = list.Find(handle);
  if (at != MEM_NotFound) return at + 1;
  // Gone: the entries after it moved down by one at least; those before index only move down too.
  return index < list.GetCount() ? index : list.GetCount();
}

uint32_t PHYSICS_TestPairs(MEM_ReadAccessArrayClass<uint32_t> &list, uint32_t i, uint32_t handleA) {
  PhysicsClass_Record *a = PHYSICS_ListObject(handleA);
  uint8_t movedA = a ? a->Moved : 0;
  for (uint32_t j = i + 1; a && j < list.GetCount();) {
    const uint32_t handleB = list[j];
    PhysicsClass_Record *b = PHYSICS_ListObject(handleB);
    if (!b || (!movedA && !b->Moved)) {
      j++;
      continue;
    }
    const bool enteredB = PHYSICS_EnterObject(b);
    if (PHYSICS_PairAllowed(a, b)) {
      float contact[3], normal[3];
      if (PHYSICS_IntersectObjects(a, b, contact, normal)) PHYSICS_CollisionResponse(a, b, contact, normal);
    }
    PHYSICS_LeaveObject(handleB, enteredB);
    a = PHYSICS_ListObject(handleA);
    movedA = a ? a->Moved : 0;
    j = PHYSICS_ResumeAfter(list, j, handleB);
  }
  return PHYSICS_ResumeAfter(list, i, handleA);
}

}  // namespace

uint32_t PHYSICS_Update() {
  PHYSICS_ObjectList *list = *PHYSICS_ObjectPtr;
  if (!list) return 1;
  // With the switch off no pair is tested, but the frame's flags still end and the targets still
  // follow, so that bodies go on stepping with their own time.
  const bool testPairs = PHYSICS_CollisionSwitch != 0;
  const MSR_Measurement measurement = PHYSICS_State.Measurement;
  if (measurement) MSR_BeginMeasurement(measurement);
  MEM_ReadAccessArrayClass<uint32_t> outer(list, "PHYSICS_Update"), inner(list, "PHYSICS_Update");
  for (uint32_t i = 0; i < outer.GetCount();) {
    const uint32_t handleA = outer[i];
    PhysicsClass_Record *a = PHYSICS_ListObject(handleA);
    if (!a) {
      i++;
      continue;
    }
    const bool enteredA = PHYSICS_EnterObject(a);
    const uint32_t next = testPairs ? PHYSICS_TestPairs(inner, i, handleA) : i + 1;
    if ((a = PHYSICS_ListObject(handleA)) != nullptr) {
      if (a->Moved) PHYSICS_WriteTarget(a);
      a->Stepped = 0;
      a->Moved = 0;
    }
    PHYSICS_LeaveObject(handleA, enteredA);
    i = next;
  }
  if (measurement) MSR_EndMeasurement(measurement);
  return 1;
}

uint32_t PHYSICS_IntersectObjects(PhysicsClass_Record *a, PhysicsClass_Record *b, float contact[3], float normal[3]) {
  PHYSICS_EdgesCollected = 0;
  const float reach = (float)(a->Radius + b->Radius);
  float d[3];
  for (int k = 0; k < 3; k++) d[k] = (float)(a->Position.v[k] - b->Position.v[k]);
  if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] > reach * reach) return 0;
  for (PhysicsClass_Record *object : {a, b})
    if (!object->WorldDataValid) PHYSICS_RefreshObject(object);

  float sum[3] = {0.0f, 0.0f, 0.0f};
  const uint32_t n = PHYSICS_CollectSegments(a, b, sum);
  PHYSICS_EdgesCollected = n;
  if (n == 0) return 0;
  const float scale = 1.0f / (float)(2u * n);
  for (int k = 0; k < 3; k++) contact[k] = sum[k] * scale;

  // The loop's area vector about the contact: each segment's direction crossed with the way from
  // its start to the contact, the segments taken in the order of the walk.
  PHYSICS_IntersectionEdge *const edges = PHYSICS_State.Edges;
  normal[0] = normal[1] = normal[2] = 0.0f;
  uint32_t k = 0;
  for (uint32_t step = 0; step < n; step++) {
    float direction[3], toContact[3], area[3];
    Sub(direction, edges[k].End, edges[k].Start);
    Sub(toContact, contact, edges[k].Start);
    Cross(area, direction, toContact);
    for (int c = 0; c < 3; c++) normal[c] += area[c];
    PHYSICS_NextIntersectionEdge(k, n, &k);
  }
  MTH_UnitVector3fv(normal);
  return 1;
}

uint32_t PHYSICS_NextIntersectionEdge(uint32_t k, uint32_t count, uint32_t *next) {
  PHYSICS_IntersectionEdge *const edges = PHYSICS_State.Edges;
  float end[3];
  Copy(end, edges[k].End);
  float best = INFINITY;
  bool reversed = false;
  uint32_t found = *next;
  for (uint32_t u = 0; u < count; u++) {
    if (u == k) continue;
    float gap[3];
    Sub(gap, end, edges[u].Start);
    float distance = Dot(gap, gap);
    if (distance < best) best = distance, found = u, reversed = false;
    Sub(gap, end, edges[u].End);
    distance = Dot(gap, gap);
    if (distance < best) best = distance, found = u, reversed = true;
  }
  if (best > 0.0f)
    ERR_PushMessage(ERR_Warning, ERR_Debug,
                    best >= 0.0001f ? "PHYSICS_NextIntersectionEdge, Next intersection edge is not totally connected.\n"
                                      "   Probalby because of not properly closed physical meshes.\n"
                                    : "PHYSICS_NextIntersectionEdge, Next intersection edge is not totally connected.\n"
                                      "   Probably because of precision loss.\n");
  if (reversed) {
    float start[3];
    Copy(start, edges[found].Start);
    Copy(edges[found].Start, edges[found].End);
    Copy(edges[found].End, start);
  }
  *next = found;
  return 1;
}

uint32_t PHYSICS_LastEdgeCount() { return PHYSICS_EdgesCollected; }

uint32_t PHYSICS_TransformObject(PhysicsClass_Record *object) {
  for (uint32_t i = 0; i < object->VertexCount; i++) {
    float rotated[3];
    MTH_DotMV3fdv(rotated, object->Attitude.m, object->Vertices + 3 * i);
    float *world = object->WorldVertices + 3 * i;
    for (int r = 0; r < 3; r++) world[r] = (float)(rotated[r] + object->Position.v[r]);
  }
  return 1;
}

uint32_t PHYSICS_PrepareObject(PhysicsClass_Record *object) {
  for (uint32_t f = 0; f < object->FaceCount; f++) {
    PHYSICS_Face &face = object->Faces[f];
    Sub(face.Edge[0], face.Vertex[1], face.Vertex[0]);
    Sub(face.Edge[1], face.Vertex[2], face.Vertex[1]);
    Sub(face.Edge[2], face.Vertex[0], face.Vertex[2]);
    float size = 0.0f;
    for (const float *edge : face.Edge) {
      const float squared = Dot(edge, edge);
      if (squared > size) size = squared;
    }
    face.SquaredSize = size;
    Cross(face.Normal, face.Edge[1], face.Edge[0]);
    MTH_UnitVector3fv(face.Normal);
    face.Distance = Dot(face.Vertex[0], face.Normal);
  }
  object->WorldDataValid = 1;
  return 1;
}

uint32_t PHYSICS_RefreshObject(PhysicsClass_Record *object) {
  PHYSICS_TransformObject(object);
  return PHYSICS_PrepareObject(object);
}

uint32_t PHYSICS_MakeTMatrix(float *matrix, const MTH_Matrix3d &attitude, const MTH_Vector3d &position) {
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) matrix[4 * r + c] = (float)attitude.m[3 * r + c];
    matrix[4 * r + 3] = (float)position.v[r];
  }
  return 1;
}
