// FontServerClass: the server class of a font description, made of its member table, whose start-up names the pitch values.
#pragma once
#include "modules/vr/classes/prs/object/text/font/intrface.h"
#include "modules/vr/server/member.h"

SRV_DECLARE_SERVER_CLASS(Font, FONT_MEMBERS)
extern const SRV_MemberHooks FontServerClass_Hooks;
