// The GL client of a multi-resolution mesh: its mesh file, its level-of-detail settings, the draw list it belongs to by its Cuttable flag, the Boolean meshes derived from it, and the triangle emitters of the Boolean draw.
#pragma once
#include <cstdint>

struct IMESH_Mesh;
struct ISP_Expression;
struct OBJSYS_ClassRecord;
struct OBJSYS_MethodBlock;
struct OBJSYS_ObjectIdClass;
struct OBJSYS_ObjectRecord;

// Where a mesh stands in the draw lists.
enum : uint32_t {
  MESH_InNonCuttableList = 0,
  MESH_InCuttableList = 1,
  MESH_NotPlaced = 2,   // started, before its first Mesh-level update
  MESH_NeverPlaced = 3  // of a derived class: drawn by its own class's list
};

// "SetFile": stores the name, frees the mesh held and loads the named file on the frame thread (a
// setter on another thread waits for it). 1, or 0 with the report; the name stays either way.
uint32_t MESH_SetFile(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
// "HalfDistance": scripts see the distance d at which half the vertices remain; the field holds
// ln 2 / d^2 (0 for Infinity, +infinity for 0).
uint32_t MeshGlClientClass_SetHalfDistance(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth,
                                           void *value);
uint32_t MeshGlClientClass_GetHalfDistance(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth,
                                           void *value);
// The Cuttable hook: puts a plain mesh into the list that its flag names, at most once. 1.
uint32_t MESH_CuttableChanged(uint32_t mesh);
// Binds "PerformIntegrityCheck" of an options object to the loader's switch. 1.
uint32_t MultiResolutionMeshOptionsClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                                 OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);

// The triangle emitters of the Boolean draw, called between glBegin(GL_TRIANGLES) and glEnd: for
// each corner of the face its normal, its texture coordinate (none, one unit, two, or the first n
// units, all the same coordinate) and its vertex. A corner without a normal or a coordinate sends
// none. The calls go through the module's table GLCLN_Gl. 1.
typedef uint32_t (*MESH_EmitFaceFunction)(const IMESH_Mesh *mesh, uint32_t face, uint32_t units);
uint32_t MESH_EmitFaceNormals(const IMESH_Mesh *mesh, uint32_t face, uint32_t units);
uint32_t MESH_EmitFaceTextured(const IMESH_Mesh *mesh, uint32_t face, uint32_t units);
uint32_t MESH_EmitFaceTwoUnits(const IMESH_Mesh *mesh, uint32_t face, uint32_t units);
uint32_t MESH_EmitFaceUnits(const IMESH_Mesh *mesh, uint32_t face, uint32_t units);
// The emitter for a pass that binds that many texture units.
MESH_EmitFaceFunction MESH_EmitFaceFor(uint32_t units);
