// Link: the member table of the link's interface data.
#include "modules/vr/classes/material/link/intrface.h"

VR_DEFINE_INTERFACE(Link, nullptr, 0, LINK_MEMBERS)
