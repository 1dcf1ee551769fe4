// Font: the member table of a font's interface data.
#include "modules/vr/classes/prs/object/text/font/intrface.h"

VR_DEFINE_INTERFACE(Font, nullptr, 0, FONT_MEMBERS)
