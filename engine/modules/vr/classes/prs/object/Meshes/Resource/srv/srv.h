// MeshResourceServerClass: the server class of a shared mesh resource, made of its member table.
#pragma once
#include "modules/vr/classes/prs/object/Meshes/Resource/intrface.h"
#include "modules/vr/server/member.h"

SRV_DECLARE_SERVER_CLASS(MeshResource, MESHRESOURCE_MEMBERS)
