// TargetTextureServerClass: the server class of a texture target, made of its member table.
#pragma once
#include "modules/vr/classes/prs/camera/texture/intrface.h"
#include "modules/vr/server/member.h"

SRV_DECLARE_SERVER_CLASS(TargetTexture, TARGETTEXTURE_MEMBERS)
