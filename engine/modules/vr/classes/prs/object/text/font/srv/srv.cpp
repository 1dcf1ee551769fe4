// FontServerClass: a font's twelve members with their data methods, member messages and notify lists, its UpdateAllData, and the pitch names its start-up defines in the object's context.
#include "modules/vr/classes/prs/object/text/font/srv/srv.h"

#include "modules/isp/isp.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/objectid/objectid.h"

SRV_DEFINE_SERVER_CLASS_WITH_HOOKS(Font, FONT_MEMBERS, &FontServerClass_Hooks)

namespace {

// After the object's start-up script, so that the script does not see them yet; the result is
// not read.
void FONT_Started(OBJSYS_ObjectRecord *object) {
  OBJSYS_ObjectIdClass context = OBJSYS_MakeLocalObjectId(object->handle);
  ISP_EvaluateStringVoid(FONT_PitchNames, &context);
}

}  // namespace

const SRV_MemberHooks FontServerClass_Hooks = {nullptr, nullptr, nullptr, nullptr, FONT_Started};
