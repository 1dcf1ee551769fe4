// Collision detection: the segment loop of a cube through another's face with its contact and normal, faces that never
// or only just meet, the pairs the pass tests by motion, groups and spheres, the capped edge array, the switch, the
// target matrices and objects deleted by a hook during the pass.
#include <cmath>

#include "modules/vr/classes/prs/intrface.h"
#include "physics_test.h"

namespace physics_test {
namespace {

class PhysicsCollide : public PhysicsTest {
 protected:
  // The hook that counts an object's contacts in its variable Hits.
  void CountHits(const std::string &name) {
    ASSERT_EQ(Do(name, "Hits = 0"), "0");
    ASSERT_EQ(Do(name, "Collision = Function[{o, p, j}, Hits = Hits + 1]").substr(0, 9), "Function[");
  }
  int Hits(const std::string &name) { return std::stoi(Do(name, "Hits")); }
  static std::vector<PHYSICS_IntersectionEdge> Edges() {
    return std::vector<PHYSICS_IntersectionEdge>(PHYSICS_State.Edges, PHYSICS_State.Edges + PHYSICS_LastEdgeCount());
  }
};

Mesh Triangle(std::array<float, 3> p0, std::array<float, 3> p1, std::array<float, 3> p2) {
  Mesh mesh;
  mesh.vertices = {p0, p1, p2};
  mesh.faces = {{0, 1, 2}};
  return mesh;
}

TEST_F(PhysicsCollide, ACubeThroughAFaceGivesALoopItsCentreAndTheAxis) {
  PhysicsClass_Record *a = Body("A", Cube(2.0f));
  PhysicsClass_Record *b = Body("B", Cube(1.0f), {1.0, 0.0, 0.0});
  a->Radius = 2.0;
  SetLevel(ERR_Debug, 1);
  capture.clear();
  float contact[3], normal[3];
  ASSERT_EQ(PHYSICS_IntersectObjects(a, b, contact, normal), 1u);
  EXPECT_EQ(a->WorldDataValid, 1u);
  EXPECT_EQ(b->WorldDataValid, 1u);
  const std::vector<PHYSICS_IntersectionEdge> edges = Edges();
  ASSERT_GE(edges.size(), 4u);
  for (const PHYSICS_IntersectionEdge &e : edges) {
    EXPECT_FLOAT_EQ(e.Start[0], 1.0f);
    EXPECT_FLOAT_EQ(e.End[0], 1.0f);
  }
  EXPECT_NEAR(contact[0], 1.0f, 1e-6);
  EXPECT_NEAR(contact[1], 0.0f, 1e-6);
  EXPECT_NEAR(contact[2], 0.0f, 1e-6);
  EXPECT_NEAR(std::fabs(normal[0]), 1.0f, 1e-6);
  EXPECT_NEAR(normal[1], 0.0f, 1e-6);
  EXPECT_NEAR(normal[2], 0.0f, 1e-6);
  EXPECT_EQ(capture.text().find("Probalby"), std::string::npos) << capture.text();
}

// Faces that lie in one plane never give a segment; two triangles that cross in one segment give
// the zero normal and, with Debug messages on, the warning that the loop does not close; a
// triangle that stands on another's plane with an edge gives that edge, not a point without a
// number.
TEST_F(PhysicsCollide, FacesThatShareAPlaneCrossOnceOrStandOnAnEdge) {
  PhysicsClass_Record *a = Body("A", Triangle({-1, -1, 0}, {1, -1, 0}, {0, 1, 0}));
  PhysicsClass_Record *b = Body("B", Triangle({-0.5f, -0.5f, 0}, {1.5f, 0, 0}, {0, 2, 0}));
  float contact[3], normal[3];
  EXPECT_EQ(PHYSICS_IntersectObjects(a, b, contact, normal), 0u);
  EXPECT_EQ(PHYSICS_LastEdgeCount(), 0u);

  SetLevel(ERR_Debug, 1);
  PhysicsClass_Record *c = Body("C", Triangle({0.1f, -0.5f, -1}, {0.1f, 0.5f, -1}, {0.1f, 0, 1}));
  capture.clear();
  ASSERT_EQ(PHYSICS_IntersectObjects(a, c, contact, normal), 1u);
  ASSERT_EQ(PHYSICS_LastEdgeCount(), 1u);
  EXPECT_EQ(std::vector<float>(normal, normal + 3), (std::vector<float>{0, 0, 0}));
  EXPECT_NEAR(contact[0], 0.1f, 1e-6);
  EXPECT_NEAR(contact[2], 0.0f, 1e-6);
  EXPECT_EQ(capture.text(),
            "Warning, Debug, PHYSICS_NextIntersectionEdge, Next intersection edge is not totally connected.\n"
            "   Probalby because of not properly closed physical meshes.\n");

  PhysicsClass_Record *d = Body("D", Triangle({-0.5f, 0, 0}, {0.5f, 0, 0}, {0, 0, 1}));
  ASSERT_EQ(PHYSICS_IntersectObjects(a, d, contact, normal), 1u);
  const std::vector<PHYSICS_IntersectionEdge> edges = Edges();
  ASSERT_EQ(edges.size(), 1u);
  const std::vector<float> ends = {edges[0].Start[0], edges[0].End[0]};
  EXPECT_EQ(std::fmin(ends[0], ends[1]), -0.5f);
  EXPECT_EQ(std::fmax(ends[0], ends[1]), 0.5f);
  for (const float *p : {edges[0].Start, edges[0].End}) {
    EXPECT_EQ(p[1], 0.0f);
    EXPECT_EQ(p[2], 0.0f);
  }
}

// The pass tests a pair by its groups and spins, once per pair and frame while either moved.
TEST_F(PhysicsCollide, GroupsAndSpinsChooseThePairs) {
  struct Case {
    const char *groupA, *groupB, *spinA, *spinB;
    int hits;
  } cases[] = {
      {"{1}", "{2}", "{}", "{}", 0},  {"{1}", "{1, 2}", "{}", "{}", 1},      {"{1}", "{1}", "{1}", "{1}", 0},
      {"{1}", "{1}", "{1}", "{}", 1}, {"{1, 2}", "{1, 2}", "{1}", "{1}", 0}, {"{3}", "{3}", "{1, 2}", "{1, 2}", 1},
  };
  for (const Case &c : cases) {
    Body("A", Cube(1.0f));
    Body("B", Cube(1.0f), {0.5, 0.25, 0.125});
    CountHits("A");
    CountHits("B");
    Do("A", std::string("{SetGroup[") + c.groupA + "], SetSpin[" + c.spinA + "]}");
    Do("B", std::string("{SetGroup[") + c.groupB + "], SetSpin[" + c.spinB + "]}");
    Step();
    EXPECT_EQ(Hits("A"), c.hits) << c.groupA << c.groupB << c.spinA << c.spinB;
    EXPECT_EQ(Hits("B"), c.hits) << c.groupA << c.groupB << c.spinA << c.spinB;
    // Nothing moved since: the pair is not tested again.
    Step();
    EXPECT_EQ(Hits("A"), c.hits);
    for (const char *name : {"B", "A"}) ASSERT_EQ(Shell(std::string("~/DelObject ") + name + ";"), 1u);
    objects.clear();
  }
}

// Spheres that just touch go on to the meshes (their world data are built then); spheres a little
// apart do not, and neither do pairs of which neither moved.
TEST_F(PhysicsCollide, TouchingSpheresReachTheMeshes) {
  PhysicsClass_Record *a = Body("A", Cube(1.0f));
  PhysicsClass_Record *b = Body("B", Cube(1.0f), {2.0, 0.0, 0.0});
  Step();
  EXPECT_EQ(a->WorldDataValid, 1u);
  EXPECT_EQ(b->WorldDataValid, 1u);
  b->Position.v[0] = 2.001;
  PHYSICS_PoseChanged(a);
  PHYSICS_PoseChanged(b);
  Step();
  EXPECT_EQ(a->WorldDataValid, 0u);
  EXPECT_EQ(b->WorldDataValid, 0u);
  b->Position.v[0] = 0.5;
  a->Moved = b->Moved = 0;
  Step();
  EXPECT_EQ(b->WorldDataValid, 0u);
}

// A pair that crosses in more segments than the edge array holds stops at its end with a warning
// and goes on with those segments; nothing is written beyond the array.
TEST_F(PhysicsCollide, SegmentsBeyondTheEdgeArrayAreDropped) {
  // Two combs of 1,000 thin quads each (2,000 faces), crossing at right angles.
  auto comb = [](uint32_t axis) {
    Mesh mesh;
    for (uint32_t i = 0; i < 1000; i++) {
      const float at = -0.5f + i * 0.001f;
      const uint32_t base = (uint32_t)mesh.vertices.size();
      for (float u : {-0.6f, 0.6f})
        for (float w : {-0.6f, 0.6f})
          mesh.vertices.push_back(axis == 0 ? std::array<float, 3>{at, u, w} : std::array<float, 3>{u, at, w});
      mesh.faces.push_back({base, base + 1, base + 3});
      mesh.faces.push_back({base, base + 3, base + 2});
    }
    return mesh;
  };
  PhysicsClass_Record *a = Body("A", comb(0));
  PhysicsClass_Record *b = Body("B", comb(1));
  ASSERT_EQ(a->FaceCount, 2000u);
  std::vector<PHYSICS_IntersectionEdge> small(64);
  PHYSICS_SetIntersectionEdges(small.data(), (uint32_t)small.size());
  capture.clear();
  float contact[3], normal[3];
  ASSERT_EQ(PHYSICS_IntersectObjects(a, b, contact, normal), 1u);
  EXPECT_EQ(PHYSICS_LastEdgeCount(), 64u);
  EXPECT_EQ(capture.text(),
            "Warning, Administrator, PHYSICS_IntersectObjects, Intersection edge array full, further edges are "
            "dropped.\n");
  for (float c : contact) EXPECT_TRUE(std::isfinite(c));
}

// The target of a moved object follows its pose: a scene object of this machine based on
// PrsServerClass gets the rotation and translation in its TMatrix, its last row kept; any other
// id is left alone. With the switch off no pair is tested, but the flags still end and the
// targets still follow.
TEST_F(PhysicsCollide, MovedObjectsCarryTheirTargetsAlong) {
  ASSERT_EQ(Add("Box", "ObjectServerClass"), 1u);
  PhysicsClass_Record *a = Body("A", Cube(1.0f), {3.0, -1.0, 0.5});
  Body("B", Cube(1.0f), {3.25, -1.0, 0.5});
  CountHits("A");
  a->Attitude = MTH_Matrix3d{{0, -1, 0, 1, 0, 0, 0, 0, 1}};
  a->Stepped = 1;
  ASSERT_EQ(Do("A", "SetTargetObject[GetObject[\"~/Vr/Server/Box\"]]").substr(0, 10), "GetObject[");
  Make("K", "PhysicsControlClass");
  ASSERT_EQ(Do("K", "SetCollision[False]"), "False");
  Step();
  EXPECT_EQ(Hits("A"), 0);
  EXPECT_EQ(a->Moved, 0u);
  EXPECT_EQ(a->Stepped, 0u);
  EXPECT_EQ(At("~/Vr/Server/Box", "GetTMatrix[]"),
            "List[List[0.000000,-1.000000,0.000000,3.000000],List[1.000000,0.000000,0.000000,-1.000000],"
            "List[0.000000,0.000000,1.000000,0.500000],List[0.000000,0.000000,0.000000,1.000000]]");
  ASSERT_EQ(Do("K", "SetCollision[True]"), "True");
  PHYSICS_PoseChanged(a);
  Step();
  EXPECT_EQ(Hits("A"), 1);

  // Ids that name no scene object of this machine: another class, a stale handle, the Root,
  // another machine.
  Make("P");
  OBJSYS_ObjectIdClass stale = IdOf("P");
  ASSERT_EQ(Shell("~/DelObject P;"), 1u);
  objects.pop_back();
  const OBJSYS_ObjectIdClass box = Id("~/Vr/Server/Box");
  for (OBJSYS_ObjectIdClass target :
       {IdOf("B"), stale, OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), OBJSYS_InitObjectIdParts(1, 7, 0, box.handle)}) {
    a->TargetObject = target;
    a->Position.v[0] = 9.0;
    PHYSICS_PoseChanged(a);
    Step();
    EXPECT_EQ(At("~/Vr/Server/Box", "GetTMatrix[]").substr(0, 46), "List[List[0.000000,-1.000000,0.000000,3.000000");
  }
}

// A hook that deletes the other body during the pass: the pass goes on with the objects that are
// left, and the deleted body is sent nothing.
TEST_F(PhysicsCollide, ObjectsDeletedByAHookDuringThePass) {
  Body("A", Cube(1.0f));
  Body("B", Cube(1.0f), {0.5, 0.25, 0.0});
  Body("C", Cube(1.0f), {0.25, 0.5, 0.0});
  CountHits("A");
  ASSERT_EQ(Do("A",
               "Collision = Function[{o, p, j}, {Hits = Hits + 1, CallMethod[GetObject[\"~\"], \"DelObject\", "
               "GetObjectName[o]]}]")
                .substr(0, 9),
            "Function[");
  capture.clear();
  Step();
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(Hits("A"), 2);
  EXPECT_EQ(Object("~/B"), nullptr);
  EXPECT_EQ(Object("~/C"), nullptr);
  EXPECT_EQ(List(), std::vector<uint32_t>{HandleOf("A")});
  objects = {"A"};
}

}  // namespace
}  // namespace physics_test
