// ParametricServerClass: a parametric surface's switch, grid steps and six texts with their data methods, member messages and notify lists, and its UpdateAllData.
#include "modules/vr/classes/prs/object/param/srv/srv.h"

SRV_DEFINE_SERVER_CLASS(Parametric, PARAMETRIC_MEMBERS)
