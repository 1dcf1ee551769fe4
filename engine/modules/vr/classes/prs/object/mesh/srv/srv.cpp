// MeshServerClass: a mesh's WireFrame and Cuttable with their data methods, member messages and notify lists, and its UpdateAllData.
#include "modules/vr/classes/prs/object/mesh/srv/srv.h"

SRV_DEFINE_SERVER_CLASS(Mesh, MESH_MEMBERS)
