// EarthSkyServerClass: a sky's turbidity and sun position with their data methods, member messages and notify lists, and its UpdateAllData.
#include "modules/vr/classes/prs/object/mesh/statmesh/EarthSky/srv/srv.h"

SRV_DEFINE_SERVER_CLASS(EarthSky, EARTHSKY_MEMBERS)
