// MeshInstanceServerClass: the server class of a drawn instance of a mesh resource, made of its member table.
#pragma once
#include "modules/vr/classes/prs/object/Meshes/Instance/intrface.h"
#include "modules/vr/server/member.h"

SRV_DECLARE_SERVER_CLASS(MeshInstance, MESHINSTANCE_MEMBERS)
