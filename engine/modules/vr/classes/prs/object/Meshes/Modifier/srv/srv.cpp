// MeshModifierServerClass: a mesh modifier's resource path with its data methods, member message and notify list, and its UpdateAllData.
#include "modules/vr/classes/prs/object/Meshes/Modifier/srv/srv.h"

SRV_DEFINE_SERVER_CLASS(MeshModifier, MESHMODIFIER_MEMBERS)
