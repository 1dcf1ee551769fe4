// TargetSpeaker: the member table of a target speaker's interface data.
#include "modules/vr/classes/prs/micro/speaker/intrface.h"

VR_DEFINE_INTERFACE(TargetSpeaker, &PrsInterface, 0, TARGETSPEAKER_MEMBERS)
