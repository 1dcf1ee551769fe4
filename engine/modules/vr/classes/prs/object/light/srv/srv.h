// LightServerClass: the server class of a light source, made of its member table.
#pragma once
#include "modules/vr/classes/prs/object/light/intrface.h"
#include "modules/vr/server/member.h"

SRV_DECLARE_SERVER_CLASS(Light, LIGHT_MEMBERS)
