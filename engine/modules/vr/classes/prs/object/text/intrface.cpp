// Text: the member table of a text's interface data.
#include "modules/vr/classes/prs/object/text/intrface.h"

VR_DEFINE_INTERFACE(Text, &ObjectInterface, 0, TEXT_MEMBERS)
