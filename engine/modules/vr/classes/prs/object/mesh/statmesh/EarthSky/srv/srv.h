// EarthSkyServerClass: the server class of a sky, a static mesh with its turbidity and the sun's position, made of its member table.
#pragma once
#include "modules/vr/classes/prs/object/mesh/statmesh/EarthSky/intrface.h"
#include "modules/vr/server/member.h"

SRV_DECLARE_SERVER_CLASS(EarthSky, EARTHSKY_MEMBERS)
