// BooleanInstanceServerClass: an instance whose GL client combines meshes; on the server it adds nothing to the mesh instance: no member, no block, and only the object protocol and Startup of its own.
#pragma once
#include "modules/vr/server/member.h"

// Create (a record of a mesh instance's size), Remove, MethodList. Its member messages,
// UpdateAllData and data methods are the mesh instance's, found up the class tree: its payloads
// carry "MeshInstance" and its changes run the "MeshInstance_" lists.
SRV_DECLARE_OBJECT_PROTOCOL(BooleanInstanceServerClass)
// The mesh instance's Startup (with its parents'), then the object's start-up script, which runs
// here alone, since the object's own class is BooleanInstanceServerClass.
SRV_HANDLER(BooleanInstanceServerClass_Startup);
