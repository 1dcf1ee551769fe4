// FloatServerClass and Vector4fServerClass: the server classes of a single value, one float or four, made of their member tables, with "ValueSet", which stores a value and tells nobody.
#pragma once
#include "modules/vr/classes/Input/intrface.h"
#include "modules/vr/server/member.h"

SRV_DECLARE_SERVER_CLASS(Float, FLOAT_MEMBERS)
SRV_DECLARE_SERVER_CLASS(Vector4f, VECTOR4F_MEMBERS)
// "ValueSet": the value at block offset 24 is stored, and nothing more: no forwarding and no
// notify pass; clients see it with the next UpdateAllData. 1, or 0 for a payload too short.
SRV_HANDLER(FloatServerClass_ValueSet);
SRV_HANDLER(Vector4fServerClass_ValueSet);
