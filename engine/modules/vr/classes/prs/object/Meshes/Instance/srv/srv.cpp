// MeshInstanceServerClass: a mesh instance's resource path and drawing switches with their data methods, member messages and notify lists, and its UpdateAllData.
#include "modules/vr/classes/prs/object/Meshes/Instance/srv/srv.h"

SRV_DEFINE_SERVER_CLASS(MeshInstance, MESHINSTANCE_MEMBERS)
