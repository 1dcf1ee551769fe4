// The whole program with the scene: the shipped default project with the message-file module; a set-up script of the test's own that drives a material from a script every frame, a mirror of the server tree below the client root, and a camera with a screen target below it.
#include <gtest/gtest.h>

#include <string>

#include "support/program_run.h"

namespace {

class SceneProgram : public ProgramRun {
 protected:
  SceneProgram() : ProgramRun("scene_program_test", "MSGFILE_CYCLE") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramRun::SetUp());
    CopyDefaultProject();
    // The scene's own modules: no GL or sound client mirrors its objects, and set-up scripts of
    // the tests' own need not hold their settings.
    DropModules({"glclient", "dsclient"});
  }
  static std::string Shown(const std::string &text) { return "\n " + text + "\n"; }
};

// The set-up script, which runs at the system level, makes an object whose update function
// (stored at that level) sends two member messages to "~/Vr/Server/M" with CallMethodRaw every
// frame, prints the simulation time, and stops the engine after three fixed steps. The message
// files, which run at the user level, add the material, read its defaults, switch the root to
// fixed steps and call UpdateAllData.
TEST_F(SceneProgram, AMaterialAnswersItsDefaultsTakesMemberMessagesAndTheTimeStepsByTheRate) {
  Write("Setup.script",
        "CallMethod[GetObject[\"~\"], \"AddObject\", \"Driver IspInterfaceClass\"];\n"
        "Context[GetObject[\"~/Driver\"],\n"
        "  UpdateFunction = Function[\n"
        "    m = GetObject[\"~/Vr/Server/M\"];\n"
        "    CallMethodRaw[m, \"DoubleSided\", True];\n"
        "    CallMethodRaw[m, \"IOR\", 0, 64];\n"  // a pad byte, then the bytes 00 00 00 40 of 2.0
        "    t = Context[GetObject[\"~/Vr/Server\"], GetSimulationTime[]];\n"
        "    Print[t];\n"
        "    If[t > 0.1, CallMethod[GetObject[\"~/Kernel\"], \"Exit\"]]];\n"
        "  SetDoUpdate[True]]\n");
  Write("cycle1.msg",
        "~/Vr/Server/AddObject M MaterialServerClass;\n"
        "~/Vr/Server/M/ConEvaluate {GetDoubleSided[], GetIOR[], GetEmission[], GetDiffuse[]};\n"
        "~/Vr/Server/ConEvaluate SetRealTime[False];\n"
        "~/Vr/Server/M/UpdateAllData;\n");
  Write("update1.msg", "~/Vr/Server/M/ConEvaluate {GetDoubleSided[], GetIOR[]};\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder(
      {"[isputil] startup ...\n", "[vr] startup ...\n", "[server] startup ...\n", "[client] startup ...\n",
       Shown("List[False,1.399999,List[0.000000,0.000000,0.000000],List[0.500000,0.500000,0.500000]]"), Shown("False"),
       "0.000000", Shown("List[True,2.000000]"), "0.040000", "0.080000", "0.119999", "Shutting down kernel...\n",
       "[client] cleanup ...\n", "[server] cleanup ...\n", "[vr] cleanup ...\n", "[isputil] cleanup ...\n"}));
  EXPECT_EQ(Count("Access to method"), 0u) << Log();
  EXPECT_EQ(Count("Error"), 0u) << Log();
  EXPECT_EQ(Count("Critical error"), 0u) << Log();
  // The client root never connected: it disconnects from nothing.
  EXPECT_EQ(Count("Disconnect"), 0u) << Log();
}

// A message file mirrors an entity with two materials: no client class of a material exists yet,
// so each material's mirror is refused with its class name (one with the infix Gl from the class
// usage map); the entity's mirror stands below ~/Vr/Client, takes the text that ClientEvaluate
// sends from its server, and runs the ClientLoad text of its server at a RequestUpdate.
TEST_F(SceneProgram, TheClientRootMirrorsAnEntityAndRunsTheTextItsServerSends) {
  Write("cycle1.msg",
        "~/Vr/Server/AddObject E EntityServerClass;\n"
        "~/Vr/Server/E/AddObject M MaterialServerClass;\n"
        "~/Vr/Server/E/AddObject N MaterialServerClass;\n"
        "~/Vr/Client/ClassUsage N Gl;\n"
        "~/Vr/Client/Connect ~/Vr/Server;\n"
        "~/Vr/Client/ConEvaluate Map[GetObjectName, GetChildren[GetObject[\"~/Vr/Client\"]]];\n"
        "~/Vr/Server/E/ConEvaluate ClientEvaluate[x = 7];\n"
        "~/Vr/Client/E/ConEvaluate x;\n"
        "~/Vr/Server/E/ConEvaluate ClientLoad = Function[loaded = 1];\n"
        "~/Vr/Client/E/ConEvaluate loaded;\n"
        "~/Vr/Client/RequestUpdate;\n"
        "~/Vr/Client/E/ConEvaluate loaded;\n"
        "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"[client] startup ...\n", "Class \"MaterialClientClass\" not found.\n",
                       "Class \"MaterialGlClientClass\" not found.\n", Shown("List[\"E\"]"), Shown("7"),
                       Shown("loaded"), Shown("1"), "[client] cleanup ...\n"}));
  EXPECT_EQ(Count("Critical error"), 0u) << Log();
  EXPECT_EQ(Count("Disconnect"), 0u) << Log();
}

// Command lines add a camera and a screen target below it; the camera answers its field of view
// (45 degrees in radians) and, after SetPosition, its placement matrix; the target its frame rate.
TEST_F(SceneProgram, ACameraWithAScreenTargetAnswersItsMembersAndItsMatrix) {
  Write("cycle1.msg",
        "~/Vr/Server/AddObject Camera CameraServerClass;\n"
        "~/Vr/Server/Camera/AddObject Screen TargetScreenServerClass;\n"
        "~/Vr/Server/Camera/ConEvaluate GetFOV[];\n"
        "~/Vr/Server/Camera/Screen/ConEvaluate GetFrameRate[];\n"
        "~/Vr/Server/Camera/ConEvaluate SetPosition[{1.0, 2.0, 3.0}];\n"
        "~/Vr/Server/Camera/ConEvaluate GetTMatrix[];\n"
        "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"[server] startup ...\n", Shown("0.785398"), Shown("Rational[25,1]"),
                       Shown("List[1.000000,2.000000,3.000000]"),
                       Shown("List[List[1.000000,0.000000,0.000000,1.000000],List[0.000000,1.000000,0.000000,2.000000],"
                             "List[0.000000,0.000000,1.000000,3.000000],List[0.000000,0.000000,0.000000,1.000000]]"),
                       "[server] cleanup ...\n"}));
  EXPECT_EQ(Count("Error"), 0u) << Log();
  EXPECT_EQ(Count("Critical error"), 0u) << Log();
}

// A script adds one object of every server class but the root's below an entity of the server
// root; not one message follows, and the new objects answer their defaults.
TEST_F(SceneProgram, AnObjectOfEveryServerClassStartsWithoutAMessage) {
  Write("scene.script",
        "entity = GetObject[\"~/Vr/Server/E\"];\n"
        "{\n"
        "  CallMethod[entity, \"AddObject\", \"Server ServerClass\"],\n"
        "  CallMethod[entity, \"AddObject\", \"Graphics GraphicsServerClass\"],\n"
        "  CallMethod[entity, \"AddObject\", \"Sound SoundServerClass\"],\n"
        "  CallMethod[entity, \"AddObject\", \"Entity EntityServerClass\"],\n"
        "  CallMethod[entity, \"AddObject\", \"Control ControlServerClass\"],\n"
        "  CallMethod[entity, \"AddObject\", \"Material MaterialServerClass\"],\n"
        "  CallMethod[entity, \"AddObject\", \"Link LinkServerClass\"],\n"
        "  CallMethod[entity, \"AddObject\", \"Prs PrsServerClass\"],\n"
        "  CallMethod[entity, \"AddObject\", \"Camera CameraServerClass\"],\n"
        "  CallMethod[entity, \"AddObject\", \"TargetScreen TargetScreenServerClass\"],\n"
        "  CallMethod[entity, \"AddObject\", \"TargetTexture TargetTextureServerClass\"],\n"
        "  CallMethod[entity, \"AddObject\", \"Object ObjectServerClass\"],\n"
        "  CallMethod[entity, \"AddObject\", \"Mesh MeshServerClass\"],\n"
        "  CallMethod[entity, \"AddObject\", \"Boolean BooleanServerClass\"],\n"
        "  CallMethod[entity, \"AddObject\", \"Particles ParticlesServerClass\"],\n"
        "  CallMethod[entity, \"AddObject\", \"StaticMesh StaticMeshServerClass\"],\n"
        "  CallMethod[entity, \"AddObject\", \"EarthSky EarthSkyServerClass\"],\n"
        "  CallMethod[entity, \"AddObject\", \"MeshResource MeshResourceServerClass\"],\n"
        "  CallMethod[entity, \"AddObject\", \"MeshInstance MeshInstanceServerClass\"],\n"
        "  CallMethod[entity, \"AddObject\", \"MeshModifier MeshModifierServerClass\"],\n"
        "  CallMethod[entity, \"AddObject\", \"BooleanInstance BooleanInstanceServerClass\"],\n"
        "  CallMethod[entity, \"AddObject\", \"Parametric ParametricServerClass\"],\n"
        "  CallMethod[entity, \"AddObject\", \"Bernstein BernsteinServerClass\"],\n"
        "  CallMethod[entity, \"AddObject\", \"Light LightServerClass\"],\n"
        "  CallMethod[entity, \"AddObject\", \"Text TextServerClass\"],\n"
        "  CallMethod[entity, \"AddObject\", \"Font FontServerClass\"],\n"
        "  CallMethod[entity, \"AddObject\", \"Notebook NotebookServerClass\"],\n"
        "  CallMethod[entity, \"AddObject\", \"MapStage MapStageServerClass\"],\n"
        "  CallMethod[entity, \"AddObject\", \"Bitmap BitmapServerClass\"],\n"
        "  CallMethod[entity, \"AddObject\", \"Micro MicroServerClass\"],\n"
        "  CallMethod[entity, \"AddObject\", \"TargetSpeaker TargetSpeakerServerClass\"],\n"
        "  CallMethod[entity, \"AddObject\", \"Source SourceServerClass\"],\n"
        "  CallMethod[entity, \"AddObject\", \"Float FloatServerClass\"],\n"
        "  CallMethod[entity, \"AddObject\", \"Vector4f Vector4fServerClass\"]};\n"
        "Print[Length[GetChildren[entity]]];\n");
  Write("cycle1.msg",
        "~/Vr/Server/AddObject E EntityServerClass;\n"
        "~/Vr/Server/E/ConEvaluate Get[\"scene.script\"];\n"
        "~/Vr/Server/E/Light/ConEvaluate {GetShadowMap[], GetLightCasting[], GetSpotCutoff[]};\n"
        "~/Vr/Server/E/Text/ConEvaluate {XCenterAlign + YCenterAlign, GetAlignment[]};\n"
        "~/Vr/Server/E/Font/ConEvaluate {GetFontName[], FixedPitch};\n"
        "~/Vr/Server/E/Bitmap/ConEvaluate {GetFPS[], GetPlaying[]};\n"
        "~/Vr/Server/E/Vector4f/ConEvaluate GetValue[];\n"
        "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"[server] startup ...\n", "34\n", Shown("List[List[16,16],True,0.261799]"), Shown("List[15,1]"),
                       Shown("List[\"Arial\",1]"), Shown("List[30,True]"),
                       Shown("List[0.000000,0.000000,0.000000,0.000000]"), "[server] cleanup ...\n"}))
      << Log();
  EXPECT_EQ(Count("Error"), 0u) << Log();
  EXPECT_EQ(Count("Warning"), 0u) << Log();
  EXPECT_EQ(Count("Critical error"), 0u) << Log();
  EXPECT_EQ(Count("not found"), 0u) << Log();
}

// Command lines, at the user level, read the server root's fields by name and assign them: the
// assignment switches the root to fixed steps, a zero rate is refused with the setter's message,
// and the simulation time read by name is the last frame's.
TEST_F(SceneProgram, TheRootsFieldsAreReadAndAssignedByName) {
  Write("cycle1.msg",
        "~/Vr/Server/ConEvaluate {RealTime, UpdateRate, TimeScale, SimulationTime};\n"
        "~/Vr/Server/ConEvaluate RealTime = False;\n"
        "~/Vr/Server/ConEvaluate UpdateRate = Rational[0, 1];\n"
        "~/Vr/Server/ConEvaluate GetRealTime[];\n");
  Write("update1.msg",
        "~/Vr/Server/ConEvaluate {RealTime, UpdateRate, SimulationTime == GetSimulationTime[]};\n"
        "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"[server] startup ...\n", Shown("List[True,Rational[25,1],1.000000,0.000000]"), Shown("False"),
                       "SetUpdateRate, Numerator and denominator must be greater than 0.\n", Shown("False"),
                       Shown("List[False,Rational[25,1],True]"), "[server] cleanup ...\n"}))
      << Log();
  EXPECT_EQ(Count("Critical error"), 0u) << Log();
}

}  // namespace
