// CameraServerClass: the server class of a camera, made of its member table.
#pragma once
#include "modules/vr/classes/prs/camera/intrface.h"
#include "modules/vr/server/member.h"

SRV_DECLARE_SERVER_CLASS(Camera, CAMERA_MEMBERS)
