// MeshServerClass: the server class of a mesh, made of its member table.
#pragma once
#include "modules/vr/classes/prs/object/mesh/intrface.h"
#include "modules/vr/server/member.h"

SRV_DECLARE_SERVER_CLASS(Mesh, MESH_MEMBERS)
