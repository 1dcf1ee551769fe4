// The scene with the client module: the client root "~/Vr/Client", stub client classes of materials that record what reaches them ("MaterialTestClientClass" through the usage infix Test, "MaterialClientClass" below a mirror that is no entity), and what the server objects list as their clients.
#pragma once
#include <initializer_list>
#include <string>

#include "modules/objsys/path/path.h"
#include "modules/vr/client/client.h"
#include "modules/vr/server/server_internal.h"
#include "scene_test.h"

namespace scene_test {

// ClientLoad and ClientEvaluate of the stubs: recorded, then run as every client runs them.
inline uint32_t RecordAndPass(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  Record(object->name ? object->name : "?", block);
  return OBJSYS_CallParentClassMethod(object, source, classRecord, block);
}

class MirrorTest : public SceneTest {
 protected:
  static constexpr const char *StubClasses[] = {"MaterialTestClientClass", "MaterialClientClass"};

  MirrorTest() { sceneModules.push_back("client"); }

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SceneTest::SetUp());
    for (const char *name : StubClasses) {
      ASSERT_EQ(OBJSYS_AddClass(name, "ClientClass"), 1u);
      OBJSYS_ClassRecord *record = ObjsysClass(name);
      for (const char *method : {"UpdateAllData", "DoubleSided", "IOR", "Emission", "Diffuse"})
        ASSERT_EQ(OBJSYS_AddMethod(record, method, ClientRecord, OBJSYS_LevelSystem), 1u);
      for (const char *method : {"ClientLoad", "ClientEvaluate"})
        ASSERT_EQ(OBJSYS_AddMethod(record, method, RecordAndPass, OBJSYS_LevelUser), 1u);
    }
    capture.clear();
  }
  void TearDown() override {
    Shell("~/Vr/Client/DelChildren;");
    Shell("~/Vr/Server/DelChildren;");
    for (const char *name : StubClasses) OBJSYS_DelClass(name);
    SceneTest::TearDown();
  }

  // Adds the server objects, each "<path below ~/Vr/Server> <class>" below the object its path
  // names, sets the class usage entries and connects the client root to the server at the path.
  static void MirrorTree(std::initializer_list<const char *> objects, std::initializer_list<const char *> usages = {},
                         const char *server = "~/Vr/Server") {
    for (const std::string object : objects) {
      const std::string path = object.substr(0, object.find(' '));
      const size_t slash = path.rfind('/');
      const std::string parent = slash == std::string::npos ? "" : "/" + path.substr(0, slash);
      ASSERT_EQ(Add(path.substr(slash + 1), object.substr(path.size() + 1), "~/Vr/Server" + parent), 1u) << object;
    }
    for (const char *usage : usages) ASSERT_EQ(Run("~/Vr/Client", "ClassUsage", usage), 1u) << usage;
    ASSERT_EQ(Run("~/Vr/Client", "Connect", server), 1u) << server;
  }
  // The handler's result of a synchronous call from the Root at the level (its acknowledge).
  static uint32_t Run(const char *path, const char *method, const char *text, uint8_t level = OBJSYS_LevelUser) {
    const isp_module::Answer answer = Call(Id(path), method, text, level);
    uint32_t value = 0;
    if (answer.payload.size() >= 5) std::memcpy(&value, answer.payload.data() + 1, sizeof(value));
    return value;
  }
  // The object's path below ~/Vr ("Client/E/M"), or "-" when the id names no object.
  static std::string PathOf(const OBJSYS_ObjectIdClass &id) {
    OBJSYS_ObjectIdClass copy = id;
    char *text = nullptr;
    std::string path = OBJSYS_CreateObjectPath(&copy, &text) && text ? text : "-";
    if (text) MEM_FreeMem(&text);
    const size_t vr = path.find("/Vr/");
    return vr == std::string::npos ? path : path.substr(vr + 4);
  }
  // The server object's clients, each by its path below ~/Vr ("r<handle>" for one on another
  // machine), in the order they connected.
  static std::string ClientsOf(const char *server) {
    const SRV_ClientSnapshot clients(Object(server));
    std::string all;
    for (uint32_t i = 0; i < clients.Count(); i++) {
      const OBJSYS_ObjectIdClass &id = clients.Ids()[i];
      all += (all.empty() ? "" : " ") + (OBJSYS_IsObjectIdLocal(id) ? PathOf(id) : "r" + std::to_string(id.handle));
    }
    return all;
  }
  // The class of the object at the path, or "-" when there is none.
  static std::string ClassAt(const char *path) {
    OBJSYS_ObjectRecord *object = Object(path);
    return object ? object->classRecord->name : "-";
  }
  // The payloads of the method as "<client>:<text>", in order.
  static std::string Texts(const char *method) {
    std::string all;
    for (const Received &r : Messages(method))
      all += (all.empty() ? "" : " | ") + r.client + ":" + std::string(r.payload.c_str());
    return all;
  }
};

}  // namespace scene_test
