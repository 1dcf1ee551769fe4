// MapStage: the member table of a map stage's interface data.
#include "modules/vr/classes/prs/object/map/intrface.h"

VR_DEFINE_INTERFACE(MapStage, &ObjectInterface, 0, MAPSTAGE_MEMBERS)
