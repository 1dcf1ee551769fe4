// MRM: a multi-resolution mesh loaded from its file: the level-of-detail data (the vertex splits and their face
// updates), the IMESH mesh, and the array of position arrays (vertex lists) that owns the mesh's positions; and the
// vertex animation that replaces those by frames read from vertex list files.
#pragma once
#include <cstdint>

#include "modules/vr/classes/prs/object/mesh/mrmfile/imesh.h"

struct FILE_Handle;

// Face updates keep their file layout in memory.
typedef MRM_FaceUpdateRecord MRM_FaceUpdate;

// One per vertex split, split 0 first: the file record's fields, then the first of its face updates (null when the
// file has none). All updates live in one array in file order, owned through split 0's reference.
struct MRM_VertexUpdate {
  uint32_t Reserved0;  // not interpreted
  uint32_t Reserved1;
  uint16_t FacesAdded;
  uint16_t NormalsAdded;
  uint16_t TexCoordsAdded;
  uint16_t FaceUpdateCount;
  MRM_FaceUpdate *FaceUpdates;
};

// The level-of-detail data. Every face update names a face below FaceCount; a corner update's values are below
// the vertex count, a normal or texture coordinate update's below its count or IMESH_None.
struct MRM_Update {
  uint32_t VertexCount;  // N, the full vertex count
  uint32_t FaceCount;    // the full face count
  uint32_t NormalCount;  // the full counts of the mesh
  uint32_t TexCoordCount;
  MRM_VertexUpdate *VertexUpdates;  // N records
};

// Position arrays of the mesh's vertex count; the array owns them. Changed only under its lock
// (MRM_LockVertexList).
struct MRM_VertexList {
  float **Entries;
  uint32_t Count;
  uint32_t GrowthFailed;  // 1 when an entry could not be added
  uint32_t Locked;        // 1 while a holder changes the array; taken and cleared atomically
};

// One loaded file. After a load the vertex list holds one entry, the mesh's positions.
struct MRM_Object {
  MRM_Update *Update;
  IMESH_Mesh *Mesh;
  MRM_VertexList VertexList;
};

// When nonzero, every load checks that the corner updates of the highest split that has any match the faces.
// Off at start.
extern uint8_t MRM_IntegrityCheck;

// Opens, loads and closes the file; 1 with *mesh set, or 0 with *mesh untouched and nothing kept.
uint32_t MRM_LoadFile(MRM_Object **mesh, const char *fileName);
// Reads a whole MRM file from its start.
uint32_t MRM_Load(MRM_Object **mesh, FILE_Handle *file);
// Frees the record and everything it owns; null is allowed. 1; 0 only when another holder keeps the vertex list
// locked while the kernel stops, and then nothing is freed.
uint32_t MRM_Free(MRM_Object *mesh);

// Takes the vertex list's lock. While another holder keeps it, the kernel's frames go on (on the main thread) until
// it is free; 0 when the kernel stops first.
uint32_t MRM_LockVertexList(MRM_VertexList *list);
void MRM_UnlockVertexList(MRM_VertexList *list);
// Adds a position array under the lock; 1, or 0 when the lock could not be had or the array could not grow (then
// GrowthFailed is set).
uint32_t MRM_AppendVertexList(MRM_VertexList *list, float *positions);

// Vertex animation. A vertex list file holds a uint32 vertex count and that many float32 x, y, z positions, in
// hundredths of the engine's unit like the mesh file's, in the file's own vertex order; an Ofl file names one
// vertex list file a line. Every frame has the mesh's full vertex count, so that it holds each position that the
// level of detail can reach.

// Reads the frames that the Ofl file names, matches the mesh's vertices to the nearest ones of the first frame and
// reorders every frame into the mesh's order; the frames then replace the mesh's own positions in the vertex list,
// and the mesh draws the first. Files that do not load are reported and skipped. 1 when a frame was loaded and
// matched; 0 leaves the mesh's own positions as the vertex list's one entry.
uint32_t MRM_LoadVertexAnimation(MRM_Object *mesh, const char *oflFileName);
// Reads one vertex list file of count vertices into a new array in engine units (null for a count of 0); 1, or 0
// with *positions untouched.
uint32_t MRM_LoadVertexList(float **positions, uint32_t count, const char *fileName);
// Maps each vertex of the reference (the mesh's own positions) to the nearest vertex of the first frame, reorders
// every frame by that map, makes the first frame the mesh's positions and frees the reference. 1, or 0 with the
// frames as they were and the reference kept.
uint32_t MRM_VertexComparison(MRM_Object *mesh, float *reference);
// frame[i] becomes the old frame[map[i]] for every i below count (every map entry below count), through the
// scratch array of the frame's size. 1.
uint32_t MRM_ReorderVertexList(float *frame, float *scratch, uint32_t count, const uint32_t *map);
