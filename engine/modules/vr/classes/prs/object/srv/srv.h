// ObjectServerClass: the server class of every drawable scene object, made of its member table.
#pragma once
#include "modules/vr/classes/prs/object/intrface.h"
#include "modules/vr/server/member.h"

SRV_DECLARE_SERVER_CLASS(Object, OBJECT_MEMBERS)
