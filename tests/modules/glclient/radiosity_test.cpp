// The radiosity update of static meshes against an independent computation of the form factors between two unit quads, its budget over UpdatePeriod frames, and the first upload of the modifiers' vertex buffer by the frame driver.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "modules/glclient/gl_scene_test.h"
#include "modules/glclient/levels.h"
#include "modules/vr/classes/prs/object/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/EarthSky/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/bsd.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/nvbuffer.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/gl/radiosty.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/gl/rdupdate.h"

namespace display_test {
namespace {

std::string Fixture(const std::string &name) { return std::string(ENGINE_TEST_FIXTURES) + "/mesh/bsd/" + name; }

// Static meshes with Radiosity on, added below the Graphics node with a material each where asked;
// the progress as at program start.
class GlClientRadiosityUpdate : public GlClientRender {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GlClientRender::SetUp());
    RADIOSITY_ResetProgress();
    RADIOSITY_UpdatePeriod = 1;
  }
  void TearDown() override {
    RADIOSITY_ResetProgress();
    RADIOSITY_UpdatePeriod = 1;
    GlClientRender::TearDown();
  }
  // The mesh "name" of the file, its server lines run after Radiosity is on; with a material of
  // the diffuse and emission texts unless they are empty.
  void AddMesh(const std::string &name, const std::string &file, const std::string &lines = "",
               const std::string &diffuse = "", const std::string &emission = "") {
    const std::string at = "~/Vr/Server/E/Graphics/";
    ASSERT_EQ(Shell(at + "AddObject " + name + " StaticMeshServerClass;"), 1u) << capture.text();
    if (!diffuse.empty()) {
      ASSERT_EQ(Shell(at + "AddObject " + name + "Mat MaterialServerClass;"), 1u);
      Server((name + "Mat").c_str(), ("SetDiffuse[" + diffuse + "]; SetEmission[" + emission + "]").c_str());
      ASSERT_EQ(Shell(at + name + "/AddObject L0 LinkServerClass;"), 1u);
      Server((name + "/L0").c_str(), ("SetTarget[\"../../" + name + "Mat\"]").c_str());
    }
    ASSERT_EQ(Shell("~/Vr/Client/RequestUpdate;"), 1u);
    Server(name.c_str(), ("SetRadiosity[True]; " + lines).c_str());
    Eval(("SetFile[\"" + Fixture(file) + "\"]").c_str(), Id(("~/Vr/Client/E/Graphics/" + name).c_str()));
    ASSERT_EQ(Mesh(name)->RadiosityCount, 1u) << capture.text();
  }
  static StaticMeshGlClientClass_Record *Mesh(const std::string &name) {
    return (StaticMeshGlClientClass_Record *)Object(("~/Vr/Client/E/Graphics/" + name).c_str());
  }
  static const float *Radiosity(const std::string &name, uint32_t vertex) {
    return Mesh(name)->Radiosity[0].Radiosity + 4 * vertex;
  }
};

// The unit quad around the origin in z = 0, as quad.bsd holds it.
constexpr double QuadCorners[4][2] = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}};
constexpr uint32_t QuadFaces[2][3] = {{0, 1, 2}, {0, 2, 3}};

// What a vertex at p with normal n receives from the faces of the emitting quad (in place, facing
// +z) that shoot, each with the energy e: e u (-w) / q^2 for the face's centroid c and area vector
// (0, 0, 1/2), where u = (0, 0, 1/2) . (p - c) > 0, w = n . (p - c) < 0 and q = |p - c|^2.
double Received(const double p[3], const double n[3], double e, const std::vector<uint32_t> &faces) {
  double total = 0.0;
  for (uint32_t f : faces) {
    double c[3] = {0.0, 0.0, 0.0};
    for (uint32_t k : QuadFaces[f])
      for (int i = 0; i < 2; i++) c[i] += QuadCorners[k][i] / 3.0;
    const double v[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
    const double u = 0.5 * v[2], w = n[0] * v[0] + n[1] * v[1] + n[2] * v[2], q = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (u > 0.0 && w < 0.0) total += e * u * -w / (q * q);
  }
  return total;
}

// An emitting quad (Emission 100, 200, 400; Diffuse 0) and a receiving one (Diffuse 0.75, 0.5,
// 0.25; Emission 0.1, 0.2, 0.3): after the cycle in which the emitter first holds its emission,
// each receiving vertex holds what it received from the emitter's two faces times its Diffuse
// plus its Emission, within 1e-5. Placed in another group, behind the emitter, facing away or
// in the emitter's plane, it receives nothing; a face with a corner outside its record shoots
// nothing; a receiver without a material, or whose one entry is a link to nothing, reflects
// nothing.
TEST_F(GlClientRadiosityUpdate, TwoFacingQuadsExchangeTheirFormFactors) {
  const double emission[3] = {100.0, 200.0, 400.0}, diffuse[3] = {0.75, 0.5, 0.25}, own[3] = {0.1, 0.2, 0.3};
  const struct {
    const char *name, *lines;
    double offset[3];
    bool turned;                  // rotated by pi about x: facing -z
    std::vector<uint32_t> faces;  // the emitter's faces that reach the receiver
    bool material = true;
    bool cornerOutside = false;   // the emitter's first face names a vertex beyond its record
    bool nullEntry = false;       // the receiver's one material entry names no material
  } cases[] = {
      {"facing", "SetPosition[{0.0, 0.0, 1.0}]; SetRotation[{Pi, {1.0, 0.0, 0.0}}]", {0, 0, 1}, true, {0, 1}},
      {"facing, offset", "SetPosition[{0.3, -0.2, 1.5}]; SetRotation[{Pi, {1.0, 0.0, 0.0}}]", {0.3, -0.2, 1.5}, true,
       {0, 1}},
      {"another group", "SetPosition[{0.0, 0.0, 1.0}]; SetRotation[{Pi, {1.0, 0.0, 0.0}}]; SetRadiosityGroup[1]",
       {0, 0, 1}, true, {}},
      {"behind", "SetPosition[{0.0, 0.0, -1.0}]", {0, 0, -1}, false, {}},
      {"facing away", "SetPosition[{0.0, 0.0, 1.0}]", {0, 0, 1}, false, {}},
      {"coplanar", "SetPosition[{2.0, 0.0, 0.0}]", {2, 0, 0}, false, {}},
      {"a corner outside", "SetPosition[{0.0, 0.0, 1.0}]; SetRotation[{Pi, {1.0, 0.0, 0.0}}]", {0, 0, 1}, true, {1},
       true, true},
      {"no material", "SetPosition[{0.0, 0.0, 1.0}]; SetRotation[{Pi, {1.0, 0.0, 0.0}}]", {0, 0, 1}, true, {0, 1},
       false},
      {"a null entry", "SetPosition[{0.0, 0.0, 1.0}]; SetRotation[{Pi, {1.0, 0.0, 0.0}}]", {0, 0, 1}, true, {0, 1},
       false, false, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(AddMesh("Em", "quad.bsd", "", "{0.0, 0.0, 0.0}", "{100.0, 200.0, 400.0}"));
    ASSERT_NO_FATAL_FAILURE(AddMesh("Re", "quad.bsd", c.lines, c.material ? "{0.75, 0.5, 0.25}" : "",
                                    "{0.1, 0.2, 0.3}"));
    if (c.cornerOutside) Mesh("Em")->Geometry.Surfaces[0].Indices[0] = 4;
    if (c.nullEntry) {
      ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/Re/AddObject L0 LinkServerClass;"), 1u);
      Server("Re/L0", "SetTarget[\"../../Nowhere\"]");
      ASSERT_EQ(OBJECT_MaterialCount((OBJSYS_ObjectRecord *)Mesh("Re")), 1u);
      ASSERT_EQ(OBJECT_GetMaterial((OBJSYS_ObjectRecord *)Mesh("Re"), 0, "MaterialGlClientClass"), nullptr);
      EXPECT_TRUE(capture.contains("Failed to find object ../../Nowhere.")) << capture.text();
      capture.clear();
    }
    // The first cycle gives every vertex its emission, the second carries the emitter's.
    for (int call = 0; call < 2; call++) EXPECT_EQ(RADIOSITY_Update(), 1u);
    for (uint32_t k = 0; k < 4; k++) {
      EXPECT_EQ(std::vector<float>(Radiosity("Em", k), Radiosity("Em", k) + 3),
                (std::vector<float>{100.0f, 200.0f, 400.0f}));
      const double y = c.turned ? -QuadCorners[k][1] : QuadCorners[k][1];
      const double p[3] = {QuadCorners[k][0] + c.offset[0], y + c.offset[1], c.offset[2]};
      const double n[3] = {0.0, 0.0, c.turned ? -1.0 : 1.0};
      for (uint32_t ch = 0; ch < 3; ch++) {
        const double shot = (double)(float)(3.0 * emission[ch] / (M_PI * 3.0));
        const double expected = c.material ? Received(p, n, shot, c.faces) * diffuse[ch] + own[ch] : 0.0;
        EXPECT_NEAR(Radiosity("Re", k)[ch], expected, 1e-5 * expected) << "vertex " << k << " channel " << ch;
      }
    }
    for (const char *name : {"Em", "Re", "EmMat"}) ASSERT_EQ(Shell(std::string("~/Vr/Server/E/Graphics/DelObject ") + name + ";"), 1u);
    if (c.material) {
      ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/DelObject ReMat;"), 1u);
    }
    RADIOSITY_ResetProgress();
  }
  EXPECT_EQ(capture.text(), "");
}

// A surface whose material has no Diffuse ends every cycle at its Emission, whatever it received.
TEST_F(GlClientRadiosityUpdate, ZeroDiffuseEndsEveryCycleAtTheEmission) {
  ASSERT_NO_FATAL_FAILURE(AddMesh("Em", "quad.bsd", "", "{0.0, 0.0, 0.0}", "{5.0, 5.0, 5.0}"));
  ASSERT_NO_FATAL_FAILURE(AddMesh("Re", "quad.bsd", "SetPosition[{0.0, 0.0, 1.0}]; SetRotation[{Pi, {1.0, 0.0, 0.0}}]",
                                  "{0.0, 0.0, 0.0}", "{0.25, 0.5, 1.0}"));
  for (int call = 0; call < 4; call++) {
    EXPECT_EQ(RADIOSITY_Update(), 1u);
    for (uint32_t k = 0; k < 4; k++) {
      EXPECT_EQ(std::vector<float>(Radiosity("Re", k), Radiosity("Re", k) + 3),
                (std::vector<float>{0.25f, 0.5f, 1.0f}));
      EXPECT_EQ(std::vector<float>(Mesh("Re")->Radiosity[0].Energy + 4 * k, Mesh("Re")->Radiosity[0].Energy + 4 * k + 3),
                (std::vector<float>{0.0f, 0.0f, 0.0f}));
    }
  }
}

// The shots of each call: the first cycle after the start completes in its call; with
// UpdatePeriod 4, after a cycle of 1000 faces (ten fans of 100), the next shoots 250, 250, 250 and
// the rest in its four calls (350, an eleventh fan having joined), and the one after it 275 a
// call; meshes that leave the list between calls only shorten the cycle; UpdatePeriod 1
// completes a cycle in every call; an empty list ends a cycle in every call with no shot.
TEST_F(GlClientRadiosityUpdate, TheBudgetSpreadsACycleOverTheUpdatePeriod) {
  for (int m = 0; m < 10; m++) ASSERT_NO_FATAL_FAILURE(AddMesh("F" + std::to_string(m), "fan100.bsd"));
  struct Step {
    const char *action;  // "" for a call alone
    uint32_t period;
    // The progress after the call: shots this cycle, shots last cycle, frames this cycle, next object, next face.
    std::vector<uint32_t> progress;
  };
  const Step steps[] = {
      {"", 4, {0, 1000, 0, 0, 0}},     {"", 4, {250, 1000, 1, 2, 50}},  {"", 4, {500, 1000, 2, 5, 0}},
      {"", 4, {750, 1000, 3, 7, 50}},  {"join", 4, {0, 1100, 0, 0, 0}}, {"", 4, {275, 1100, 1, 2, 75}},
      {"", 4, {550, 1100, 2, 5, 50}},  {"", 4, {825, 1100, 3, 8, 25}},  {"", 4, {0, 1100, 0, 0, 0}},
      {"", 4, {275, 1100, 1, 2, 75}},  {"leave", 4, {0, 300, 0, 0, 0}}, {"", 1, {0, 300, 0, 0, 0}},
      {"", 1, {0, 300, 0, 0, 0}},      {"empty", 4, {0, 0, 0, 0, 0}},   {"", 4, {0, 0, 0, 0, 0}},
  };
  int call = 0;
  for (const Step &step : steps) {
    SCOPED_TRACE(::testing::Message() << "call " << ++call << " " << step.action);
    const std::string action = step.action;
    if (action == "join") {
      ASSERT_NO_FATAL_FAILURE(AddMesh("F10", "fan100.bsd"));
    } else if (action == "leave") {
      for (int m = 3; m <= 10; m++) ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/DelObject F" + std::to_string(m) + ";"), 1u);
      ASSERT_EQ(STATICMESH_RadiosityList.Count, 3u);
    } else if (action == "empty") {
      for (int m = 0; m < 3; m++) ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/DelObject F" + std::to_string(m) + ";"), 1u);
      ASSERT_EQ(STATICMESH_RadiosityList.Count, 0u);
    }
    RADIOSITY_UpdatePeriod = step.period;
    EXPECT_EQ(RADIOSITY_Update(), 1u);
    const RADIOSITY_Progress &p = RADIOSITY_State;
    EXPECT_EQ((std::vector<uint32_t>{p.ShotsThisCycle, p.ShotsLastCycle, p.FramesThisCycle, p.NextObject, p.NextFace}),
              step.progress);
  }
  EXPECT_EQ(capture.text(), "");
}

// The frame driver of the module's table: the first frame copies the modifiers' pool into its
// draw memory and binds it, later frames copy nothing; a pool still empty at the first frame is
// marked copied all the same, so that vertices appended later reach the draw memory at once.
// The table holds the module's updates.
class GlClientRefresh : public GlClientRender {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GlClientRender::SetUp());
    GLCLN_FrameMeasurement = MSR_NewMeasurement(nullptr);
    ASSERT_NE(GLCLN_FrameMeasurement, nullptr);
    NVBUFFER_DynamicPool.FallbackCapacity = 64;
    ASSERT_EQ(NVBUFFER_Init(&NVBUFFER_DynamicPool, -1.0f), 1u);
    ASSERT_EQ(NVBUFFER_Init(&NVBUFFER_StaticPool, -1.0f), 1u);
  }
  void TearDown() override {
    NVBUFFER_Release(&NVBUFFER_DynamicPool);
    NVBUFFER_Release(&NVBUFFER_StaticPool);
    NVBUFFER_DynamicPool.FallbackCapacity = 0;
    NVBUFFER_CurrentBuffer = nullptr;
    MSR_DelMeasurement(GLCLN_FrameMeasurement);
    GLCLN_FrameMeasurement = nullptr;
    GlClientRender::TearDown();
  }
  // Appends n vertices whose first coordinate counts from the pool's count.
  static void Append(uint32_t n) {
    uint32_t first = 0;
    NVBufferVertex *place = nullptr;
    ASSERT_EQ(NVBUFFER_ReserveVertices(&NVBUFFER_DynamicPool, n, &first, &place), 1u);
    for (uint32_t k = 0; k < n; k++) place[k] = NVBufferVertex{{(float)(first + k), 1, 2, 1}, {0, 0, 1, 0}, {0, 0}, {0, 0}};
    ASSERT_EQ(NVBUFFER_CommitVertices(&NVBUFFER_DynamicPool, n), 1u);
  }
  static bool DrawHoldsCopy() {
    const NVBuffer &pool = NVBUFFER_DynamicPool;
    return std::memcmp(pool.DrawMemory, pool.SystemCopy, pool.VertexCount * sizeof(NVBufferVertex)) == 0;
  }
  static const void *VertexArray() {
    void *pointer = nullptr;
    glGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
    return pointer;
  }
};

TEST_F(GlClientRefresh, TheFirstFrameCopiesTheModifiersPoolOnce) {
  EXPECT_EQ(GLCLN_FrameRoutines.RefreshDynamicPool, NVBUFFER_Refresh);
  EXPECT_EQ(GLCLN_FrameRoutines.UpdateRadiosity, RADIOSITY_Update);
  EXPECT_EQ(GLCLN_FrameRoutines.UpdateSky, EARTHSKY_UpdateHandle);
  ASSERT_NO_FATAL_FAILURE(Append(5));
  std::memset(NVBUFFER_DynamicPool.DrawMemory, 0xCD, 5 * sizeof(NVBufferVertex));
  EXPECT_FALSE(DrawHoldsCopy());
  EXPECT_EQ(GLCLN_RenderFrame(), 1u);
  EXPECT_EQ(NVBUFFER_DynamicPool.Uploaded, 1u);
  EXPECT_TRUE(DrawHoldsCopy());
  EXPECT_EQ(NVBUFFER_CurrentBuffer, &NVBUFFER_DynamicPool);
  EXPECT_EQ(VertexArray(), NVBUFFER_DynamicPool.DrawMemory);
  // Later frames copy nothing.
  ((NVBufferVertex *)NVBUFFER_DynamicPool.DrawMemory)[0].Position[0] = 99.0f;
  for (int frame = 0; frame < 2; frame++) EXPECT_EQ(GLCLN_RenderFrame(), 1u);
  EXPECT_EQ(((NVBufferVertex *)NVBUFFER_DynamicPool.DrawMemory)[0].Position[0], 99.0f);

  // Empty at the first frame: marked copied, bound, and what is appended later is copied at once.
  ASSERT_EQ(NVBUFFER_Init(&NVBUFFER_DynamicPool, -1.0f), 1u);
  EXPECT_EQ(NVBUFFER_DynamicPool.Uploaded, 0u);
  NVBUFFER_CurrentBuffer = nullptr;
  EXPECT_EQ(GLCLN_RenderFrame(), 1u);
  EXPECT_EQ(NVBUFFER_DynamicPool.Uploaded, 1u);
  EXPECT_EQ(NVBUFFER_CurrentBuffer, &NVBUFFER_DynamicPool);
  ASSERT_NO_FATAL_FAILURE(Append(3));
  EXPECT_TRUE(DrawHoldsCopy());
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  EXPECT_EQ(capture.text(), "");
}

}  // namespace
}  // namespace display_test
