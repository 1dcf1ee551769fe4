// The positioned scene classes, cameras, meshes and the screen and texture targets: their UpdateAllData byte for byte against blocks written from their tables, the defaults of every member, pads and reserved bytes that stay zero, the two names of the camera's fog value, and the Boolean mesh that is a mesh on the server.
#include <cstring>
#include <string>
#include <vector>

#include "modules/isp/intrface/intrface.h"
#include "modules/isp/isp_internal.h"
#include "modules/math/mth.h"
#include "modules/vr/classes/prs/camera/srv/srv.h"
#include "modules/vr/server/member.h"
#include "scene_test.h"

namespace scene_test {
namespace {

std::string Zeros(size_t count) { return std::string(count, '\0'); }
// The 64-byte name field of an UpdateAllData payload, then the block.
std::string Level(const char *name, const std::string &block) {
  std::string field(name);
  field.resize(VR_ShortNameSize, '\0');
  return field + block;
}
std::string Word(uint32_t value) { return Bytes(value); }
std::string Int(int32_t value) { return Bytes(value); }

const float Fov = (float)(45.0 * MTH_Degree);

// The blocks of new objects, field by field from the classes' tables.
const std::string PrsBlock = Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}) + Zeros(256);
const std::string ObjectBlock = Zeros(4) + Floats({1, 1, 1, 1});
const std::string MeshBlock = std::string("\x00\x00\x01\x00", 4);
const std::string CameraBlock = Zeros(256) + Floats({Fov, 1, 10}) + Floats({0, 0, 0, 1}) + Floats({0, 0, 0, 1}) +
                                Word(1) + Floats({1, 10, 1}) + std::string("\x01\x00\x00\x00", 4) +
                                Floats({20, 20, 20}) + Zeros(4);
const std::string ScreenBlock =
    Zeros(256) + std::string("\x01\x01\x01\x00\x01\x00\x00\x00", 8) + Zeros(256) + Int(25) + Int(1);
const std::string TextureBlock = Floats({1}) + Word(1) + Zeros(256);

class ClassesTest : public SceneTest {
 protected:
  void TearDown() override {
    Shell("~/Vr/Server/DelChildren;");
    SceneTest::TearDown();
  }
  // The UpdateAllData payloads that one call at the user level sends to a client.
  std::vector<std::string> UpdateAllData(const char *path) {
    ClearInbox();
    capture.clear();
    EXPECT_EQ(Call(Id(path), "UpdateAllData", "", 1).ok, 1u);
    EXPECT_EQ(capture.text(), "");
    std::vector<std::string> payloads;
    for (const Received &r : Messages("UpdateAllData")) payloads.push_back(r.payload);
    return payloads;
  }
};

struct ClassCase {
  const char *className;
  std::vector<std::string> payloads;  // the most derived level first
};

TEST_F(ClassesTest, ANewObjectSendsEachLevelsDefaultsByteForByte) {
  const ClassCase cases[] = {
      {"PrsServerClass", {Level("Prs", PrsBlock)}},
      {"ObjectServerClass", {Level("Object", ObjectBlock), Level("Prs", PrsBlock)}},
      {"MeshServerClass", {Level("Mesh", MeshBlock), Level("Object", ObjectBlock), Level("Prs", PrsBlock)}},
      // No block of its own: the mesh's handler answers, with the mesh's name.
      {"BooleanServerClass", {Level("Mesh", MeshBlock), Level("Object", ObjectBlock), Level("Prs", PrsBlock)}},
      {"CameraServerClass", {Level("Camera", CameraBlock), Level("Prs", PrsBlock)}},
      {"TargetScreenServerClass", {Level("TargetScreen", ScreenBlock)}},
      {"TargetTextureServerClass", {Level("TargetTexture", TextureBlock)}},
  };
  const OBJSYS_ObjectIdClass client = Client("C");
  for (const ClassCase &c : cases) {
    SCOPED_TRACE(c.className);
    ASSERT_EQ(Add("X", c.className), 1u) << capture.text();
    ASSERT_EQ(Connect(Id("~/Vr/Server/X"), client), 1u);
    const std::vector<std::string> sent = UpdateAllData("~/Vr/Server/X");
    ASSERT_EQ(sent.size(), c.payloads.size()) << Log();
    for (size_t i = 0; i < sent.size(); i++) {
      SCOPED_TRACE(i);
      EXPECT_EQ(sent[i].size(), c.payloads[i].size());
      EXPECT_EQ(sent[i], c.payloads[i]);
    }
    ASSERT_EQ(Shell("~/Vr/Server/DelObject X;"), 1u);
  }
}

struct DefaultCase {
  const char *className;
  const char *read;
  const char *values;
};

TEST_F(ClassesTest, EveryMemberReadsItsDefault) {
  const DefaultCase cases[] = {
      {"PrsServerClass", "{GetPosition[], GetRotation[], GetScaling[], GetParentSpace[]}",
       "List[List[0.000000,0.000000,0.000000],List[0.000000,List[1.000000,0.000000,0.000000]],"
       "List[1.000000,1.000000,1.000000],\"\"]"},
      {"MeshServerClass", "{GetSprite[], GetColor[], GetUseColor[], GetCulling[], GetWireFrame[], GetCuttable[]}",
       "List[False,List[1.000000,1.000000,1.000000,1.000000],False,False,False,True]"},
      {"BooleanServerClass", "{GetWireFrame[], GetCuttable[], GetPosition[]}",
       "List[False,True,List[0.000000,0.000000,0.000000]]"},
      {"CameraServerClass", "{GetNear[], GetFar[], GetFOV[], GetBgColor[], GetFogging[], GetFogMode[]}",
       "List[1.000000,10.000000,0.785398,List[0.000000,0.000000,0.000000,1.000000],True,1]"},
      {"CameraServerClass",
       "{GetFogColor[], GetFogNear[], GetFogFar[], GetFogHalfDist[], GetDetail[], GetAdaptation[]}",
       "List[List[0.000000,0.000000,0.000000,1.000000],1.000000,10.000000,1.000000,1.000000,"
       "List[20.000000,20.000000,20.000000]]"},
      {"TargetScreenServerClass",
       "{GetClearDepth[], GetClearColor[], GetSwapBuffers[], GetStreamToFile[], GetWriteFrames[], GetMachineName[], "
       "GetFileName[], GetFrameRate[]}",
       "List[True,True,True,False,True,\"\",\"\",Rational[25,1]]"},
      {"TargetTextureServerClass", "{GetAspectRatio[], GetUpdatePeriod[], GetTarget[]}", "List[1.000000,1,\"\"]"},
  };
  for (const DefaultCase &c : cases) {
    SCOPED_TRACE(c.className);
    ASSERT_EQ(Add("X", c.className), 1u) << capture.text();
    EXPECT_EQ(At("~/Vr/Server/X", c.read), c.values);
    ASSERT_EQ(Shell("~/Vr/Server/DelObject X;"), 1u);
  }
  // FrameRate is a Rational, a family without compiled access: its data methods carry no type and
  // no compiled accessor (offset, accessor and default only), unlike those of the other members.
  const auto parts = [](const char *className, const char *member) {
    const ISP_ClassMember *entry = ISP_FindMember(ISP_FindClassMembers(className), member);
    uint32_t count = 0;
    for (const ISP_Expression *a = entry && entry->Value ? entry->Value->Args : nullptr; a; a = a->Next) count++;
    return count;
  };
  EXPECT_EQ(parts("TargetScreenServerClass", "SetFrameRate"), 3u);
  EXPECT_EQ(parts("TargetScreenServerClass", "SetFileName"), 5u);
  EXPECT_EQ(parts("CameraServerClass", "SetFOV"), 5u);
  // The angle is the product of the text's degrees with Degree, not the number of degrees.
  ASSERT_EQ(Add("X", "CameraServerClass"), 1u);
  float fov = 0;
  std::memcpy(&fov, SRV_Block(Object("~/Vr/Server/X"), &CameraServerClass_Table) + 256, 4);
  EXPECT_EQ(fov, Fov);
}

struct StoredCase {
  const char *className;
  const char *set;
  std::string block;  // the object's own level after the sets
};

// Whatever the members are set to, through either family of setter, no byte outside their fields
// changes: pads and reserved areas stay zero in the UpdateAllData. Values are stored as given.
TEST_F(ClassesTest, SetMembersChangeTheirOwnBytesOnlyAndAreStoredAsGiven) {
  const StoredCase cases[] = {
      {"ObjectServerClass", "SetCulling[True]", std::string("\x00\x01\x00\x00", 4) + Floats({1, 1, 1, 1})},
      {"ObjectServerClass", "SetUseColor[True]; SetSprite[True]; SetColor[{0.5, 0.25, 0.0, -1.0}]",
       std::string("\x01\x00\x00\x01", 4) + Floats({0.5f, 0.25f, 0, -1})},
      {"MeshServerClass", "SetWireFrame[True]; SetCuttable[False]", std::string("\x01\x00\x00\x00", 4)},
      {"CameraServerClass",
       "SetNear[-2.0]; SetFar[-5.0]; SetFOV[1.5]; SetBgColor[{0.1, 0.2, 0.3, 0.4}]; SetFogging[False]; "
       "SetFogMode[3]; SetFogColor[{1.0, 2.0, 3.0, 4.0}]; SetFogNear[7.0]; SetFogFar[8.0]; SetDetail[0.5]; "
       "SetAdaptation[{1.0, 2.0, 3.0}]",
       Zeros(256) + Floats({1.5f, -2, -5}) + Floats({0.1f, 0.2f, 0.3f, 0.4f}) + Floats({1, 2, 3, 4}) + Word(3) +
           Floats({7, 8, 0.5f}) + Zeros(4) + Floats({1, 2, 3}) + Zeros(4)},
      {"TargetScreenServerClass",
       "SetClearDepth[False]; SetStreamToFile[True]; SetWriteFrames[False]; SetMachineName[\"B\"]; "
       "SetFileName[\"rec\"]; SetFrameRate[Rational[30000, 1001]]",
       std::string("B") + Zeros(255) + std::string("\x00\x01\x01\x01\x00\x00\x00\x00", 8) + "rec" + Zeros(253) +
           Int(30000) + Int(1001)},
      {"TargetTextureServerClass", "SetAspectRatio[1.5]; SetUpdatePeriod[0]; SetTarget[\"~/Nowhere/T\"]",
       Floats({1.5f}) + Word(0) + "~/Nowhere/T" + Zeros(245)},
  };
  const OBJSYS_ObjectIdClass client = Client("C");
  for (const StoredCase &c : cases) {
    SCOPED_TRACE(c.set);
    ASSERT_EQ(Add("X", c.className), 1u) << capture.text();
    ASSERT_EQ(Connect(Id("~/Vr/Server/X"), client), 1u);
    capture.clear();
    At("~/Vr/Server/X", c.set);
    EXPECT_EQ(capture.text(), "");
    const std::vector<std::string> sent = UpdateAllData("~/Vr/Server/X");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].substr(VR_ShortNameSize), c.block);
    ASSERT_EQ(Shell("~/Vr/Server/DelObject X;"), 1u);
  }
}

// FogNear and FogHalfDist are one value: a change through either name, by a script setter, a
// compiled setter or a member message, runs both names' notify lists once for each local client,
// the name set first, and a forwarded message carries the name that was set.
TEST_F(ClassesTest, EitherNameOfTheFogValueTellsTheListenersOfBoth) {
  ASSERT_EQ(SRV_AddClientNotify("Camera_FogNear", NotifyA), 1u);
  ASSERT_EQ(SRV_AddClientNotify("Camera_FogHalfDist", NotifyB), 1u);
  ASSERT_EQ(Add("K", "CameraServerClass"), 1u) << capture.text();
  const OBJSYS_ObjectIdClass camera = Id("~/Vr/Server/K"), remote = RemoteId(0x0200000A, 4);
  ASSERT_EQ(Connect(camera, Client("C")), 1u);
  ASSERT_EQ(Connect(camera, remote), 1u);
  OBJSYS_ObjectRecord *object = Object("~/Vr/Server/K");
  struct Case {
    const char *how;
    void (*set)(OBJSYS_ObjectRecord *object, const OBJSYS_ObjectIdClass &from);
    const char *read;
    const char *value;
    const char *notified;
    const char *forwarded;
  };
  const Case cases[] = {
      {"script FogHalfDist",
       [](OBJSYS_ObjectRecord *o, const OBJSYS_ObjectIdClass &) {
         Eval("SetFogHalfDist[5.0]", OBJSYS_MakeLocalObjectId(o->handle));
       },
       "GetFogNear[]", "5.000000", "B@C A@C", ""},
      {"script FogNear",
       [](OBJSYS_ObjectRecord *o, const OBJSYS_ObjectIdClass &) {
         Eval("SetFogNear[6.0]", OBJSYS_MakeLocalObjectId(o->handle));
       },
       "GetFogHalfDist[]", "6.000000", "A@C B@C", ""},
      {"compiled FogHalfDist",
       [](OBJSYS_ObjectRecord *o, const OBJSYS_ObjectIdClass &) {
         double slots[1] = {7.0};
         CameraServerClass_CompSetFogHalfDist(o, &slots[1]);
       },
       "GetFogNear[]", "7.000000", "B@C A@C", ""},
      {"message FogHalfDist",
       [](OBJSYS_ObjectRecord *o, const OBJSYS_ObjectIdClass &from) {
         Send(OBJSYS_MakeLocalObjectId(o->handle), from, "FogHalfDist", std::string(1, '\0') + Floats({8.0f}));
       },
       "GetFogNear[]", "8.000000", "B@C A@C", "FogHalfDist"},
      {"message FogNear",
       [](OBJSYS_ObjectRecord *o, const OBJSYS_ObjectIdClass &from) {
         Send(OBJSYS_MakeLocalObjectId(o->handle), from, "FogNear", std::string(1, '\0') + Floats({9.0f}));
       },
       "GetFogHalfDist[]", "9.000000", "A@C B@C", "FogNear"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.how);
    ClearInbox();
    NotifyLog().clear();
    c.set(object, Id("~/C"));
    EXPECT_EQ(At("~/Vr/Server/K", c.read), c.value);
    EXPECT_EQ(Joined(NotifyLog()), c.notified);
    std::string forwarded;
    for (const Received &r : Inbox())
      if (r.client.rfind("remote", 0) == 0) forwarded += r.method;
    EXPECT_EQ(forwarded, c.forwarded);
  }
  // The other members of the camera have a list each, run alone.
  NotifyLog().clear();
  ASSERT_EQ(SRV_AddClientNotify("Camera_FogFar", NotifyA), 1u);
  EXPECT_EQ(At("~/Vr/Server/K", "SetFogFar[3.0]"), "3.000000");
  EXPECT_EQ(Joined(NotifyLog()), "A@C");
}

// The Boolean mesh's members are the mesh's: its Cuttable runs "Mesh_Cuttable"; it has no list
// of its own. Its start-up script runs once, in its own class's start-up.
uint32_t starts = 0;
uint32_t CountStart(ISP_Expression *, OBJSYS_ObjectIdClass *, uint32_t, void *) {
  starts++;
  return 1;
}

TEST_F(ClassesTest, ABooleanMeshIsAMeshThatStartsOnce) {
  EXPECT_EQ(SRV_AddClientNotify("Mesh_Cuttable", NotifyA), 1u);
  capture.clear();
  EXPECT_EQ(SRV_AddClientNotify("Boolean_Cuttable", NotifyB), 0u);
  EXPECT_TRUE(capture.contains("No server notification data was created for Boolean_Cuttable .\n")) << capture.text();
  ASSERT_EQ(ISP_DefStrDataMethod("BooleanServerClass", "SetStarts", 0, CountStart, "1", nullptr, nullptr), 1u);
  starts = 0;
  ASSERT_EQ(Add("B", "BooleanServerClass"), 1u) << capture.text();
  EXPECT_EQ(starts, 1u);
  ASSERT_EQ(Add("M", "MeshServerClass"), 1u) << capture.text();
  EXPECT_EQ(starts, 1u);
  ASSERT_EQ(Connect(Id("~/Vr/Server/B"), Client("C")), 1u);
  NotifyLog().clear();
  EXPECT_EQ(At("~/Vr/Server/B", "SetCuttable[False]"), "False");
  EXPECT_EQ(Send(Id("~/Vr/Server/B"), Id("~/C"), "Cuttable", "\x01"), 1u);
  EXPECT_EQ(Joined(NotifyLog()), "A@C A@C");
  EXPECT_EQ(At("~/Vr/Server/B", "GetCuttable[]"), "True");
}

}  // namespace
}  // namespace scene_test
