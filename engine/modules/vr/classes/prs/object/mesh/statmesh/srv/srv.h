// StaticMeshServerClass: the server class of a static mesh, made of its member table.
#pragma once
#include "modules/vr/classes/prs/object/mesh/statmesh/intrface.h"
#include "modules/vr/server/member.h"

SRV_DECLARE_SERVER_CLASS(StaticMesh, STATICMESH_MEMBERS)
