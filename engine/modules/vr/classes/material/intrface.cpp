// Material: the member table of the material's interface data.
#include "modules/vr/classes/material/intrface.h"

VR_DEFINE_INTERFACE(Material, nullptr, 0, MATERIAL_MEMBERS)
