// Casts of object records to a class: the object comes back whatever its class, with a warning when it does not fit.
#pragma once
#include "modules/objsys/class/class.h"

// The object, or null for a null object; when the object is not based on the named class a
// warning is reported first and the object is returned all the same.
OBJSYS_ObjectRecord *OBJSYS_CastDefine(const char *className, OBJSYS_ObjectRecord *object);
