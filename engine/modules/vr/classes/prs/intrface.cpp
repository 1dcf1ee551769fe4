// Prs: the member table of a positioned object's interface data and its own values.
#include "modules/vr/classes/prs/intrface.h"

VR_DEFINE_INTERFACE(Prs, nullptr, sizeof(PrsOwnData), PRS_MEMBERS)
