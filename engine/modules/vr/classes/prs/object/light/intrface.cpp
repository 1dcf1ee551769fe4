// Light: the member table of a light's interface data.
#include "modules/vr/classes/prs/object/light/intrface.h"

VR_DEFINE_INTERFACE(Light, &ObjectInterface, 0, LIGHT_MEMBERS)
