// MicroServerClass: the listener's speed of sound with its data methods, member message and notify list, and its UpdateAllData.
#include "modules/vr/classes/prs/micro/srv/srv.h"

SRV_DEFINE_SERVER_CLASS(Micro, MICRO_MEMBERS)
