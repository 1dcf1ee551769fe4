// The scene render pass on SDL's offscreen driver, with the GL client's classes over a scene of this machine: the clears, the fog, the state it leaves, the cut-depth reset, the view-cone test, and the target screens with their viewports and their list.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "kernel/memory/memory.h"
#include "kernel/sysinfo/sysinfo.h"
#include "kernel/string/string.h"
#include "modules/glclient/glclient.h"
#include "modules/glclient/levels.h"
#include "modules/glclient/render.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/transfer/transfer.h"
#include "modules/opengl/display_test.h"
#include "modules/opengl/extensions.h"
#include "modules/glclient/gl_scene_test.h"
#include "modules/objsys/update/update.h"
#include "modules/vr/classes/material/gl/gl.h"
#include "modules/vr/classes/prs/camera/screen/gl/gl.h"
#include "modules/vr/classes/prs/object/gl/gl.h"
#include "support/temp_dir.h"

namespace display_test {
namespace {


// The target's two flags choose what is cleared first, with the camera's BgColor; the pass leaves
// blending on, depth test and lighting off, texture unit 0 active and on and the other units off,
// and the camera's perspective.
TEST_F(GlClientRender, TheTargetChoosesTheClearsAndThePassLeavesItsState) {
  Server("C", "SetBgColor[{1.0, 0.0, 0.0, 1.0}]");
  GFX_LoadExtensions();
  ASSERT_NE(GFX_Extensions.glActiveTextureARB, nullptr);
  const uint32_t units = NVBUFFER_TextureUnitCount;
  NVBUFFER_TextureUnitCount = 4;
  for (GLenum unit = 0; unit < 4; unit++) {
    GFX_Extensions.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
    glEnable(GL_TEXTURE_2D);
  }
  const struct {
    uint8_t colour, depth;
    uint32_t rgb;
    float z;
  } cases[] = {{1, 1, 0xFF0000, 1.0f}, {1, 0, 0xFF0000, 0.5f}, {0, 1, 0x00FF00, 1.0f}, {0, 0, 0x00FF00, 0.5f}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.colour) + " " + std::to_string(c.depth));
    Fill();
    GLCLN_RenderTarget target = Target(c.colour, c.depth);
    ASSERT_EQ(CAMERA_RenderScene(camera, &target), 1u);
    EXPECT_EQ(Colour(10, 10), c.rgb);
    EXPECT_NEAR(Depth(10, 10), c.z, 1e-3f);
  }
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
  EXPECT_EQ(active, GL_TEXTURE0_ARB);
  for (GLenum unit = 1; unit < 4; unit++) {
    GFX_Extensions.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << unit;
  }
  GFX_Extensions.glActiveTextureARB(GL_TEXTURE0_ARB);
  NVBUFFER_TextureUnitCount = units;
  GLint source = 0, destination = 0;
  glGetIntegerv(GL_BLEND_SRC, &source);
  glGetIntegerv(GL_BLEND_DST, &destination);
  EXPECT_EQ(source, GL_SRC_ALPHA);
  EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);
  // gluPerspective(45 degrees, 4 : 3, Near 1, Far 10): f = 1 / tan(22.5 degrees).
  double projection[16];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  const double f = 1.0 / std::tan(22.5 * M_PI / 180.0);
  EXPECT_NEAR(projection[0], f / (4.0 / 3.0), 1e-5);
  EXPECT_NEAR(projection[5], f, 1e-5);
  EXPECT_NEAR(projection[10], (10.0 + 1.0) / (1.0 - 10.0), 1e-5);
  EXPECT_NEAR(projection[14], 2.0 * 10.0 * 1.0 / (1.0 - 10.0), 1e-5);
  EXPECT_EQ(capture.text(), "");
}

// Fog by FogMode: linear from FogNear to FogFar, exponential with the half distance, squared,
// and a mode of no equation keeps the one before; Fogging clear turns it off.
TEST_F(GlClientRender, FogFollowsTheCamerasMode) {
  Server("C", "SetFogFar[20.0]; SetFogHalfDist[10.0]");
  const struct {
    uint32_t mode;
    GLint equation;
    float density;
  } cases[] = {{1, GL_EXP, (float)(std::log(2.0) / 10.0)},
               {2, GL_EXP2, (float)(std::sqrt(std::log(2.0)) / 10.0)},
               {3, GL_EXP2, (float)(std::sqrt(std::log(2.0)) / 10.0)},
               {0, GL_LINEAR, -1.0f}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mode);
    Server("C", ("SetFogMode[" + std::to_string(c.mode) + "]").c_str());
    GLCLN_RenderTarget target = Target(1, 1);
    CAMERA_RenderScene(camera, &target);
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    GLint equation = 0;
    glGetIntegerv(GL_FOG_MODE, &equation);
    EXPECT_EQ(equation, c.equation);
    GLfloat value = 0;
    if (c.density >= 0.0f) {
      glGetFloatv(GL_FOG_DENSITY, &value);
      EXPECT_NEAR(value, c.density, 1e-6f);
      // The fog factor e^-(density z) is one half at the half distance.
      if (c.mode == 1) {
        EXPECT_NEAR(std::exp(-value * 10.0f), 0.5f, 1e-5f);
      }
    } else {
      glGetFloatv(GL_FOG_START, &value);
      EXPECT_FLOAT_EQ(value, 10.0f);  // FogNear is the half distance's stored value
      glGetFloatv(GL_FOG_END, &value);
      EXPECT_FLOAT_EQ(value, 20.0f);
    }
  }
  Server("C", "SetFogging[False]");
  GLCLN_RenderTarget target = Target(1, 1);
  CAMERA_RenderScene(camera, &target);
  EXPECT_FALSE(glIsEnabled(GL_FOG));
}

// Where the stencil holds 1 the depth becomes the far value; the stencil is 0 everywhere after.
TEST_F(GlClientRender, TheCutResetFarsTheDepthOfTheOpeningsAndClearsTheStencil) {
  GLint stencilBits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
  if (stencilBits == 0) GTEST_SKIP() << "no stencil bits";
  Fill();
  glClearStencil(0);
  glClear(GL_STENCIL_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 100, 100);
  glClearStencil(1);
  glClear(GL_STENCIL_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  glClearStencil(0);
  ASSERT_EQ(CUT_ResetDepth(), 1u);
  EXPECT_NEAR(Depth(50, 50), 1.0f, 1e-4f);
  EXPECT_NEAR(Depth(200, 200), 0.5f, 1e-4f);
  EXPECT_EQ(Colour(200, 200), 0x00FF00u);
  EXPECT_EQ(Stencil(50, 50), 0);
  EXPECT_EQ(Stencil(200, 200), 0);
}

// The view-cone test of the mesh for a camera at the origin looking down -z: FOV 45 degrees at
// 4 : 3 opens 30 degrees to each side.
TEST_F(GlClientRender, TheViewConeTestDropsWhatTheCameraCannotSee) {
  GLCLN_RenderTarget target = Target(1, 1);
  GLCLN_RenderView view{};
  view.FOV = (float)(45.0 * M_PI / 180.0);
  view.Far = 10.0f;
  view.VisibleGroup = 0xFFFFFFFFu;
  view.ViewDirection[2] = -1.0f;
  view.Target = &target;
  ObjectGlClientClass_Record *record = (ObjectGlClientClass_Record *)mesh;
  const struct {
    const char *what;
    float x, z, radius;
    uint32_t groups, visible;
    bool culled, drawn;
  } cases[] = {
      {"29 degrees off the axis", (float)std::tan(29.0 * M_PI / 180.0) * 5.0f, -5.0f, 0.0f, 1, ~0u, false, true},
      {"31 degrees off the axis", (float)std::tan(31.0 * M_PI / 180.0) * 5.0f, -5.0f, 0.0f, 1, ~0u, false, false},
      {"behind, its sphere round the camera", 0.0f, 1.0f, 2.0f, 1, ~0u, false, true},
      {"beyond the far plane", 0.0f, -12.0f, 1.0f, 1, ~0u, false, false},
      {"reaching back over the far plane", 0.0f, -10.5f, 1.0f, 1, ~0u, false, true},
      {"an infinite radius behind", 0.0f, 50.0f, INFINITY, 1, ~0u, false, true},
      {"culled", 0.0f, -5.0f, 0.0f, 1, ~0u, true, false},
      {"group 1 for a camera of groups 2 and 3", 0.0f, -5.0f, 0.0f, 1, 0x6, false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Server("M", ("SetPosition[{" + std::to_string(c.x) + ", 0.0, " + std::to_string(c.z) + "}]; SetCulling[" +
                 (c.culled ? "True" : "False") + "]")
                    .c_str());
    record->Radius = c.radius;
    record->VisibilityGroup = c.groups;
    view.VisibleGroup = c.visible;
    float world[16];
    const float distance = OBJECT_ViewConeTest(mesh, world, &view);
    if (c.drawn) {
      EXPECT_NEAR(distance, c.x * c.x + c.z * c.z, 1e-3f);
    } else {
      EXPECT_EQ(distance, -1.0f);
    }
  }
}

// A screen draws its camera into its viewport: three screens of this machine in one frame, the
// last clearing nothing, show a red quarter over a blue window.
TEST_F(GlClientRender, ScreensDrawTheirCamerasIntoTheirViewports) {
  ASSERT_EQ(mode.width, 800);
  ASSERT_EQ(mode.height, 600);
  for (const char *line : {"~/Vr/Server/E/Graphics/AddObject Blue CameraServerClass;",
                           "~/Vr/Server/E/Graphics/Blue/AddObject S TargetScreenServerClass;",
                           "~/Vr/Server/E/Graphics/C/AddObject S TargetScreenServerClass;",
                           "~/Vr/Server/E/Graphics/C/AddObject Last TargetScreenServerClass;",
                           "~/Vr/Server/E/Graphics/C/AddObject Elsewhere TargetScreenServerClass;"})
    ASSERT_EQ(Shell(line), 1u) << line;
  Server("Blue", "SetBgColor[{0.0, 0.0, 1.0, 1.0}]");
  Server("C", "SetBgColor[{1.0, 0.0, 0.0, 1.0}]");
  Server("Blue/S", "SetSwapBuffers[False]; SetMachineName[\"Here\"]");
  Server("C/S", "SetSwapBuffers[False]; SetMachineName[\"Here\"]; SetMachineName[\"Here\"]");
  Server("C/Last", "SetSwapBuffers[False]; SetClearColor[False]; SetClearDepth[False]; SetMachineName[\"Here\"]");
  Server("C/Elsewhere", "SetMachineName[\"There\"]");
  // Each screen of this machine is listed once, in the order they named it.
  ASSERT_EQ(SCREEN_RenderList.Count, 3u);
  EXPECT_EQ(SCREEN_RenderList.Data[0], Object("~/Vr/Client/E/Graphics/Blue/S")->handle);
  EXPECT_EQ(SCREEN_RenderList.Data[1], Object("~/Vr/Client/E/Graphics/C/S")->handle);
  EXPECT_EQ(Eval("SetOrigin[{0.5, 0.0}]; SetSize[{0.5, 0.5}]", Id("~/Vr/Client/E/Graphics/C/S")), "List[0.500000,0.500000]");
  GLCLN_RenderFrame();
  // Red exactly over x 400-799, y 0-299.
  for (const auto &p : std::vector<std::pair<int, int>>{{400, 0}, {799, 299}, {600, 150}})
    EXPECT_EQ(Colour(p.first, p.second), 0xFF0000u) << p.first << "," << p.second;
  for (const auto &p : std::vector<std::pair<int, int>>{{399, 0}, {400, 300}, {0, 599}, {799, 599}})
    EXPECT_EQ(Colour(p.first, p.second), 0x0000FFu) << p.first << "," << p.second;

  // The last screen, recording to a path a script of this machine may name, records what the two
  // before it left: red exactly over x 400-799, y 0-299, blue elsewhere.
  TempDir shots("glclient_screens");
  ASSERT_TRUE(shots.Made());
  Server("C/Last", ("SetSwapBuffers[True]; SetFileName[\"" + shots.Path("last") + "\"]; SetStreamToFile[True]").c_str());
  ASSERT_EQ(((TargetScreenGlClientClass_Record *)Object("~/Vr/Client/E/Graphics/C/Last"))->Recording.Recording, 1u)
      << capture.text();
  GLCLN_RenderFrame();
  std::ifstream file(shots / "last_000000.tga", std::ios::binary);
  const std::string frame((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_EQ(frame.size(), 18u + 3u * 800u * 600u);
  uint32_t wrong = 0;
  for (uint32_t y = 0; y < 600; y++)
    for (uint32_t x = 0; x < 800; x++) {
      const char *bgr = frame.data() + 18 + 3 * (y * 800 + x);
      const bool red = x >= 400 && y < 300;
      wrong += std::string(bgr, 3) != (red ? std::string("\0\0\xff", 3) : std::string("\xff\0\0", 3));
    }
  EXPECT_EQ(wrong, 0u);

  // Every viewport value is truncated toward zero; the aspect is the rectangle's on the display,
  // the mode's physical proportion (4 : 3 up to the desktop's size in whole millimetres), not
  // that of its 266 x 199 pixels.
  Eval("SetOrigin[{0.25, 0.25}]; SetSize[{0.333, 0.333}]", Id("~/Vr/Client/E/Graphics/C/S"));
  SCREEN_Render(Object("~/Vr/Client/E/Graphics/C/S"));
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{200, 150, 266, 199}));
  double projection[16];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  EXPECT_NEAR(mode.sizeX / mode.sizeY, 4.0 / 3.0, 0.005);
  EXPECT_NEAR(projection[5] / projection[0], mode.sizeX / mode.sizeY, 1e-6);

  // A screen leaves the list with its clean-up.
  Shell("~/Vr/Server/E/Graphics/C/DelObject S;");
  EXPECT_EQ(SCREEN_RenderList.Count, 2u);
  // Another machine's screen renamed to this machine's name joins the list, once.
  Server("C/Elsewhere", "SetMachineName[\"Here\"]; SetMachineName[\"Here\"]");
  EXPECT_EQ(Entries(SCREEN_RenderList, Object("~/Vr/Client/E/Graphics/C/Elsewhere")->handle), 1u);
  EXPECT_EQ(SCREEN_RenderList.Count, 3u);
}

// A recording whose frame buffer cannot be had (empty, or past what a block holds) does not start,
// says why, and reads as not asked for; the engine goes on.
TEST_F(GlClientRender, ARecordingWithoutItsFrameBufferDoesNotStart) {
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/C/AddObject S TargetScreenServerClass;"), 1u);
  TempDir work("glclient_nobuffer", TempDir::Enter);
  const struct {
    const char *size, *printed;
  } cases[] = {{"{0.0, 1.0}", "Recording refused: the recorded rectangle is empty.\n"},
               {"{100.0, 100.0}", "Recording refused: no frame buffer of 14400000000 bytes.\n"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.size);
    capture.clear();
    Eval(("SetSize[" + std::string(c.size) + "]").c_str(), Id("~/Vr/Client/E/Graphics/C/S"));
    Server("C/S", "SetStreamToFile[True]");
    EXPECT_EQ(((TargetScreenGlClientClass_Record *)Object("~/Vr/Client/E/Graphics/C/S"))->Recording.Recording, 0u);
    EXPECT_EQ(Server("C/S", "GetStreamToFile[]"), "False");
    EXPECT_TRUE(capture.contains(c.printed)) << capture.text();
  }
  EXPECT_FALSE(std::filesystem::exists(work / "capture.ifl"));
}

uint32_t SendNowhere(OBJSYS_MethodBlock *, OBJSYS_ObjectIdClass *, uint32_t) { return 1; }
uint32_t AdjustNothing(OBJSYS_ObjectIdClass *, OBJSYS_ObjectIdClass *) { return 1; }

// A screen of another machine's server records only below the working directory: its file name
// must be a relative path without ".."; a refused recording reads as not asked for.
TEST_F(GlClientRender, ARecordingThatAnotherMachineAsksForStaysBelowTheWorkingDirectory) {
  OBJSYS_TransferDriverRecord driver{};
  std::strcpy(driver.name, "Nowhere");
  driver.driverId = 1;
  driver.SendMethodBlock = SendNowhere;
  driver.AdjustObjectId = AdjustNothing;
  OBJSYS_TransferDriverRecord datagrams = driver;
  datagrams.channel = 1;
  ASSERT_EQ(OBJSYS_InstallTransferDriver(&driver) && OBJSYS_InstallTransferDriver(&datagrams), 1u);
  OBJSYS_ObjectIdClass entity = Id("~/Vr/Server/E"), server = OBJSYS_InitObjectIdParts(1, 10u | (5u << 24), 0, 77);
  OBJSYS_ObjectRecord *root = Object("~/Vr/Client");
  ASSERT_EQ(OBJSYS_CallLocalClassStringMethod(root, &entity, root->classRecord, "AddObject", "G GlClientClass", 0, 0),
            1u);
  OBJSYS_ObjectRecord *gl = Object("~/Vr/Client/G");
  ASSERT_EQ(OBJSYS_CallLocalClassStringMethod(gl, &server, gl->classRecord, "AddObject", "T TargetScreenClientClass",
                                              0, 0),
            1u);
  OBJSYS_ObjectRecord *screen = Object("~/Vr/Client/G/T");
  ASSERT_NE(screen, nullptr) << capture.text();
  const std::filesystem::path home = std::filesystem::current_path();
  const std::filesystem::path work = std::filesystem::temp_directory_path() / ("glclient_render_" + std::to_string(getpid()));
  std::filesystem::create_directories(work);
  std::filesystem::current_path(work);
  const struct {
    const char *name;
    bool records;
  } cases[] = {{"../up", false}, {"/tmp/abs", false}, {"deep/../../up", false}, {"run", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TargetScreenInterfaceData block{};
    block.ClearDepth = block.ClearColor = block.SwapBuffers = 1;
    block.StreamToFile = 1;
    block.WriteFrames = 1;
    std::strcpy(block.FileName, c.name);
    block.FrameRate[0] = 25;
    block.FrameRate[1] = 1;
    std::vector<uint8_t> bytes((size_t)OBJSYS_BlockHeaderSize + (size_t)VR_ShortNameSize + sizeof(block));
    OBJSYS_MethodBlock *update = (OBJSYS_MethodBlock *)bytes.data();
    OBJSYS_InitBlock(update, "UpdateAllData", (uint32_t)bytes.size(), 0, 0, OBJSYS_LevelSystem);
    std::memcpy(OBJSYS_GetBlockPayload(update), "TargetScreen", 12);
    std::memcpy(OBJSYS_GetBlockPayload(update) + VR_ShortNameSize, &block, sizeof(block));
    capture.clear();
    EXPECT_EQ(OBJSYS_CallLocalClassMethod(screen, &server, screen->classRecord, update), 1u);
    const TargetScreenGlClientClass_Record *record = (const TargetScreenGlClientClass_Record *)screen;
    EXPECT_EQ(record->Recording.Recording, c.records ? 1u : 0u) << capture.text();
    EXPECT_EQ(GLCLN_Block<TargetScreenInterfaceData>(screen, TargetScreenGlLevel)->StreamToFile, c.records ? 1 : 0);
    EXPECT_EQ(capture.contains("must be a relative path without \"..\".\n"), !c.records) << capture.text();
  }
  EXPECT_TRUE(std::filesystem::exists(work / "run.ifl"));
  Shell("~/Vr/Client/DelObject G;");
  std::filesystem::current_path(home);
  std::filesystem::remove_all(work);
  OBJSYS_RemoveTransferDriver(&driver);
  OBJSYS_RemoveTransferDriver(&datagrams);
}

// A material's passes are its children in order; a link names its target and tells its parent;
// a map stage compiles its pass's state into its display list.
TEST_F(GlClientRender, MaterialsLinksAndMapStagesMakeThePasses) {
  for (const char *line :
       {"~/Vr/Server/E/Graphics/AddObject Mat MaterialServerClass;", "~/Vr/Server/E/Graphics/Mat/AddObject S1 MapStageServerClass;",
        "~/Vr/Server/E/Graphics/Mat/AddObject S2 MapStageServerClass;",
        "~/Vr/Server/E/Graphics/Mat/AddObject S3 MapStageServerClass;", "~/Vr/Server/E/Graphics/M/AddObject L LinkServerClass;"})
    ASSERT_EQ(Shell(line), 1u) << line;
  OBJSYS_ObjectRecord *material = Object("~/Vr/Client/E/Graphics/Mat");
  ASSERT_EQ(MATERIAL_StageCount(material), 3u);
  for (uint32_t pass = 0; pass < 3; pass++)
    EXPECT_EQ(MATERIAL_GetStage(material, pass),
              Object(("~/Vr/Client/E/Graphics/Mat/S" + std::to_string(pass + 1)).c_str()));
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/Mat/DelObject S2;"), 1u);
  ASSERT_EQ(MATERIAL_StageCount(material), 2u);
  EXPECT_EQ(MATERIAL_GetStage(material, 1), Object("~/Vr/Client/E/Graphics/Mat/S3"));
  EXPECT_EQ(MATERIAL_GetStage(material, 2), nullptr);

  // The link's target, resolved from the link itself, becomes the mesh's material.
  Server("M/L", "SetTarget[\"../../Mat\"]");
  ASSERT_EQ(OBJECT_MaterialCount(mesh), 1u);
  EXPECT_EQ(OBJECT_GetMaterial(mesh, 0, "MaterialGlClientClass"), material);
  capture.clear();
  Server("M/L", "SetTarget[\"../../Nowhere\"]");
  EXPECT_TRUE(capture.contains("LINK_TargetUpdate, Failed to find object ../../Nowhere.\n")) << capture.text();
  EXPECT_EQ(OBJECT_GetMaterial(mesh, 0, "MaterialGlClientClass"), nullptr);

  // The stage's list: blending, depth writes and the alpha test by Operation; ZRead the depth test.
  OBJSYS_ObjectRecord *stage = Object("~/Vr/Client/E/Graphics/Mat/S1");
  const MapStageGlClientClass_Record *record = (const MapStageGlClientClass_Record *)stage;
  ASSERT_NE(record->DisplayList, 0u);
  const struct {
    uint32_t operation;
    const char *zWrite, *zRead;
    bool blend;
    GLint source, destination;
    GLboolean depthMask, depthTest, alphaTest;
    GLint alphaFunc;
    float alphaRef;
  } cases[] = {
      {0, "True", "True", false, -1, -1, GL_TRUE, GL_TRUE, GL_FALSE, -1, 0.0f},
      {1, "False", "True", true, GL_DST_COLOR, GL_SRC_COLOR, GL_FALSE, GL_TRUE, GL_TRUE, GL_GREATER, 0.0f},
      {2, "True", "True", true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_TRUE, GL_TRUE, GL_TRUE, GL_GREATER, 0.0f},
      {3, "False", "False", true, GL_ONE, GL_ONE, GL_FALSE, GL_FALSE, GL_TRUE, GL_GREATER, 0.0f},
      {4, "False", "True", false, -1, -1, GL_TRUE, GL_TRUE, GL_TRUE, GL_EQUAL, 1.0f},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.operation);
    Eval((std::string("SetZWrite[") + c.zWrite + "]; SetZRead[" + c.zRead + "]").c_str(),
         Id("~/Vr/Client/E/Graphics/Mat/S1"));
    Server("Mat/S1", ("SetOperation[" + std::to_string(c.operation) + "]").c_str());
    glDisable(GL_BLEND);
    glEnable(GL_ALPHA_TEST);
    glCallList(record->DisplayList);
    EXPECT_EQ(glIsEnabled(GL_BLEND), c.blend);
    if (c.blend) {
      GLint source = 0, destination = 0;
      glGetIntegerv(GL_BLEND_SRC, &source);
      glGetIntegerv(GL_BLEND_DST, &destination);
      EXPECT_EQ(source, c.source);
      EXPECT_EQ(destination, c.destination);
    }
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, c.depthMask);
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), c.depthTest);
    EXPECT_EQ(glIsEnabled(GL_ALPHA_TEST), c.alphaTest);
    if (c.alphaTest) {
      GLint function = 0;
      GLfloat reference = -1.0f;
      glGetIntegerv(GL_ALPHA_TEST_FUNC, &function);
      glGetFloatv(GL_ALPHA_TEST_REF, &reference);
      EXPECT_EQ(function, c.alphaFunc);
      EXPECT_FLOAT_EQ(reference, c.alphaRef);
    }
  }
  // An operation of no table leaves blending as it was.
  Server("Mat/S1", "SetOperation[7]");
  glEnable(GL_BLEND);
  glCallList(record->DisplayList);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));

  // ZWrite set on another thread compiles on the frame thread while the setter waits.
  Server("Mat/S1", "SetOperation[3]");
  std::atomic<bool> done{false};
  std::string answer;
  std::thread peer([&] {
    answer = Eval("SetZWrite[True]", Id("~/Vr/Client/E/Graphics/Mat/S1"));
    done = true;
  });
  while (!done) {
    OBJSYS_UpdateBase();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  peer.join();
  EXPECT_EQ(answer, "True");
  glDepthMask(GL_FALSE);
  glCallList(record->DisplayList);
  GLboolean mask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_EQ(mask, GL_TRUE);
  EXPECT_EQ(capture.text().find("Error"), std::string::npos) << capture.text();
}

}  // namespace
}  // namespace display_test
