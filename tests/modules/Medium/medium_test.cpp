// The medium pass over the collidable list, the walk of a medium tree, and the links of ParentMedium.
#include "media_test.h"

namespace media_test {
namespace {

class Media : public MediaTest {};

// The pass pushes only hydrodynamic bodies, through the media below the vacuum medium; a vacuum
// medium alone pushes nothing, and a child that is no medium is passed over.
TEST_F(Media, ThePassPushesHydrodynamicBodiesThroughTheMediaBelowIt) {
  PhysicsClass_Record *plain = Cube("P", {0, 0, 0}, 1.0f, "PhysicsClass");
  PhysicsClass_Record *rigid = Cube("R", {5, 0, 0}, 1.0f, "RigidBodyClass");
  PhysicsClass_Record *hydro = Cube("H", {10, 0, 0});
  for (const char *name : {"R", "H"}) Do(name, "SetVelocity[{1.0, 0.0, 0.0}]");
  Medium("V", "VacuumMediumClass");
  Step();
  ExpectNear(Force(hydro), {0, 0, 0}, "vacuum alone");
  ASSERT_EQ(Shell("~/V/AddObject X IspInterfaceClass;"), 1u);
  Medium("G", "GlobalHydroClass", "~/V");
  Step();
  ExpectNear(Force(hydro), {-1, 0, 0}, "hydrodynamic");
  ExpectNear(Force(rigid), {0, 0, 0}, "rigid");
  EXPECT_EQ(plain->Velocity.v[0], 0.0);
  EXPECT_EQ(capture.text(), "");
}

// The claims of sub-media add up, and a medium without a force routine passes their sum on.
TEST_F(Media, AMediumWithoutAForceRoutinePassesTheSumOfItsChildren) {
  PhysicsClass_Record *body = Cube("H", {1, 2, 3});
  Do("H", "SetCenter[{0.5, 0.0, 0.0}]");
  MediumClass_Record *m = Medium("M", "MediumClass");
  Medium("G1", "GlobalHydroClass", "~/M");
  Medium("G2", "GlobalHydroClass", "~/M");
  const Claim claim = Apply(m, body, {MTH_Vector3d{{1, 1, 1}}, 0.25});
  ExpectNear(claim.Centre, {2, 1, 1}, "centre");
  EXPECT_DOUBLE_EQ(claim.Volume, 2.25);
}

// "Link" adds the caller once per call, "Unlink" takes one entry away; moving ParentMedium from
// one medium to another unlinks from the first and links to the second, and setting it where
// none was valid sends no "Unlink".
TEST_F(Media, ParentMediumLinksAndUnlinks) {
  MediumClass_Record *a = Medium("A", "MediumClass"), *b = Medium("B", "MediumClass");
  Medium("C", "MediumClass");
  const OBJSYS_ObjectIdClass c = IdOf("C");
  const auto count = [](MediumClass_Record *m) { return m->Linked->Count; };
  EXPECT_EQ(Do("C", "GetParentMedium[]"), "InvalidObject");
  Do("C", "SetParentMedium[GetObject[\"~/A\"]]");
  EXPECT_EQ(count(a), 1u);
  EXPECT_EQ(std::memcmp(&a->Linked->Data[0], &c, sizeof c), 0);
  Do("C", "SetParentMedium[GetObject[\"~/B\"]]");
  EXPECT_EQ(count(a), 0u);
  EXPECT_EQ(count(b), 1u);
  for (int i = 0; i < 2; i++) ASSERT_EQ(SceneTest::Send(IdOf("A"), c, "Link", ""), 1u);
  EXPECT_EQ(count(a), 2u);
  ASSERT_EQ(SceneTest::Send(IdOf("A"), c, "Unlink", ""), 1u);
  EXPECT_EQ(count(a), 1u);
  capture.clear();
  Do("C", "SetParentMedium[\"x\"]");
  EXPECT_NE(capture.text().find("SetObject"), std::string::npos) << capture.text();
  EXPECT_EQ(count(b), 0u);
}

}  // namespace
}  // namespace media_test
