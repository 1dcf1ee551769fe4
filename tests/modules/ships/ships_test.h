// The ships module started after the physics module on fixed half-second steps: ships, their value calls and collisions.
#pragma once
#include <cmath>
#include <string>

#include "modules/physics/physics_test.h"
#include "modules/physics/payload.h"
#include "modules/ships/ships.h"

namespace ships_test {

using Vec = std::array<double, 3>;

inline void ExpectNear(const MTH_Vector3d &got, const Vec &expected, const std::string &what, double tolerance = 1e-12) {
  for (int k = 0; k < 3; k++) EXPECT_NEAR(got.v[k], expected[k], tolerance) << what << " [" << k << "]";
}

class ShipsTest : public physics_test::PhysicsTest {
 protected:
  void SetUp() override {
    physicsModules.push_back("ships");
    ASSERT_NO_FATAL_FAILURE(PhysicsTest::SetUp());
  }

  // A ship "~/<name>" of the class at the position.
  HydroShipClass_Record *Ship(const std::string &name, Vec at = {0, 0, 0},
                              const std::string &className = "HydroShipClass") {
    auto *ship = reinterpret_cast<HydroShipClass_Record *>(Make(name, className));
    if (ship) ship->Hydro.RigidBody.Physics.Position = MTH_Vector3d{{at[0], at[1], at[2]}};
    capture.clear();
    return ship;
  }
  static PhysicsClass_Record &Physics(HydroShipClass_Record *ship) { return ship->Hydro.RigidBody.Physics; }

  // A physics object "~/<name>" at the position whose collision hook counts the collisions in
  // Hits and keeps the last impulse in Got.
  PhysicsClass_Record *Target(const std::string &name, Vec at) {
    PhysicsClass_Record *body = Make(name);
    body->Position = MTH_Vector3d{{at[0], at[1], at[2]}};
    Do(name, "{Hits = 0, Got = {}, Collision = Function[{o, p, j}, {Hits = Hits + 1, Got = j}]}");
    capture.clear();
    return body;
  }

  // A value method's call: the pad byte and the double.
  static uint32_t Value(const std::string &name, const char *method, double value) {
    return Send(name, method, Bytes<double>({value}));
  }
  // "Collision" at the point with the impulse along the normal, from the caller.
  static uint32_t Strike(const std::string &name, const OBJSYS_ObjectIdClass &caller, const Vec &point,
                         const Vec &normal, const Vec &impulse) {
    return SceneTest::Send(IdOf(name), caller, "Collision",
                           std::string(1, '\0') + Bytes<double>({point[0], point[1], point[2], normal[0], normal[1],
                                                                 normal[2], impulse[0], impulse[1], impulse[2]}));
  }
};

}  // namespace ships_test
