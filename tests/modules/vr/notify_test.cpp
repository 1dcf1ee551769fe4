// Member notify lists: callbacks newest first once per local client, names of one hash, exact names, null callbacks and the names no class created.
#include <cstring>
#include <string>

#include "scene_test.h"

namespace scene_test {
namespace {

class NotifyTest : public SceneTest {
 protected:
  void TearDown() override {
    Shell("~/Vr/Server/DelChildren;");
    SceneTest::TearDown();
  }
};

TEST_F(NotifyTest, CallbacksRunNewestFirstForEachLocalClientOnly) {
  ASSERT_EQ(SRV_AddClientNotify("Material_IOR", NotifyA), 1u);
  ASSERT_EQ(SRV_AddClientNotify("Material_IOR", NotifyB), 1u);
  ASSERT_EQ(Add("M", "MaterialServerClass"), 1u);
  const OBJSYS_ObjectIdClass server = Id("~/Vr/Server/M");
  ASSERT_EQ(Connect(server, Client("C1")), 1u);
  ASSERT_EQ(Connect(server, RemoteId(0x0200000A, 9)), 1u);
  ASSERT_EQ(Connect(server, Client("C2")), 1u);
  EXPECT_EQ(Send(server, Id("~/C1"), "IOR", std::string(1, '\0') + Floats({2.0f})), 1u);
  EXPECT_EQ(Joined(NotifyLog()), "B@C1 A@C1 B@C2 A@C2");
  // Another member's list is its own.
  NotifyLog().clear();
  EXPECT_EQ(Send(server, Id("~/C1"), "DoubleSided", "\x01"), 1u);
  EXPECT_EQ(Joined(NotifyLog()), "");
}

// The map keys are hashed as method names are, a product over the characters: anagrams collide.
TEST_F(NotifyTest, NamesOfOneHashAreBothFoundWhicheverCameFirst) {
  const char *first = "Ab_Cd", *second = "bA_Cd";
  ASSERT_EQ(OBJSYS_GetHashCode(first, 6), OBJSYS_GetHashCode(second, 6));
  for (const bool firstFirst : {true, false}) {
    SCOPED_TRACE(firstFirst);
    SRV_NotifyNode *firstHead = nullptr, *secondHead = nullptr;
    ASSERT_EQ(SRV_CreateClientNotify(firstFirst ? first : second, firstFirst ? &firstHead : &secondHead), 1u);
    ASSERT_EQ(SRV_CreateClientNotify(firstFirst ? second : first, firstFirst ? &secondHead : &firstHead), 1u);
    EXPECT_EQ(SRV_AddClientNotify(first, NotifyA), 1u);
    EXPECT_EQ(SRV_AddClientNotify(second, NotifyB), 1u);
    ASSERT_NE(firstHead, nullptr);
    ASSERT_NE(secondHead, nullptr);
    EXPECT_EQ(firstHead->Callback, NotifyA);
    EXPECT_EQ(secondHead->Callback, NotifyB);
    EXPECT_EQ(firstHead->Next, nullptr);
    EXPECT_EQ(secondHead->Next, nullptr);
    // The heads are the test's own: their nodes are freed with the map when the module stops,
    // after they have gone out of scope, so they leave the map now.
    ASSERT_EQ(StopScene(), 1u) << capture.text();
    ASSERT_EQ(StartScene(), 1u) << capture.text();
  }
}

TEST_F(NotifyTest, OnlyACreatedNameTakesCallbacksAndANullCallbackChangesNothing) {
  struct Case {
    const char *name;
    SRV_NotifyCallback callback;
    uint32_t result;
    const char *report;
  };
  const Case cases[] = {
      {"Material_IOR", nullptr, 1, ""},
      {"material_IOR", NotifyA, 0, "No server notification data was created for material_IOR .\n"},
      {"Material_IOR ", NotifyA, 0, "No server notification data was created for Material_IOR  .\n"},
      {"Bitmap_Playing", NotifyA, 0, "No server notification data was created for Bitmap_Playing .\n"},
      {"Link_Target", NotifyA, 1, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    capture.clear();
    EXPECT_EQ(SRV_AddClientNotify(c.name, c.callback), c.result);
    if (c.report[0])
      EXPECT_TRUE(capture.contains(std::string("Error, Administrator, ") + c.report)) << capture.text();
    else
      EXPECT_EQ(capture.text(), "");
  }
  ASSERT_EQ(Add("M", "MaterialServerClass"), 1u);
  ASSERT_EQ(Connect(Id("~/Vr/Server/M"), Client("C")), 1u);
  EXPECT_EQ(At("~/Vr/Server/M", "SetIOR[2.0]"), "2.000000");
  EXPECT_EQ(Joined(NotifyLog()), "");
}

}  // namespace
}  // namespace scene_test
