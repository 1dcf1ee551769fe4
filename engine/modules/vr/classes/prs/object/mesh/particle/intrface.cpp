// Particles: the member table of a particle emitter's interface data.
#include "modules/vr/classes/prs/object/mesh/particle/intrface.h"

VR_DEFINE_INTERFACE(Particles, &MeshInterface, 0, PARTICLES_MEMBERS)
