// LinkServerClass: a link's Target with its data methods, member message and notify list, and its UpdateAllData.
#include "modules/vr/classes/material/link/srv/srv.h"

SRV_DEFINE_SERVER_CLASS(Link, LINK_MEMBERS)
