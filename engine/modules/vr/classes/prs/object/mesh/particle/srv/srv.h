// ParticlesServerClass: the server class of a particle emitter, made of its member table.
#pragma once
#include "modules/vr/classes/prs/object/mesh/particle/intrface.h"
#include "modules/vr/server/member.h"

SRV_DECLARE_SERVER_CLASS(Particles, PARTICLES_MEMBERS)
