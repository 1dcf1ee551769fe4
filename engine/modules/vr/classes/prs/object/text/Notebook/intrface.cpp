// Notebook: the member table of a notebook's interface data.
#include "modules/vr/classes/prs/object/text/Notebook/intrface.h"

VR_DEFINE_INTERFACE(Notebook, &ObjectInterface, 0, NOTEBOOK_MEMBERS)
