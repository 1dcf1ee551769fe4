// BitmapServerClass: the server class of a picture or frame sequence on textured surfaces, made of its member table, with the playback clock that its Playing setters and Play restart.
#pragma once
#include "modules/vr/classes/prs/object/map/bitmap/intrface.h"
#include "modules/vr/server/member.h"

SRV_DECLARE_SERVER_CLASS(Bitmap, BITMAP_MEMBERS)
extern const SRV_MemberHooks BitmapServerClass_Hooks;
// "Play": playback starts from now; "Playing" (1) then "StartTime" go to every client, and no
// notify list runs. 1.
SRV_HANDLER(BitmapServerClass_Play);
