// MapStageServerClass: a map stage's colours, shininess and operation with their data methods, member messages and notify lists, and its UpdateAllData.
#include "modules/vr/classes/prs/object/map/srv/srv.h"

SRV_DEFINE_SERVER_CLASS(MapStage, MAPSTAGE_MEMBERS)
