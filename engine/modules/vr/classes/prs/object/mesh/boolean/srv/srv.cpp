// BooleanServerClass: the object protocol of a Boolean mesh, with a mesh's record, and its Startup.
#include "modules/vr/classes/prs/object/mesh/boolean/srv/srv.h"

#include "modules/isp/intrface/intrface.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/vr/classes/prs/object/mesh/intrface.h"

SRV_DEFINE_OBJECT_PROTOCOL(BooleanServerClass, VR_RecordSize(&MeshInterface))

SRV_HANDLER(BooleanServerClass_Startup) {
  if (!OBJSYS_CallParentClassMethod(object, source, classRecord, block)) return 0;
  ISP_StartupObject(object, "BooleanServerClass");
  return 1;
}
