// The "vr" and "server" modules loaded as the kernel loads them: banners, objects, exports and records, failed start-ups, a second start-up in the same process, and the member message path without allocation.
#include <cstring>
#include <string>

#include "modules/objsys/classes/classes.h"
#include "modules/vr/server/notifynames.h"
#include "modules/vr/server/server_internal.h"
#include "modules/vr/vr/vr.h"
#include "scene_test.h"

namespace scene_test {
namespace {

class SceneModuleTest : public SceneTest {
 protected:
  void TearDown() override {
    Shell("~/Vr/Server/DelChildren;");
    SceneTest::TearDown();
  }
  // Stops the scene and the language and starts them again, as a kernel restart does.
  uint32_t Restart() {
    if (!StopScene() || !StopLanguage()) return 0;
    capture.clear();
    return StartLanguage() && StartScene();
  }
  static uint32_t Count(const MODULE_MethodRecord *record) {
    uint32_t n = 0;
    for (; record; record = record->next) n++;
    return n;
  }
};

TEST_F(SceneModuleTest, StartsWithBannersObjectsExportsAndRecords) {
  ASSERT_EQ(Restart(), 1u) << capture.text();
  EXPECT_NE(capture.text().find("[vr] startup ...\n"), std::string::npos) << capture.text();
  EXPECT_NE(capture.text().find("[server] startup ...\n"), std::string::npos) << capture.text();
  ASSERT_NE(Object("~/Vr"), nullptr);
  EXPECT_STREQ(Object("~/Vr")->classRecord->name, "BaseClass");
  ASSERT_NE(Object("~/Vr/Server"), nullptr);
  EXPECT_STREQ(Object("~/Vr/Server")->classRecord->name, "ServerRootClass");
  EXPECT_TRUE(OBJSYS_IsObjectIdEqual(*VR_GetObjectId(), Id("~/Vr")));
  const char *const vrExports[] = {"ISP_GetString", "ISP_SetString", "ISP_CompGetString", "ISP_CompSetString",
                                   "ISP_CompString"};
  const char *const serverExports[] = {"SRV_CallClientMethod",   "SRV_CallAllClientMethod", "SRV_CallClientStringMethod",
                                       "SRV_GetTimeStamp",       "SRV_CreateClientNotify",  "SRV_AddClientNotify",
                                       "SRV_GetStartCount"};
  const MODULE_ClassGlueRecord *vr = VR_GetModuleTables(), *server = SRV_GetModuleTables();
  ASSERT_EQ(vr->exportCount, 5u);
  ASSERT_EQ(server->exportCount, 7u);
  for (uint32_t i = 0; i < 5; i++) EXPECT_STREQ(vr->exports[i].name, vrExports[i]);
  for (uint32_t i = 0; i < 7; i++) EXPECT_STREQ(server->exports[i].name, serverExports[i]);
  EXPECT_EQ(EXT_GetSymbol("SRV_AddClientNotify"), reinterpret_cast<void *>(&SRV_AddClientNotify));
  EXT_FreeSymbol("SRV_AddClientNotify");
  EXPECT_EQ(EXT_GetSymbol("ISP_SetString"), reinterpret_cast<void *>(&ISP_SetString));
  EXT_FreeSymbol("ISP_SetString");
  // ServerClass 15, the root 8, the grouping classes 4, 3, 3 and 5, the material 9, the link 6,
  // the positioned object 11 (with GetTMatrix), the camera 17, the screen target 13, the texture
  // target 8, the scene object 9, the mesh 7, the Boolean mesh 4; the particles 21, the static
  // mesh 10, the sky 7, the mesh resource 6, instance 9, modifier 6 and Boolean instance 4, the
  // parametric surface 14, the Bernstein surface 8, the light 31, the text 16, the font 17, the
  // notebook 12, the map stage 11, the bitmap 15 (with Play), the listener 6, the target speaker
  // 6, the source 17, the two values 7 each (with ValueSet).
  EXPECT_EQ(Count(*server->methodList), 352u);
  uint32_t classes = 0;
  for (const MODULE_ClassRecord *record = *server->classList; record; record = record->next) classes++;
  EXPECT_EQ(classes, 35u);
  // Every server class is a scriptable object whose context knows ClientEvaluate.
  ASSERT_EQ(Add("G", "GraphicsServerClass"), 1u);
  EXPECT_EQ(At("~/Vr/Server/G", "ClientEvaluate[1]"), "Null");
}

TEST_F(SceneModuleTest, TheServerNeedsVrAndCleaningUpDeletesTheScene) {
  ASSERT_EQ(Add("M", "MaterialServerClass"), 1u);
  // The classes go with their objects.
  ASSERT_EQ(EXT_DelModule("server", EXT_ModeStrict), 1u) << capture.text();
  modules--;
  EXPECT_EQ(Object("~/Vr/Server"), nullptr);
  // A ~/Vr that a user deleted counts as deleted.
  ASSERT_EQ(Shell("~/DelObject Vr;"), 1u);
  capture.clear();
  ASSERT_EQ(EXT_DelModule("vr", EXT_ModeStrict), 1u) << capture.text();
  modules--;
  EXPECT_FALSE(capture.contains("VR_Cleanup")) << capture.text();
  // Without ~/Vr the server root cannot be made, and the failed start-up leaves nothing behind.
  ASSERT_EQ(EXT_AddModule("vr", EXT_ModeStrict), 1u);
  modules++;
  ASSERT_EQ(Shell("~/DelObject Vr;"), 1u);
  capture.clear();
  EXPECT_EQ(EXT_AddModule("server", EXT_ModeStrict), 0u);
  EXPECT_TRUE(capture.contains("Critical error, Administrator, SRV_Startup, Failed to add server object.\n"))
      << capture.text();
  KRN_SetKernelExit(0);
  EXPECT_EQ(SRV_AddClientNotify("Material_IOR", NotifyA), 0u);
  EXPECT_EQ(ObjsysClass("ServerClass"), nullptr);
  ASSERT_EQ(Shell("~/AddObject Vr BaseClass;"), 1u);
  ASSERT_EQ(EXT_AddModule("server", EXT_ModeStrict), 1u) << capture.text();
  modules++;
}

// The notify lists are emptied when the module stops: the client modules' second start-up
// registers each callback once, and a change calls it once.
TEST_F(SceneModuleTest, ASecondStartupInTheSameProcessCallsEachCallbackOnce) {
  ASSERT_EQ(SRV_AddClientNotify("Material_Emission", NotifyA), 1u);
  ASSERT_EQ(Restart(), 1u) << capture.text();
  ASSERT_EQ(SRV_AddClientNotify("Material_Emission", NotifyA), 1u);
  ASSERT_EQ(Add("M", "MaterialServerClass"), 1u);
  ASSERT_EQ(Connect(Id("~/Vr/Server/M"), Client("C")), 1u);
  EXPECT_EQ(At("~/Vr/Server/M", "SetEmission[{1.0, 0.0, 0.0}]"), "List[1.000000,0.000000,0.000000]");
  EXPECT_EQ(Joined(NotifyLog()), "A@C");
}

// The table of notify names holds every list the start-up created, and nothing else: each name
// takes a callback, and the table's names are as many as the lists.
TEST_F(SceneModuleTest, TheNotifyNameTableListsEveryListTheServerCreates) {
  uint32_t count = 0, names = 0;
  const SRV_ClassNotifyNames *table = SRV_GetNotifyNames(&count);
  ASSERT_EQ(count, 27u);
  std::string classes;
  for (uint32_t i = 0; i < count; i++) {
    classes += std::string(table[i].ClassName) + " ";
    ASSERT_GT(table[i].Count, 0u) << table[i].ClassName;
    for (uint32_t k = 0; k < table[i].Count; k++, names++)
      EXPECT_EQ(SRV_AddClientNotify(table[i].Names[k], NotifyA), 1u) << table[i].Names[k];
  }
  EXPECT_EQ(classes,
            "PrsServerClass CameraServerClass TargetScreenServerClass TargetTextureServerClass ObjectServerClass "
            "LightServerClass MeshServerClass ParticlesServerClass StaticMeshServerClass EarthSkyServerClass "
            "MeshResourceServerClass MeshInstanceServerClass MeshModifierServerClass TextServerClass FontServerClass "
            "NotebookServerClass MapStageServerClass BitmapServerClass ParametricServerClass MicroServerClass "
            "TargetSpeakerServerClass SourceServerClass MaterialServerClass LinkServerClass BernsteinServerClass "
            "FloatServerClass Vector4fServerClass ");
  EXPECT_EQ(names, SRV_NotifyListCount());
  EXPECT_STREQ(table[5].Names[0], "Light_Spot");
  EXPECT_STREQ(table[17].Names[0], "Bitmap_Operation");  // Playing has no list
  capture.clear();
  for (const char *none : {"Bitmap_Playing", "Bitmap_StartTime", "Prs_Position", "BooleanInstance_WireFrame"})
    EXPECT_EQ(SRV_AddClientNotify(none, NotifyA), 0u) << none;
}

uint32_t Quiet(uint32_t) { return 1; }

// The hot path of animation: a member message to an object with a local client and two callbacks
// copies the value and calls the callbacks, and asks the allocator for nothing.
TEST_F(SceneModuleTest, MemberMessagesAllocateNothing) {
  // A member message of n floats, the value i in the first; heard by two callbacks, or a part of a
  // placement, which rebuilds the matrix and sends it to the client.
  struct Case {
    const char *className, *notify, *method;
    uint32_t floats;
    const char *read, *value;
  };
  const Case cases[] = {
      {"MaterialServerClass", "Material_Diffuse", "Diffuse", 3, "First[GetDiffuse[]]", "9999.000000"},
      {"MeshServerClass", "Prs_TMatrix", "TMatrix", 16, "First[First[GetTMatrix[]]]", "9999.000000"},
      {"MeshServerClass", nullptr, "Position", 3, "First[GetPosition[]]", "9999.000000"},
  };
  const OBJSYS_ObjectIdClass client = Client("C");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.method);
    if (c.notify) {
      ASSERT_EQ(SRV_AddClientNotify(c.notify, Quiet), 1u);
      ASSERT_EQ(SRV_AddClientNotify(c.notify, Quiet), 1u);
    }
    ASSERT_EQ(Add("X", c.className), 1u);
    const OBJSYS_ObjectIdClass server = Id("~/Vr/Server/X");
    ASSERT_EQ(Connect(server, client), 1u);
    uint64_t storage[12] = {};
    OBJSYS_MethodBlock *block = (OBJSYS_MethodBlock *)storage;
    OBJSYS_InitBlock(block, c.method, OBJSYS_BlockHeaderSize + 1 + 4 * c.floats, 0, 0, 0);
    uint8_t *value = OBJSYS_GetBlockPayload(block) + 1;
    for (uint32_t k = 0; k < c.floats; k += 5) std::memcpy(value + 4 * k, "\0\0\x80\x3F", 4);  // 1.0 on a diagonal
    OBJSYS_ObjectIdClass to = server, from = client;
    ASSERT_EQ(OBJSYS_CallMethodAsyncId(&to, &from, block), 1u);
    const uint32_t current = MEM_GetCurrentBytes(), peak = MEM_GetMaxPeakBytes();
    for (uint32_t i = 0; i < 10000; i++) {
      const float first = (float)i;
      std::memcpy(value, &first, 4);
      OBJSYS_CallMethodAsyncId(&to, &from, block);
    }
    EXPECT_EQ(MEM_GetCurrentBytes(), current);
    EXPECT_EQ(MEM_GetMaxPeakBytes(), peak);
    EXPECT_EQ(At("~/Vr/Server/X", c.read), c.value);
    ASSERT_EQ(Shell("~/Vr/Server/DelObject X;"), 1u);
  }
}

}  // namespace
}  // namespace scene_test
