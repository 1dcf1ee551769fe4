// FloatServerClass and Vector4fServerClass: the value with its data methods, member message "Value" and notify list, "ValueSet", and UpdateAllData.
#include "modules/vr/classes/Input/srv/srv.h"

#include "modules/vr/server/frame.h"

SRV_DEFINE_SERVER_CLASS(Float, FLOAT_MEMBERS)
SRV_DEFINE_SERVER_CLASS(Vector4f, VECTOR4F_MEMBERS)

SRV_HANDLER(FloatServerClass_ValueSet) {
  SRV_RUN_ON_FRAME_THREAD(FloatServerClass_ValueSet, object, source, classRecord, block);
  return SRV_MemberStore(&FloatServerClass_Table, Float_Member_Value, object, block);
}

SRV_HANDLER(Vector4fServerClass_ValueSet) {
  SRV_RUN_ON_FRAME_THREAD(Vector4fServerClass_ValueSet, object, source, classRecord, block);
  return SRV_MemberStore(&Vector4fServerClass_Table, Vector4f_Member_Value, object, block);
}
