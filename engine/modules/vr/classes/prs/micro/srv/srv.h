// MicroServerClass: the server class of the listener of the 3-D sound, made of its member table.
#pragma once
#include "modules/vr/classes/prs/micro/intrface.h"
#include "modules/vr/server/member.h"

SRV_DECLARE_SERVER_CLASS(Micro, MICRO_MEMBERS)
