// One engine machine built in-process (Root, Machine, Network and a console object that records replies), and a
// second one in a forked process joined to it through the socket test driver.
#pragma once

#include <csignal>
#include <cstring>
#include <functional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "kernel/error/error.h"
#include "kernel/extern/extern.h"
#include "kernel/file/file.h"
#include "kernel/gui/gui.h"
#include "kernel/sysinfo/sysinfo.h"
#include "modules/cputime/cputime.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/filexfer/filexfer.h"
#include "modules/objsys/login/login.h"
#include "modules/objsys/machine/machine.h"
#include "modules/objsys/method/method.h"
#include "modules/objsys/path/path.h"
#include "modules/objsys/remote/remote.h"
#include "modules/objsys/root/root.h"
#include "modules/objsys/transfer/transfer.h"
#include "modules/objsys/update/update.h"
#include "../support/testdriver.h"

namespace machine_fixture {

// What the console object was told (its Print calls) and what the engine printed.
inline std::string &Replies() {
  static std::string text;
  return text;
}
inline std::string &Output() {
  static std::string text;
  return text;
}
inline uint32_t CollectOutput(const char *text, uint32_t) {
  Output() += text;
  return 1;
}
inline uint32_t ConsolePrint(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                             OBJSYS_MethodBlock *block) {
  const char *text = OBJSYS_GetBlockString(block);
  Replies() += text != nullptr ? text : "<no text>";
  return 1;
}

inline OBJSYS_ObjectIdClass &ConsoleId() {
  static OBJSYS_ObjectIdClass id;
  return id;
}

inline OBJSYS_ClassRecord *Class(const char *name) {
  OBJSYS_ClassRecord *record = nullptr;
  OBJSYS_ClassGuard guard(*OBJSYS_ClassPtr);
  OBJSYS_GetClass(&guard, name, &record);
  return record;
}

inline OBJSYS_ObjectIdClass RootId() { return OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot); }

inline OBJSYS_ObjectIdClass PathId(const char *path) {
  OBJSYS_ObjectIdClass root = RootId(), id = OBJSYS_ClearObjectId();
  if (!OBJSYS_GetObjectByPath(&root, path, &id)) return OBJSYS_ClearObjectId();
  return id;
}

// Makes this process a machine of the given name: the kernel's module system with the
// "objsys" module started, the test driver installed, a console object of its own class under
// "~", remote access on, the password "pw" set and protection on.
inline bool StartMachine(const char *name) {
  Replies().clear();
  Output().clear();
  FILE_Startup();
  ERR_Startup();
  GUI_InstallCallBack(CollectOutput);
  // The time stamps of the call time-out and of Ping need the measured counter rate.
  static const bool clock = SYSINFO_Startup() && CPUTIME_Startup();
  if (!clock || !EXT_Startup() || !EXT_AddModule("objsys", EXT_ModeStrict)) return false;
  if (!testdriver::Install()) return false;
  if (!OBJSYS_AddClass("ConsoleClass", "BaseClass") ||
      !OBJSYS_AddMethod(Class("ConsoleClass"), "Print", ConsolePrint, OBJSYS_LevelUser))
    return false;
  OBJSYS_ObjectIdClass machine = PathId("~");
  if (!OBJSYS_CallLocalClassStringMethod(OBJSYS_GetObjectIdObject(machine), nullptr, Class("BaseClass"), "AddObject",
                                         "Console ConsoleClass", 0, 0))
    return false;
  ConsoleId() = PathId("~/Console");
  if (!OBJSYS_CallLocalClassStringMethod(OBJSYS_GetObjectIdObject(machine), nullptr, Class("MachineClass"), "Name",
                                         name, 0, 1))
    return false;
  OBJSYS_SetAccess(1);
  OBJSYS_SetPassword("pw");
  OBJSYS_SetProtected(1);
  return true;
}

inline void StopMachine() {
  // As a driver does when it stops: its thread ends, and its machines are forgotten before the
  // Machine object goes.
  testdriver::StopReceiver();
  testdriver::CloseLinks();
  OBJSYS_KickMachineByDriver(testdriver::Get().driverId, 0);
  testdriver::Remove();
  OBJSYS_DelClass("ConsoleClass");
  EXT_Cleanup();
  OBJSYS_SetPassword(nullptr);
  OBJSYS_SetProtected(0);
  OBJSYS_SetAccess(1);
  GUI_RemoveCallBack(CollectOutput);
  ERR_Cleanup();
  FILE_Cleanup();
}

// Runs the method on the local object at the level with the console as caller; the handler's
// result (the answer's value), or 0 when no answer came. Replies are in Replies().
inline uint32_t Call(const OBJSYS_ObjectIdClass &target, const char *method, const char *text, uint8_t level = 1) {
  OBJSYS_ObjectIdClass to = target, from = ConsoleId();
  OBJSYS_MethodBlock *answer = nullptr;
  // A local call that fails returns 0 but still hands out its answer.
  OBJSYS_CallStringMethodSyncId(&to, &from, method, text, level, &answer);
  if (answer == nullptr) return 0;
  uint32_t value = 0;
  if (answer->length >= 5) memcpy(&value, reinterpret_cast<uint8_t *>(answer) + 24, sizeof(value));
  OBJSYS_ReleaseBlock(answer);
  return value;
}
inline uint32_t RunRoot(const char *method, const char *text) { return Call(RootId(), method, text); }

// The machine table as "name ra la hops" rows, local one first.
inline std::vector<std::string> Table() {
  std::vector<std::string> rows;
  OBJSYS_MachineTableAccess access("Table");
  if (access.Table == nullptr) return rows;
  for (uint32_t i = 0; i < access.Table->Count; i++) {
    const OBJSYS_MachineEntry &entry = access.Table->Data[i].entry;
    rows.push_back(std::string(entry.name) + " ra" + std::to_string(entry.remoteAccess) + " la" +
                   std::to_string(entry.localAccess) + " hops" + std::to_string(entry.hops));
  }
  return rows;
}

// Pumps the driver until the test holds or the time (milliseconds) has passed.
inline bool PumpUntil(const std::function<bool()> &done, int milliseconds = 5000) {
  for (int waited = 0; waited < milliseconds; waited += 10) {
    if (done()) return true;
    testdriver::Wait(10);
  }
  return done();
}

// The other machine: a forked process that becomes machine "B" at address 10.0.0.2 (this one is
// 10.0.0.1 to it), runs its set-up, serves blocks until this side closes the link, then exits
// with 0 when its final check holds. Its output goes to stderr when the check fails.
struct Peer {
  pid_t pid = -1;
  int fd = -1;
};

inline Peer StartPeer(const std::function<void()> &setup, const std::function<bool()> &atEnd) {
  Peer peer;
  int fds[2];
  if (!testdriver::Pair(fds)) return peer;
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    alarm(120);  // a peer that is never released ends itself
    int status = 1;
    if (StartMachine("B")) {
      testdriver::AddLink(fds[1], testdriver::Address(1), testdriver::Address(2));
      setup();
      while (testdriver::Wait(100)) {
      }
      status = atEnd() ? 0 : 2;
      if (status != 0) fprintf(stderr, "peer B output:\n%s\nreplies:\n%s\n", Output().c_str(), Replies().c_str());
    }
    _exit(status);
  }
  close(fds[1]);
  peer.pid = pid;
  peer.fd = fds[0];
  return peer;
}

// Ends the link to the peer and its process; the peer's exit status (0 when its check held).
inline int StopPeer(Peer &peer) {
  if (peer.pid <= 0) return -1;
  testdriver::CloseLinks();
  int status = 0;
  waitpid(peer.pid, &status, 0);
  peer.pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace machine_fixture
