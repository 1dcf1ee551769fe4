// MeshModifierServerClass: the server class of a modifier of a mesh resource, made of its member table.
#pragma once
#include "modules/vr/classes/prs/object/Meshes/Modifier/intrface.h"
#include "modules/vr/server/member.h"

SRV_DECLARE_SERVER_CLASS(MeshModifier, MESHMODIFIER_MEMBERS)
