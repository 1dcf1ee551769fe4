// The sound client of a placed scene object: its Startup. Its matrix and parent space are only
// stored (their hook slots stay empty); the listener and the sources read the matrix each frame.
#include "modules/vr/classes/prs/ds/ds.h"

#include "modules/dsclient/levels.h"

CLN_LEVEL_HANDLER(PrsDsClientClass_Startup) {
  return CLN_StartupChain(&PrsDsLevel, nullptr, nullptr, object, source, classRecord, block);
}
