// TargetTexture: the member table of a texture target's interface data.
#include "modules/vr/classes/prs/camera/texture/intrface.h"

VR_DEFINE_INTERFACE(TargetTexture, nullptr, 0, TARGETTEXTURE_MEMBERS)
