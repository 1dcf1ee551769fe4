// TargetScreenServerClass: the server class of a screen target, made of its member table.
#pragma once
#include "modules/vr/classes/prs/camera/screen/intrface.h"
#include "modules/vr/server/member.h"

SRV_DECLARE_SERVER_CLASS(TargetScreen, TARGETSCREEN_MEMBERS)
