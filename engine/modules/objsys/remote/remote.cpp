// Remote machines: AddMachine, DelMachine, Refresh and Kick on the Root's machine table, the kick functions and the
// security check.
#include "modules/objsys/remote/remote.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kernel/error/error.h"
#include "modules/objsys/classes/classes.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/filexfer/filexfer.h"
#include "modules/objsys/machine/machine.h"
#include "modules/objsys/root/root.h"
#include "modules/objsys/transfer/transfer.h"

namespace {

constexpr uint32_t NameLimit = sizeof(OBJSYS_MachineEntry::name) - 1;

// Root methods that machines call on each other before either has checked in: they may run at
// level "system" for any peer. Each acts only on the caller's own entry or answers it.
const char *const PeerMethods[] = {"AddMachine", "DelMachine", "SetMachine", "CheckIn", "CheckOut"};

bool IsPeerMethod(uint32_t nameHash) {
  for (const char *name : PeerMethods)
    if (nameHash == OBJSYS_GetHashCode(name, static_cast<uint32_t>(strlen(name)))) return true;
  return false;
}

// A machine's row counts as checked in for the block being received only when the block came
// in on the channel that checked it in: a datagram, or another connection from the same address,
// carries no check-in of its own.
bool CheckedInOnThisChannel(const OBJSYS_MachineSlot &row) {
  return row.entry.remoteAccess != 0 && row.checkInChannel == OBJSYS_GetReceiveChannel();
}

std::string CutName(const char *text) { return std::string(text, strnlen(text, NameLimit)); }

// The Root id of the machine that the id names.
OBJSYS_ObjectIdClass RootOf(const OBJSYS_ObjectIdClass &id) {
  return OBJSYS_InitObjectIdParts(id.driver, id.addressWord, id.addressHalf, OBJSYS_HandleRoot);
}

// The local machine objects of the Root, with their names, in table order.
struct LocalMachine {
  OBJSYS_ObjectIdClass id;
  std::string name;
};
std::vector<LocalMachine> LocalMachines() {
  std::vector<LocalMachine> machines;
  OBJSYS_MachineTableAccess access("LocalMachines");
  if (access.Table == nullptr) return machines;
  for (uint32_t i = 0; i < access.Table->Count; i++) {
    const OBJSYS_MachineSlot &row = access.Table->Data[i];
    if (OBJSYS_IsObjectIdLocal(row.childId)) machines.push_back({row.childId, row.entry.name});
  }
  return machines;
}

// Sends one registration block with the text; "Failed to send method block to" on failure.
uint32_t SendText(const char *function, const char *method, const std::string &text, OBJSYS_ObjectIdClass target,
                  OBJSYS_ObjectIdClass source, uint32_t mode) {
  OBJSYS_TextBlock *block =
      static_cast<OBJSYS_TextBlock *>(MEM_GetMem(static_cast<uint32_t>(sizeof(OBJSYS_TextBlock))));
  if (block == nullptr) {
    ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_Administrator,
                          "Insufficient memory for method block.\n");
    return 0;
  }
  new (block) OBJSYS_TextBlock(method);
  const size_t length = text.size() < sizeof(block->text) - 1 ? text.size() : sizeof(block->text) - 1;
  memcpy(block->text, text.data(), length);
  block->text[length] = '\0';
  const uint32_t sent = OBJSYS_SendMethodBlock(&target, &source, block, mode);
  if (!sent) {
    const std::string message = "Failed to send method block to \"" + std::string(block->text) + "\".\n";
    ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_Administrator, message.c_str());
  }
  MEM_FreeMem(&block);
  return sent;
}

bool ReadFlag(const char *word) { return strcmp(word, "true") == 0; }

// Removes a remote machine's row and child id, and closes and removes the files it was still
// sending here, so that a machine that is gone holds no transfer slot; 1, or 0 when it has no row.
uint32_t ForgetMachine(const OBJSYS_ObjectIdClass *childId) {
  if (!OBJSYS_DelMachineChild(childId)) return 0;
  OBJSYS_DropReceivedFiles(childId);
  return 1;
}

// The leading decimal digits of the text; 0 when there are none.
uint32_t LeadingNumber(const char *text) {
  uint64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + static_cast<uint64_t>(*text - '0');
    if (value > UINT32_MAX) return UINT32_MAX;
  }
  return static_cast<uint32_t>(value);
}

uint32_t DefaultLevel(OBJSYS_MethodBlock *block, uint32_t targetHandle, OBJSYS_ObjectIdClass *source,
                      uint32_t *grantedLevel) {
  return OBJSYS_CheckSecurityLevel(block, targetHandle, source, grantedLevel);
}

// Kicks every machine whose child id the test accepts; the ids are copied first, so each Kick
// runs without the table's lock and every matching machine is kicked once.
template <class Test>
uint32_t KickMatching(const char *function, uint32_t notify, Test test) {
  std::vector<LocalMachine> kicked;
  {
    OBJSYS_MachineTableAccess access(function);
    if (access.Table == nullptr) return 0;
    for (uint32_t i = 0; i < access.Table->Count; i++) {
      const OBJSYS_MachineSlot &row = access.Table->Data[i];
      if (!OBJSYS_IsObjectIdLocal(row.childId) && test(row.childId)) kicked.push_back({row.childId, row.entry.name});
    }
  }
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot);
  for (const LocalMachine &machine : kicked) {
    const std::string text = "\"" + machine.name + "\" " + (notify ? "true" : "false");
    if (!OBJSYS_CallStringMethodAsync(&root, nullptr, "Kick", text.c_str(), 0, OBJSYS_LevelSystem))
      ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_Administrator,
                            "Failed to kick machine.\n");
  }
  return kicked.empty() ? 0 : 1;
}

}  // namespace

uint32_t OBJSYS_StartupRemote() {
  OBJSYS_SetSecurityCheckHook(DefaultLevel);
  return 1;
}

uint32_t OBJSYS_CleanupRemote() {
  OBJSYS_SetSecurityCheckHook(nullptr);
  return 1;
}

uint32_t OBJSYS_CheckSecurityLevel(OBJSYS_MethodBlock *block, uint32_t targetHandle, OBJSYS_ObjectIdClass *source,
                                   uint32_t *grantedLevel) {
  uint32_t granted = OBJSYS_LevelUser;
  if (grantedLevel != nullptr) *grantedLevel = granted;
  if (source == nullptr || !OBJSYS_GetAccess()) return 0;
  // Remote access stays off until a password is set, so a new machine accepts nobody.
  const char *password = OBJSYS_GetPassword();
  if (password == nullptr || password[0] == '\0') return 0;
  bool checkedIn = false, loggedIn = false;
  {
    OBJSYS_MachineTableAccess access("OBJSYS_CheckSecurity");
    if (access.Table == nullptr) return 0;
    for (uint32_t i = 0; i < access.Table->Count; i++) {
      const OBJSYS_MachineSlot &row = access.Table->Data[i];
      if (OBJSYS_IsObjectIdLocal(row.childId) || !OBJSYS_IsSameMachine(row.childId, *source)) continue;
      checkedIn = CheckedInOnThisChannel(row);
      loggedIn = row.entry.localAccess != 0;
      break;
    }
  }
  const uint32_t root = OBJSYS_GetRootHandle();
  const bool toRoot = root != OBJSYS_HandleNone && OBJSYS_ResolveRootHandle(targetHandle) == root;
  const bool peerMethod = toRoot && block != nullptr && IsPeerMethod(block->nameHash);
  const bool answer = block != nullptr && (block->flags & OBJSYS_BlockAnswer) != 0;
  if (checkedIn || peerMethod) granted = OBJSYS_LevelSystem;
  if (grantedLevel != nullptr) *grantedLevel = granted;
  if (!OBJSYS_GetProtected() || checkedIn) return 1;
  // A machine that has not checked in may register, check in and out, update or remove its own
  // entry, and answer calls this machine made (an answer is only ever stored for such a call and
  // runs no handler): to the Root, which makes the log-in and ping calls, or to any object of a
  // machine this one is logged in on. Everything else waits for its check-in.
  if (peerMethod) return 1;
  return answer && (toRoot || loggedIn) ? 1 : 0;
}

uint32_t OBJSYS_CheckSecurity(OBJSYS_MethodBlock *block, uint32_t targetHandle, OBJSYS_ObjectIdClass *source) {
  return OBJSYS_CheckSecurityLevel(block, targetHandle, source, nullptr);
}

uint32_t OBJSYS_IsMachineCheckedIn(const OBJSYS_ObjectIdClass *id) {
  if (id == nullptr) return 0;
  if (OBJSYS_IsObjectIdLocal(*id)) return 1;
  OBJSYS_MachineTableAccess access("OBJSYS_IsMachineCheckedIn");
  const uint32_t row = OBJSYS_FindMachineByAddress(id);
  return row != MEM_NotFound && CheckedInOnThisChannel(access.Table->Data[row]) ? 1 : 0;
}

uint32_t OBJSYS_GetMachineName(OBJSYS_ObjectIdClass *id, char **name) {
  if (id == nullptr) return 0;
  OBJSYS_MachineTableAccess access("OBJSYS_GetMachineName");
  const uint32_t row = OBJSYS_FindMachineByAddress(id);
  if (row == MEM_NotFound) return 0;
  if (name != nullptr) {
    char *copy = STR_StringDup(access.Table->Data[row].entry.name);
    if (copy == nullptr) return 0;
    *name = copy;
  }
  return 1;
}

uint32_t OBJSYS_KickMachine(OBJSYS_ObjectIdClass *id, uint32_t notify) {
  if (id == nullptr) return 0;
  const OBJSYS_ObjectIdClass key = *id;
  return KickMatching(__func__, notify,
                      [&key](const OBJSYS_ObjectIdClass &child) { return OBJSYS_IsSameMachine(child, key); });
}

uint32_t OBJSYS_KickMachineByDriver(uint16_t driverId, uint32_t notify) {
  return KickMatching(__func__, notify,
                      [driverId](const OBJSYS_ObjectIdClass &child) { return child.driver == driverId; });
}

uint32_t RootClass_AddMachine(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                              OBJSYS_MethodBlock *block) {
  if (source == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Invalid source object id.\n");
    return 0;
  }
  if (OBJSYS_IsObjectIdLocal(*source)) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Method may only called remote.\n");
    return 0;
  }
  const OBJSYS_Words words(block);
  if (!words.IsValid()) return 0;
  if (words.Count() != 3) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Wrong number of arguments.\n");
    return 0;
  }
  const std::string name = CutName(words[0]);
  const bool answer = ReadFlag(words[1]);
  const uint32_t hops = LeadingNumber(words[2]);
  const OBJSYS_ObjectIdClass caller = *source;
  {
    OBJSYS_MachineTableAccess access(__func__);
    if (access.Table == nullptr) return 0;
    const uint32_t byName = OBJSYS_FindMachineByName(name.c_str());
    const uint32_t byAddress = OBJSYS_FindMachineByAddress(&caller);
    // A name in use stays with its machine: another address never takes it over (the machine
    // must be gone first, by its own DelMachine, a kick or its lost connection). The same machine
    // announcing itself again (same address and Machine object) is refused too; one that
    // restarted (a new Machine object at its address) replaces its old entry.
    bool refused = byName != MEM_NotFound && byName != byAddress;
    if (byAddress != MEM_NotFound && access.Table->Data[byAddress].childId.handle == caller.handle) refused = true;
    if (refused) {
      const std::string message = "Machine \"" + name + "\" already exists.\n";
      ERR_PushMessage(ERR_Warning, ERR_Administrator, message.c_str());
      return 0;
    }
    if (byAddress != MEM_NotFound) {
      const OBJSYS_ObjectIdClass stale = access.Table->Data[byAddress].childId;
      if (!ForgetMachine(&stale)) {
        ERR_PushMessage(ERR_FatalError, ERR_Administrator, "Failed to del machine entry.\n");
        return 0;
      }
    }
    if (access.Table->Count >= OBJSYS_MachineTableCap) {
      ERR_PushMessage(ERR_Error, ERR_Administrator, "Machine table is full.\n");
      return 0;
    }
    OBJSYS_MachineEntry entry;
    memset(&entry, 0, sizeof(entry));
    memcpy(entry.name, name.c_str(), name.size() + 1);
    entry.hops = hops;
    if (!OBJSYS_AddMachineChild(&caller, &entry)) {
      ERR_PushMessage(ERR_FatalError, ERR_Administrator, "Failed to add machine entry.\n");
      return 0;
    }
  }
  if (!answer) return 1;
  uint32_t result = 1;
  for (const LocalMachine &local : LocalMachines()) {
    const std::string text = "\"" + local.name + "\" false " + std::to_string(hops);
    if (!SendText(__func__, "AddMachine", text, RootOf(caller), local.id, OBJSYS_TransferNormal)) result = 0;
  }
  return result;
}

uint32_t RootClass_DelMachine(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  const OBJSYS_Words words(block);
  if (!words.IsValid()) return 0;
  if (words.Count() != 2) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Wrong number of arguments.\n");
    return 0;
  }
  const std::string name = CutName(words[0]);
  const bool answer = ReadFlag(words[1]);
  OBJSYS_ObjectIdClass removed{};
  {
    OBJSYS_MachineTableAccess access(__func__);
    if (access.Table == nullptr) return 0;
    const uint32_t row = OBJSYS_FindMachineByName(name.c_str());
    if (row == MEM_NotFound) {
      const std::string message = "Machine entry of \"" + name + "\" not found.\n";
      ERR_PushMessage(ERR_Error, ERR_Administrator, message.c_str());
      return 0;
    }
    removed = access.Table->Data[row].childId;
  }
  if (OBJSYS_IsObjectIdLocal(removed)) {
    const std::string text = "Can not remove local machine \"" + name + "\".\n";
    OBJSYS_PrintDefine(source, object, classRecord, block, text.c_str());
    return 0;
  }
  // Another machine may only make this one forget that machine itself.
  if (source != nullptr && !OBJSYS_IsObjectIdLocal(*source) && !OBJSYS_IsSameMachine(*source, removed)) {
    const std::string message = "Machine \"" + name + "\" may only be removed by itself.\n";
    ERR_PushMessage(ERR_Error, ERR_Administrator, message.c_str());
    return 0;
  }
  uint32_t result = 1;
  if (answer)
    for (const LocalMachine &local : LocalMachines()) {
      const std::string text = "\"" + local.name + "\" false";
      if (!SendText(__func__, "DelMachine", text, RootOf(removed), local.id, OBJSYS_TransferNormal)) result = 0;
    }
  // The entry may have gone while the notification was sent; then there is nothing left to remove.
  if (OBJSYS_FindMachineByChild(&removed) != MEM_NotFound && !ForgetMachine(&removed)) {
    ERR_PushMessage(ERR_FatalError, ERR_Administrator, "Failed to del machine entry.\n");
    return 0;
  }
  return result;
}

uint32_t RootClass_Refresh(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *) {
  const std::vector<LocalMachine> locals = LocalMachines();
  if (locals.empty()) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "No local machine object found.\n");
    return 0;
  }
  uint32_t result = 1;
  const OBJSYS_ObjectIdClass everywhere = OBJSYS_InitObjectIdParts(OBJSYS_DriverLocal, 0, 0, OBJSYS_HandleRoot);
  for (const LocalMachine &local : locals)
    if (!SendText(__func__, "AddMachine", "\"" + local.name + "\" true 0", everywhere, local.id,
                  OBJSYS_TransferBroadcast))
      result = 0;
  return result;
}

uint32_t RootClass_Kick(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                        OBJSYS_MethodBlock *block) {
  if (source != nullptr && !OBJSYS_IsObjectIdLocal(*source)) {
    OBJSYS_PrintDefine(source, object, classRecord, block, "Kick can not be called remote.\n");
    return 0;
  }
  const uint32_t size = OBJSYS_BlockHeaderSize + block->length;
  OBJSYS_MethodBlock *call = static_cast<OBJSYS_MethodBlock *>(MEM_GetMem(size));
  if (call == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Insufficient memory for method block.\n");
    return 0;
  }
  memcpy(call, block, size);
  call->nameHash = OBJSYS_GetHashCode("DelMachine", 10);
  call->flags = static_cast<uint8_t>(call->flags & ~OBJSYS_BlockLevelMask);
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot);
  OBJSYS_MethodBlock *answer = nullptr;
  const uint32_t called = OBJSYS_CallMethodSyncId(&root, &root, call, &answer);
  MEM_FreeMem(&call);
  if (!called || answer == nullptr) {
    OBJSYS_ReleaseBlock(answer);
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to call delmachine.\n");
    return 0;
  }
  // A refused removal (its reason reported by DelMachine) fails the kick too.
  uint32_t removed = 0;
  if (answer->length >= sizeof(OBJSYS_ValueBlock) - OBJSYS_BlockHeaderSize)
    removed = reinterpret_cast<OBJSYS_ValueBlock *>(answer)->value;
  OBJSYS_ReleaseBlock(answer);
  return removed ? 1 : 0;
}
