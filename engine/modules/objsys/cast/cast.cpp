// Casts of object records to a class: the object comes back whatever its class, with a warning when it does not fit.
#include "modules/objsys/cast/cast.h"
#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"

OBJSYS_ObjectRecord *OBJSYS_CastDefine(const char *className, OBJSYS_ObjectRecord *object) {
  if (!object) return nullptr;
  if (OBJSYS_IsObjectOf(object, className)) return object;
  const char *name = reinterpret_cast<const OBJSYS_ObjectRecordHead *>(object)->name;
  GUI_StringClass text;
  text.AddString("Object \"").AddString(name ? name : "").AddString("\" is not based on class \"");
  text.AddString(className ? className : "").AddString("\".\n");
  ERR_PushMessageDefine("cast/cast", (uint16_t)__LINE__, __func__, ERR_Warning, ERR_Developer, text.GetData());
  return object;
}
