// ParticlesServerClass: a particle emitter's sixteen members with their data methods, member messages and notify lists, and its UpdateAllData.
#include "modules/vr/classes/prs/object/mesh/particle/srv/srv.h"

SRV_DEFINE_SERVER_CLASS(Particles, PARTICLES_MEMBERS)
