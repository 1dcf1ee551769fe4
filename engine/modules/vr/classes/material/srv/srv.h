// MaterialServerClass: the server class of a material, made of its member table.
#pragma once
#include "modules/vr/classes/material/intrface.h"
#include "modules/vr/server/member.h"

SRV_DECLARE_SERVER_CLASS(Material, MATERIAL_MEMBERS)
