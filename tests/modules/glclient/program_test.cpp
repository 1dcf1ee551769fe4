// The whole program on the shipped default project with the GL client, headless on SDL's offscreen driver: its start-up after the display, its settings and option classes, the measurement report, a restart, the frame message files, and a machine without OpenGL.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/avi/avi.h"
#include "support/program_run.h"

namespace {

class GlClientProgram : public ProgramRun {
 protected:
  GlClientProgram() : ProgramRun("glclient_program_test", "MSGFILE_CYCLE") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramRun::SetUp());
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    CopyDefaultProject();
  }
  static std::string Shown(const std::string &text) { return "\n " + text + "\n"; }
  // The lines of a text, each without its line feed: the file names of a recording's list.
  static std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(text.substr(at, end - at));
    return lines;
  }
  // Lines that make the options object O print the measurement report once it shows the GL
  // client's epilog, then stop the engine.
  static std::string ReportOnce() {
    return "~/AddObject O IspOptionsClass;\n"
           "~/O/ConEvaluate UpdateFunction = Function[If[StringPosition[GetMeasurementResult[], \"Faces\"] =!= {}, "
           "CompoundExpression[Print[GetMeasurementResult[]], SetDoUpdate[False], "
           "CallMethod[GetObject[\"~/Kernel\"], \"Exit\"]]]];\n"
           "~/O/ConEvaluate SetDoUpdate[True];\n";
  }
  // The lines that build a scene on this machine: the entity "Scene" with its Graphics node and the
  // camera "Cam" (with the lines given for it), mirrored below ~/Vr/Client by GL clients.
  static std::string Scene(const std::string &camera = "") {
    return "~/Vr/Server/AddObject Scene EntityServerClass;\n"
           "~/Vr/Server/Scene/AddObject Graphics GraphicsServerClass;\n"
           "~/Vr/Server/Scene/Graphics/AddObject Cam CameraServerClass;\n" +
           camera +
           "~/Vr/Client/ClassUsage Graphics Gl;\n"
           "~/Vr/Client/Connect ~/Vr/Server;\n";
  }
  // The distinct first family names that fontconfig lists.
  static size_t FontFamilies() {
    std::set<std::string> families;
    if (std::FILE *list = popen("fc-list : family", "r")) {
      char line[1024];
      while (std::fgets(line, sizeof line, list)) {
        std::string family(line);
        family = family.substr(0, family.find_first_of(",\n"));
        if (!family.empty()) families.insert(family);
      }
      pclose(list);
    }
    return families.size();
  }
};

// The GL client starts after the display, opens the output window and stops before the display;
// its settings answer from the global context and from its option objects.
TEST_F(GlClientProgram, StartsAfterTheDisplayAndAnswersItsSettings) {
  Write("cycle1.msg",
        "~/Isp/ConEvaluate {Length[FontList], GetDepthBits[], GetTextureTriLinear[], GetTextureCompress[]};\n"
        "~/AddObject T1 TexturesOptionsClass;\n"
        "~/AddObject T2 TexturesOptionsClass;\n"
        "~/T1/ConEvaluate SetPath[\"textures/\"];\n"
        "~/T2/ConEvaluate {GetPath[], GetLoadOnDemand[]};\n"
        "~/AddObject R RadiosityOptionsClass;\n"
        "~/R/ConEvaluate {GetFilmExposure[], GetUpdatePeriod[], GetFilmDynamicRange[]};\n"
        "~/R/ConEvaluate SetFilmExposure[Linear];\n"
        "~/R/ConEvaluate GetFilmExposure[];\n"
        "~/R/ConEvaluate SetFilmExposure[\"Linear\"];\n"
        "~/R/ConEvaluate SetFilmExposure[Exponential];\n"
        "~/R/ConEvaluate SetFilmExposure[];\n"
        "~/R/ConEvaluate GetFilmExposure[];\n"
        "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  const std::string fonts = std::to_string(FontFamilies());
  EXPECT_TRUE(InOrder({"[opengl] startup ...\n", "[glclient] startup ...\n", "Outputwindow \"Graphics\" opened\n",
                       Shown("List[" + fonts + ",24,False,False]"), Shown("List[\"textures/\",True]"),
                       Shown("List[Logarithmic,1,1000.000000]"), Shown("Linear"),
                       "ISP_GetFilmExposure, Atomic symbol expected.\n",
                       "ISP_GetFilmExposure, Invalid film exposure mode.\n",
                       "SetFilmExposure, Wrong number of arguments. (1 expected)\n", Shown("Linear"),
                       "Shutting down kernel...\n", "[glclient] cleanup ...\n", "Destroying \"Graphics\" window\n",
                       "[opengl] cleanup ...\n"}))
      << Log();
  EXPECT_EQ(Count("Critical error"), 0u) << Log();
  // The three refusals, each with the evaluator's line that names the call.
  EXPECT_EQ(Count("Error, "), 6u) << Log();
}

// A few frames in, the report shows the frame measurement with its face count and the radiosity
// measurement below it.
TEST_F(GlClientProgram, TheMeasurementReportShowsTheFrameAndItsFaces) {
  Write("frame3.msg", ReportOnce());
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"[glclient] startup ...\n", "Graphic Client: ", "   (0 Faces)\\nRadiosity: ",
                       "[glclient] cleanup ...\n"}))
      << Log();
}

// After a restart the module starts clean: its classes install again and the report holds one
// "Radiosity" measurement.
TEST_F(GlClientProgram, ARestartStartsTheModuleClean) {
  Write("frame3.msg", "~/Kernel/Restart;\n");
  Write("cycle2.msg", "~/AddObject T TexturesOptionsClass;\n~/T/ConEvaluate GetPath[];\n" + ReportOnce());
  EXPECT_EQ(Run(), 1) << Log();
  // The log begins again with the second cycle's start-up.
  EXPECT_EQ(Count("[glclient] startup ...\n"), 1u) << Log();
  EXPECT_EQ(Count("Failed to install classes.\n"), 0u) << Log();
  EXPECT_TRUE(InOrder({"[glclient] startup ...\n", Shown("\"\""), "Graphic Client: ", "[glclient] cleanup ...\n"}))
      << Log();
  EXPECT_EQ(Count("Radiosity: "), 1u) << Log();
  EXPECT_EQ(Count("Error"), 0u) << Log();
}

// A scene of this machine mirrored through a Graphics node: its clients are GL clients that answer
// their client-only members; every notify name agrees with the server's; a parent space that
// names nothing is warned of once per change and once per full update, in either cycle.
TEST_F(GlClientProgram, TheSceneIsMirroredByGlClients) {
  const std::string scene = Scene("~/Vr/Server/Scene/Graphics/AddObject Box MeshServerClass;\n") +
                            "~/Vr/Client/RequestUpdate;\n";
  Write("cycle1.msg", scene);
  Write("frame3.msg", "~/Kernel/Restart;\n");
  Write("cycle2.msg", scene +
                          "~/Vr/Client/Scene/Graphics/Cam/ConEvaluate GetVisibleGroup[];\n"
                          "~/Vr/Client/Scene/Graphics/Box/ConEvaluate {GetVisibilityGroup[], GetRadius[]};\n"
                          "~/Vr/Server/Scene/Graphics/Box/ConEvaluate SetParentSpace[\"../Nowhere\"];\n"
                          "~/Vr/Server/Scene/Graphics/Box/UpdateAllData;\n"
                          "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  // The members that only the GL clients of a camera and of a mesh have, with their defaults.
  const std::string missing = "Failed to find object ../Nowhere.\n";
  EXPECT_TRUE(InOrder({"[glclient] startup ...\n",
                       Shown("List[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,"
                             "30,31,32]"),
                       Shown("List[List[1],Infinity]"), missing, Shown("\"../Nowhere\""), missing,
                       "[glclient] cleanup ...\n"}))
      << Log();
  // Once per change and once per full update, after a restart too; every name agrees with the server.
  EXPECT_EQ(Count(missing), 2u) << Log();
  EXPECT_EQ(Count("No server notification data was created for"), 0u) << Log();
  // The second start declares no client-only member again.
  EXPECT_EQ(Count("Overriding member"), 0u) << Log();
  EXPECT_EQ(Count("Error"), 0u) << Log();
}

// A screen of this machine below a camera is drawn and shown in every frame until the engine stops.
TEST_F(GlClientProgram, AScreenOfThisMachineIsDrawnEveryFrame) {
  Write("cycle1.msg",
        Scene("~/Vr/Server/Scene/Graphics/Cam/AddObject Screen TargetScreenServerClass;\n") +
        "~/Vr/Server/Scene/Graphics/Cam/Screen/ConEvaluate SetMachineName[GetObjectName[GetObject[\"~\"]]];\n");
  Write("frame5.msg", ReportOnce());
  EXPECT_EQ(Run(), 1) << Log();
  // The screen's two measurements stand below the frame's, named for the machine.
  EXPECT_TRUE(InOrder({Shown("\"Machine\""), "Graphic Client: ", "\\nMachine  Wait for GL: ",
                       "\\nMachine  Swap buffers: ", "[glclient] cleanup ...\n"}))
      << Log();
  EXPECT_EQ(Count("Error"), 0u) << Log();
}

// A screen that records a red camera into a quarter of the window's width and height, as a TGA
// sequence: every frame a file of 200 x 150 red pixels, bottom row first, the same in every frame,
// and the list of the files in order.
TEST_F(GlClientProgram, AScreenRecordsItsFramesAsATgaSequence) {
  std::filesystem::create_directories(dir / "shots");
  Write("cycle1.msg",
        "~/Output/Graphics/ConEvaluate SetResolution[{800, 600}];\n" +
            Scene("~/Vr/Server/Scene/Graphics/Cam/ConEvaluate SetBgColor[{1.0, 0.0, 0.0, 1.0}];\n"
                  "~/Vr/Server/Scene/Graphics/Cam/AddObject Screen TargetScreenServerClass;\n") +
            "~/Vr/Client/Scene/Graphics/Cam/Screen/ConEvaluate SetOrigin[{0.5, 0.0}];\n"
        "~/Vr/Client/Scene/Graphics/Cam/Screen/ConEvaluate SetSize[{0.25, 0.25}];\n"
        "~/Vr/Server/Scene/Graphics/Cam/Screen/ConEvaluate SetMachineName[GetObjectName[GetObject[\"~\"]]];\n"
        "~/Vr/Server/Scene/Graphics/Cam/Screen/ConEvaluate SetFileName[\"shots/f\"];\n"
        "~/Vr/Server/Scene/Graphics/Cam/Screen/ConEvaluate SetStreamToFile[True];\n"
        "~/Vr/Server/Scene/Graphics/Cam/Screen/ConEvaluate SetWriteFrames[False];\n"
        "~/Vr/Server/Scene/Graphics/Cam/Screen/ConEvaluate GetWriteFrames[];\n");
  Write("frame6.msg", "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  // WriteFrames cannot change the kind of a running recording.
  EXPECT_TRUE(InOrder({"[glclient] startup ...\n", Shown("False"), Shown("True"), "[glclient] cleanup ...\n"}))
      << Log();
  EXPECT_EQ(Count("Error"), 0u) << Log();
  const std::string list = Read("shots/f.ifl");
  const std::vector<std::string> names = Lines(list);
  ASSERT_GE(names.size(), 2u) << list;
  std::string first;
  for (size_t i = 0; i < names.size(); i++) {
    char expected[48];
    std::snprintf(expected, sizeof expected, "shots/f_%06zu.tga", i);
    EXPECT_EQ(names[i], expected);
    const std::string frame = Read(names[i]);
    ASSERT_EQ(frame.size(), 18u + 3u * 200u * 150u) << names[i];
    EXPECT_EQ((uint8_t)frame[2], 2u);
    EXPECT_EQ((uint8_t)frame[16], 24u);
    EXPECT_EQ((uint8_t)frame[17], 8u);
    EXPECT_EQ((uint8_t)frame[12] | (uint8_t)frame[13] << 8, 200);
    EXPECT_EQ((uint8_t)frame[14] | (uint8_t)frame[15] << 8, 150);
    std::string red;
    for (uint32_t p = 0; p < 200u * 150u; p++) red += std::string("\0\0\xff", 3);
    EXPECT_TRUE(frame.substr(18) == red) << names[i];
    if (i == 0) first = frame;
    EXPECT_TRUE(frame == first) << names[i];
  }
  EXPECT_FALSE(std::filesystem::exists(dir / ("shots/f_" + std::string(6 - 1, '0') + std::to_string(names.size()) + ".tga")));
}

// A still picture found only through the textures' path is loaded before the first frame when the
// load on demand is off, and compressed: its ratio is what the mip chain of 64 x 64 texels (5,461
// texels of 3 bytes, 16,383 bytes) takes compressed. A missing file is refused and keeps its name.
TEST_F(GlClientProgram, ABitmapLoadsItsPictureThroughTheTexturePath) {
  std::filesystem::create_directories(dir / "tex");
  std::filesystem::copy_file(std::filesystem::path(ENGINE_TEST_FIXTURES) / "textures/t64.tga", dir / "tex/t64.tga");
  Write("cycle1.msg", "~/AddObject T TexturesOptionsClass;\n"
                      "~/T/ConEvaluate SetPath[\"tex/\"];\n"
                      "~/T/ConEvaluate SetLoadOnDemand[False];\n"
                      "~/Isp/ConEvaluate SetTextureCompress[True];\n" +
                          Scene("~/Vr/Server/Scene/Graphics/AddObject B BitmapServerClass;\n"
                                "~/Vr/Server/Scene/Graphics/AddObject N BitmapServerClass;\n") +
                          "~/Vr/Client/Scene/Graphics/B/ConEvaluate SetFile[\"t64.tga\"];\n"
                          "~/Vr/Client/Scene/Graphics/B/ConEvaluate {GetCompress[], GetRatio[]};\n"
                          "~/Vr/Client/Scene/Graphics/N/ConEvaluate SetFile[\"none.tga\"];\n"
                          "~/Vr/Client/Scene/Graphics/N/ConEvaluate GetFile[];\n");
  Write("frame1.msg", "~/Vr/Client/Scene/Graphics/B/ConEvaluate GetRatio[];\n~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  const std::string log = Log();
  const size_t shown = log.rfind("\n Rational[");
  ASSERT_NE(shown, std::string::npos) << log;
  int numerator = 0, denominator = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + shown, "\n Rational[%d,%d]", &numerator, &denominator), 2) << log;
  // The reduced fraction of some compressed size over 16,383 bytes, less than one.
  ASSERT_GT(denominator, 0);
  EXPECT_EQ(16383 % denominator, 0) << numerator << "/" << denominator;
  EXPECT_GT(numerator, 0);
  EXPECT_LT(numerator, denominator);
  EXPECT_TRUE(InOrder({"[glclient] startup ...\n", Shown("List[True,Rational[0,1]]"),
                       "Failed to open video \"tex/none.tga\".", Shown("\"none.tga\""), "[glclient] cleanup ...\n"}))
      << log;
}

// A mesh whose client "File" a script sets: the loader's line for a good file, the integrity
// check's line once per load while an options object asks for it, the refusal of a file whose
// header begins with "mrm"; Cuttable set twice and the mesh removed leaves no list entry, which
// the list walk of the next frames would find; HalfDistance reads back as set.
TEST_F(GlClientProgram, AMeshLoadsTheFileThatItsScriptNames) {
  for (const char *file : {"quad.mrm", "lower.mrm"})
    std::filesystem::copy_file(std::filesystem::path(ENGINE_TEST_FIXTURES) / "mesh" / file, dir / file);
  const std::string box = "~/Vr/Client/Scene/Graphics/Box/ConEvaluate ";
  Write("cycle1.msg", Scene("~/Vr/Server/Scene/Graphics/AddObject Box MeshServerClass;\n") +
                          "~/Vr/Client/RequestUpdate;\n" + box + "SetFile[\"quad.mrm\"];\n"
                          "~/AddObject Mrm MultiResolutionMeshOptionsClass;\n"
                          "~/Mrm/ConEvaluate SetPerformIntegrityCheck[True];\n" +
                          box + "SetFile[\"quad.mrm\"];\n" + box + "SetFile[\"quad.mrm\"];\n" +
                          "~/Mrm/ConEvaluate SetPerformIntegrityCheck[False];\n" + box + "SetFile[\"quad.mrm\"];\n" +
                          box + "SetFile[\"lower.mrm\"];\n" + box + "SetHalfDistance[10.0];\n" + box +
                          "GetHalfDistance[];\n" + box + "SetHalfDistance[Infinity];\n" + box +
                          "GetHalfDistance[];\n"
                          "~/Vr/Server/Scene/Graphics/Box/ConEvaluate SetCuttable[True];\n"
                          "~/Vr/Server/Scene/Graphics/Box/ConEvaluate SetCuttable[True];\n"
                          "~/Vr/Server/Scene/Graphics/DelObject Box;\n");
  Write("frame3.msg", "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  const std::string loaded = "Multi Resolution Mesh  \"quad.mrm\":\n";
  EXPECT_EQ(Count(loaded), 4u) << Log();
  EXPECT_EQ(Count("MRM data integrity check: passed\n"), 2u) << Log();
  EXPECT_TRUE(InOrder({loaded, "MRM_Load, No valid MRM file format\n", "Failed to load MRM file \"lower.mrm\"\n",
                       Shown("10.000000"), Shown("Infinity"), "[glclient] cleanup ...\n"}))
      << Log();
  // The loader's, the setter's and the evaluator's line that names the call.
  EXPECT_EQ(Count("Error, "), 3u) << Log();
}

// A static mesh whose client "File" a script sets: a good file loads without a line, one whose
// header has a wrong character is refused with the reader's line and the setter's; the radiosity
// switch set before the file and the frames after it report nothing.
TEST_F(GlClientProgram, AStaticMeshLoadsTheBsdFileThatItsScriptNames) {
  for (const char *file : {"two.bsd", "bad.bsd"})
    std::filesystem::copy_file(std::filesystem::path(ENGINE_TEST_FIXTURES) / "mesh/bsd" / file, dir / file);
  const std::string mesh = "~/Vr/Client/Scene/Graphics/St/ConEvaluate ";
  Write("cycle1.msg", Scene("~/Vr/Server/Scene/Graphics/AddObject St StaticMeshServerClass;\n"
                            "~/Vr/Server/Scene/Graphics/AddObject Sky EarthSkyServerClass;\n") +
                          "~/Vr/Client/RequestUpdate;\n"
                          "~/Vr/Server/Scene/Graphics/St/ConEvaluate SetRadiosity[True];\n" +
                          mesh + "SetFile[\"two.bsd\"];\n" + mesh + "SetFile[\"bad.bsd\"];\n" + mesh +
                          "SetFile[\"two.bsd\"];\n"
                          "~/Vr/Client/Scene/Graphics/Sky/ConEvaluate SetFile[\"two.bsd\"];\n");
  Write("frame3.msg", "~/Vr/Server/Scene/Graphics/DelObject St;\n~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"[glclient] startup ...\n", "Invalid binary surface description file \"bad.bsd\".\n",
                       "Failed to load Bsd file \"bad.bsd\"\n", "[glclient] cleanup ...\n"}))
      << Log();
  EXPECT_EQ(Count("two.bsd"), 3u) << Log();  // the three command lines' echoes
  EXPECT_EQ(Count("Error, "), 3u) << Log();
}

// A multi-resolution cube and a static-mesh cube side by side, both of one material (a stage that
// replaces what is drawn; unlit, its diffuse grey), recorded for three frames: the list names three
// files, the middle row of each crosses two runs of pixels that are not the blue background, and
// the measurement report counts the faces of both, twelve each.
TEST_F(GlClientProgram, TwoCubesAreRecordedAndTheirFacesCounted) {
  std::filesystem::create_directories(dir / "shots");
  std::filesystem::copy_file(std::filesystem::path(ENGINE_TEST_FIXTURES) / "mesh/cube.mrm", dir / "cube.mrm");
  std::filesystem::copy_file(std::filesystem::path(ENGINE_TEST_FIXTURES) / "mesh/bsd/cube.bsd", dir / "cube.bsd");
  const std::string server = "~/Vr/Server/Scene/Graphics/", client = "~/Vr/Client/Scene/Graphics/";
  std::string lines = "~/Output/Graphics/ConEvaluate SetResolution[{800, 600}];\n" +
                      Scene(server + "Cam/ConEvaluate SetBgColor[{0.0, 0.0, 1.0, 1.0}];\n" + server +
                            "Cam/AddObject Screen TargetScreenServerClass;\n" + server +
                            "AddObject Mat MaterialServerClass;\n" + server + "Mat/AddObject S1 MapStageServerClass;\n" +
                            server + "Mat/S1/ConEvaluate SetOperation[0];\n");
  const struct {
    const char *name, *serverClass, *file, *position;
  } cubes[] = {{"Box", "MeshServerClass", "cube.mrm", "{-1.5, 0.0, -6.0}"},
               {"St", "StaticMeshServerClass", "cube.bsd", "{1.5, 0.0, -6.0}"}};
  for (const auto &c : cubes) {
    lines += server + "AddObject " + c.name + " " + c.serverClass + ";\n";
    lines += server + c.name + "/ConEvaluate SetPosition[" + c.position + "];\n";
    lines += server + c.name + "/AddObject L LinkServerClass;\n";
    lines += server + c.name + "/L/ConEvaluate SetTarget[\"../../Mat\"];\n";
    lines += client + c.name + "/ConEvaluate SetFile[\"" + c.file + "\"];\n";
    lines += client + c.name + "/ConEvaluate SetFogging[False];\n";
  }
  lines += "~/Vr/Client/RequestUpdate;\n" + client + "Cam/Screen/ConEvaluate SetSize[{0.25, 0.25}];\n" + server +
           "Cam/Screen/ConEvaluate SetMachineName[GetObjectName[GetObject[\"~\"]]];\n" + server +
           "Cam/Screen/ConEvaluate SetFileName[\"shots/c\"];\n" + server + "Cam/Screen/ConEvaluate SetStreamToFile[True];\n";
  Write("cycle1.msg", lines);
  Write("frame3.msg", server + "Cam/Screen/ConEvaluate SetStreamToFile[False];\n" + ReportOnce());
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_EQ(Count("Error"), 0u) << Log();
  EXPECT_TRUE(InOrder({"Graphic Client: ", "   (24 Faces)\\n"})) << Log();
  const std::string list = Read("shots/c.ifl");
  const std::vector<std::string> names = Lines(list);
  ASSERT_EQ(names.size(), 3u) << list;
  for (const std::string &name : names) {
    const std::string tga = Read(name);
    ASSERT_EQ(tga.size(), 18u + 3u * 200u * 150u) << name;
    // The middle row, blue, green, red: runs of pixels other than the background's pure blue.
    uint32_t runs = 0;
    bool inRun = false;
    for (uint32_t x = 0; x < 200; x++) {
      const uint8_t *p = (const uint8_t *)tga.data() + 18 + 3 * (75 * 200 + x);
      const bool background = p[0] == 255 && p[1] == 0 && p[2] == 0;
      if (!background && !inRun) runs++;
      inRun = !background;
    }
    EXPECT_EQ(runs, 2u) << name;
  }
}

// Texts and fonts in a recorded scene of this machine: a text "X" centred five units ahead shows
// over the middle of every recorded frame; a text that scrolls by 0.001 a frame shows a positive
// position to a script thirty frames in; two font objects build their fonts at the full update
// (one of a face that does not exist, from its substitute) and release them at the stop; a text
// client's "Content" reads back as a script set it. Not one message.
TEST_F(GlClientProgram, TextsAreDrawnAndFontsBuiltAndReleased) {
  std::filesystem::create_directories(dir / "shots");
  const std::string server = "~/Vr/Server/Scene/Graphics/", client = "~/Vr/Client/Scene/Graphics/";
  std::string objects = server + "Cam/ConEvaluate SetBgColor[{0.0, 0.0, 1.0, 1.0}];\n" + server +
                        "Cam/AddObject Screen TargetScreenServerClass;\n";
  const struct {
    const char *name, *serverClass;
    std::vector<const char *> setters;
  } scene[] = {
      {"X", "TextServerClass", {"SetText[\"X\"]", "SetAlignment[15]", "SetPosition[{0.0, 0.0, -5.0}]"}},
      {"S", "TextServerClass",
       {"SetText[\"s\"]", "SetPosition[{1.5, 1.5, -5.0}]", "SetTextVelocity[{0.001, 0.0}]",
        "SetPixelFractional[{0.0, 0.0}]"}},
      {"F", "FontServerClass", {"SetFontName[\"DejaVu Sans\"]", "SetHeight[32.0]"}},
      {"G", "FontServerClass", {"SetFontName[\"NoSuchFaceXyzzy\"]"}},
      {"Big", "TextServerClass", {"SetFont[\"../F\"]", "SetText[\"B\"]", "SetPosition[{-1.5, -1.5, -5.0}]"}},
      {"Sub", "TextServerClass", {"SetFont[\"../G\"]", "SetPosition[{1.5, -1.5, -5.0}]"}},
  };
  for (const auto &o : scene) {
    objects += server + "AddObject " + o.name + " " + o.serverClass + ";\n";
    for (const char *setter : o.setters) objects += server + o.name + "/ConEvaluate " + setter + ";\n";
  }
  std::string lines = "~/Output/Graphics/ConEvaluate SetResolution[{800, 600}];\n" + Scene(objects) +
                      "~/Vr/Client/RequestUpdate;\n" + client + "Sub/ConEvaluate SetContent[\"Hello\"];\n" + client + "Sub/ConEvaluate GetContent[];\n" +
                      client + "Cam/Screen/ConEvaluate SetSize[{0.25, 0.25}];\n" + server +
                      "Cam/Screen/ConEvaluate SetMachineName[GetObjectName[GetObject[\"~\"]]];\n" + server +
                      "Cam/Screen/ConEvaluate SetFileName[\"shots/t\"];\n" + server +
                      "Cam/Screen/ConEvaluate SetStreamToFile[True];\n";
  Write("cycle1.msg", lines);
  Write("frame3.msg", server + "Cam/Screen/ConEvaluate SetStreamToFile[False];\n");
  Write("frame30.msg", server + "Big/ConEvaluate GetTextSize[];\n" + server + "X/ConEvaluate GetTextSize[];\n" +
                           server + "S/ConEvaluate GetTextPosition[];\n~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  const std::string log = Log();
  EXPECT_EQ(Count("Error"), 0u) << log;
  EXPECT_EQ(Count("Warning"), 0u) << log;
  EXPECT_TRUE(InOrder({Shown("\"Hello\""), "[glclient] cleanup ...\n"})) << log;
  // The three answers of the thirtieth frame, last in the log: the sizes of "B" in the font of 32
  // pixels and of "X" in the default font, then the scrolled position.
  float big[2] = {}, small[2] = {}, position[2] = {};
  size_t at = log.size();
  for (float *pair : {position, small, big}) {
    at = log.rfind("\n List[", at - 1);
    ASSERT_NE(at, std::string::npos) << log;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "\n List[%f,%f]", &pair[0], &pair[1]), 2) << log.substr(at);
  }
  EXPECT_GT(big[1], 1.5f * small[1]) << log;
  EXPECT_GT(position[0], 0.0f) << log;
  EXPECT_EQ(position[1], 0.0f) << log;
  const std::string list = Read("shots/t.ifl");
  std::vector<std::string> names;
  for (size_t from = 0, end; (end = list.find('\n', from)) != std::string::npos; from = end + 1)
    names.push_back(list.substr(from, end - from));
  ASSERT_FALSE(names.empty()) << list;
  for (const std::string &name : names) {
    const std::string tga = Read(name);
    ASSERT_EQ(tga.size(), 18u + 3u * 200u * 150u) << name;
    // Some pixel within six of the middle, blue, green, red, is not the background's pure blue.
    uint32_t lit = 0;
    for (uint32_t y = 69; y <= 81; y++)
      for (uint32_t x = 94; x <= 106; x++) {
        const uint8_t *p = (const uint8_t *)tga.data() + 18 + 3 * (y * 200 + x);
        lit += !(p[0] == 255 && p[1] == 0 && p[2] == 0);
      }
    EXPECT_GT(lit, 0u) << name;
  }
}

// A red cuttable cube six units ahead (its own colours) with a green Boolean box, the cube turned
// inwards at half its size, pushed half into its front face, recorded for three frames: each shows
// the Boolean's green at the centre (the hole), the cube's red on its face beside the hole and the
// blue background outside the cube; nothing is reported.
TEST_F(GlClientProgram, ABooleanBoxCutsAHoleIntoACuttableCube) {
  std::filesystem::create_directories(dir / "shots");
  for (const char *file : {"cube.mrm", "inward.mrm"})
    std::filesystem::copy_file(std::filesystem::path(ENGINE_TEST_FIXTURES) / "mesh" / file, dir / file);
  const std::string server = "~/Vr/Server/Scene/Graphics/", client = "~/Vr/Client/Scene/Graphics/";
  std::string lines =
      "~/Output/Graphics/ConEvaluate SetResolution[{800, 600}];\n" +
      Scene(server + "Cam/ConEvaluate SetBgColor[{0.0, 0.0, 1.0, 1.0}];\n" + server +
            "Cam/ConEvaluate SetFogging[False];\n" + server + "Cam/AddObject Screen TargetScreenServerClass;\n" +
            server + "AddObject Mat MaterialServerClass;\n" + server + "Mat/AddObject S1 MapStageServerClass;\n" +
            server + "Mat/S1/ConEvaluate SetOperation[0];\n" + server +
            "Mat/S1/ConEvaluate SetDiffuse[{0.0, 1.0, 0.0, 1.0}];\n");
  const struct {
    const char *name, *serverClass, *file, *position, *scaling, *target;
  } objects[] = {{"Box", "MeshServerClass", "cube.mrm", "{0.0, 0.0, -6.0}", "{1.0, 1.0, 1.0}", ""},
                 {"Cut", "BooleanServerClass", "inward.mrm", "{0.0, 0.0, -5.0}", "{0.5, 0.5, 0.5}", "../../Mat"}};
  for (const auto &o : objects) {
    lines += server + "AddObject " + o.name + " " + o.serverClass + ";\n";
    lines += server + o.name + "/ConEvaluate SetPosition[" + o.position + "];\n";
    lines += server + o.name + "/ConEvaluate SetScaling[" + o.scaling + "];\n";
    lines += server + o.name + "/AddObject L LinkServerClass;\n";
    lines += server + o.name + "/L/ConEvaluate SetTarget[\"" + o.target + "\"];\n";
    lines += client + o.name + "/ConEvaluate SetFile[\"" + o.file + "\"];\n";
  }
  lines += "~/Vr/Client/RequestUpdate;\n" + client + "Cam/Screen/ConEvaluate SetSize[{0.25, 0.25}];\n" + server +
           "Cam/Screen/ConEvaluate SetMachineName[GetObjectName[GetObject[\"~\"]]];\n" + server +
           "Cam/Screen/ConEvaluate SetFileName[\"shots/b\"];\n" + server +
           "Cam/Screen/ConEvaluate SetStreamToFile[True];\n";
  Write("cycle1.msg", lines);
  Write("frame3.msg", server + "Cam/Screen/ConEvaluate SetStreamToFile[False];\n~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_EQ(Count("Error"), 0u) << Log();
  EXPECT_EQ(Count("Warning"), 0u) << Log();
  const std::string list = Read("shots/b.ifl");
  std::vector<std::string> names;
  for (size_t at = 0, end; (end = list.find('\n', at)) != std::string::npos; at = end + 1)
    names.push_back(list.substr(at, end - at));
  ASSERT_EQ(names.size(), 3u) << list;
  // The frame of 200 x 150 pixels: the cube's face spans 36 pixels each way from the centre, the
  // hole, the Boolean's section in the face's plane, 18.
  auto rgb = [](const std::string &tga, uint32_t x, uint32_t y) {
    const uint8_t *p = (const uint8_t *)tga.data() + 18 + 3 * (y * 200 + x);
    return (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
  };
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    const std::string tga = Read(name);
    ASSERT_EQ(tga.size(), 18u + 3u * 200u * 150u);
    EXPECT_EQ(rgb(tga, 100, 75), 0x00FF00u);
    EXPECT_EQ(rgb(tga, 100 + 10, 75 - 10), 0x00FF00u);
    EXPECT_EQ(rgb(tga, 100 + 28, 75), 0xCC3333u);
    EXPECT_EQ(rgb(tga, 100, 75 - 28), 0xCC3333u);
    EXPECT_EQ(rgb(tga, 5, 5), 0x0000FFu);
    EXPECT_EQ(rgb(tga, 100 + 45, 75), 0x0000FFu);
  }
}

// Mesh resources and what names them, in the scene of this machine: a resource whose client loads
// its file by script; instances and a Boolean instance naming it, a missing object and the camera;
// a modifier whose function is set by script; a file that cannot be loaded; then the resource
// removed while the others still name it, and frames drawn after that.
TEST_F(GlClientProgram, MeshResourcesAreNamedByInstancesAndModifiers) {
  for (const char *file : {"two.bsd", "many.bsd"})
    std::filesystem::copy_file(std::filesystem::path(ENGINE_TEST_FIXTURES) / "mesh" / "bsd" / file, dir / file);
  const std::string server = "~/Vr/Server/Scene/Graphics/", client = "~/Vr/Client/Scene/Graphics/";
  std::string lines = Scene();
  for (const char *object : {"Res MeshResourceServerClass", "I1 MeshInstanceServerClass",
                             "I2 MeshInstanceServerClass", "I3 MeshInstanceServerClass",
                             "B BooleanInstanceServerClass", "Mod MeshModifierServerClass"})
    lines += server + "AddObject " + object + ";\n";
  lines += client + "Res/ConEvaluate SetFile[\"two.bsd\"];\n";
  for (const char *named : {"I1/ConEvaluate SetResource[\"../Res\"]", "I2/ConEvaluate SetResource[\"../Res\"]",
                            "B/ConEvaluate SetResource[\"../Res\"]", "B/ConEvaluate SetCuttable[False]",
                            "B/ConEvaluate SetCutThru[True]", "I3/ConEvaluate SetResource[\"../Nowhere\"]",
                            "I3/ConEvaluate SetResource[\"../Cam\"]", "I3/ConEvaluate SetResource[\"\"]",
                            "Mod/ConEvaluate SetResource[\"../Res\"]"})
    lines += server + named + ";\n";
  lines += client + "Mod/ConEvaluate SetxVertex[Function[#1 + 1.0]];\n" + client +
           "Mod/ConEvaluate {GetxVertex[], GetyVertex[]};\n" + "~/Vr/Client/RequestUpdate;\n";
  Write("cycle1.msg", lines);
  Write("frame3.msg", client + "Res/ConEvaluate SetFile[\"many.bsd\"];\n" + client +
                          "Res/ConEvaluate SetFile[\"missing.bsd\"];\n" + server + "DelObject Res;\n");
  Write("frame6.msg", "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"[glclient] startup ...\n", "Failed to find mesh resource ../Nowhere.\n",
                       "Failed to find mesh resource ../Cam.\n",
                       Shown("List[Compile[Function[Plus[Slot[1],1.000000]]],Compile[Function[Slot[2]]]]"),
                       "Failed to open \"missing.bsd\".\n", "Failed to load Bsd file \"missing.bsd\"\n",
                       "[glclient] cleanup ...\n"}))
      << Log();
  // Once each: the full update finds every path again, and the empty one says nothing.
  EXPECT_EQ(Count("Failed to find mesh resource"), 2u) << Log();
  // The reader's, the setter's and the evaluator's line that names the call.
  EXPECT_EQ(Count("Error, "), 3u) << Log();
  EXPECT_EQ(Count("Critical error"), 0u) << Log();
}

// Two instances naming one resource of a cube ("../Res"), one cuttable and one not, and a Boolean
// instance of it that is cuttable and cuts through, all in view, each with one link (its surface
// in the mesh's own colours): at the full update the two enter the instance lists and are drawn,
// twelve faces each, while the Boolean instance enters none of them and is drawn by the stencil
// draw of its own list alone: its marks and its one pass add twelve faces each.
TEST_F(GlClientProgram, TwoInstancesOfOneResourceAreDrawnAndABooleanInstanceByItsOwnDraw) {
  std::filesystem::copy_file(std::filesystem::path(ENGINE_TEST_FIXTURES) / "mesh/bsd/cube.bsd", dir / "cube.bsd");
  const std::string server = "~/Vr/Server/Scene/Graphics/", client = "~/Vr/Client/Scene/Graphics/";
  std::string lines = Scene(server + "Cam/AddObject Screen TargetScreenServerClass;\n") + server +
                      "AddObject Res MeshResourceServerClass;\n";
  const struct {
    const char *name, *serverClass, *position, *flags;
  } instances[] = {{"I1", "MeshInstanceServerClass", "{-1.5, 0.0, -6.0}", "SetCuttable[True]"},
                   {"I2", "MeshInstanceServerClass", "{1.5, 0.0, -6.0}", "SetCuttable[False]"},
                   {"B", "BooleanInstanceServerClass", "{0.0, 0.0, -6.0}", "SetCutThru[True]"}};
  for (const auto &i : instances) {
    lines += server + "AddObject " + i.name + " " + i.serverClass + ";\n";
    for (const std::string &set : {std::string("SetPosition[") + i.position + "]", std::string(i.flags),
                                  std::string("SetResource[\"../Res\"]")})
      lines += server + i.name + "/ConEvaluate " + set + ";\n";
    lines += server + i.name + "/AddObject L LinkServerClass;\n";
  }
  lines += client + "Res/ConEvaluate SetFile[\"cube.bsd\"];\n~/Vr/Client/RequestUpdate;\n" + server +
           "Cam/Screen/ConEvaluate SetMachineName[GetObjectName[GetObject[\"~\"]]];\n";
  Write("cycle1.msg", lines);
  Write("frame3.msg", ReportOnce());
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_EQ(Count("Error"), 0u) << Log();
  EXPECT_EQ(Count("Warning"), 0u) << Log();
  EXPECT_TRUE(InOrder({"Graphic Client: ", "   (48 Faces)\\n"})) << Log();
}

// Two screens on one camera record the same rectangle, one as an AVI stream at 30000/1001 frames
// a second, one as a TGA sequence: the stream header holds the rate, each frame chunk the rows of
// 202 pixels padded to 608 bytes, and a decoded frame equals the TGA frame.
TEST_F(GlClientProgram, AnAviRecordingHoldsTheFramesOfATgaRecording) {
  std::string lines = "~/Output/Graphics/ConEvaluate SetResolution[{800, 600}];\n" +
                      Scene("~/Vr/Server/Scene/Graphics/Cam/ConEvaluate SetBgColor[{1.0, 0.5, 0.25, 1.0}];\n");
  for (const char *screen : {"Video", "Frames"}) {
    const std::string server = std::string("~/Vr/Server/Scene/Graphics/Cam/") + screen + "/ConEvaluate ";
    const std::string client = std::string("~/Vr/Client/Scene/Graphics/Cam/") + screen + "/ConEvaluate ";
    lines += std::string("~/Vr/Server/Scene/Graphics/Cam/AddObject ") + screen + " TargetScreenServerClass;\n";
    lines += client + "SetOrigin[{0.25, 0.5}];\n" + client + "SetSize[{0.2525, 0.25}];\n";
    lines += server + "SetMachineName[GetObjectName[GetObject[\"~\"]]];\n";
    lines += server + "SetFileName[\"" + screen + "\"];\n";
    lines += server + "SetFrameRate[Rational[30000, 1001]];\n";
    lines += server + "SetWriteFrames[" + (std::string(screen) == "Video" ? "False" : "True") + "];\n";
    lines += server + "SetStreamToFile[True];\n";
  }
  Write("cycle1.msg", lines);
  Write("frame5.msg", "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_EQ(Count("Error"), 0u) << Log();
  const std::string avi = Read("Video.avi");
  const size_t strh = avi.find("strh");
  ASSERT_NE(strh, std::string::npos);
  uint32_t scale = 0, rate = 0;
  std::memcpy(&scale, avi.data() + strh + 8 + 20, 4);
  std::memcpy(&rate, avi.data() + strh + 8 + 24, 4);
  EXPECT_EQ(rate, 30000u);
  EXPECT_EQ(scale, 1001u);
  const size_t chunk = avi.find("00dc", avi.find("movi"));
  ASSERT_NE(chunk, std::string::npos);
  uint32_t bytes = 0;
  std::memcpy(&bytes, avi.data() + chunk + 4, 4);
  EXPECT_EQ(bytes, 608u * 150u);
  // The TGA frame, blue, green, red and packed, against the decoded frame, red, green, blue.
  const std::string tga = Read("Frames_000000.tga");
  ASSERT_EQ(tga.size(), 18u + 3u * 202u * 150u);
  ASSERT_EQ(PLAT_AviFileInit(), 1u);
  PLAT_AviStream *stream = nullptr;
  ASSERT_EQ(PLAT_AviStreamOpenFromFile(&stream, (dir / "Video.avi").c_str()), 1u);
  PLAT_AviFrameGetter *getter = PLAT_AviStreamGetFrameOpen(stream);
  ASSERT_NE(getter, nullptr);
  const PLAT_AviFrame *frame = PLAT_AviStreamGetFrame(getter, 0);
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->width, 202u);
  ASSERT_EQ(frame->height, 150u);
  ASSERT_EQ(frame->bitCount, 24u);
  uint32_t differ = 0;
  for (uint32_t p = 0; p < 202u * 150u; p++)
    for (uint32_t c = 0; c < 3; c++) differ += frame->bits[3 * p + c] != (uint8_t)tga[18 + 3 * p + 2 - c];
  EXPECT_EQ(differ, 0u);
  EXPECT_EQ(frame->bits[0], 255u);
  EXPECT_NEAR(frame->bits[1], 128, 1);
  PLAT_AviStreamGetFrameClose(getter);
  PLAT_AviStreamRelease(stream);
  PLAT_AviFileExit();
}

// "frame<K>.msg" runs once, at the K-th update of the message-file module, after "cycle1.msg".
TEST_F(GlClientProgram, AFrameFileRunsOnceAfterItsFrame) {
  Write("cycle1.msg", "~/Isp/ConEvaluate Print[\"cycle one\"];\n");
  Write("frame2.msg", "~/Isp/ConEvaluate Print[\"frame two\"];\n");
  Write("frame3.msg", "~/Isp/ConEvaluate Print[\"frame three\"];\n");
  Write("frame5.msg", "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"cycle one", "[kernel] update...\n", "frame two", "frame three", "Shutting down kernel...\n"}))
      << Log();
  EXPECT_EQ(Count("frame three"), 1u) << Log();
}

// Without OpenGL (SDL's dummy driver) the start-up shows the critical box and the engine stops
// with exit code 0.
TEST_F(GlClientProgram, WithoutOpenGLTheEngineStopsAfterTheCriticalBox) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  const int code = Run();
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  EXPECT_EQ(code, 0) << Log();
  EXPECT_TRUE(InOrder({"[glclient] startup ...\n", "Critical error, No sufficient accelerated graphics mode available.\n",
                       "[opengl] cleanup ...\n"}))
      << Log();
  EXPECT_EQ(Count("[glclient] cleanup ...\n"), 0u) << Log();
}

// An implementation below what the module needs, found after the output window opened, stops
// the engine after its critical box; the failed start-up closes the window it opened.
TEST_F(GlClientProgram, AFailedCheckClosesTheWindowItOpened) {
  const struct {
    const char *variable, *value, *box;
  } cases[] = {
      {"MESA_GL_VERSION_OVERRIDE", "1.0",
       "Critical error, The required version of OpenGL is not installed\n(required: 1.1, installed: 1.0 Mesa"},
      {"MESA_EXTENSION_OVERRIDE", "-GL_ARB_multitexture",
       "Critical error, The required OpenGL extension GL_ARB_multitexture is not available.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.variable);
    setenv(c.variable, c.value, 1);
    const int code = Run();
    unsetenv(c.variable);
    EXPECT_EQ(code, 0) << Log();
    EXPECT_TRUE(InOrder({"[glclient] startup ...\n", "Outputwindow \"Graphics\" opened\n", c.box,
                         "Destroying \"Graphics\" window\n", "Startup failed of module \"glclient\".\n",
                         "[opengl] cleanup ...\n"}))
        << Log();
    EXPECT_EQ(Count("Destroying"), 1u) << Log();
  }
}

// An emitter five units ahead of a recording screen, its particles born where it stands: as points
// of PointDistance 5 coloured (0, 1, 0, 1) by their functions they cover the centre pixel green;
// with the cube as mesh file, a material linked and DrawPoints off the copies cover it in the
// material's grey.
TEST_F(GlClientProgram, AnEmitterDrawsGreenPointsAndThenMeshCopies) {
  std::filesystem::create_directories(dir / "shots");
  std::filesystem::copy_file(std::filesystem::path(ENGINE_TEST_FIXTURES) / "mesh/cube.mrm", dir / "cube.mrm");
  const std::string server = "~/Vr/Server/Scene/Graphics/", client = "~/Vr/Client/Scene/Graphics/";
  // One command line for each statement: the shell ends a command at its ";".
  const auto evaluate = [](const std::string &object, std::initializer_list<const char *> statements) {
    std::string lines;
    for (const char *statement : statements) lines += object + "/ConEvaluate " + statement + ";\n";
    return lines;
  };
  Write("cycle1.msg",
        "~/Output/Graphics/ConEvaluate SetResolution[{800, 600}];\n" +
            Scene(evaluate(server + "Cam", {"SetBgColor[{0.0, 0.0, 1.0, 1.0}]", "SetFogging[False]"}) + server +
                  "Cam/AddObject Screen TargetScreenServerClass;\n" + server + "AddObject Mat MaterialServerClass;\n" +
                  server + "Mat/AddObject S1 MapStageServerClass;\n" + server + "Mat/S1/ConEvaluate SetOperation[0];\n") +
            server + "AddObject P ParticlesServerClass;\n" +
            evaluate(server + "P", {"SetPosition[{0.0, 0.0, -5.0}]", "SetCreationRate[20.0]", "SetLifeTime[10.0]"}) +
            evaluate(client + "P", {"SetDrawPoints[True]", "SetPointDistance[5.0]", "SetRColor[Function[0.0]]",
                                    "SetGColor[Function[1.0]]", "SetBColor[Function[0.0]]", "SetAColor[Function[1.0]]",
                                    "SetEnableColor[True]"}) +
            "~/Vr/Client/RequestUpdate;\n" + client + "Cam/Screen/ConEvaluate SetSize[{0.25, 0.25}];\n" +
            evaluate(server + "Cam/Screen", {"SetMachineName[GetObjectName[GetObject[\"~\"]]]",
                                             "SetFileName[\"shots/p\"]", "SetStreamToFile[True]"}));
  Write("frame4.msg", server + "P/AddObject L LinkServerClass;\n" + server + "P/L/ConEvaluate SetTarget[\"../../Mat\"];\n" +
                          evaluate(client + "P", {"SetEnableColor[False]", "SetFile[\"cube.mrm\"]", "SetDrawPoints[False]"}));
  Write("frame8.msg", server + "Cam/Screen/ConEvaluate SetStreamToFile[False];\n~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_EQ(Count("Error"), 0u) << Log();
  const std::string list = Read("shots/p.ifl");
  const std::vector<std::string> names = Lines(list);
  ASSERT_GE(names.size(), 7u) << list;
  // The centre pixel of each frame: the background before the first births, then green, then grey.
  std::vector<uint32_t> centres;
  for (const std::string &name : names) {
    const std::string tga = Read(name);
    ASSERT_EQ(tga.size(), 18u + 3u * 200u * 150u) << name;
    const uint8_t *p = (const uint8_t *)tga.data() + 18 + 3 * (75 * 200 + 100);
    centres.push_back((uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0]);
  }
  EXPECT_EQ(centres[2], 0x00FF00u) << list;
  EXPECT_EQ(centres[3], 0x00FF00u) << list;
  const uint32_t copies = centres[centres.size() - 1];
  EXPECT_NE(copies, 0x0000FFu);
  EXPECT_NE(copies, 0x00FF00u);
  EXPECT_EQ((copies >> 16 & 0xFF), (copies >> 8 & 0xFF)) << std::hex << copies;  // grey
}

// A force function that does not compile leaves EnableForce off with the report that names it;
// switching off, EnableForce with that function still without code among them, checks nothing; a MaxParticles of 2147483647, the most a script can set, is
// refused with the pool's message and the engine runs on.
TEST_F(GlClientProgram, AnEmitterReportsItsFunctionsAndItsPool) {
  const std::string client = "~/Vr/Client/Scene/Graphics/P/ConEvaluate ";
  Write("cycle1.msg", Scene("~/Vr/Server/Scene/Graphics/AddObject P ParticlesServerClass;\n") + client +
                          "SetyForce[Function[x, x + 1]];\n" + client + "SetEnableForce[True];\n" + client +
                          "GetEnableForce[];\n" + client + "SetEnableForce[False];\n" + client +
                          "SetEnableColor[False];\n" +
                          "~/Vr/Server/Scene/Graphics/P/ConEvaluate SetMaxParticles[2147483647];\n");
  Write("frame4.msg", "~/Isp/ConEvaluate Print[\"frame four\"];\n~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"EnableForce, {yForce,} not successfuly compiled.\n", Shown("False"),
                       "MESH_StartupPool, Failed to allocate new particle pool.\n", "frame four",
                       "[glclient] cleanup ...\n"}))
      << Log();
  EXPECT_EQ(Count("not successfuly compiled"), 1u) << Log();
}

}  // namespace
