// BernsteinServerClass: the server class of a Bernstein polynomial surface, made of its member table.
#pragma once
#include "modules/vr/classes/prs/object/brnstein/intrface.h"
#include "modules/vr/server/member.h"

SRV_DECLARE_SERVER_CLASS(Bernstein, BERNSTEIN_MEMBERS)
