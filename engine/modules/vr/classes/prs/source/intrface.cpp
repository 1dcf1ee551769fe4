// Source: the member table of a sound source's interface data.
#include "modules/vr/classes/prs/source/intrface.h"

VR_DEFINE_INTERFACE(Source, &PrsInterface, 0, SOURCE_MEMBERS)
