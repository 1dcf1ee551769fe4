// MeshResourceServerClass: a mesh resource's Quality with its data methods, member message and notify list, and its UpdateAllData.
#include "modules/vr/classes/prs/object/Meshes/Resource/srv/srv.h"

SRV_DEFINE_SERVER_CLASS(MeshResource, MESHRESOURCE_MEMBERS)
