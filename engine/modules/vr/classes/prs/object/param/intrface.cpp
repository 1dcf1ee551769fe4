// Parametric: the member table of a parametric surface's interface data.
#include "modules/vr/classes/prs/object/param/intrface.h"

VR_DEFINE_INTERFACE(Parametric, &ObjectInterface, 0, PARAMETRIC_MEMBERS)
