// BooleanInstanceServerClass: the object protocol of a Boolean instance, with a mesh instance's record, and its Startup.
#include "modules/vr/classes/prs/object/Meshes/BooleanInst/srv/srv.h"

#include "modules/isp/intrface/intrface.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/vr/classes/prs/object/Meshes/Instance/intrface.h"

SRV_DEFINE_OBJECT_PROTOCOL(BooleanInstanceServerClass, VR_RecordSize(&MeshInstanceInterface))

SRV_HANDLER(BooleanInstanceServerClass_Startup) {
  if (!OBJSYS_CallParentClassMethod(object, source, classRecord, block)) return 0;
  ISP_StartupObject(object, "BooleanInstanceServerClass");
  return 1;
}
