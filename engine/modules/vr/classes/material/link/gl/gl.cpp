// The GL client of a link: its target, and the parent told whenever the target may have changed.
#include "modules/vr/classes/material/link/gl/gl.h"

#include <cstring>
#include <string>

#include "kernel/error/error.h"
#include "modules/glclient/levels.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/path/path.h"

uint32_t LINK_SendMaterialChanged(OBJSYS_ObjectRecord *link) {
  // The id is copied because the call takes its address. A link without a valid parent sends
  // nothing.
  OBJSYS_ObjectIdClass parent = link->parentId;
  OBJSYS_EmptyBlock block("MaterialChanged");
  if (OBJSYS_IsObjectIdValid(parent)) OBJSYS_CallMethodAsync(&parent, link, &block);
  return 1;
}

// Takes a handle and looks the link up again; a handle that no longer gives a link ends quietly
// with 1.
uint32_t LINK_TargetUpdate(uint32_t handle) {
  OBJSYS_ObjectRecord *link = GLCLN_ObjectOfClass(handle, "LinkGlClientClass");
  if (!link) return 1;
  LinkGlClientClass_Record *record = (LinkGlClientClass_Record *)link;
  // Cleared before the lookup, so a path that fails cannot leave the former target in place.
  record->Target = OBJSYS_ClearObjectId();
  const LinkInterfaceData *data = GLCLN_Block<LinkInterfaceData>(link, LinkGlLevel);
  char path[VR_StringSize] = {};
  if (data) std::memcpy(path, data->Target, sizeof(path));
  // The last byte is forced to zero: a text filling all 256 bytes is read as its first 255.
  path[sizeof(path) - 1] = '\0';
  if (path[0]) {
    OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(link->handle), found{};
    if (OBJSYS_GetObjectByPath(&self, path, &found))
      record->Target = found;
    else
      ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "LINK_TargetUpdate", ERR_Warning, ERR_Administrator,
                            (std::string("LINK_TargetUpdate, Failed to find object ") + path + ".\n").c_str());
  }
  // Sent on failure too, since the parent must also learn that a target is gone.
  LINK_SendMaterialChanged(link);
  return 1;
}

CLN_LEVEL_HANDLER(LinkGlClientClass_Startup) {
  ((LinkGlClientClass_Record *)object)->Target = OBJSYS_ClearObjectId();
  const uint32_t started = GLCLN_StartupChain(&LinkGlLevel, nullptr, nullptr, object, source, classRecord, block);
  if (started) LINK_SendMaterialChanged(object);
  return started;
}

CLN_LEVEL_HANDLER(LinkGlClientClass_Cleanup) {
  GLCLN_CleanupChain(nullptr, true, object, source, classRecord, block);
  // The parent id is read from the record after the chain has run, so the chain has to leave the
  // record in place.
  LINK_SendMaterialChanged(object);
  return 1;
}
