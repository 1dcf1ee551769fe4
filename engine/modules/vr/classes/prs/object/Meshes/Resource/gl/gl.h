// The GL client of a mesh resource: the geometry of its BSD file, loaded once on the frame thread for every instance
// that names it; and what instances and modifiers read of the object their "Resource" names.
#pragma once
#include <cstdint>

struct BsdGeometry;
struct ISP_Expression;
struct NVBuffer;
struct NVBufferVertex;
struct OBJSYS_ObjectIdClass;
struct OBJSYS_ObjectRecord;

// "SetFile": stores the name, frees the geometry held and loads the named file on the frame thread
// (a setter on another thread waits for it), into the static pool while "UseVertexBuffer" is set.
// 1, or 0 with the reader's report and "Failed to load Bsd file "<name>"\n"; the name stays either
// way and the resource then has no geometry.
uint32_t MESHRESOURCE_SetFile(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);

// What an instance draws and a modifier copies: the geometry of a mesh resource or of a mesh
// modifier (its deformed copy), the buffer of its pooled surfaces, and the count of its loads (a
// modifier's of its copies), which moves whenever the geometry is replaced.
struct MESHRESOURCE_Source {
  OBJSYS_ObjectRecord *Object;
  const BsdGeometry *Geometry;
  NVBuffer *Buffer;
  uint32_t Loads;
};
// The resource or modifier of the handle, through the handle table: 1 with what it holds; 0 when
// the handle names none (0, gone, cleaning up, or an object of another class).
uint32_t MESHRESOURCE_Find(uint32_t handle, MESHRESOURCE_Source *source);
// The undeformed vertices of a surface of the source: a resource's as loaded (a pooled surface's
// from its pool's system copy), a modifier's as it copied them, never its computed positions, for
// pooled and own surfaces alike. Null for a surface that it does not have or whose vertices
// cannot be read.
const NVBufferVertex *MESHRESOURCE_InputVertices(const MESHRESOURCE_Source &source, uint32_t surface);

// The object path of a "Resource" field (at most 255 characters; a copy from another machine may
// lack its zero) as a text of its own.
void MESHRESOURCE_Path(const char *field, char path[256]);
// Resolves the path from the object: the handle of the mesh resource or modifier of this machine
// it names, or 0 after the warning "Failed to find mesh resource <path>.\n" under the function's
// name when it names no object, an object of another class or machine, or one that refuse (when
// given) turns down.
uint32_t MESHRESOURCE_Resolve(OBJSYS_ObjectRecord *from, const char *path, const char *function,
                              bool (*refuse)(OBJSYS_ObjectRecord *from, OBJSYS_ObjectRecord *found));
