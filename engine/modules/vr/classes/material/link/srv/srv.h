// LinkServerClass: the server class of a link, made of its member table.
#pragma once
#include "modules/vr/classes/material/link/intrface.h"
#include "modules/vr/server/member.h"

SRV_DECLARE_SERVER_CLASS(Link, LINK_MEMBERS)
