// The GL client of a Boolean instance: an instance drawn by the stencil pass from BOOLEANINSTANCE_List, never from the
// instance cut lists.
#include "modules/glclient/glclient.h"
#include "modules/glclient/levels.h"

// It has no level of its own: after the instance's Startup its StartupObject runs in the level's
// place, and it joins the Boolean instances.
CLN_LEVEL_HANDLER(BooleanInstanceGlClientClass_Startup) {
  return GLCLN_StartupChain(
      nullptr, nullptr, [](OBJSYS_ObjectRecord *instance) { BOOLEANINSTANCE_List.Append(instance->handle); }, object,
      source, classRecord, block);
}

CLN_LEVEL_HANDLER(BooleanInstanceGlClientClass_Cleanup) {
  return GLCLN_CleanupChain([](OBJSYS_ObjectRecord *instance) { BOOLEANINSTANCE_List.DeleteElement(instance->handle); },
                            false, object, source, classRecord, block);
}
