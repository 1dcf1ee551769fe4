// ParametricServerClass: the server class of a surface given by script text, made of its member table.
#pragma once
#include "modules/vr/classes/prs/object/param/intrface.h"
#include "modules/vr/server/member.h"

SRV_DECLARE_SERVER_CLASS(Parametric, PARAMETRIC_MEMBERS)
