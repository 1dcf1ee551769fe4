// Bitmap: the member table of a bitmap's interface data.
#include "modules/vr/classes/prs/object/map/bitmap/intrface.h"

VR_DEFINE_INTERFACE(Bitmap, &PrsInterface, 0, BITMAP_MEMBERS)
