// The GL client's whole registration: its class records with their parents, its method records with their access levels, the notify names of its member hooks in the order of its class tree, and the client-only members that it declares; a second start of the module while the server and the language run registers and declares nothing again.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "glclient_test.h"
#include "modules/glclient/levels.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/isp/isp_internal.h"
#include "modules/vr/classes/prs/gl/gl.h"

namespace scene_test {
namespace {

// The class records in the order written, each with its parent.
const std::vector<std::pair<std::string, std::string>> kClasses = {
    {"GlClientClass", "ClientClass"},
    {"GraphicsGlClientClass", "GlClientClass"},
    {"RadiosityOptionsClass", "IspInterfaceClass"},
    {"TexturesOptionsClass", "IspInterfaceClass"},
    {"MaterialGlClientClass", "GlClientClass"},
    {"LinkGlClientClass", "GlClientClass"},
    {"PrsGlClientClass", "GlClientClass"},
    {"CameraGlClientClass", "PrsGlClientClass"},
    {"TargetScreenGlClientClass", "GlClientClass"},
    {"TargetTextureGlClientClass", "GlClientClass"},
    {"ObjectGlClientClass", "PrsGlClientClass"},
    {"MeshGlClientClass", "ObjectGlClientClass"},
    {"MultiResolutionMeshOptionsClass", "IspInterfaceClass"},
    {"RadiosityOpionClass", "IspInterfaceClass"},
    {"BooleanGlClientClass", "MeshGlClientClass"},
    {"ParticlesGlClientClass", "MeshGlClientClass"},
    {"StaticMeshGlClientClass", "ObjectGlClientClass"},
    {"StaticMeshOptionsClass", "IspInterfaceClass"},
    {"EarthSkyGlClientClass", "StaticMeshGlClientClass"},
    {"MeshResourceGlClientClass", "ObjectGlClientClass"},
    {"MeshResourceOptionsClass", "IspInterfaceClass"},
    {"MeshInstanceGlClientClass", "ObjectGlClientClass"},
    {"MeshModifierGlClientClass", "ObjectGlClientClass"},
    {"MeshModifierOptionsClass", "IspInterfaceClass"},
    {"BooleanInstanceGlClientClass", "MeshInstanceGlClientClass"},
    {"ParametricGlClientClass", "ObjectGlClientClass"},
    {"BernsteinGlClientClass", "ObjectGlClientClass"},
    {"LightGlClientClass", "ObjectGlClientClass"},
    {"TextGlClientClass", "ObjectGlClientClass"},
    {"FontGlClientClass", "GlClientClass"},
    {"NotebookGlClientClass", "ObjectGlClientClass"},
    {"MapStageGlClientClass", "ObjectGlClientClass"},
    {"BitmapGlClientClass", "PrsGlClientClass"},
};

// Per class: its member messages (level 0), then its other methods, a trailing "!" marking level 1.
struct ClassMethods {
  // Both strings are space-separated lists that Words splits, and an empty string stands for no
  // methods. The "!" mark is read in others only; in members it would stay part of the name.
  const char *className, *members, *others;
};
// The order of the rows is free, since the test gathers them in a map by class name, but a class
// may have one row only: a second row would count the methods of the first again in expectedCount.
// The factory methods are left out here because the test adds them itself, so
// GraphicsGlClientClass with two empty strings still expects three methods.
const ClassMethods kMethods[] = {
    {"GlClientClass", "", "AddObject!"},
    {"GraphicsGlClientClass", "", ""},
    {"RadiosityOptionsClass", "", "Startup"},
    {"TexturesOptionsClass", "", "Startup"},
    {"MaterialGlClientClass", "DoubleSided IOR Emission Diffuse", "UpdateAllData! Startup AddObject DelObject"},
    {"LinkGlClientClass", "Target", "UpdateAllData! Startup Cleanup"},
    {"PrsGlClientClass", "TMatrix ParentSpace", "UpdateAllData! Startup"},
    {"CameraGlClientClass",
     "FOV Near Far BgColor Fogging FogMode FogColor FogNear FogFar FogHalfDist Detail Adaptation",
     "UpdateAllData! Startup Cleanup"},
    {"TargetScreenGlClientClass", "ClearDepth ClearColor SwapBuffers StreamToFile WriteFrames MachineName FileName "
     "FrameRate", "UpdateAllData! Startup Cleanup"},
    {"TargetTextureGlClientClass", "AspectRatio UpdatePeriod Target", "UpdateAllData! Startup Cleanup SetResolution"},
    {"ObjectGlClientClass", "Sprite Color UseColor Culling", "UpdateAllData! Startup Cleanup MaterialChanged"},
    {"MeshGlClientClass", "WireFrame Cuttable", "UpdateAllData! Startup Cleanup AddObject DelObject"},
    {"MultiResolutionMeshOptionsClass", "", "Startup"},
    {"RadiosityOpionClass", "", ""},
    {"BooleanGlClientClass", "", "Startup Cleanup"},
    {"ParticlesGlClientClass",
     "StartOffset OffsetVar StartVelocity VelocityVar LifeTime LifeTimeVar CreationRate CreationRateVar Resistance "
     "Mass MaxParticles SphericalOffset SphericalVel RadialVelocity Reset Kill",
     "UpdateAllData! Startup Cleanup Update"},
    {"StaticMeshGlClientClass", "WireFrame Cuttable CutThru Radiosity RadiosityGroup",
     "UpdateAllData! Startup Cleanup AddObject DelObject"},
    {"StaticMeshOptionsClass", "", "Startup"},
    {"EarthSkyGlClientClass", "Turbidity SolarPosition", "UpdateAllData! Startup Cleanup"},
    {"MeshResourceGlClientClass", "Quality", "UpdateAllData! Startup Cleanup AddObject DelObject"},
    {"MeshResourceOptionsClass", "", ""},
    {"MeshInstanceGlClientClass", "Resource WireFrame Cuttable CutThru",
     "UpdateAllData! Startup Cleanup AddObject DelObject"},
    {"MeshModifierGlClientClass", "Resource", "UpdateAllData! Startup Cleanup Update AddObject DelObject"},
    {"MeshModifierOptionsClass", "", ""},
    {"BooleanInstanceGlClientClass", "", "Startup Cleanup"},
    {"ParametricGlClientClass", "WireFrame uTile vTile xFunction yFunction zFunction xNormal yNormal zNormal",
     "UpdateAllData! Startup Cleanup AddObject DelObject"},
    {"BernsteinGlClientClass", "WireFrame uTile vTile", "UpdateAllData! Startup Cleanup"},
    {"LightGlClientClass",
     "Spot Glow LightCasting ShadowCasting VolumeCasting Ambient Diffuse Specular Attenuation SpotCutoff SpotExponent "
     "GlowColor GlowSize Secondaries SecondarySizes ShadowCutoff ShadowNear ShadowFar ShadowMap ShadowDetail "
     "VolumeColor VolumeCutoff VolumeNear VolumeFar VolumeMap VolumeDetail",
     "UpdateAllData! Startup Cleanup AddObject DelObject"},
    {"TextGlClientClass",
     "Alignment Text Font Offset TextScaling TextSize TextPosition TextVelocity WindowPosition WindowSize "
     "PixelFractional",
     "UpdateAllData! Startup Cleanup AddObject DelObject"},
    {"FontGlClientClass",
     "FontName Width Height Leading TabSize Escapement Orientation Weight Italic Underline StrikeOut Pitch",
     "UpdateAllData! Startup Cleanup"},
    {"NotebookGlClientClass", "Text Content FontName LineSpace TabSpace Linebreak BoundingBoxes",
     "UpdateAllData! Startup Cleanup Update"},
    {"MapStageGlClientClass", "Ambient Diffuse Specular Shininess Emission Operation",
     "UpdateAllData! Startup Cleanup AddObject DelObject"},
    {"BitmapGlClientClass", "Operation MappingMode CoordChannel Playing Looping RepeatU RepeatV SeekTime FPS",
     "UpdateAllData! Startup Cleanup StartTime"},
};

// The notify names per level, in the order of the class tree.
const std::pair<const char *, const char *> kNotifies[] = {
    {"Prs", "TMatrix ParentSpace"},
    {"Camera", "Near Far FOV BgColor Fogging FogMode FogColor FogNear FogFar FogHalfDist Detail Adaptation"},
    {"TargetScreen", "ClearDepth ClearColor SwapBuffers StreamToFile WriteFrames MachineName FileName FrameRate"},
    {"TargetTexture", "AspectRatio UpdatePeriod Target"},
    {"Object", "Sprite Color UseColor Culling"},
    {"Light", "Spot Glow LightCasting ShadowCasting VolumeCasting Ambient Diffuse Specular Attenuation SpotCutoff "
              "SpotExponent GlowColor GlowSize Secondaries SecondarySizes ShadowCutoff ShadowNear ShadowFar ShadowMap "
              "ShadowDetail VolumeColor VolumeCutoff VolumeNear VolumeFar VolumeMap VolumeDetail"},
    {"Mesh", "WireFrame Cuttable"},
    {"Particles", "StartOffset OffsetVar StartVelocity VelocityVar LifeTime LifeTimeVar CreationRate CreationRateVar "
                  "Resistance Mass MaxParticles SphericalOffset SphericalVel RadialVelocity Reset Kill"},
    {"StaticMesh", "WireFrame Cuttable CutThru Radiosity RadiosityGroup"},
    {"EarthSky", "Turbidity SolarPosition"},
    {"MeshResource", "Quality"},
    {"MeshInstance", "Resource WireFrame Cuttable CutThru"},
    {"MeshModifier", "Resource"},
    {"Text", "Alignment Text Font Offset TextScaling TextSize TextPosition TextVelocity WindowPosition WindowSize "
             "PixelFractional"},
    {"Font", "FontName Width Height Leading TabSize Escapement Orientation Weight Italic Underline StrikeOut Pitch"},
    {"Notebook", "Text Content FontName LineSpace TabSpace Linebreak BoundingBoxes"},
    {"MapStage", "Ambient Diffuse Specular Emission Shininess Operation"},
    {"Bitmap", "Operation MappingMode CoordChannel Looping RepeatU RepeatV SeekTime FPS"},
    {"Parametric", "WireFrame uTile vTile xFunction yFunction zFunction xNormal yNormal zNormal"},
    {"Material", "DoubleSided IOR Emission Diffuse"},
    {"Link", "Target"},
};

// The client-only members per class; a trailing "<" marks one that has its "Get" method only.
const std::pair<const char *, const char *> kDataMembers[] = {
    {"CameraGlClientClass", "VisibleGroup"},
    {"TargetScreenGlClientClass", "Origin Size"},
    {"ObjectGlClientClass", "VisibilityGroup Fogging Radius"},
    {"MeshGlClientClass", "Factor HalfDistance Begin File"},
    {"ParticlesGlClientClass", "DrawPoints PointDistance EnableColor SpeedColor RColor GColor BColor AColor "
                               "EnableForce xForce yForce zForce"},
    {"StaticMeshGlClientClass", "File UseVertexBuffer GlobalEmission GlobalEmissionColor"},
    {"MeshResourceGlClientClass", "File UseVertexBuffer"},
    {"MeshModifierGlClientClass", "UseVertexBuffer xVertex yVertex zVertex"},
    {"TextGlClientClass", "Content"},
    {"MapStageGlClientClass", "ZWrite ZRead"},
    {"BitmapGlClientClass", "TriLinear Compress Ratio< File"},
};

// Splits at spaces and drops empty pieces, so that doubled or trailing spaces do no harm and an
// empty text gives no words. Callers rely on this when they call back() on a word without checking
// that it has a character.
std::vector<std::string> Words(const std::string &text) {
  std::vector<std::string> words;
  for (size_t at = 0; at < text.size();) {
    // The last word has no space after it, so find returns npos, which is cut to the text's size.
    // Without the cut, end + 1 would wrap to 0 and the loop would start over without end. In "Near
    // Far" the ends are 4 and 8, and at = 9 then stops the loop.
    const size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// A hook that does nothing, put into slots that hold null so that registration finds a function in
// each.
uint32_t Probe(uint32_t) { return 1; }


class GlClientRegistration : public GlClientScene {};

TEST_F(GlClientRegistration, TheClassRecordsStandInOrderWithTheirParents) {
  std::vector<std::pair<std::string, std::string>> records;
  // The walk goes from the list's head and puts each record in front of those before it, so the
  // vector ends up in the reverse of the list's order: a list of C, B, A gives A, B, C.
  for (const MODULE_ClassRecord *r = *GLCLN_GetModuleTables()->classList; r; r = r->next)
    records.insert(records.begin(), {r->name, r->parent});
  // Comparing whole vectors checks the order, the parents and the number of records at once, so a
  // class added to the module needs its row in kClasses at the right place.
  EXPECT_EQ(records, kClasses);
  // The glue installed each under its parent.
  for (const auto &c : kClasses) {
    // The records above are the module's own tables; this lookup asks the object system by name.
    // The checks for null are assertions because the lines after them read through the pointers.
    OBJSYS_ClassRecord *record = ObjsysClass(c.first.c_str());
    ASSERT_NE(record, nullptr) << c.first;
    ASSERT_NE(record->parent, nullptr) << c.first;
    EXPECT_STREQ(record->parent->name, c.second.c_str()) << c.first;
  }
}

// Every class has the three factory methods; the member messages are at level 0 and the other
// methods at theirs; nothing else is recorded, and nothing twice.
TEST_F(GlClientRegistration, TheMethodRecordsAreThoseOfTheTableAtTheirLevels) {
  // A set swallows a second record of the same name and level, so the maps alone would not show a
  // duplicate. The two counters beside them do: recordedCount grows with each record, whether or
  // not the set takes it.
  std::map<std::string, std::set<std::pair<std::string, uint32_t>>> expected, recorded;
  uint32_t expectedCount = 0, recordedCount = 0;
  for (const ClassMethods &c : kMethods) {
    // A reference, so that the inserts below fill the map's own set; it also makes the class's
    // entry when the row lists no methods.
    auto &methods = expected[c.className];
    for (const char *factory : {"Create", "Remove"}) methods.insert({factory, OBJSYS_LevelSystem});
    methods.insert({"MethodList", OBJSYS_LevelUser});
    for (const std::string &m : Words(c.members)) methods.insert({m, OBJSYS_LevelSystem});
    // The word is taken by value because the mark is cut off it. "UpdateAllData!" becomes
    // "UpdateAllData" at the user level, while "Startup" stays as it is at the system level.
    for (std::string m : Words(c.others)) {
      const bool user = m.back() == '!';
      if (user) m.pop_back();
      methods.insert({m, user ? OBJSYS_LevelUser : OBJSYS_LevelSystem});
    }
    // For MeshGlClientClass this adds 10: three factory methods, two members and five others.
    expectedCount += (uint32_t)methods.size();
  }
  // methodList points to the variable that holds the list's head, hence the extra dereference
  // before the walk.
  for (const MODULE_MethodRecord *r = *GLCLN_GetModuleTables()->methodList; r; r = r->next) {
    recorded[r->classRecord->name].insert({r->name, r->level});
    recordedCount++;
  }
  // The 33 classes bring 99 factory methods and the table 247 more. A method added to the module
  // changes its row and both of these numbers.
  EXPECT_EQ(expectedCount, 346u);
  EXPECT_EQ(recordedCount, 346u);
  // Compares class by class, name and level together, so a method at the wrong level fails here
  // although the counts agree.
  EXPECT_EQ(recorded, expected);
  // The object system holds them at those levels.
  for (const auto &[className, methods] : expected) {
    OBJSYS_ClassRecord *record = ObjsysClass(className.c_str());
    ASSERT_NE(record, nullptr) << className;
    // Equal counts, together with the lookup of each expected name below, leave no room for a
    // method that the table lacks.
    EXPECT_EQ(record->methodCount, methods.size()) << className;
    for (const auto &[name, level] : methods) {
      OBJSYS_MethodPair *pair = nullptr;
      // An assertion, because pair stays null when the lookup finds nothing and the next line
      // reads through it.
      ASSERT_EQ(OBJSYS_GetMethod(record, name.c_str(), &pair), 1u) << className << "::" << name;
      EXPECT_EQ(pair->level, level) << className << "::" << name;
    }
  }
}

// With every slot filled, each of the 144 names reaches a notify list that the server made, in
// the order of the class tree; the Bernstein surface's names and the Bitmap's "Playing" are not
// among them.
TEST_F(GlClientRegistration, TheNotifyNamesAreTheServersInTheOrderOfTheTree) {
  // The address of each slot with the value it had, so that the slots can be put back after the
  // registration.
  std::vector<std::pair<SRV_NotifyCallback *, SRV_NotifyCallback>> saved;
// S is pasted into the level's name, so Mesh works on MeshGlLevel. The loop includes the index
// RowCount itself, which makes RowCount + 1 slots per level. The old value is saved before the
// slot is changed, and a slot that already has a hook keeps it.
#define FILL(S, LIST)                                               \
  for (uint32_t i = 0; i <= S##GlLevel.Interface->RowCount; i++) { \
    saved.push_back({&S##GlLevel.Hooks[i], S##GlLevel.Hooks[i]});    \
    if (!S##GlLevel.Hooks[i]) S##GlLevel.Hooks[i] = Probe;           \
  }
  GLCLN_LEVELS(FILL)
#undef FILL
  capture.clear();
  // An expectation and not an assertion: a failed assertion would leave the test here, before the
  // slots are put back.
  EXPECT_EQ(GLCLN_InitClientClasses(), 1u);
  // The slots are put back straight after the registration, ahead of the remaining checks, because
  // the levels are shared by the tests of this program and would otherwise keep Probe.
  for (auto &s : saved) *s.first = s.second;
  EXPECT_FALSE(capture.contains("No server notification data was created for")) << capture.text();
  std::vector<std::string> expected, registered;
  for (const auto &[level, members] : kNotifies)
    for (const std::string &m : Words(members)) expected.push_back(std::string(level) + "_" + m);
  // Guards the table itself: a name dropped from kNotifies shows up here, apart from any fault in
  // the registration.
  EXPECT_EQ(expected.size(), 144u);
  for (uint32_t i = 0; i < GLCLN_RegisteredNotifyCount(); i++) registered.push_back(GLCLN_RegisteredNotifyName(i));
  // Vectors and not sets, so the order counts as well as the names.
  EXPECT_EQ(registered, expected);
  // The index just past the last name must give null, not a stale or foreign name.
  EXPECT_EQ(GLCLN_RegisteredNotifyName(GLCLN_RegisteredNotifyCount()), nullptr);
}

// Each client-only member has its "Get" and "Set" method (Ratio its "Get" only), defined by its
// own class; the classes own no other such method.
TEST_F(GlClientRegistration, TheClientOnlyMembersAreDeclaredOnTheirClasses) {
  // The members looked up below must be declared first, so nothing after this makes sense if the
  // start fails.
  ASSERT_EQ(GLCLN_InitClientClasses(), 1u);
  uint32_t declarations = 0;
  for (const auto &[className, members] : kDataMembers) {
    std::set<std::string> expected;
    for (std::string m : Words(members)) {
      const bool getOnly = m.back() == '<';
      if (getOnly) m.pop_back();
      // A plain word gives two names, "File" giving "GetFile" and "SetFile"; "Ratio<" gives
      // "GetRatio" alone.
      expected.insert("Get" + m);
      if (!getOnly) expected.insert("Set" + m);
    }
    declarations += (uint32_t)expected.size();
    // The visitor below captures nothing, so the class name it compares with and the set it fills
    // travel together through the user pointer.
    struct Owned {
      const char *className;
      std::set<std::string> names;
    } owned{className, {}};
    ISP_VisitMembers(
        ISP_FindClassMembers(className),
        [](const char *name, const ISP_ClassMember *member, void *user) -> uint32_t {
          Owned *o = (Owned *)user;
          const std::string text(name);
          // Owner is tested for null before a string is made of it, since a string cannot be built
          // from a null pointer. Members with another owner, or with none, are passed over. The
          // rfind calls with position 0 only ask whether the name begins with "Get" or "Set".
          if (member->Owner && std::string(member->Owner) == o->className &&
              (text.rfind("Get", 0) == 0 || text.rfind("Set", 0) == 0))
            o->names.insert(text);
          return 1;
        },
        &owned);
    EXPECT_EQ(owned.names, expected) << className;
  }
  // The table's count of declarations.
  EXPECT_EQ(declarations, 77u);
}

// The defaults of the screen's and the map stage's client-only members, which no drawing test reads: a screen
// covers its whole window, a stage reads and writes depth.
TEST_F(GlClientRegistration, TheScreensAndStagesMembersStartAtTheirDefaults) {
  ASSERT_EQ(GLCLN_InitClientClasses(), 1u);
  // A failed assertion inside MirrorTree ends only that helper, so the wrapper is needed to stop
  // the test as well. The entries name each parent before its children.
  ASSERT_NO_FATAL_FAILURE(MirrorTree({"E EntityServerClass", "E/Graphics GraphicsServerClass",
                                      "E/Graphics/C CameraServerClass", "E/Graphics/C/S TargetScreenServerClass",
                                      "E/Graphics/Mat MaterialServerClass", "E/Graphics/Mat/S1 MapStageServerClass"},
                                     {"Graphics Gl"}));
  Frame();
  // No setter is called before this, so the answers are the defaults. They are compared as text,
  // which fixes the six decimals too.
  EXPECT_EQ(At("~/Vr/Client/E/Graphics/C/S", "{GetOrigin[], GetSize[]}"),
            "List[List[0.000000,0.000000],List[1.000000,1.000000]]");
  EXPECT_EQ(At("~/Vr/Client/E/Graphics/Mat/S1", "{GetZWrite[], GetZRead[]}"), "List[True,True]");
}

// The module started again while the server and the language run (a second registration) fills
// its slots but registers no hook again and declares no member again: a change runs its hook once.
TEST_F(GlClientRegistration, ASecondStartRegistersNothingAgain) {
  // The counting hook has to be in its slot before the first start, since that is the start
  // expected to register it.
  MeshGlLevel.Hooks[Mesh_Row_WireFrame] = CountingHook;
  ASSERT_EQ(GLCLN_InitClientClasses(), 1u);
  capture.clear();
  // The capture was cleared after the first start, so the message checked below could only come
  // from this second one.
  ASSERT_EQ(GLCLN_InitClientClasses(), 1u);
  // The slot is emptied before WireFrame is changed, so the call counted at the end comes from
  // what the registration kept and not from a fresh look at the slot.
  MeshGlLevel.Hooks[Mesh_Row_WireFrame] = nullptr;
  EXPECT_FALSE(capture.contains("Overriding member")) << capture.text();
  // Registering again would double the names to 288.
  EXPECT_EQ(GLCLN_RegisteredNotifyCount(), 144u);
  EXPECT_EQ(PrsGlLevel.Hooks[Prs_Row_ParentSpace], PRS_ParentSpaceUpdate);
  ASSERT_NO_FATAL_FAILURE(MirrorTree({"E EntityServerClass", "E/Graphics GraphicsServerClass",
                                      "E/Graphics/M MeshServerClass"},
                                     {"Graphics Gl"}));
  Frame();
  // Set to zero only after the tree is built and a frame has run, so that hook calls made by the
  // creation of the mesh are not counted.
  HookCalls() = 0;
  EXPECT_EQ(At("~/Vr/Server/E/Graphics/M", "SetWireFrame[True]"), "True");
  // A hook registered by both starts would run twice for this one change and give 2.
  EXPECT_EQ(HookCalls(), 1u);
  // The client-only member still takes and returns a value after the second start.
  EXPECT_EQ(At("~/Vr/Client/E/Graphics/M", "SetFactor[2.0]; GetFactor[]"), "2.000000");
}

}  // namespace
}  // namespace scene_test
