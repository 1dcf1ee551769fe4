// MeshResource: the member table of a mesh resource's interface data.
#include "modules/vr/classes/prs/object/Meshes/Resource/intrface.h"

VR_DEFINE_INTERFACE(MeshResource, nullptr, 0, MESHRESOURCE_MEMBERS)
