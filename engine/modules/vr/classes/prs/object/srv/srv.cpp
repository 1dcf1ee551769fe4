// ObjectServerClass: a drawable object's sprite, colour and culling members with their data methods, member messages and notify lists, and its UpdateAllData.
#include "modules/vr/classes/prs/object/srv/srv.h"

SRV_DEFINE_SERVER_CLASS(Object, OBJECT_MEMBERS)
