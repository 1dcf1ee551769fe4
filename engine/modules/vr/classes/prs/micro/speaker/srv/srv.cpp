// TargetSpeakerServerClass: a target speaker's machine name with its data methods, member message and notify list, and its UpdateAllData.
#include "modules/vr/classes/prs/micro/speaker/srv/srv.h"

SRV_DEFINE_SERVER_CLASS(TargetSpeaker, TARGETSPEAKER_MEMBERS)
