// Ray objects against physics meshes built in the tests: the defaults, the group and class filters, the face tests, ties, stale world data, the methods and their short blocks, queries on two threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "kernel/memory/memory.h"
#include "modules/intrsect/intrsect.h"
#include "modules/measure/measure.h"
#include "modules/physics/physics_test.h"

namespace intrsect_test {
namespace {

using physics_test::Mesh;

// The parts of an answer {object, distance, point, normal}.
struct Answer {
  std::string object;
  double distance = 0;
  std::vector<double> rest;  // the point, then the normal
};
// Reads a printed number, Infinity, -Infinity or Indeterminate.
double Number(const char *&at) {
  auto word = [&](const char *w, double v) {
    const size_t n = std::strlen(w);
    if (std::strncmp(at, w, n)) return false;
    at += n;
    return v == v || true;
  };
  if (word("-Infinity", 0)) return -INFINITY;
  if (word("Infinity", 0)) return INFINITY;
  if (word("Indeterminate", 0)) return NAN;
  char *end = nullptr;
  const double v = std::strtod(at, &end);
  at = end;
  return v;
}
Answer Parse(const std::string &text) {
  Answer a;
  EXPECT_EQ(text.rfind("List[", 0), 0u) << text;
  size_t i = 5, depth = 0;
  for (; i < text.size() && !(depth == 0 && text[i] == ','); i++) depth += text[i] == '[' ? 1 : text[i] == ']' ? -1 : 0;
  a.object = text.substr(5, i - 5);
  const char *at = text.c_str() + i + 1;
  a.distance = Number(at);
  while (*at) {
    if (*at == '-' || *at == 'I' || (*at >= '0' && *at <= '9')) a.rest.push_back(Number(at));
    else at++;
  }
  EXPECT_EQ(a.rest.size(), 6u) << text;
  a.rest.resize(6);
  return a;
}

class IntersectRay : public physics_test::PhysicsTest {
 protected:
  void SetUp() override {
    physicsModules.push_back("intrsect");
    ASSERT_NO_FATAL_FAILURE(PhysicsTest::SetUp());
  }
  IntersectRayClass_Record *Ray(const std::string &name = "R") {
    auto *ray = reinterpret_cast<IntersectRayClass_Record *>(Make(name, "IntersectRayClass"));
    capture.clear();
    return ray;
  }
  // How the answer prints the local object "~/<name>".
  static std::string ObjectText(const std::string &name) { return "GetObject[\"Root/Machine/" + name + "\"]"; }
  Answer Query(const std::string &args = "") { return Parse(Do("R", "GetFirstIntersection[" + args + "]")); }
  void ExpectMiss(const Answer &a, const std::string &what) {
    EXPECT_EQ(a.object, "InvalidObject") << what;
    EXPECT_EQ(a.distance, INFINITY) << what;
    EXPECT_FALSE(std::isfinite(a.rest[2])) << what;
    for (int k = 3; k < 6; k++) EXPECT_EQ(a.rest[k], 0.0) << what;
  }
  void ExpectHit(const Answer &a, const std::string &name, double t, const std::array<double, 3> &point,
                 const std::array<double, 3> &normal, const std::string &what) {
    EXPECT_EQ(a.object, ObjectText(name)) << what;
    EXPECT_NEAR(a.distance, t, 1e-5) << what;
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(a.rest[k], point[k], 1e-5) << what << " point " << k;
      EXPECT_NEAR(a.rest[3 + k], normal[k], 1e-6) << what << " normal " << k;
    }
  }
  // Deletes the object "~/<name>" before the test ends.
  void Drop(const std::string &name) {
    Shell("~/DelObject " + name + ";");
    objects.erase(std::find(objects.begin(), objects.end(), name));
  }
  static std::string Matrix(const std::array<float, 16> &m) {
    std::string bytes;
    for (float v : m) physics_test::Put<float>(bytes, v);
    return bytes;
  }
};

TEST_F(IntersectRay, AFreshRayHasItsDefaultsAndMissesWhatIsNotThere) {
  Ray();
  EXPECT_EQ(Do("R", "{GetPosition[], GetDirection[], GetTargetClass[]}"),
            "List[List[0.000000,0.000000,0.000000],List[0.000000,0.000000,-1.000000],\"PhysicsClass\"]");
  ExpectMiss(Query(), "empty list");
  // Group 2 only, and a class the cube is not of: filtered out.
  Body("C", physics_test::Cube(2.0f), {0.3, -0.2, -5});
  Do("C", "SetGroup[{2}]");
  ExpectMiss(Query(), "group 1 only");
  ExpectMiss(Query("{}"), "no group");
  ExpectHit(Query("{1, 2}"), "C", 4, {0, 0, -4}, {0, 0, -1}, "groups 1 and 2");
  Do("R", "SetTargetClass[\"RigidBodyClass\"]");
  ExpectMiss(Query("{2}"), "class filter");
  SetLevel(ERR_Developer, 1);
  capture.clear();
  EXPECT_EQ(Do("R", "GetFirstIntersection[{33}]").find("List[Object"), std::string::npos);
  EXPECT_NE(capture.text().find("SetULongGroup, Only integers between 1 and 32 are allowed.\n"), std::string::npos)
      << capture.text();
}

// A target class that could not be set when the ray started is empty: it matches no object.
TEST_F(IntersectRay, AnUnsetTargetClassMatchesNothing) {
  IntersectRayClass_Record *ray = Ray();
  Body("C", physics_test::Cube(2.0f), {0.3, -0.2, -5});
  ASSERT_EQ(Query().object, ObjectText("C"));
  ray->TargetClass = nullptr;
  ExpectMiss(Query("{1, 2, 32}"), "no class");
}

// A cube of edge 2 about (0, 0, -5), its faces' normals pointing inwards: rays from the table's
// origins along -z or +z.
TEST_F(IntersectRay, TheFaceTestsOnACube) {
  Ray();
  Body("C", physics_test::Cube(2.0f), {0, 0, -5});
  Do("C", "SetRadius[3.0]");
  struct Case {
    const char *what;
    std::array<double, 3> origin, direction;
    bool hit;
    double t;
    std::array<double, 3> normal;
  } cases[] = {
      {"front face", {0.3, -0.2, 0}, {0, 0, -1}, true, 4, {0, 0, -1}},
      {"from inside: the far face's normal points back", {0.3, -0.2, -5}, {0, 0, 1}, false, 0, {}},
      {"origin on the face", {0.3, -0.2, -4}, {0, 0, -1}, true, 0, {0, 0, -1}},
      {"parallel to a face", {0.3, -1, 0}, {0, 0, -1}, false, 0, {}},
      {"through the diagonal edge", {0.5, 0.5, 0}, {0, 0, -1}, false, 0, {}},
      {"through a vertex", {1, 1, 0}, {0, 0, -1}, false, 0, {}},
      {"away from the cube", {0.3, -0.2, 0}, {0, 0, 1}, false, 0, {}},
  };
  for (const Case &c : cases) {
    Do("R", "{SetPosition[{" + std::to_string(c.origin[0]) + "," + std::to_string(c.origin[1]) + "," +
                std::to_string(c.origin[2]) + "}], SetDirection[{" + std::to_string(c.direction[0]) + "," +
                std::to_string(c.direction[1]) + "," + std::to_string(c.direction[2]) + "}]}");
    const Answer a = Query();
    if (c.hit) {
      ExpectHit(a, "C", c.t,
                {c.origin[0] + c.t * c.direction[0], c.origin[1] + c.t * c.direction[1],
                 c.origin[2] + c.t * c.direction[2]},
                c.normal, c.what);
    } else {
      EXPECT_EQ(a.object, "InvalidObject") << c.what;
      EXPECT_EQ(a.distance, INFINITY) << c.what;
    }
  }
}

// Two objects at one distance: the first in the list. A mesh beyond the radius sphere, and an
// object without faces, are missed.
TEST_F(IntersectRay, TiesTheRadiusSphereAndAnObjectWithoutFaces) {
  Ray();
  Mesh twice;
  twice.vertices = {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}};
  twice.faces = {{0, 1, 2}, {0, 1, 2}};
  Body("A", twice, {0, 0, -3});
  Body("B", twice, {0, 0, -3});
  Answer a = Query();
  ExpectHit(a, "A", 3, {0, 0, -3}, {0, 0, -1}, "the earlier object");
  Drop("A");
  ExpectHit(Query(), "B", 3, {0, 0, -3}, {0, 0, -1}, "left alone");

  Mesh far;
  far.vertices = {{3, -1, 0}, {5, -1, 0}, {4, 1, 0}};
  far.faces = {{0, 1, 2}};
  Body("F", far, {0, 0, -8});
  Do("R", "{SetPosition[{4, 0, 0}]}");
  EXPECT_EQ(Query().object, "InvalidObject") << "outside the sphere";
  Do("F", "SetRadius[5.0]");
  EXPECT_EQ(Query().object, ObjectText("F")) << "inside a larger sphere";

  Make("E")->Position = MTH_Vector3d{{0, 0, -2}};
  Do("R", "{SetPosition[{0, 0, 0}]}");
  EXPECT_EQ(Query().object, ObjectText("B")) << "an object without faces";
}

// Two faces tilted apart about the x axis, a half turn about z from each other, both crossing
// the ray at (0, 0, -3): the earlier face's normal answers.
TEST_F(IntersectRay, OfTwoFacesAtOneDistanceTheEarlierAnswers) {
  Ray();
  Mesh crossed;
  crossed.vertices = {{-1, -1, -3.5f}, {1, -1, -3.5f}, {0, 1, -2.5f}, {1, 1, -3.5f}, {-1, 1, -3.5f}, {0, -1, -2.5f}};
  const double ny = 1.0 / std::sqrt(5.0), nz = -2.0 / std::sqrt(5.0);
  crossed.faces = {{0, 1, 2}, {3, 4, 5}};
  Body("X", crossed)->Radius = 5.0;
  ExpectHit(Query(), "X", 3, {0, 0, -3}, {0, ny, nz}, "the first of two crossing faces");
  crossed.faces = {{3, 4, 5}, {0, 1, 2}};
  Body("Y", crossed, {0, 0, 0})->Radius = 5.0;
  Drop("X");
  ExpectHit(Query(), "Y", 3, {0, 0, -3}, {0, -ny, nz}, "the faces the other way round");
}

TEST_F(IntersectRay, DirectionIsNormalisedAndTheMethodsPlaceTheRay) {
  IntersectRayClass_Record *ray = Ray();
  EXPECT_EQ(Do("R", "SetDirection[{0, 0, -2}]"), "List[0,0,-2]");
  EXPECT_EQ(Do("R", "GetDirection[]"), "List[0.000000,0.000000,-1.000000]");
  Body("C", physics_test::Cube(2.0f), {0.3, -0.2, -5});
  // A uniform scale of 2 with a translation to (0.3, -0.2, 1): the distance is 5 / 2.
  EXPECT_EQ(Send("R", "TMatrix", Matrix({2, 0, 0, 0.3f, 0, 2, 0, -0.2f, 0, 0, 2, 1, 0, 0, 0, 1})), 1u);
  ExpectHit(Query(), "C", 2.5, {0.3, -0.2, -4}, {0, 0, -1}, "scaled matrix");
  EXPECT_EQ(Send("R", "Position", Bytes<float>({0.3f, -0.2f, 2})), 1u);
  EXPECT_NEAR(ray->Position.v[2], 2.0, 0);
  // Short blocks are refused and change nothing.
  capture.clear();
  EXPECT_EQ(Send("R", "TMatrix", Bytes<float>({1, 2, 3})), 0u);
  EXPECT_EQ(Send("R", "Position", Bytes<float>({1, 2})), 0u);
  EXPECT_EQ(ray->Position.v[0], (double)0.3f);
  EXPECT_EQ(ray->Direction.v[2], -2.0);
}

// The object moved between two queries through its position setter and its "TMatrix" method.
TEST_F(IntersectRay, AMovedObjectIsFoundWhereItIsNow) {
  Ray();
  Body("C", physics_test::Cube(2.0f), {0.3, -0.2, -5});
  ExpectHit(Query(), "C", 4, {0, 0, -4}, {0, 0, -1}, "before");
  Do("C", "SetPosition[{0.3, -0.2, -9}]");
  ExpectHit(Query(), "C", 8, {0, 0, -8}, {0, 0, -1}, "after SetPosition");
  EXPECT_EQ(Send("C", "TMatrix", Matrix({1, 0, 0, 0.3f, 0, 1, 0, -0.2f, 0, 0, 1, -3, 0, 0, 0, 1})), 1u);
  ExpectHit(Query(), "C", 2, {0, 0, -2}, {0, 0, -1}, "after TMatrix");
}

// Every query is timed by the module's measurement "Intersect Ray", which the report lists.
TEST_F(IntersectRay, QueriesAreTimedAsIntersectRay) {
  static uint64_t now = 1ull << 40;
  MSR_SetTimeSource([](uint64_t *stamp) {
    *stamp = now += 1000;
    return 1u;
  });
  MSR_Update();
  Ray();
  Body("C", physics_test::Cube(2.0f), {0.3, -0.2, -5});
  EXPECT_EQ(Query().object, ObjectText("C"));
  now += 2000000;
  MSR_Update();
  char *text = MSR_GetMeasurementResult();
  const std::string report = text ? text : "";
  if (text) MEM_FreeMem(&text);
  MSR_SetTimeSource(nullptr);
  EXPECT_NE(report.find("Intersect Ray: "), std::string::npos) << report;
}

// Queries on several threads at once take their turns on the shared measurement.
TEST_F(IntersectRay, ConcurrentQueriesGiveTheirAnswersWithoutNesting) {
  Ray();
  Body("C", physics_test::Cube(2.0f), {0.3, -0.2, -5});
  SetLevel(ERR_Developer, 1);
  capture.clear();
  std::vector<std::string> answers(4 * 50);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; i++) answers[t * 50 + i] = Eval("GetFirstIntersection[]", IdOf("R"));
    });
  for (auto &t : threads) t.join();
  const std::string expected = Do("R", "GetFirstIntersection[]");
  EXPECT_EQ(Parse(expected).distance, 4.0);
  for (const std::string &a : answers) EXPECT_EQ(a, expected);
  EXPECT_EQ(capture.text().find("nest"), std::string::npos) << capture.text();
}

}  // namespace
}  // namespace intrsect_test
