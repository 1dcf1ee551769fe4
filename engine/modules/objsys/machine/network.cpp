// The Network object: remote-access and password-protection switches, the password store and the list of installed transfer drivers.
#include <atomic>
#include <cstring>
#include <string>

#include "kernel/error/error.h"
#include "modules/objsys/listing/listing.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/machine/machine.h"
#include "modules/objsys/method/method.h"
#include "modules/objsys/reply/reply.h"
#include "modules/objsys/transfer/transfer.h"

namespace {

// Set once at program start; the object system's start-up leaves them as they are, so a
// restart keeps what the previous run set.
std::atomic<uint32_t> remoteAccess{1};
std::atomic<uint32_t> passwordProtection{0};
char passwordStore[OBJSYS_PasswordLength + 1] = {};

// Overwrites text that held a password before its storage is reused or freed.
void Wipe(void *bytes, size_t size) {
  volatile uint8_t *p = static_cast<volatile uint8_t *>(bytes);
  for (size_t i = 0; i < size; i++) p[i] = 0;
}

// The words of a handler's argument text, on the heap (the list is large) and wiped when it
// goes, since it may hold a password.
class Words {
 public:
  explicit Words(const OBJSYS_MethodBlock *block)
      : array_(static_cast<OBJSYS_StringArray *>(MEM_GetMem((uint32_t)sizeof(OBJSYS_StringArray)))) {
    if (array_ == nullptr) {
      ERR_PushMessage(ERR_Error, ERR_Administrator, "Insufficient memory for arguments.\n");
      return;
    }
    const char *text = OBJSYS_GetBlockString(block);
    OBJSYS_CreateStringArray(text != nullptr ? text : "", array_);
  }
  ~Words() {
    if (array_ == nullptr) return;
    Wipe(array_->text, sizeof(array_->text));
    MEM_FreeMem(&array_);
  }
  Words(const Words &) = delete;
  Words &operator=(const Words &) = delete;

  bool ok() const { return array_ != nullptr; }
  uint32_t count() const { return array_ != nullptr ? array_->count : 0; }
  const char *operator[](uint32_t i) const { return array_->words[i]; }

 private:
  OBJSYS_StringArray *array_;
};

}  // namespace

uint32_t OBJSYS_GetAccess() { return remoteAccess.load(std::memory_order_relaxed); }
uint32_t OBJSYS_SetAccess(uint32_t access) {
  remoteAccess.store(access, std::memory_order_relaxed);
  return 1;
}
uint32_t OBJSYS_GetProtected() { return passwordProtection.load(std::memory_order_relaxed); }
uint32_t OBJSYS_SetProtected(uint32_t isProtected) {
  passwordProtection.store(isProtected, std::memory_order_relaxed);
  return 1;
}

uint32_t OBJSYS_SetPassword(const char *password) {
  // The whole store is rewritten, so nothing of a longer earlier password stays behind the end.
  char copy[sizeof(passwordStore)] = {};
  if (password != nullptr) memcpy(copy, password, strnlen(password, OBJSYS_PasswordLength));
  memcpy(passwordStore, copy, sizeof(passwordStore));
  Wipe(copy, sizeof(copy));
  return 1;
}

const char *OBJSYS_GetPassword() { return passwordStore; }

uint32_t OBJSYS_IsRemoteAccessOpen() { return OBJSYS_GetAccess() != 0 && passwordStore[0] != '\0' ? 1 : 0; }

uint32_t NetworkClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  return 1;
}

uint32_t NetworkClass_Cleanup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  return 1;
}

uint32_t NetworkClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                 OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  return OBJSYS_ListClassMethods(object, source, classRecord, block);
}

uint32_t NetworkClass_DriverList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                 OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  for (uint32_t slot = 0; slot < OBJSYS_TransferDriverSlots; slot++) {
    const OBJSYS_TransferDriverRecord &driver = OBJSYS_TransferDriverPtr[slot];
    if (driver.installed == 0) continue;
    const std::string line = std::string(driver.name, strnlen(driver.name, sizeof(driver.name))) + ", id " +
                             std::to_string(driver.driverId) + "\n";
    OBJSYS_PrintDefine(source, object, classRecord, block, line.c_str());
  }
  return 1;
}

uint32_t NetworkClass_Access(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                             OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  const Words words(block);
  if (!words.ok()) return 0;
  if (words.count() != 1) {
    const char *method = OBJSYS_GetBlockHashName(block, classRecord);
    const std::string usage = std::string("Usage: ") + (method != nullptr ? method : "Access") + " on|off|status\n";
    OBJSYS_PrintDefine(source, object, classRecord, block, usage.c_str());
    return 0;
  }
  std::string reply;
  if (STR_StringCompare(words[0], "on")) {
    OBJSYS_SetAccess(1);
    reply = std::string("Remote access") + " enabled.\n";
  } else if (STR_StringCompare(words[0], "off")) {
    OBJSYS_SetAccess(0);
    reply = std::string("Remote access") + " disabled.\n";
  } else if (STR_StringCompare(words[0], "status")) {
    reply = std::string("Remote access") + " is " + (OBJSYS_IsRemoteAccessOpen() ? "en" : "dis") + "abled.\n";
  } else {
    reply = "Invalid option.\n";
  }
  OBJSYS_PrintDefine(source, object, classRecord, block, reply.c_str());
  return 1;
}

uint32_t NetworkClass_SetPassword(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                  OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  const Words words(block);
  if (!words.ok()) return 0;
  if (words.count() != 1) {
    OBJSYS_PrintDefine(source, object, classRecord, block, "Usage: SetPassword Password\n");
    return 0;
  }
  OBJSYS_SetPassword(words[0]);
  OBJSYS_SetProtected(1);
  OBJSYS_PrintDefine(source, object, classRecord, block, "Password protection enabled\n");
  return 1;
}

uint32_t NetworkClass_UnSetPassword(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                    OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  OBJSYS_SetProtected(0);
  OBJSYS_PrintDefine(source, object, classRecord, block, "Password protection disabled\n");
  return 1;
}
