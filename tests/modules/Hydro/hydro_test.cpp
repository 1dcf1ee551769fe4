// The water media: the shared drag, the global fluid, the ball of fluid and the water surface, each on hydrodynamic cubes.
#include <cstring>

#include "modules/Medium/media_test.h"
#include "modules/physics/payload.h"

namespace media_test {
namespace {

class Water : public MediaTest {
 protected:
  GlobalHydroClass_Record *Fluid(const std::string &name = "G") {
    return As<GlobalHydroClass_Record>(Medium(name, "GlobalHydroClass"));
  }
  HydroSphereClass_Record *Ball(const std::string &name, double radius) {
    HydroSphereClass_Record *ball = As<HydroSphereClass_Record>(Medium(name, "HydroSphereClass"));
    ball->Radius = radius;
    return ball;
  }
  HydroSurfaceClass_Record *Surface(const std::string &name, double z) {
    HydroSurfaceClass_Record *surface = As<HydroSurfaceClass_Record>(Medium(name, "HydroSurfaceClass"));
    surface->Position.v[2] = z;
    return surface;
  }
};

Vec Cross(const Vec &a, const Vec &b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// A body alone in a global fluid: at rest no force and no torque; moving along a body axis, the
// resistance of that axis times the viscosity against the motion, without torque while the
// resistance acts at the origin; nothing when the flow moves with it; the lever torque of a
// resistance centre; and no drag at all for a body without volume.
TEST_F(Water, TheDragOpposesTheMotionThroughTheFlow) {
  PhysicsClass_Record *body = Cube("H");
  HydroDynamicClass_Record *h = Hydro(body);
  GlobalHydroClass_Record *fluid = Fluid();
  fluid->Viscosity = 2.0;
  const MTH_Matrix3d quarter{{0, -1, 0, 1, 0, 0, 0, 0, 1}};  // body x along world y
  body->Attitude = quarter;
  h->Resistance = MTH_Vector3d{{3.0, 5.0, 7.0}};
  const MTH_Vector3d zero{{0, 0, 0}};
  HYDRO_Drag(fluid, h, zero, 1.0, zero);
  ExpectNear(Force(body), {0, 0, 0}, "at rest");
  ExpectNear(Torque(body), {0, 0, 0}, "at rest");
  struct Case {
    Vec velocity, force;
  } cases[] = {
      {{0, 0.5, 0}, {0, -3.0, 0}},   // along body x: -3 x 2 x 0.5
      {{-0.5, 0, 0}, {5.0, 0, 0}},   // along body y
      {{0, 0, 0.25}, {0, 0, -3.5}},  // along body z
  };
  for (const Case &c : cases) {
    Clear(body);
    body->Velocity = MTH_Vector3d{{c.velocity[0], c.velocity[1], c.velocity[2]}};
    HYDRO_Drag(fluid, h, zero, 1.0, zero);
    ExpectNear(Force(body), c.force, "force");
    ExpectNear(Torque(body), {0, 0, 0}, "torque");
    Clear(body);
    HYDRO_Drag(fluid, h, zero, 1.0, body->Velocity);
    ExpectNear(Force(body), {0, 0, 0}, "with the flow");
  }
  // The lever: flow (1, -2, 0.5) past the body in body axes, r = C |rb| / |rb|, torque r x Fb.
  const double centre[9] = {0.1, 0.2, 0.3, -0.4, 0.5, 0.6, 0.7, -0.8, 0.9};
  std::memcpy(h->ResistanceCenter.m, centre, sizeof centre);
  body->Attitude = MTH_Matrix3d{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  body->Velocity = MTH_Vector3d{{-1.0, 2.0, -0.5}};
  Clear(body);
  HYDRO_Drag(fluid, h, zero, 0.5, zero);  // half the volume: f = 0.5
  const Vec rb = {1.0, -2.0, 0.5}, Fb = {3.0 * 2 * 0.5 * 1.0, 5.0 * 2 * 0.5 * -2.0, 7.0 * 2 * 0.5 * 0.5};
  const double length = std::sqrt(1 + 4 + 0.25);
  Vec r;
  for (int i = 0; i < 3; i++)
    r[i] = (centre[3 * i] * std::fabs(rb[0]) + centre[3 * i + 1] * std::fabs(rb[1]) + centre[3 * i + 2] * std::fabs(rb[2])) /
           length;
  ExpectNear(Force(body), Fb, "lever force");
  ExpectNear(Torque(body), Cross(r, Fb), "lever torque");
  body->Volume = 0.0;
  Clear(body);
  HYDRO_Drag(fluid, h, zero, 0.5, zero);
  ExpectNear(Force(body), {0, 0, 0}, "no volume");
}

// A ball below a global fluid: the ball buoys and drags the half of the body inside it and
// claims it, the fluid drags only the other half.
TEST_F(Water, TheBallClaimsItsHalfAndTheFluidTakesTheRest) {
  PhysicsClass_Record *body = Cube("H", {2, 0, 0});
  body->Velocity = MTH_Vector3d{{0, 1.0, 0}};
  MediumClass_Record *vacuum = Medium("V", "VacuumMediumClass");
  GlobalHydroClass_Record *fluid = As<GlobalHydroClass_Record>(Medium("G", "GlobalHydroClass", "~/V"));
  fluid->Viscosity = 4.0;
  HydroSphereClass_Record *ball = As<HydroSphereClass_Record>(Medium("S", "HydroSphereClass", "~/V/G"));
  ball->Radius = 2.0;
  ball->Global.Density = 3.0;
  ball->Global.Viscosity = 0.0;
  const Claim inBall = Apply(&ball->Global.Medium, body);
  ExpectNear(inBall.Centre, {2, 0, 0}, "ball's centre");
  EXPECT_DOUBLE_EQ(inBall.Volume, 0.5);
  Clear(body);
  const Claim whole = Apply(vacuum, body);
  ExpectNear(Force(body), {0, -4.0 * 0.5, 3.0 * 0.5 * 9.80665}, "buoyancy and the fluid's drag");
  ExpectNear(Torque(body), {0, 0, 0}, "torque");
  EXPECT_DOUBLE_EQ(whole.Volume, 1.0);
}

// The ball: a body exactly R + r away gets nothing but claims (P, 0); one farther leaves the
// claim; one centred on the ball's surface is half inside and buoyed along +z; without gravity
// only the drag acts; a body without radius is a point; "TMatrix" moves the ball, not turns it.
TEST_F(Water, TheBallTakesThePartOfTheBodyInsideIt) {
  PhysicsClass_Record *body = Cube("H");
  HydroSphereClass_Record *ball = Ball("S", 2.0);
  struct Case {
    Vec at;
    double radius, gravity;
    Claim expected;
    Vec force;
  } cases[] = {
      {{3, 0, 0}, 1.0, 9.8, {{{3, 0, 0}}, 0.0}, {0, 0, 0}},
      {{0, 3.5, 0}, 1.0, 9.8, {{{7, 7, 7}}, 0.25}, {0, 0, 0}},
      {{0, 0, -2}, 1.0, 9.8, {{{0, 0, -2}}, 0.5}, {0, 0, 0.25 * 9.8}},  // the half inside, less the claim
      {{0, 0, -2}, 1.0, 0.0, {{{0, 0, -2}}, 0.5}, {0, 0, 0}},
      {{1.5, 0, 0}, 0.0, 9.8, {{{1.5, 0, 0}}, 1.0}, {0, 0, 0.75 * 9.8}},
      {{2.5, 0, 0}, 0.0, 9.8, {{{7, 7, 7}}, 0.25}, {0, 0, 0}},
  };
  for (const Case &c : cases) {
    body->Position = MTH_Vector3d{{c.at[0], c.at[1], c.at[2]}};
    body->Radius = c.radius;
    ball->Global.Gravity = c.gravity;
    Clear(body);
    const Claim claim = Routine(&ball->Global.Medium, body, {MTH_Vector3d{{7, 7, 7}}, 0.25});
    const std::string what = std::to_string(c.at[0]) + " " + std::to_string(c.at[1]) + " " + std::to_string(c.at[2]);
    ExpectNear(claim.Centre, {c.expected.Centre.v[0], c.expected.Centre.v[1], c.expected.Centre.v[2]}, what);
    EXPECT_DOUBLE_EQ(claim.Volume, c.expected.Volume) << what;
    ExpectNear(Force(body), c.force, what);
  }
  // Without gravity a body moving half inside gets the drag of its unclaimed quarter, no lift.
  body->Position = MTH_Vector3d{{0, 0, -2}};
  body->Radius = 1.0;
  body->Velocity = MTH_Vector3d{{2, 0, 0}};
  ball->Global.Gravity = 0.0;
  Clear(body);
  Routine(&ball->Global.Medium, body, {MTH_Vector3d{{7, 7, 7}}, 0.25});
  ExpectNear(Force(body), {-0.5, 0, 0}, "drag only");
  body->Velocity = MTH_Vector3d{{0, 0, 0}};
  // "TMatrix": a quarter turn about z with the translation (1, 2, 3).
  const float m[16] = {0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
  std::string payload(1, '\0');
  payload.append(reinterpret_cast<const char *>(m), sizeof m);
  ASSERT_EQ(SceneTest::Send(IdOf("S"), OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), "TMatrix", payload), 1u);
  ExpectNear(ball->Position, {1, 2, 3}, "moved");
  EXPECT_EQ(Do("S", "GetPosition[]"), "List[1.000000,2.000000,3.000000]");
  capture.clear();
  EXPECT_EQ(SceneTest::Send(IdOf("S"), OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), "TMatrix", payload.substr(0, 64)),
            0u);
  EXPECT_NE(capture.text().find("payload of 64 bytes is shorter than 65"), std::string::npos) << capture.text();
  ExpectNear(ball->Position, {1, 2, 3}, "kept");
}

// A new medium reads its members' defaults.
TEST_F(Water, NewMediaReadTheirDefaults) {
  Fluid();
  Ball("S", 0.0);
  Surface("W", 0.0);
  EXPECT_EQ(Do("G", "{GetDensity[], GetViscosity[], GetRotViscosity[], GetGravity[], GetParentMedium[]}"),
            "List[1.000000,1.000000,1.000000,9.806649,InvalidObject]");
  EXPECT_EQ(Do("S", "{GetPosition[], GetRadius[], GetDensity[]}"), "List[List[0.000000,0.000000,0.000000],0.000000,1.000000]");
  EXPECT_EQ(Do("W", "{GetElevationFunction[], GetElevationSpeed[]}"),
            "List[Compile[Function[0.000000]],Compile[Function[0.000000]]]");
}

// The surface: flat water over a closed cube buoys all of it at its centre, the top face at the
// surface adding nothing; half below, half the volume with the centre at the cube's (x, y) and
// z = 0; a body above the four samples of a sine surface gets nothing; the speed of the surface
// is the flow of the drag; a body moved since its world data were built is buoyed where it is.
TEST_F(Water, TheSurfaceBuoysThePartBelowIt) {
  PhysicsClass_Record *body = Cube("H", {3, -2, -0.5});
  HydroSurfaceClass_Record *water = Surface("W", 0.0);
  water->Global.Density = 2.0;
  Claim claim = Routine(&water->Global.Medium, body, {MTH_Vector3d{{9, 9, 9}}, 0.0});
  EXPECT_NEAR(claim.Volume, 1.0, 1e-6);
  ExpectNear(claim.Centre, {3, -2, 0}, "submerged centre", 1e-6);
  ExpectNear(Force(body), {0, 0, 2.0 * 9.80665}, "buoyancy", 1e-5);
  ExpectNear(Torque(body), {0, 0, 0}, "no turn", 1e-5);

  Clear(body);
  body->Position = MTH_Vector3d{{3, -2, 0}};  // moved: the world data are stale
  body->WorldDataValid = 0;
  claim = Apply(&water->Global.Medium, body);
  EXPECT_NEAR(claim.Volume, 0.5, 1e-6);
  ExpectNear(claim.Centre, {3, -2, 0}, "half", 1e-6);
  ExpectNear(Force(body), {0, 0, 2.0 * 0.5 * 9.80665}, "half buoyancy", 1e-5);

  // Sine water, its crests at 1: the samples lie at x = 3 +- 1, where the surface is low.
  Do("W", "SetElevationFunction[Function[Sin[#1]]]");
  body->Position = MTH_Vector3d{{3.0, 0, 2.5}};
  body->Radius = 1.0;
  body->WorldDataValid = 0;
  ASSERT_EQ(HYDRO_SurfaceAbove(water, Hydro(body)), 1u);
  Clear(body);
  claim = Routine(&water->Global.Medium, body, {MTH_Vector3d{{9, 9, 9}}, 0.25});
  ExpectNear(claim.Centre, {9, 9, 9}, "above: the claim stays");
  ExpectNear(Force(body), {0, 0, 0}, "above");

  // The speed of the surface drags a submerged body at rest along z.
  Do("W", "{SetElevationFunction[Function[0.0]], SetElevationSpeed[Function[0.75]], SetGravity[0.0]}");
  body->Position = MTH_Vector3d{{0, 0, -5}};
  body->WorldDataValid = 0;
  Clear(body);
  Apply(&water->Global.Medium, body);
  ExpectNear(Force(body), {0, 0, 0.75}, "flow", 1e-6);
  EXPECT_EQ(capture.text(), "");
}

// A surface without valid code does nothing for the body: the claim comes back as it went in.
// So does one whose checked call is refused (a height that reads a third argument): reported
// at the first call, quietly refused after.
TEST_F(Water, ASurfaceWithoutCodeLeavesTheBodyAlone) {
  PhysicsClass_Record *body = Cube("H", {0, 0, -5});
  HydroSurfaceClass_Record *water = Surface("W", 0.0);
  const uint32_t tag = water->ElevationSpeed.Tag;
  water->ElevationSpeed.Tag = 0;
  Claim claim = Routine(&water->Global.Medium, body, {MTH_Vector3d{{1, 2, 3}}, 0.25});
  water->ElevationSpeed.Tag = tag;
  ExpectNear(claim.Centre, {1, 2, 3}, "claim");
  EXPECT_EQ(claim.Volume, 0.25);
  ExpectNear(Force(body), {0, 0, 0}, "force");

  Do("W", "SetElevationFunction[Function[#3]]");
  ASSERT_EQ(water->ElevationFunction.Tag, ISP_CompiledFunctionTag) << capture.text();
  for (int call = 0; call < 2; call++) {
    capture.clear();
    claim = Routine(&water->Global.Medium, body, {MTH_Vector3d{{1, 2, 3}}, 0.25});
    ExpectNear(claim.Centre, {1, 2, 3}, "refused claim");
    EXPECT_EQ(claim.Volume, 0.25) << call;
    ExpectNear(Force(body), {0, 0, 0}, "refused force");
    EXPECT_EQ(capture.text().empty(), call == 1) << call << "\n" << capture.text();
  }
}

// "TMatrix" takes the translation as the surface's Position and not its turn: the height field
// stays along the world axes. A block shorter than the matrix is refused and moves nothing.
TEST_F(Water, TMatrixMovesTheSurfaceWithoutTurningIt) {
  PhysicsClass_Record *body = Cube("H");
  HydroSurfaceClass_Record *water = Surface("W", 0.0);
  Do("W", "SetElevationFunction[Function[#1]]");  // rises along world x only
  const float m[16] = {0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
  std::string payload(1, '\0');
  payload.append(reinterpret_cast<const char *>(m), sizeof m);
  ASSERT_EQ(SceneTest::Send(IdOf("W"), OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), "TMatrix", payload), 1u);
  ExpectNear(water->Position, {1, 2, 3}, "moved");
  // The water stands at 3 + (x - 1): a ball of radius 0.5 at x = 0.5 is sampled at x = 0 and 1,
  // where it stands at 2 and 3, so the ball is above from z = 3.5 on. A turned field would rise
  // along y instead, and stand at 8 or more at y = 7.
  body->Radius = 0.5;
  body->Position = MTH_Vector3d{{0.5, 7.0, 3.1}};
  EXPECT_EQ(HYDRO_SurfaceAbove(water, Hydro(body)), 0u);
  body->Position = MTH_Vector3d{{0.5, 7.0, 3.6}};
  EXPECT_EQ(HYDRO_SurfaceAbove(water, Hydro(body)), 1u);
  capture.clear();
  EXPECT_EQ(SceneTest::Send(IdOf("W"), OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), "TMatrix", payload.substr(0, 64)),
            0u);
  EXPECT_NE(capture.text().find("HydroSurfaceClass_TMatrix, Method block \"TMatrix\" refused: its payload of 64 bytes "
                                "is shorter than 65.\n"),
            std::string::npos)
      << capture.text();
  ExpectNear(water->Position, {1, 2, 3}, "kept");
}

}  // namespace
}  // namespace media_test
