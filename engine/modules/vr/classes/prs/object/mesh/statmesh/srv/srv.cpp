// StaticMeshServerClass: a static mesh's five drawing switches with their data methods, member messages and notify lists, and its UpdateAllData.
#include "modules/vr/classes/prs/object/mesh/statmesh/srv/srv.h"

SRV_DEFINE_SERVER_CLASS(StaticMesh, STATICMESH_MEMBERS)
