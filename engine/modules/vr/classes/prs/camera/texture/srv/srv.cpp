// TargetTextureServerClass: a texture target's aspect ratio, update period and target path with their data methods, member messages and notify lists, and its UpdateAllData.
#include "modules/vr/classes/prs/camera/texture/srv/srv.h"

SRV_DEFINE_SERVER_CLASS(TargetTexture, TARGETTEXTURE_MEMBERS)
