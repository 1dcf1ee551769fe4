// The media modules started after the physics module: hydrodynamic cubes, media in the object tree, the claims of one medium.
#pragma once
#include <array>
#include <cmath>
#include <string>

#include "modules/Hydro/hydro.h"
#include "modules/Medium/medium.h"
#include "modules/physics/physics_test.h"
#include "modules/physics/rigidbdy/rigidbdy.h"

namespace media_test {

using Vec = std::array<double, 3>;

inline void ExpectNear(const MTH_Vector3d &got, const Vec &expected, const std::string &what, double tolerance = 1e-9) {
  for (int k = 0; k < 3; k++) EXPECT_NEAR(got.v[k], expected[k], tolerance) << what << " [" << k << "]";
}

// A medium's claim of a body: the centre and the volume of the part it accounts for.
struct Claim {
  MTH_Vector3d Centre{{0, 0, 0}};
  double Volume = 0.0;
};

class MediaTest : public physics_test::PhysicsTest {
 protected:
  void SetUp() override {
    physicsModules.push_back("Medium");
    physicsModules.push_back("Hydro");
    ASSERT_NO_FATAL_FAILURE(PhysicsTest::SetUp());
  }

  // A body "~/<name>" of the class with a cube mesh of the edge about its origin, at the position.
  PhysicsClass_Record *Cube(const std::string &name, Vec at = {0, 0, 0}, float edge = 1.0f,
                            const std::string &className = "HydroDynamicClass") {
    PhysicsClass_Record *body = Make(name, className);
    WriteMesh(name + ".mrm", physics_test::Cube(edge));
    Do(name, "SetPhysicalMesh[\"" + name + ".mrm\"]");
    body->Position = MTH_Vector3d{{at[0], at[1], at[2]}};
    PHYSICS_PoseChanged(body);
    capture.clear();
    return body;
  }
  static HydroDynamicClass_Record *Hydro(PhysicsClass_Record *body) {
    return reinterpret_cast<HydroDynamicClass_Record *>(body);
  }
  // A medium "<parent>/<name>" of the class, deleted when the test ends (with its parent, below
  // the top).
  MediumClass_Record *Medium(const std::string &name, const std::string &className, const std::string &parent = "~") {
    EXPECT_EQ(Shell(parent + "/AddObject " + name + " " + className + ";"), 1u) << capture.text();
    if (parent == "~") objects.push_back(name);
    return MEDIUM_Medium(Object((parent + "/" + name).c_str()));
  }
  template <class T>
  static T *As(MediumClass_Record *medium) {
    return reinterpret_cast<T *>(medium);
  }

  // The claim given with the claim of the medium's subtree added.
  static Claim Apply(MediumClass_Record *medium, PhysicsClass_Record *body, Claim given = {}) {
    MEDIUM_Apply(medium, Hydro(body), &given.Centre, &given.Volume);
    return given;
  }
  // What the medium's own force routine makes of the claim its sub-media would have handed it.
  static Claim Routine(MediumClass_Record *medium, PhysicsClass_Record *body, Claim given = {}) {
    medium->ForceRoutine(medium, Hydro(body), &given.Centre, &given.Volume);
    return given;
  }
  // The body's accumulated force and torque cleared.
  static void Clear(PhysicsClass_Record *body) {
    Hydro(body)->RigidBody.Force = Hydro(body)->RigidBody.Torque = MTH_Vector3d{{0, 0, 0}};
  }
  static const MTH_Vector3d &Force(PhysicsClass_Record *body) { return Hydro(body)->RigidBody.Force; }
  static const MTH_Vector3d &Torque(PhysicsClass_Record *body) { return Hydro(body)->RigidBody.Torque; }
};

}  // namespace media_test
