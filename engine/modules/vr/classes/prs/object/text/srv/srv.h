// TextServerClass: the server class of a piece of text in the scene, made of its member table, whose start-up names the alignment codes.
#pragma once
#include "modules/vr/classes/prs/object/text/intrface.h"
#include "modules/vr/server/member.h"

SRV_DECLARE_SERVER_CLASS(Text, TEXT_MEMBERS)
extern const SRV_MemberHooks TextServerClass_Hooks;
