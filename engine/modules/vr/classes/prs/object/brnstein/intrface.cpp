// Bernstein: the member table of a Bernstein surface's interface data.
#include "modules/vr/classes/prs/object/brnstein/intrface.h"

VR_DEFINE_INTERFACE(Bernstein, &ObjectInterface, 0, BERNSTEIN_MEMBERS)
