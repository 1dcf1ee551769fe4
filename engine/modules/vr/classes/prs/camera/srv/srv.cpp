// CameraServerClass: a camera's twelve members with their data methods, member messages and notify lists (FogNear and FogHalfDist two names of one value), and its UpdateAllData.
#include "modules/vr/classes/prs/camera/srv/srv.h"

SRV_DEFINE_SERVER_CLASS(Camera, CAMERA_MEMBERS)
