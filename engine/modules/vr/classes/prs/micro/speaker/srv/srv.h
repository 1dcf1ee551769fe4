// TargetSpeakerServerClass: the server class of a target speaker, made of its member table.
#pragma once
#include "modules/vr/classes/prs/micro/speaker/intrface.h"
#include "modules/vr/server/member.h"

SRV_DECLARE_SERVER_CLASS(TargetSpeaker, TARGETSPEAKER_MEMBERS)
