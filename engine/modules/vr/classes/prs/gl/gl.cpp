// The GL client of a placed scene object: its Startup, the resolution of its parent space and its world matrix.
#include "modules/vr/classes/prs/gl/gl.h"

#include <cstring>
#include <string>

#include "kernel/error/error.h"
#include "modules/glclient/levels.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/path/path.h"

namespace {

PrsGlClientClass_Record *PRS_Record(OBJSYS_ObjectRecord *object) { return (PrsGlClientClass_Record *)object; }

// The placement object of a handle, or null.
OBJSYS_ObjectRecord *PRS_Object(uint32_t handle) { return GLCLN_ObjectOfClass(handle, "PrsGlClientClass"); }

void PRS_Warn(const std::string &text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "PRS_ParentSpaceUpdate", ERR_Warning, ERR_Administrator,
                        text.c_str());
}

// Visits the objects of the parent-space chain from start on, each once: a chain that loops ends
// at its first repeat, and a walk ends after 256 objects. Stops when visit answers true, and
// answers whether it did.
template <class Visit>
bool PRS_WalkChain(OBJSYS_ObjectRecord *start, Visit visit) {
  enum : uint32_t { Longest = 256 };
  uint32_t seen[Longest];
  uint32_t count = 0;
  for (OBJSYS_ObjectRecord *at = start; at && count < Longest; at = PRS_Object(PRS_Record(at)->ParentSpace)) {
    for (uint32_t i = 0; i < count; i++)
      if (seen[i] == at->handle) return false;
    seen[count++] = at->handle;
    if (visit(at)) return true;
  }
  return false;
}

// 1 when the parent spaces from the candidate on reach the object.
bool PRS_LeadsBackTo(OBJSYS_ObjectRecord *candidate, OBJSYS_ObjectRecord *object) {
  return PRS_WalkChain(candidate, [object](OBJSYS_ObjectRecord *at) { return at == object; });
}

MTH_Matrix4f PRS_Placement(OBJSYS_ObjectRecord *object) {
  MTH_Matrix4f m;
  const PrsInterfaceData *prs = GLCLN_Block<PrsInterfaceData>(object, PrsGlLevel);
  for (uint32_t i = 0; i < 16; i++) m.m[i] = prs ? prs->TMatrix[i] : (i % 5 == 0 ? 1.0f : 0.0f);
  return m;
}

}  // namespace

uint32_t PRS_ParentSpaceUpdate(uint32_t clientHandle) {
  OBJSYS_ObjectRecord *object = PRS_Object(clientHandle);
  if (!object) return 1;
  PrsGlClientClass_Record *record = PRS_Record(object);
  record->ParentSpace = 0;
  const PrsInterfaceData *prs = GLCLN_Block<PrsInterfaceData>(object, PrsGlLevel);
  if (!prs) return 1;
  // The field holds at most 255 characters; a copy of another machine's may lack its zero.
  char path[VR_StringSize];
  std::memcpy(path, prs->ParentSpace, sizeof(path));
  path[sizeof(path) - 1] = '\0';
  if (!path[0]) return 1;
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle), found{};
  if (!OBJSYS_GetObjectByPath(&self, path, &found)) {
    PRS_Warn(std::string("Failed to find object ") + path + ".\n");
    return 1;
  }
  OBJSYS_ObjectRecord *parent = OBJSYS_IsObjectIdLocal(found) ? OBJSYS_GetObjectIdObject(found) : nullptr;
  if (!parent || !CLN_IsOfClass(parent, "PrsGlClientClass") || PRS_LeadsBackTo(parent, object)) {
    PRS_Warn(std::string("Object ") + path + " cannot be the parent space.\n");
    return 1;
  }
  record->ParentSpace = parent->handle;
  return 1;
}

uint32_t PRS_WorldMatrix(OBJSYS_ObjectRecord *object, MTH_Matrix4f *world) {
  if (!object || !world || !CLN_IsOfClass(object, "PrsGlClientClass")) return 0;
  MTH_Matrix4f m = PRS_Placement(object);
  PRS_WalkChain(object, [&](OBJSYS_ObjectRecord *at) {
    if (at != object) m = MTH_MulMatrix4f(PRS_Placement(at), m);
    return false;
  });
  *world = m;
  return 1;
}

// The parent space is resolved when "ParentSpace" changes or a full update arrives, not here.
CLN_LEVEL_HANDLER(PrsGlClientClass_Startup) {
  PRS_Record(object)->ParentSpace = 0;
  return GLCLN_StartupChain(&PrsGlLevel, nullptr, nullptr, object, source, classRecord, block);
}
