// StaticMesh: the member table of a static mesh's interface data.
#include "modules/vr/classes/prs/object/mesh/statmesh/intrface.h"

VR_DEFINE_INTERFACE(StaticMesh, &ObjectInterface, 0, STATICMESH_MEMBERS)
