// Sphere and box queries over physics objects made in the tests: the defaults, the place and speed tests with their bounds, the group argument, the methods and their short blocks.
#include <gtest/gtest.h>

#include <string>

#include "modules/physics/physics_test.h"
#include "modules/proxy/proxy.h"

namespace proxy_test {
namespace {

class Proximity : public physics_test::PhysicsTest {
 protected:
  void SetUp() override {
    physicsModules.push_back("proxy");
    ASSERT_NO_FATAL_FAILURE(PhysicsTest::SetUp());
  }
  // A physics object at the position with the velocity.
  PhysicsClass_Record *At(const std::string &name, MTH_Vector3d position, MTH_Vector3d velocity = {{0, 0, 0}}) {
    PhysicsClass_Record *body = Make(name);
    body->Position = position;
    body->Velocity = velocity;
    return body;
  }
  // The listed objects' names, as the answer prints them.
  static std::string Names(std::initializer_list<const char *> names) {
    std::string text = "List[";
    for (const char *n : names) text += std::string(text.size() > 5 ? "," : "") + "GetObject[\"Root/Machine/" + n + "\"]";
    return text + "]";
  }
};

TEST_F(Proximity, TheSphereListsWhatIsWithinItsRadiusAndFastEnough) {
  At("Rest", {{0.5, 0, 0}});
  At("Edge", {{0, 1, 0}});
  At("Out", {{0, 0, 1.0001}});
  At("Slow", {{0.2, 0, 0}}, {{0, 0.6, 0.8}});  // speed exactly 1
  Make("S", "ProximityBrickClass");
  EXPECT_EQ(Do("S", "{GetPosition[], GetRadiusThreshold[], GetSpeedThreshold[], GetTargetClass[]}"),
            "List[List[0.000000,0.000000,0.000000],1.000000,1.000000,\"PhysicsClass\"]");
  EXPECT_EQ(Do("S", "GetObjectList[]"), Names({"Slow"})) << "resting objects are not listed";
  Do("S", "SetSpeedThreshold[0.0]");
  EXPECT_EQ(Do("S", "GetObjectList[]"), Names({"Rest", "Edge", "Slow"})) << "the list's order, the radius included";
  Do("S", "SetTargetClass[\"RigidBodyClass\"]");
  EXPECT_EQ(Do("S", "GetObjectList[]"), "List[]");
}

// A target class that could not be set when the query started is empty: it matches no object.
TEST_F(Proximity, AnUnsetTargetClassListsNothing) {
  At("Near", {{0, 0, 0.5}}, {{2, 0, 0}});
  auto *sphere = reinterpret_cast<ProximityBrickClass_Record *>(Make("S", "ProximityBrickClass"));
  auto *box = reinterpret_cast<BoxProximityClass_Record *>(Make("B", "BoxProximityClass"));
  Do("B", "SetBox[{1.0, 1.0, 1.0}]");
  ASSERT_EQ(Do("S", "GetObjectList[]"), Names({"Near"}));
  ASSERT_EQ(Do("B", "GetObjectList[]"), Names({"Near"}));
  sphere->TargetClass = box->TargetClass = nullptr;
  EXPECT_EQ(Do("S", "GetObjectList[-1]"), "List[]");
  EXPECT_EQ(Do("B", "GetObjectList[-1]"), "List[]");
}

TEST_F(Proximity, TheGroupArgumentIsTheBitSetItself) {
  At("One", {{0, 0, 0}});
  At("Two", {{0, 0, 0}});
  At("Three", {{0, 0, 0}});
  Do("Two", "SetGroup[{2}]");
  Do("Three", "SetGroup[{3}]");
  Make("S", "ProximityBrickClass");
  Do("S", "SetSpeedThreshold[0.0]");
  struct Case {
    const char *args, *expected;
  } cases[] = {{"", "One"}, {"3", "One,Two"}, {"0", ""}, {"1, 7", "One"}, {"-1", "One,Two,Three"}, {"4", "Three"}};
  for (const Case &c : cases) {
    std::string expected = "List[";
    std::string names = c.expected;
    for (size_t at = 0; !names.empty();) {
      const size_t comma = names.find(',', at);
      const std::string name = names.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
      expected += std::string(expected.size() > 5 ? "," : "") + "GetObject[\"Root/Machine/" + name + "\"]";
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
    EXPECT_EQ(Do("S", std::string("GetObjectList[") + c.args + "]"), expected + "]") << c.args;
  }
  SetLevel(ERR_Developer, 1);
  for (const char *refused : {"2.0", "{1}"}) {
    capture.clear();
    EXPECT_EQ(Do("S", std::string("GetObjectList[") + refused + "]").rfind("List[", 0), std::string::npos) << refused;
    EXPECT_NE(capture.text().find("GetObjectList, Integer expected.\n"), std::string::npos) << refused;
  }
}

// The box is strict on its faces, lists nothing with a zero or negative half-extent, and keeps
// the world axes after a rotating "TMatrix".
TEST_F(Proximity, TheBoxIsStrictAndStaysOnTheWorldAxes) {
  At("Inside", {{10.9, 0, 0}});
  At("OnFace", {{12, 0, 0}});
  At("Corner", {{12.5, 1.5, 0}});
  Make("B", "BoxProximityClass");
  Do("B", "SetSpeedThreshold[0.0]");
  EXPECT_EQ(Do("B", "GetObjectList[]"), "List[]") << "a fresh box";
  Do("B", "{SetPosition[{10, 0, 0}], SetBox[{2, 1, 1}]}");
  EXPECT_EQ(Do("B", "GetObjectList[]"), Names({"Inside"}));
  Do("B", "SetBox[{2, -1, 1}]");
  EXPECT_EQ(Do("B", "GetObjectList[]"), "List[]") << "negative half-extent";
  Do("B", "SetBox[{2, 1, 1}]");
  // A quarter turn about z with the translation (11, 1, 0): a turned box would not hold Corner.
  std::string matrix;
  for (float v : {0.f, -1.f, 0.f, 11.f, 1.f, 0.f, 0.f, 1.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 1.f})
    physics_test::Put<float>(matrix, v);
  EXPECT_EQ(Send("B", "TMatrix", matrix), 1u);
  EXPECT_EQ(Do("B", "GetPosition[]"), "List[11.000000,1.000000,0.000000]");
  EXPECT_EQ(Do("B", "GetObjectList[]"), Names({"Corner"}));
  EXPECT_EQ(Send("B", "TMatrix", Bytes<float>({1, 2, 3})), 0u) << "short matrix";
  EXPECT_EQ(Send("B", "Position", Bytes<float>({1, 2})), 0u) << "short position";
  EXPECT_EQ(Send("B", "Position", Bytes<float>({1, 2, 3})), 1u);
  EXPECT_EQ(Do("B", "GetPosition[]"), "List[1.000000,2.000000,3.000000]");
}

TEST_F(Proximity, TheSphereMethodsReadTheirFloatBehindThePadByte) {
  auto *sphere = reinterpret_cast<ProximityBrickClass_Record *>(Make("S", "ProximityBrickClass"));
  EXPECT_EQ(Send("S", "RadiusThresh", Bytes<float>({2.5f})), 1u);
  EXPECT_EQ(Send("S", "SpeedThresh", Bytes<float>({0.25f})), 1u);
  EXPECT_EQ(sphere->RadiusThreshold, 2.5);
  EXPECT_EQ(sphere->SpeedThreshold, 0.25);
  EXPECT_EQ(Send("S", "RadiusThresh", "\x01\x02"), 0u);
  EXPECT_EQ(Send("S", "SpeedThresh", "\x01\x02\x03"), 0u);
  EXPECT_EQ(sphere->RadiusThreshold, 2.5);
  EXPECT_EQ(sphere->SpeedThreshold, 0.25);
  EXPECT_EQ(Send("S", "Position", Bytes<float>({1, 2, 3})), 1u);
  EXPECT_EQ(sphere->Position.v[2], 3.0);
}

}  // namespace
}  // namespace proxy_test
