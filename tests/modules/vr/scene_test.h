// The scene modules started in-process as the kernel starts them ("math", "cputime", "isputil", "vr" and "server" after the language, and "client" where a fixture asks for it), with recording client objects on this machine, a recording transfer driver for clients on other machines, and recording notify callbacks.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/extern/extern.h"
#include "kernel/sysinfo/sysinfo.h"
#include "modules/isp/module_test.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/method/method.h"
#include "modules/objsys/path/path.h"
#include "modules/objsys/transfer/transfer.h"
#include "modules/objsys/update/update.h"
#include "modules/vr/server/server.h"

namespace scene_test {

// A block that reached a client: the client (its local handle, or the remote id's address and
// handle), the method, the payload, and the flags byte.
struct Received {
  std::string client;
  std::string method;
  std::string payload;
  uint8_t flags = 0;
};

inline std::mutex &InboxLock() {
  static std::mutex lock;
  return lock;
}
inline std::vector<Received> &Inbox() {
  static std::vector<Received> received;
  return received;
}
inline void ClearInbox() {
  std::lock_guard<std::mutex> guard(InboxLock());
  Inbox().clear();
}
// The received blocks of one method, in order.
inline std::vector<Received> Messages(const std::string &method) {
  std::lock_guard<std::mutex> guard(InboxLock());
  std::vector<Received> found;
  for (const Received &r : Inbox())
    if (r.method == method) found.push_back(r);
  return found;
}
// "client:method" of every received block, in order.
inline std::string Log() {
  std::lock_guard<std::mutex> guard(InboxLock());
  std::string all;
  for (const Received &r : Inbox()) all += r.client + ":" + r.method + " ";
  return all;
}

// The methods the scene sends to clients; names for the hashes the recording driver sees.
inline const char *const ClientMethods[] = {"AddObject",  "DelObject",   "UpdateAllData", "TimeStamp",
                                            "ClientLoad", "ClientEvaluate", "DoubleSided", "IOR",
                                            "Emission",   "Diffuse",     "Target",        "Print",
                                            "Flag",       "Count",       "Offset",        "Scale",
                                            "Weight",     "Rate",        "Cell",          "Size",
                                            "Place",      "Tint",        "Turn",          "Frame",
                                            "Label",      "TMatrix",     "ParentSpace",   "GetTMatrix",
                                            "FogNear",    "FogHalfDist", "Cuttable",      "Playing",
                                            "StartTime",  "Value",       "zNormal",       "vTile",
                                            "WireFrame"};
inline std::string MethodOf(uint32_t hash) {
  for (const char *name : ClientMethods)
    if (OBJSYS_GetHashCode(name, (uint32_t)std::strlen(name)) == hash) return name;
  return "?" + std::to_string(hash);
}

inline void Record(const std::string &client, const OBJSYS_MethodBlock *block) {
  Received r;
  r.client = client;
  r.method = MethodOf(block->nameHash);
  r.payload.assign((const char *)OBJSYS_GetBlockPayload(block), block->length);
  r.flags = block->flags;
  std::lock_guard<std::mutex> guard(InboxLock());
  Inbox().push_back(r);
}

// The handler of every method of the recording client class: it records and answers 1.
inline uint32_t ClientRecord(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                             OBJSYS_MethodBlock *block) {
  Record(object->name ? object->name : "?", block);
  return 1;
}

// The recording transfer driver (driver id 1): what it is given to send, and whether it fails.
inline bool &DriverFails() {
  static bool fails = false;
  return fails;
}
inline uint32_t DriverSend(OBJSYS_MethodBlock *block, OBJSYS_ObjectIdClass *target, uint32_t) {
  if (DriverFails()) return 0;
  Record("remote" + std::to_string(target->addressWord) + "/" + std::to_string(target->handle), block);
  return 1;
}
inline uint32_t DriverAdjust(OBJSYS_ObjectIdClass *, OBJSYS_ObjectIdClass *) { return 1; }
inline uint32_t DriverText(OBJSYS_ObjectIdClass *, char **text) {
  *text = (char *)MEM_GetMem(2);
  if (*text) std::strcpy(*text, "r");
  return 1;
}
inline OBJSYS_TransferDriverRecord DriverRecord(uint32_t channel) {
  OBJSYS_TransferDriverRecord record{};
  std::strcpy(record.name, "Scene test");
  record.driverId = 1;
  record.channel = channel;
  record.SendMethodBlock = DriverSend;
  record.AdjustObjectId = DriverAdjust;
  record.AddressToText = DriverText;
  return record;
}
// A client on another machine: address n, object handle h.
inline OBJSYS_ObjectIdClass RemoteId(uint32_t machine, uint32_t handle) {
  return OBJSYS_InitObjectIdParts(1, machine, 0, handle);
}

// Recording notify callbacks: "<tag>@<client name>" for each call.
inline std::vector<std::string> &NotifyLog() {
  static std::vector<std::string> log;
  return log;
}
inline std::string ClientName(uint32_t handle) {
  OBJSYS_ObjectRecord *client = OBJSYS_GetObjectIdObject(OBJSYS_MakeLocalObjectId(handle));
  return client && client->name ? client->name : "#" + std::to_string(handle);
}
inline uint32_t NotifyA(uint32_t client) {
  NotifyLog().push_back("A@" + ClientName(client));
  return 1;
}
inline uint32_t NotifyB(uint32_t client) {
  NotifyLog().push_back("B@" + ClientName(client));
  return 1;
}
inline std::string Joined(const std::vector<std::string> &parts) {
  std::string all;
  for (const std::string &p : parts) all += (all.empty() ? "" : " ") + p;
  return all;
}

// Little-endian bytes of values, for payloads.
template <class T>
std::string Bytes(const T &value) {
  return std::string((const char *)&value, sizeof(value));
}
inline std::string Floats(std::initializer_list<float> values) {
  std::string bytes;
  for (float v : values) bytes += Bytes(v);
  return bytes;
}

class SceneTest : public isp_module::IspModuleTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(isp_module::IspModuleTest::SetUp());
    ASSERT_EQ(StartScene(), 1u) << capture.text();
    ASSERT_EQ(OBJSYS_AddClass("SceneClientClass", "BaseClass"), 1u);
    for (const char *method : ClientMethods)
      ASSERT_EQ(OBJSYS_AddMethod(ObjsysClass("SceneClientClass"), method, ClientRecord, OBJSYS_LevelUser), 1u);
    OBJSYS_TransferDriverRecord zero = DriverRecord(0), one = DriverRecord(1);
    ASSERT_EQ(OBJSYS_InstallTransferDriver(&zero) && OBJSYS_InstallTransferDriver(&one), 1u);
    DriverFails() = false;
    ClearInbox();
    NotifyLog().clear();
    capture.clear();
  }
  void TearDown() override {
    for (const std::string &name : clients) Shell("~/DelObject " + name + ";");
    OBJSYS_TransferDriverRecord zero = DriverRecord(0), one = DriverRecord(1);
    OBJSYS_RemoveTransferDriver(&zero);
    OBJSYS_RemoveTransferDriver(&one);
    EXPECT_EQ(StopScene(), 1u) << capture.text();
    OBJSYS_DelClass("SceneClientClass");
    isp_module::IspModuleTest::TearDown();
  }

  static OBJSYS_ClassRecord *ObjsysClass(const char *name) {
    OBJSYS_ClassRecord *record = nullptr;
    OBJSYS_ClassGuard guard(*OBJSYS_ClassPtr);
    return OBJSYS_GetClass(&guard, name, &record) ? record : nullptr;
  }

  uint32_t StartScene() {
    // The time-stamp module needs the processor's features, which the kernel reads when it starts.
    static const uint32_t features = SYSINFO_Startup();
    if (!features) return 0;
    for (const char *name : sceneModules) {
      if (!EXT_AddModule(name, EXT_ModeStrict)) return 0;
      modules++;
    }
    return 1;
  }
  // Stops the modules that started, the last first.
  uint32_t StopScene() {
    uint32_t stopped = 1;
    for (; modules > 0; modules--)
      if (!EXT_DelModule(sceneModules[modules - 1], EXT_ModeStrict)) stopped = 0;
    return stopped;
  }

  static OBJSYS_ObjectRecord *Object(const char *path) { return OBJSYS_GetObjectIdObject(Id(path)); }
  // Adds the object below ~/Vr/Server (or the path given) with a command line.
  static uint32_t Add(const std::string &name, const std::string &className,
                      const std::string &parent = "~/Vr/Server") {
    return Shell(parent + "/AddObject " + name + " " + className + ";");
  }
  // A recording client object "~/<name>", deleted when the test ends.
  OBJSYS_ObjectIdClass Client(const std::string &name) {
    EXPECT_EQ(Shell("~/AddObject " + name + " SceneClientClass;"), 1u);
    clients.push_back(name);
    return Id(("~/" + name).c_str());
  }

  // Sends the method with the payload bytes from the caller at the level, asynchronously.
  static uint32_t Send(const OBJSYS_ObjectIdClass &target, const OBJSYS_ObjectIdClass &from, const char *method,
                       const std::string &payload = std::string(), uint8_t level = 0) {
    std::vector<uint64_t> storage((OBJSYS_BlockHeaderSize + payload.size()) / 8 + 1);
    OBJSYS_MethodBlock *block = (OBJSYS_MethodBlock *)storage.data();
    OBJSYS_InitBlock(block, method, (uint32_t)(OBJSYS_BlockHeaderSize + payload.size()), 0, 0, level);
    if (!payload.empty()) std::memcpy(OBJSYS_GetBlockPayload(block), payload.data(), payload.size());
    OBJSYS_ObjectIdClass to = target, source = from;
    return OBJSYS_CallMethodAsyncId(&to, &source, block);
  }
  static uint32_t Connect(const OBJSYS_ObjectIdClass &server, const OBJSYS_ObjectIdClass &client) {
    return Send(server, client, "Connect");
  }
  static uint32_t Disconnect(const OBJSYS_ObjectIdClass &server, const OBJSYS_ObjectIdClass &client) {
    return Send(server, client, "Disconnect");
  }
  // The full form of the text evaluated in the context of the object at the path.
  static std::string At(const char *path, const char *text) { return Eval(text, Id(path)); }
  // One frame of the object system's per-object updates (the server root's among them).
  static uint32_t Frame() { return OBJSYS_UpdateBase(); }

  // The modules of the scene in the order they start; fixtures of the client module add "client".
  std::vector<const char *> sceneModules{"math", "cputime", "isputil", "vr", "server"};
  uint32_t modules = 0;
  std::vector<std::string> clients;
};

}  // namespace scene_test
