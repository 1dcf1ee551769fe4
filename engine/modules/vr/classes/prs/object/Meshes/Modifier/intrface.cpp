// MeshModifier: the member table of a mesh modifier's interface data.
#include "modules/vr/classes/prs/object/Meshes/Modifier/intrface.h"

VR_DEFINE_INTERFACE(MeshModifier, &ObjectInterface, 0, MESHMODIFIER_MEMBERS)
