// LightServerClass: a light's 26 members with their data methods, member messages and notify lists, and its UpdateAllData.
#include "modules/vr/classes/prs/object/light/srv/srv.h"

SRV_DEFINE_SERVER_CLASS(Light, LIGHT_MEMBERS)
