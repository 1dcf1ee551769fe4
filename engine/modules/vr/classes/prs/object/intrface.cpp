// Object: the member table of a drawable scene object's interface data.
#include "modules/vr/classes/prs/object/intrface.h"

VR_DEFINE_INTERFACE(Object, &PrsInterface, 0, OBJECT_MEMBERS)
