// Log-in between machines: CheckIn, CheckOut, LogIn, LogOut, Ping and ObjectList on the Root's machine table.
#include "modules/objsys/login/login.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/error/error.h"
#include "modules/objsys/classes/classes.h"
#include "kernel/gui/gui.h"
#include "kernel/memory/memory.h"
#include "modules/cputime/cputime.h"
#include "modules/math/scalar.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/filexfer/filexfer.h"
#include "modules/objsys/machine/machine.h"
#include "modules/objsys/reply/reply.h"
#include "modules/objsys/remote/remote.h"
#include "modules/objsys/root/root.h"
#include "modules/objsys/transfer/transfer.h"

namespace {

// Failed check-ins per calling machine (driver id and address), so that a password cannot be
// guessed at the speed of the link: after the limit the machine's check-ins fail unread until
// the lock time has passed since its last failure.
struct Failures {
  OBJSYS_ObjectIdClass machine;
  uint32_t count;
  uint64_t last;
};
std::mutex failureLock;
std::vector<Failures> failures;
constexpr size_t FailureRecords = 256;

// The clock of the call time-out, which runs whatever modules are loaded.
uint64_t Now() { return OBJSYS_GetCallTime(); }

bool IsLockedOut(const OBJSYS_ObjectIdClass &machine) {
  std::lock_guard<std::mutex> guard(failureLock);
  for (const Failures &record : failures)
    if (OBJSYS_IsSameMachine(record.machine, machine))
      return record.count >= OBJSYS_CheckInFailureLimit && Now() - record.last < OBJSYS_CheckInLockTime;
  return false;
}

void NoteCheckIn(const OBJSYS_ObjectIdClass &machine, bool passed) {
  std::lock_guard<std::mutex> guard(failureLock);
  for (size_t i = 0; i < failures.size(); i++) {
    if (!OBJSYS_IsSameMachine(failures[i].machine, machine)) continue;
    if (passed) {
      failures.erase(failures.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      failures[i].count++;
      failures[i].last = Now();
    }
    return;
  }
  if (passed) return;
  if (failures.size() >= FailureRecords) failures.erase(failures.begin());
  failures.push_back({machine, 1, Now()});
}

// Compares every byte of the longer text, so the time taken tells nothing of where they differ.
bool SamePassword(const char *given, const char *stored) {
  const size_t a = strlen(given), b = strlen(stored);
  const size_t n = a > b ? a : b;
  uint8_t difference = a == b ? 0 : 1;
  for (size_t i = 0; i < n; i++) {
    const uint8_t x = i < a ? static_cast<uint8_t>(given[i]) : 0;
    const uint8_t y = i < b ? static_cast<uint8_t>(stored[i]) : 0;
    difference |= static_cast<uint8_t>(x ^ y);
  }
  return difference == 0;
}

OBJSYS_ObjectIdClass RootOf(const OBJSYS_ObjectIdClass &id) {
  return OBJSYS_InitObjectIdParts(id.driver, id.addressWord, id.addressHalf, OBJSYS_HandleRoot);
}

// The child id of the machine of that name; false when the table has none.
bool FindByName(const char *name, OBJSYS_ObjectIdClass *child) {
  OBJSYS_MachineTableAccess access("FindByName");
  const uint32_t row = OBJSYS_FindMachineByName(name);
  if (row == MEM_NotFound) return false;
  *child = access.Table->Data[row].childId;
  return true;
}

// Runs the change on the entry of the child id if it is still in the table (a synchronous call
// may have moved or removed it meanwhile).
template <class Change>
void UpdateEntry(const OBJSYS_ObjectIdClass &child, Change change) {
  OBJSYS_MachineTableAccess access("UpdateEntry");
  const uint32_t row = OBJSYS_FindMachineByChild(&child);
  if (row != MEM_NotFound) change(access.Table->Data[row].entry);
}

// The value word of a one-word answer; 0 when the answer is too short to hold one.
uint32_t AnswerValue(const OBJSYS_MethodBlock *answer) {
  if (answer == nullptr || answer->length < sizeof(OBJSYS_ValueBlock) - OBJSYS_BlockHeaderSize) return 0;
  uint32_t value;
  memcpy(&value, reinterpret_cast<const uint8_t *>(answer) + OBJSYS_BlockHeaderSize + 1, sizeof(value));
  return value;
}

// Sends the result of a check-in or check-out to its caller in the form of the automatic
// acknowledge, and keeps the dispatcher from sending one of its own.
uint32_t Respond(const char *function, OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *block, uint32_t result) {
  OBJSYS_ValueBlock answer("", result);
  answer.syncId = block->syncId;
  answer.flags = OBJSYS_BlockAnswer | OBJSYS_BlockAsync | OBJSYS_BlockChannel;
  block->flags |= OBJSYS_BlockAsync;
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot);
  if (source == nullptr || !OBJSYS_CallMethodAsyncId(source, &root, &answer)) {
    ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_Administrator,
                          "Failed to call response method.\n");
    return 0;
  }
  return 1;
}

void Reply(OBJSYS_ObjectIdClass *source, OBJSYS_ObjectRecord *object, OBJSYS_ClassRecord *classRecord,
           OBJSYS_MethodBlock *block, const std::string &text) {
  OBJSYS_PrintDefine(source, object, classRecord, block, text.c_str());
}

const char *YesNo(uint32_t flag) { return flag ? "yes" : "no"; }

// One line of the machine list; false after its message when a line cannot be made.
bool MachineLine(const OBJSYS_MachineSlot &row, std::string *line) {
  const OBJSYS_MachineEntry &entry = row.entry;
  if (OBJSYS_IsObjectIdLocal(row.childId)) {
    *line = std::string(entry.name) + ", access " + YesNo(OBJSYS_IsRemoteAccessOpen()) + ", password " +
            YesNo(OBJSYS_GetProtected()) + "\n";
    return true;
  }
  const uint32_t driverId = row.childId.driver;
  if (driverId >= OBJSYS_TransferDriverSlots / 2) {
    const std::string message = "Transfer driver id out of range " + std::to_string(driverId) + " vs. " +
                                std::to_string(OBJSYS_TransferDriverSlots) + ".\n";
    ERR_PushMessage(ERR_Error, ERR_Administrator, message.c_str());
    return false;
  }
  const OBJSYS_TransferDriverRecord *driver = &OBJSYS_TransferDriverPtr[2 * driverId];
  if (!driver->installed) driver = &OBJSYS_TransferDriverPtr[2 * driverId + 1];
  OBJSYS_ObjectIdClass id = row.childId;
  char *address = nullptr;
  if (!driver->installed || driver->AddressToText == nullptr || !driver->AddressToText(&id, &address) ||
      address == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to get machine info string.\n");
    return false;
  }
  char ping[1024];
  MTH_PrintInt64Dec(ping, sizeof(ping), entry.ping);
  *line = std::string(entry.name) + ", driver \"" +
          std::string(driver->name, strnlen(driver->name, sizeof(driver->name))) + "\", " + address + ", la " +
          YesNo(entry.localAccess) + ", ra " + YesNo(entry.remoteAccess) + ", hops " + std::to_string(entry.hops) +
          ", ping " + ping + "\n";
  MEM_FreeMem(&address);
  return true;
}

}  // namespace

uint32_t OBJSYS_CleanupLogin() {
  std::lock_guard<std::mutex> guard(failureLock);
  failures.clear();
  failures.shrink_to_fit();
  return 1;
}

uint32_t RootClass_CheckIn(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                           OBJSYS_MethodBlock *block) {
  const OBJSYS_Words words(block);
  uint32_t result = 0;
  if (source != nullptr && OBJSYS_IsObjectIdLocal(*source)) {
    result = 1;  // this machine is always in on itself
  } else if (source != nullptr && words.IsValid()) {
    OBJSYS_MachineTableAccess access(__func__);
    const uint32_t row = OBJSYS_FindMachineByAddress(source);
    if (row != MEM_NotFound) {
      if (!OBJSYS_GetProtected()) {
        result = 1;
      } else if (!IsLockedOut(*source)) {
        const char *password = OBJSYS_GetPassword();
        result = words.Count() == 1 && password != nullptr && SamePassword(words[0], password) ? 1 : 0;
        NoteCheckIn(*source, result != 0);
      }
      // The check-in belongs to the channel it came in on. A failed one from another channel
      // leaves the check-in of the channel that made it.
      OBJSYS_MachineSlot &slot = access.Table->Data[row];
      const uint64_t channel = OBJSYS_GetReceiveChannel();
      if (result != 0 || slot.entry.remoteAccess == 0 || slot.checkInChannel == channel) {
        slot.entry.remoteAccess = result;
        slot.entry.localAccess = result;
        slot.checkInChannel = channel;
      }
    }
  }
  return Respond(__func__, source, block, result);
}

uint32_t RootClass_CheckOut(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                            OBJSYS_MethodBlock *block) {
  uint32_t result = 0;
  bool left = false;
  if (source != nullptr && OBJSYS_IsObjectIdLocal(*source)) {
    result = 1;
  } else if (source != nullptr) {
    OBJSYS_MachineTableAccess access(__func__);
    const uint32_t row = OBJSYS_FindMachineByAddress(source);
    if (row != MEM_NotFound) {
      // Only the channel that checked the machine in checks it out; another one is out already.
      OBJSYS_MachineSlot &slot = access.Table->Data[row];
      if (slot.entry.remoteAccess == 0 || slot.checkInChannel == OBJSYS_GetReceiveChannel()) {
        slot.entry.remoteAccess = 0;
        slot.entry.localAccess = 0;
        left = true;
      }
      result = 1;
    }
  }
  // A machine that leaves takes its unfinished transfers with it.
  if (left) OBJSYS_DropReceivedFiles(source);
  return Respond(__func__, source, block, result);
}

uint32_t RootClass_LogIn(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                         OBJSYS_MethodBlock *block) {
  const OBJSYS_Words words(block);
  if (!words.IsValid()) return 0;
  if (words.Count() != 1 && words.Count() != 2) {
    Reply(source, object, classRecord, block, "Usage: LogIn Machine [Password]\n");
    return 0;
  }
  OBJSYS_ObjectIdClass child{};
  if (!FindByName(words[0], &child)) {
    Reply(source, object, classRecord, block, "Machine not found.\n");
    return 0;
  }
  OBJSYS_ObjectIdClass target = RootOf(child);
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot);
  OBJSYS_MethodBlock *answer = nullptr;
  const char *password = words.Count() == 2 ? words[1] : "";
  if (!OBJSYS_CallStringMethodSyncId(&target, &root, "CheckIn", password, OBJSYS_LevelSystem, &answer) ||
      answer == nullptr) {
    OBJSYS_ReleaseBlock(answer);
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to call checkin.\n");
    return 0;
  }
  const uint32_t value = AnswerValue(answer) ? 1 : 0;
  OBJSYS_ReleaseBlock(answer);
  // Logging in there opens that machine to this one; the other direction is that machine's
  // own check-in here, so only this side's log-in flag changes.
  if (!OBJSYS_IsObjectIdLocal(child))
    UpdateEntry(child, [value](OBJSYS_MachineEntry &entry) { entry.localAccess = value; });
  Reply(source, object, classRecord, block, value ? "Login successful.\n" : "Login failed.\n");
  return 1;
}

uint32_t RootClass_LogOut(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                          OBJSYS_MethodBlock *block) {
  const OBJSYS_Words words(block);
  if (!words.IsValid()) return 0;
  if (words.Count() != 1) {
    Reply(source, object, classRecord, block, "Usage: LogOut Machine\n");
    return 0;
  }
  OBJSYS_ObjectIdClass child{};
  if (!FindByName(words[0], &child)) {
    Reply(source, object, classRecord, block, "Machine not found.\n");
    return 0;
  }
  OBJSYS_ObjectIdClass target = RootOf(child);
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot);
  OBJSYS_MethodBlock *answer = nullptr;
  if (!OBJSYS_CallStringMethodSyncId(&target, &root, "CheckOut", "", OBJSYS_LevelSystem, &answer) ||
      answer == nullptr) {
    OBJSYS_ReleaseBlock(answer);
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to call checkout.\n");
    return 0;
  }
  const uint32_t value = AnswerValue(answer);
  OBJSYS_ReleaseBlock(answer);
  if (!OBJSYS_IsObjectIdLocal(child))
    UpdateEntry(child, [](OBJSYS_MachineEntry &entry) {
      entry.localAccess = 0;
      entry.remoteAccess = 0;
    });
  Reply(source, object, classRecord, block, value ? "Logout successful.\n" : "Logout failed.\n");
  return 1;
}

uint32_t RootClass_Ping(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                        OBJSYS_MethodBlock *block) {
  const OBJSYS_Words words(block);
  if (!words.IsValid()) return 0;
  if (words.Count() != 1) {
    Reply(source, object, classRecord, block, "Usage: Ping MachineName\n");
    return 0;
  }
  OBJSYS_ObjectIdClass child{};
  if (!FindByName(words[0], &child)) {
    Reply(source, object, classRecord, block, "Machine \"" + std::string(words[0]) + "\" not found.\n");
    return 0;
  }
  uint64_t first = 0, second = 0;
  if (!TIME_GetTimeStamp(&first)) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Failed to get time stamp.\n");
    return 0;
  }
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot);
  if (!OBJSYS_CallStringMethodSyncId(&child, &root, "Echo", "", OBJSYS_LevelSystem, nullptr)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to call echo.\n");
    return 0;
  }
  if (!TIME_GetTimeStamp(&second)) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Failed to get time stamp.\n");
    return 0;
  }
  const int64_t ping = static_cast<int64_t>(second - first) / 1000;
  UpdateEntry(child, [ping](OBJSYS_MachineEntry &entry) { entry.ping = ping; });
  return 1;
}

uint32_t RootClass_ObjectList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  // The lines are made from a copy, so that no reply is sent under the table's lock.
  OBJSYS_MachineTable rows;
  if (!OBJSYS_CopyMachineTable(&rows)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to get machine info string.\n");
    return 0;
  }
  uint32_t result = 1;
  for (uint32_t i = 0; i < rows.Count; i++) {
    std::string line;
    if (!MachineLine(rows.Data[i], &line) || !OBJSYS_PrintDefine(source, object, classRecord, block, line.c_str()))
      result = 0;
  }
  return result;
}
