// Camera: the member table of a camera's interface data.
#include "modules/vr/classes/prs/camera/intrface.h"

VR_DEFINE_INTERFACE(Camera, &PrsInterface, 0, CAMERA_MEMBERS)
