// MapStageServerClass: the server class of one stage of a material's drawing passes, made of its member table.
#pragma once
#include "modules/vr/classes/prs/object/map/intrface.h"
#include "modules/vr/server/member.h"

SRV_DECLARE_SERVER_CLASS(MapStage, MAPSTAGE_MEMBERS)
