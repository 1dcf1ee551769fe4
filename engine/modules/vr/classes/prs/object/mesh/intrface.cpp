// Mesh: the member table of a mesh's interface data.
#include "modules/vr/classes/prs/object/mesh/intrface.h"

VR_DEFINE_INTERFACE(Mesh, &ObjectInterface, 0, MESH_MEMBERS)
