// EntityClientClass, whose children take their infix from the client root's class usage map, so that one entity holds mirrors for different clients, and ControlClientClass, below which nothing is mirrored.
#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/classes/classes.h"
#include "modules/vr/client/client_internal.h"
#include "modules/vr/server/frame.h"

#include <string>

ClientRootClass_Record *CLN_FindClientRoot(OBJSYS_ObjectRecord *object) {
  OBJSYS_ClassRecord *rootClass = CLN_GetRootClass();
  if (!rootClass || !object) return nullptr;
  // The walk ends at the Root, whose parent id has no handle.
  for (OBJSYS_ObjectIdClass parent = object->parentId; parent.handle != OBJSYS_HandleNone;) {
    OBJSYS_ObjectRecord *above = OBJSYS_GetObjectIdObject(parent);
    if (!above) return nullptr;
    if (OBJSYS_IsBasedOn(above->classRecord, rootClass)) return (ClientRootClass_Record *)above;
    parent = above->parentId;
  }
  return nullptr;
}

CLN_DEFINE_OBJECT_PROTOCOL(EntityClientClass, sizeof(ClientClass_Record))

// "<name> <class>": a name that the root's map holds gets the map's infix before "ClientClass";
// any other request (a name not in the map, no client root above, a text without a blank) goes
// to the parent class as it came. A child that cannot be made (its class does not exist) has
// been reported there; the request itself is answered 1, so that the server does not report it
// again.
CLN_HANDLER(EntityClientClass_AddObject) {
  SRV_RUN_ON_FRAME_THREAD(EntityClientClass_AddObject, object, source, classRecord, block);
  const char *request = OBJSYS_GetBlockString(block);
  if (!request) return 0;
  const std::string text = request;
  const size_t blank = text.find(' ');
  const char *infix = blank == std::string::npos
                          ? nullptr
                          : CLN_FindClassUsage(CLN_FindClientRoot(object), text.substr(0, blank).c_str());
  if (!infix) {
    OBJSYS_CallParentClassMethod(object, source, classRecord, block);
    return 1;
  }
  char *named = CLN_ClientClassName(request, infix);
  if (!named) {
    ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, __func__, ERR_Error, ERR_Administrator,
                          "Class name does not contain the sylable \"ClientClass\".\n");
    return 0;
  }
  CLN_AddChildObject(object, source, classRecord, named);
  MEM_FreeMem(&named);
  return 1;
}

CLN_DEFINE_OBJECT_PROTOCOL(ControlClientClass, sizeof(OBJSYS_ObjectRecord))

CLN_HANDLER(ControlClientClass_AddObject) {
  (void)object, (void)source, (void)classRecord, (void)block;
  return 1;
}
