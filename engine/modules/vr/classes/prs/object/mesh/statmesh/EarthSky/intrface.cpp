// EarthSky: the member table of a sky's interface data.
#include "modules/vr/classes/prs/object/mesh/statmesh/EarthSky/intrface.h"

VR_DEFINE_INTERFACE(EarthSky, &StaticMeshInterface, 0, EARTHSKY_MEMBERS)
