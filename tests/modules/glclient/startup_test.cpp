// The GL client's checks of the OpenGL implementation, its static lists around the clean-up and the frame driver, in-process without an output window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/memory/memory.h"
#include "modules/glclient/glclient.h"
#include "modules/isp/module_test.h"
#include "modules/measure/measure.h"

namespace {

// The message boxes the module showed, as "<type>|<text>".
std::vector<std::string> &Boxes() {
  static std::vector<std::string> boxes;
  return boxes;
}
void CatchBox(uint32_t type, const char *text) { Boxes().push_back(std::to_string(type) + "|" + text); }

class GlClientChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    Boxes().clear();
    GLCLN_SetMessageBox(CatchBox);
  }
  void TearDown() override { GLCLN_SetMessageBox(nullptr); }
};

// The version comparison splits at "." and reads each piece as a number, so a vendor text after
// a blank ends a piece and "1.10" is ten, not one; the refusal shows the critical box with both
// texts.
TEST_F(GlClientChecks, TheVersionIsComparedComponentByComponentAsNumbers) {
  const struct {
    const char *installed;
    uint32_t accepted;
  } cases[] = {
      {"1.1", 1},
      {"1.1.0", 1},
      {"1.2.1 Vendor 7", 1},
      {"1.10", 1},
      {"4.5 (Compatibility Profile) Mesa 22.3.6", 1},
      {"2", 1},
      {"1.0.3", 0},
      {"1", 0},
      {"0.9", 0},
      {"", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.installed);
    Boxes().clear();
    EXPECT_EQ(GLCLN_CheckVersionText("1.1", c.installed), c.accepted);
    EXPECT_EQ(Boxes().size(), c.accepted ? 0u : 1u);
  }
  Boxes().clear();
  EXPECT_EQ(GLCLN_CheckVersionText("1.1", "1.0.3"), 0u);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "3|The required version of OpenGL is not installed\n(required: 1.1, installed: 1.0.3)\n");
}

// An extension is there only under its whole name; a missing one shows the critical box.
TEST_F(GlClientChecks, AnExtensionCountsOnlyUnderItsWholeName) {
  const char *list = "GL_ARB_multitexture GL_X_none_longer GL_EXT_point_parameters";
  EXPECT_EQ(GLCLN_CheckExtensionIn(list, "GL_ARB_multitexture"), 1u);
  EXPECT_EQ(GLCLN_CheckExtensionIn(list, "GL_EXT_point_parameters"), 1u);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(GLCLN_CheckExtensionIn(list, "GL_X_none"), 0u);
  EXPECT_EQ(GLCLN_CheckExtensionIn(list, "GL_ARB_multi"), 0u);
  // Without a rendering context nothing is supported.
  EXPECT_EQ(GLCLN_CheckExtension("GL_X_none"), 0u);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"3|The required OpenGL extension GL_X_none is not available.\n",
                                               "3|The required OpenGL extension GL_ARB_multi is not available.\n",
                                               "3|The required OpenGL extension GL_X_none is not available.\n"}));
}

// The radiosity accumulation adds C × s × (−t) ÷ |d|⁴ only where the emitter faces the vertex
// and the vertex faces the emitter.
TEST(GlClientRadiosity, TheAccumulationAddsTheFormFactorOfFacingPairsOnly) {
  const float colour[3] = {1, 2, 4};
  const float emitterNormal[3] = {0, 0, 1}, emitterPosition[3] = {0, 0, 0};
  // Vertex 0 at (0, 0, 2) facing down (accepted: s = 2, t = -2, |d|^4 = 16, factor 0.25);
  // vertex 1 behind the emitter; vertex 2 facing away.
  const float positions[12] = {0, 0, 2, 0, 0, 0, -2, 0, 0, 0, 2, 0};
  const float normals[12] = {0, 0, -1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
  float out[12] = {1, 1, 1, 7, 1, 1, 1, 7, 1, 1, 1, 7};
  GLCLN_AccumulateRadiosity(colour, out, positions, normals, emitterNormal, emitterPosition, 3);
  const float expected[12] = {1.25f, 1.5f, 2.0f, 7, 1, 1, 1, 7, 1, 1, 1, 7};
  for (int i = 0; i < 12; i++) EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
}

// The lists and the texture path are released by the clean-up, which frees every byte they took;
// a start-up after it finds them empty. Nothing of them is left for the exit of the process.
TEST(GlClientLists, TheCleanupReleasesTheListsAndAStartFindsThemEmpty) {
  FILE_Startup();
  ERR_Startup();
  const uint32_t before = MEM_GetCurrentBytes();
  ASSERT_EQ(GLCLN_InitialiseStaticData(), 1u);
  ASSERT_NE(BITMAP_TexturePath, nullptr);
  EXPECT_STREQ(BITMAP_TexturePath, "");
  for (uint32_t i = 0; i < GLCLN_ObjectListCount; i++)
    for (uint32_t handle = 1; handle <= 3; handle++) ASSERT_EQ(GLCLN_GetObjectList(i)->Append(handle), 1u);
  EXPECT_EQ(CAMERA_List.Count, 3u);
  EXPECT_EQ(BITMAP_PendingList.Count, 3u);
  EXPECT_EQ(GLCLN_Cleanup(), 1u);
  for (uint32_t i = 0; i < GLCLN_ObjectListCount; i++) {
    EXPECT_EQ(GLCLN_GetObjectList(i)->Count, 0u) << i;
    EXPECT_EQ(GLCLN_GetObjectList(i)->Data, nullptr) << i;
  }
  EXPECT_EQ(BITMAP_TexturePath, nullptr);
  EXPECT_EQ(MEM_GetCurrentBytes(), before);
  // The static-data list holds the 23 lists and the texture path, in the order of the lists.
  uint32_t records = 0;
  for (GLCLN_StaticDataRecord *r = GLCLN_GetStaticDataList(); r; r = r->Next, records++) {
    if (records < 23) {
      EXPECT_EQ(r->Data, GLCLN_GetObjectList(records)) << records;
    }
  }
  EXPECT_EQ(records, 24u);
  ERR_Cleanup();
  FILE_Cleanup();
}

// The frame driver with the language and the measurements up.
class GlClientFrame : public isp_module::IspModuleTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(IspModuleTest::SetUp());
    GLCLN_FrameMeasurement = MSR_NewMeasurement(nullptr);
    ASSERT_NE(GLCLN_FrameMeasurement, nullptr);
    MSR_MeasurementName(GLCLN_FrameMeasurement, "Graphic Client");
    ASSERT_EQ(GLCLN_InitialiseStaticData(), 1u);
    Calls().clear();
  }
  void TearDown() override {
    GLCLN_FrameRoutines = {};
    GLCLN_ReleaseStaticData();
    GLCLN_ReleaseStaticList(&BITMAP_PendingList);
    MSR_DelMeasurement(GLCLN_FrameMeasurement);
    GLCLN_FrameMeasurement = nullptr;
    IspModuleTest::TearDown();
  }
  static std::vector<std::string> &Calls() {
    static std::vector<std::string> calls;
    return calls;
  }
};

// The routines run in the frame's order, each list in list order, the faces they report summed
// into the epilog; an empty entry is skipped; a frame asked for inside a frame does nothing and
// answers 1.
TEST_F(GlClientFrame, RoutinesRunInOrderTheirFacesAreCountedAndAFrameDoesNotNest) {
  static uint32_t nested = 99;
  GLCLN_FrameRoutines.LoadPendingTextures = [] {
    Calls().push_back("textures");
    nested = GLCLN_RenderFrame();
    return 1u;
  };
  GLCLN_FrameRoutines.UploadPool = [](NVBuffer *pool) {
    Calls().push_back(pool == &NVBUFFER_StaticPool ? "static pool" : "?");
    return 1u;
  };
  GLCLN_FrameRoutines.UpdateSky = [](uint32_t sky) {
    Calls().push_back("sky " + std::to_string(sky));
    return 0u;
  };
  GLCLN_FrameRoutines.RenderScreen = [](uint32_t screen) {
    Calls().push_back("screen " + std::to_string(screen));
    GLCLN_FaceCount += screen * 10;
    return 1u;
  };
  ASSERT_EQ(EARTHSKY_List.Append(7), 1u);
  ASSERT_EQ(SCREEN_RenderList.Append(2), 1u);
  ASSERT_EQ(SCREEN_RenderList.Append(1), 1u);
  EXPECT_EQ(GLCLN_RenderFrame(), 1u);
  EXPECT_EQ(nested, 1u);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"textures", "static pool", "sky 7", "screen 2", "screen 1"}));
  EXPECT_EQ(GLCLN_FaceCount, 30u);
  // The next frame starts its count again; with nothing drawn the count is 0.
  SCREEN_RenderList.Release();
  NVBUFFER_StaticPool.Uploaded = 1;
  Calls().clear();
  EXPECT_EQ(GLCLN_Update(), 1u);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"textures", "sky 7"}));
  EXPECT_EQ(GLCLN_FaceCount, 0u);
  NVBUFFER_StaticPool.Uploaded = 0;
}

// The clean-up deletes "Radiosity" as well as "Graphic Client", so a start-up after it makes one
// of each again and the report lists each once.
TEST_F(GlClientFrame, TheCleanupDeletesBothMeasurements) {
  static uint64_t now = 1ull << 62;
  MSR_SetTimeSource([](uint64_t *stamp) {
    *stamp = now;
    return 1u;
  });
  for (int cycle = 0; cycle < 2; cycle++) {
    if (!GLCLN_FrameMeasurement) {
      GLCLN_FrameMeasurement = MSR_NewMeasurement(nullptr);
      MSR_MeasurementName(GLCLN_FrameMeasurement, "Graphic Client");
    }
    GLCLN_RadiosityMeasurement = MSR_NewMeasurement(GLCLN_FrameMeasurement);
    MSR_MeasurementName(GLCLN_RadiosityMeasurement, "Radiosity");
    if (cycle == 0) {
      EXPECT_EQ(GLCLN_Cleanup(), 1u);
      EXPECT_EQ(GLCLN_FrameMeasurement, nullptr);
      EXPECT_EQ(GLCLN_RadiosityMeasurement, nullptr);
    }
  }
  EXPECT_EQ(GLCLN_RenderFrame(), 1u);
  now += 2000000;
  MSR_Update();
  char *text = MSR_GetMeasurementResult();
  const std::string report = text ? text : "";
  if (text) MEM_FreeMem(&text);
  size_t radiosity = 0;
  for (size_t at = report.find("Radiosity: "); at != std::string::npos; at = report.find("Radiosity: ", at + 1))
    radiosity++;
  EXPECT_EQ(radiosity, 1u) << report;
  EXPECT_NE(report.find("Graphic Client: "), std::string::npos) << report;
  EXPECT_NE(report.find("   (0 Faces)\nRadiosity: "), std::string::npos) << report;
  MSR_DelMeasurement(GLCLN_RadiosityMeasurement);
  GLCLN_RadiosityMeasurement = nullptr;
  MSR_SetTimeSource(nullptr);
}

}  // namespace
