// MeshInstance: the member table of a mesh instance's interface data.
#include "modules/vr/classes/prs/object/Meshes/Instance/intrface.h"

VR_DEFINE_INTERFACE(MeshInstance, &ObjectInterface, 0, MESHINSTANCE_MEMBERS)
