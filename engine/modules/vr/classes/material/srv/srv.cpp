// MaterialServerClass: a material's members with their data methods, member messages and notify lists, and its UpdateAllData.
#include "modules/vr/classes/material/srv/srv.h"

SRV_DEFINE_SERVER_CLASS(Material, MATERIAL_MEMBERS)
