// SourceServerClass: a sound source's twelve members with their data methods, member messages and notify lists, and its UpdateAllData.
#include "modules/vr/classes/prs/source/srv/srv.h"

SRV_DEFINE_SERVER_CLASS(Source, SOURCE_MEMBERS)
