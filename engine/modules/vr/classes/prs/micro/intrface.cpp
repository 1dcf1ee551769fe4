// Micro: the member table of a listener's interface data.
#include "modules/vr/classes/prs/micro/intrface.h"

VR_DEFINE_INTERFACE(Micro, &PrsInterface, 0, MICRO_MEMBERS)
