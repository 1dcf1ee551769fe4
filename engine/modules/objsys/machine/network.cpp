// The Network object: remote-access and password-protection switches, the password store and the list of installed
// transfer drivers.
#include <atomic>
#include <cstring>
#include <string>

#include "kernel/error/error.h"
#include "modules/objsys/classes/classes.h"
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
// Separate from the store below: this switch can be off while a password is still kept, and
// OBJSYS_IsRemoteAccessOpen does not look at it.
std::atomic<uint32_t> passwordProtection{0};
// One byte more than the longest password, so the text in it ends with a zero even at full length.
char passwordStore[OBJSYS_PasswordLength + 1] = {};

}  // namespace

// Relaxed order is enough for a switch that is read on its own; a caller must not conclude from
// its value that other data, such as the store, is already visible.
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
  // At most 15 characters are copied into the 16 zeroed bytes, so the last one stays the
  // terminator: a text of 20 characters leaves its first 15.
  if (password != nullptr) memcpy(copy, password, strnlen(password, OBJSYS_PasswordLength));
  memcpy(passwordStore, copy, sizeof(passwordStore));
  // The local copy held the password in plain text, so it is wiped before its stack space is
  // reused.
  OBJSYS_WipeBytes(copy, sizeof(copy));
  return 1;
}

// Hands out the store itself, not a copy: the text behind the pointer changes with the next
// OBJSYS_SetPassword.
const char *OBJSYS_GetPassword() { return passwordStore; }

// At program start the switch is 1 but the store is empty, which gives 0; setting "abc" turns that
// into 1, and "Access off" back into 0.
uint32_t OBJSYS_IsRemoteAccessOpen() { return OBJSYS_GetAccess() != 0 && passwordStore[0] != '\0' ? 1 : 0; }

uint32_t NetworkClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  // The result of the parent's handler is dropped, so this step reports 1 either way.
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
    // The length is bounded by the field, so a name that fills it without a terminator is not read
    // past its end. A driver "abc" with id 2 gives "abc, id 2".
    const std::string line = std::string(driver.name, strnlen(driver.name, sizeof(driver.name))) + ", id " +
                             std::to_string(driver.driverId) + "\n";
    OBJSYS_PrintDefine(source, object, classRecord, block, line.c_str());
  }
  return 1;
}

uint32_t NetworkClass_Access(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                             OBJSYS_MethodBlock *block) {
  const OBJSYS_Words words(block);
  if (!words.IsValid()) return 0;
  if (words.Count() != 1) {
    // The usage text shows the method's name as found through the block's hash, and "Access" when
    // none is found.
    const char *method = OBJSYS_GetBlockHashName(block, classRecord);
    const std::string usage = std::string("Usage: ") + (method != nullptr ? method : "Access") + " on|off|status\n";
    OBJSYS_PrintDefine(source, object, classRecord, block, usage.c_str());
    return 0;
  }
  std::string reply;
  // STR_StringCompare is non-zero on a match, the reverse of strcmp.
  if (STR_StringCompare(words[0], "on")) {
    OBJSYS_SetAccess(1);
    reply = std::string("Remote access") + " enabled.\n";
  } else if (STR_StringCompare(words[0], "off")) {
    OBJSYS_SetAccess(0);
    reply = std::string("Remote access") + " disabled.\n";
  } else if (STR_StringCompare(words[0], "status")) {
    // Tells the effective state, not the bare switch: after "on" without a password set, the
    // status is still "disabled".
    reply = std::string("Remote access") + " is " + (OBJSYS_IsRemoteAccessOpen() ? "en" : "dis") + "abled.\n";
  } else {
    // An unknown word changes no switch and still returns 1; only a wrong word count or an invalid
    // block returns 0.
    reply = "Invalid option.\n";
  }
  OBJSYS_PrintDefine(source, object, classRecord, block, reply.c_str());
  return 1;
}

uint32_t NetworkClass_SetPassword(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                  OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  const OBJSYS_Words words(block);
  if (!words.IsValid()) return 0;
  if (words.Count() != 1) {
    OBJSYS_PrintDefine(source, object, classRecord, block, "Usage: SetPassword Password\n");
    return 0;
  }
  // A password longer than the store is cut without a message to the caller.
  OBJSYS_SetPassword(words[0]);
  OBJSYS_SetProtected(1);
  OBJSYS_PrintDefine(source, object, classRecord, block, "Password protection enabled\n");
  return 1;
}

uint32_t NetworkClass_UnSetPassword(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                    OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  // Only the switch goes off. The password stays in the store, so OBJSYS_IsRemoteAccessOpen keeps
  // its result; emptying the store here would turn it to 0.
  OBJSYS_SetProtected(0);
  OBJSYS_PrintDefine(source, object, classRecord, block, "Password protection disabled\n");
  return 1;
}
