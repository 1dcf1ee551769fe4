// The local Machine object: its class's handlers, the kept machine object id and the start-up and clean-up steps of
// both fixed objects.
#include "modules/objsys/machine/machine.h"
#include "modules/objsys/reply/reply.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "kernel/error/error.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/listing/listing.h"
#include "kernel/memory/memory.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/method/method.h"
#include "modules/objsys/path/path.h"
#include "modules/objsys/root/root.h"

namespace {

// The Machine object's id, all zero until the object is made. It is not cleared when the
// object goes; the handle table makes a stale handle look up to nothing.
OBJSYS_ObjectIdClass machineObjectId{0, 0, 0, 0};
// The Network object's id, kept the same way, so that it too is deleted as the object it is.
OBJSYS_ObjectIdClass networkObjectId{0, 0, 0, 0};

enum : uint32_t { MachineNameLength = 63 };

OBJSYS_ObjectIdClass RootId() {
  OBJSYS_ObjectIdClass id = OBJSYS_ClearObjectId();
  OBJSYS_GetRootObjectId(&id);
  return id;
}

// A system-level call without answer and without source object, as the fixed objects' steps
// make them.
uint32_t CallStep(OBJSYS_ObjectIdClass target, const char *method, const std::string &text) {
  return OBJSYS_CallStringMethodAsync(&target, nullptr, method, text.c_str(), 0, OBJSYS_LevelSystem);
}

// Deletes the object with the id from its parent through the parent's DelObject. The name is
// read through the id when the deletion starts, so a renamed object goes all the same; 1 once
// the id names no object any more.
uint32_t DelObjectById(const OBJSYS_ObjectIdClass &parent, const OBJSYS_ObjectIdClass &id) {
  std::string name;
  {
    char *current = nullptr;
    OBJSYS_ObjectIdClass lookup = id;
    if (OBJSYS_GetObjectIdObject(id) == nullptr || !OBJSYS_GetObjectName(&lookup, &current)) return 0;
    name = current;
    MEM_FreeMem(&current);
  }
  CallStep(parent, "DelObject", OBJSYS_QuoteWord(name.c_str()));
  return OBJSYS_GetObjectIdObject(id) == nullptr ? 1 : 0;
}

void Fatal(const char *function, const char *text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_FatalError, ERR_Administrator, text);
}

}  // namespace

OBJSYS_ClassRecord *OBJSYS_GetMachineClass(OBJSYS_ClassGuard *guard) {
  OBJSYS_ClassRecord *record = nullptr;
  if (guard == nullptr || !OBJSYS_GetClass(guard, "MachineClass", &record)) {
    Fatal(__func__, "Failed to get machine class.\n");
    return nullptr;
  }
  return record;
}

OBJSYS_ObjectRecord *OBJSYS_GetMachineObject() { return OBJSYS_GetObjectIdObject(machineObjectId); }

void OBJSYS_GetMachineObjectId(OBJSYS_ObjectIdClass *id) {
  if (id != nullptr) *id = machineObjectId;
}

uint32_t OBJSYS_AddMachineClass() { return 1; }
uint32_t OBJSYS_AddNetworkClass() { return 1; }

uint32_t OBJSYS_AddMachineObject() {
  OBJSYS_ObjectIdClass root = RootId();
  if (!CallStep(root, "AddObject", "Machine MachineClass")) {
    Fatal(__func__, "Failed to add machine object.\n");
    return 0;
  }
  if (!OBJSYS_GetObject("Machine", &root, &machineObjectId)) {
    Fatal(__func__, "Failed to get machine object.\n");
    return 0;
  }
  if (!CallStep(root, "AddShortCut", "~ Root/Machine")) {
    Fatal(__func__, "Failed to add shortcut of machine object.\n");
    return 0;
  }
  return 1;
}

uint32_t OBJSYS_AddNetworkObject() {
  if (!CallStep(machineObjectId, "AddObject", "Network NetworkClass")) {
    Fatal(__func__, "Failed to add network object.\n");
    return 0;
  }
  // The Network object is the child the Machine object added last.
  OBJSYS_ObjectRecord *machine = OBJSYS_GetMachineObject();
  OBJSYS_ChildList children;
  if (machine != nullptr && OBJSYS_CopyChildren(machine, &children) && children.Count > 0)
    networkObjectId = children.Data[children.Count - 1];
  return 1;
}

uint32_t OBJSYS_StartupMachine() { return OBJSYS_AddMachineClass() && OBJSYS_AddMachineObject() ? 1 : 0; }
uint32_t OBJSYS_StartupNetwork() { return OBJSYS_AddNetworkClass() && OBJSYS_AddNetworkObject() ? 1 : 0; }

uint32_t OBJSYS_DelNetworkObject() {
  // A Network object that a user deleted before leaves nothing to do.
  if (OBJSYS_GetObjectIdObject(networkObjectId) == nullptr) return 1;
  if (!DelObjectById(machineObjectId, networkObjectId)) {
    Fatal(__func__, "Failed to del network object.\n");
    return 0;
  }
  return 1;
}

uint32_t OBJSYS_DelNetworkClass() {
  if (!OBJSYS_DelClass("NetworkClass")) {
    Fatal(__func__, "Failed to del network class.\n");
    return 0;
  }
  return 1;
}

uint32_t OBJSYS_DelMachineObject() {
  // A shortcut or an object that a user removed before is not a failure of the clean-up.
  OBJSYS_ObjectIdClass shortcut = OBJSYS_ClearObjectId();
  if (OBJSYS_FindShortcut("~", &shortcut) && !CallStep(RootId(), "DelShortCut", "~")) {
    Fatal(__func__, "Failed to del shortcut of machine object.\n");
    return 0;
  }
  if (OBJSYS_GetObjectIdObject(machineObjectId) == nullptr) return 1;
  if (!DelObjectById(RootId(), machineObjectId)) {
    Fatal(__func__, "Failed to del machine object.\n");
    return 0;
  }
  return 1;
}

uint32_t OBJSYS_DelMachineClass() {
  if (!OBJSYS_DelClass("MachineClass")) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to del machine class.\n");
    return 0;
  }
  return 1;
}

uint32_t OBJSYS_CleanupNetwork() {
  OBJSYS_DelNetworkObject();
  OBJSYS_DelNetworkClass();
  return 1;
}

uint32_t OBJSYS_CleanupMachine() {
  OBJSYS_DelMachineObject();
  OBJSYS_DelMachineClass();
  return 1;
}

uint32_t MachineClass_Create(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                             OBJSYS_MethodBlock *block) {
  return OBJSYS_CreateRecord(block, sizeof(OBJSYS_ObjectRecord), "Insufficient memory for object.\n");
}

uint32_t MachineClass_Remove(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                             OBJSYS_MethodBlock *block) {
  return OBJSYS_RemoveRecord(block);
}

uint32_t MachineClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  return 1;
}

uint32_t MachineClass_Cleanup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  return 1;
}

uint32_t MachineClass_Echo(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                           OBJSYS_MethodBlock *block) {
  // The very block goes back with the answer bit: name hash, sync id and payload stay, so it is
  // the answer the caller waits for. The asynchronous send marks it, so no acknowledge follows.
  block->flags |= OBJSYS_BlockAnswer;
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  if (source == nullptr || !OBJSYS_CallMethodAsyncId(source, &self, block)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to reponse echo.\n");
    return 0;
  }
  return 1;
}

uint32_t MachineClass_Name(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                           OBJSYS_MethodBlock *block) {
  const char *text = OBJSYS_GetBlockString(block);
  if (text == nullptr || text[0] == 0) {
    OBJSYS_CallParentClassMethod(object, source, classRecord, block);
    return 1;
  }
  // The cut is made in the block itself, so that the object gets the name the entry gets.
  char *name = reinterpret_cast<char *>(OBJSYS_GetBlockPayload(block));
  if (strlen(name) > MachineNameLength) name[MachineNameLength] = 0;

  OBJSYS_SetMachineBlock entry{};
  OBJSYS_InitBlock(&entry.header, "SetMachine", (uint32_t)sizeof(entry), 0, 0, OBJSYS_LevelSystem);
  memcpy(entry.entry.name, name, strlen(name) + 1);
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  OBJSYS_ObjectIdClass parent = object->parentId;
  if (!OBJSYS_CallMethodAsyncId(&parent, &self, &entry.header)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to set machine entry.\n");
    return 0;
  }
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  return 1;
}

uint32_t MachineClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                 OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  return OBJSYS_ListClassMethods(object, source, classRecord, block);
}
