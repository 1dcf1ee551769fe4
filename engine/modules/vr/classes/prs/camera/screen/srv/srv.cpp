// TargetScreenServerClass: a screen target's switches, names and frame rate with their data methods, member messages and notify lists, and its UpdateAllData.
#include "modules/vr/classes/prs/camera/screen/srv/srv.h"

SRV_DEFINE_SERVER_CLASS(TargetScreen, TARGETSCREEN_MEMBERS)
