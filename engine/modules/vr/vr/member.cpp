// The interface data of the scene classes: where each class level's block and own fields lie in a server object.
#include "modules/vr/vr/member.h"

#include "modules/vr/vr/serverdata.h"

namespace {

uint32_t VR_Align(uint32_t offset) { return (offset + (VR_BlockAlign - 1)) & ~(uint32_t)(VR_BlockAlign - 1); }

}  // namespace

uint32_t VR_ServerDataSize() { return (uint32_t)sizeof(ServerClass_Record); }

uint32_t VR_BlockOffset(const VR_InterfaceTable *table) {
  const VR_InterfaceTable *parent = table->Parent;
  return VR_Align(parent ? VR_OwnDataOffset(parent) + parent->OwnSize : VR_ServerDataSize());
}

uint32_t VR_OwnDataOffset(const VR_InterfaceTable *table) { return VR_Align(VR_BlockOffset(table) + table->BlockSize); }

uint32_t VR_RecordSize(const VR_InterfaceTable *table) { return VR_OwnDataOffset(table) + table->OwnSize; }
