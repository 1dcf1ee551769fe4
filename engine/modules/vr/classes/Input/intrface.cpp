// Float and Vector4f: the member tables of the single-value objects' interface data.
#include "modules/vr/classes/Input/intrface.h"

VR_DEFINE_INTERFACE(Float, nullptr, 0, FLOAT_MEMBERS)
VR_DEFINE_INTERFACE(Vector4f, nullptr, 0, VECTOR4F_MEMBERS)
