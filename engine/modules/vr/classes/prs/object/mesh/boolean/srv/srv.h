// BooleanServerClass: a mesh whose GL client combines meshes; on the server it adds nothing to the mesh: no member, no block, and only the object protocol and Startup of its own.
#pragma once
#include "modules/vr/server/member.h"

// Create (a record of a mesh's size), Remove, MethodList. A Boolean mesh's member messages,
// UpdateAllData and data methods are the mesh's, found up the class tree: its "UpdateAllData"
// sends the "Mesh" block first.
SRV_DECLARE_OBJECT_PROTOCOL(BooleanServerClass)
// The mesh's Startup (with its parents'), then the object's start-up script, which runs here
// alone, since the object's own class is BooleanServerClass.
SRV_HANDLER(BooleanServerClass_Startup);
