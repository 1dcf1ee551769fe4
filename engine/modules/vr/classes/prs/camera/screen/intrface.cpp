// TargetScreen: the member table of a screen target's interface data.
#include "modules/vr/classes/prs/camera/screen/intrface.h"

VR_DEFINE_INTERFACE(TargetScreen, nullptr, 0, TARGETSCREEN_MEMBERS)
