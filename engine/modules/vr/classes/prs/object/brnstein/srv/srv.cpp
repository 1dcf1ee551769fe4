// BernsteinServerClass: a Bernstein surface's switch and grid steps with their data methods, member messages and notify lists, and its UpdateAllData.
#include "modules/vr/classes/prs/object/brnstein/srv/srv.h"

SRV_DEFINE_SERVER_CLASS(Bernstein, BERNSTEIN_MEMBERS)
