// Every block of the server module: its size and field offsets against the wire formats, the levels and payload lengths an object of each class sends in one UpdateAllData, bytes that no member owns staying zero whatever the members are set to, the defaults read back through the data methods, and the fixed strings cut at 255 characters.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "modules/isp/intrface/intrface.h"
#include "modules/math/mth.h"
#include "modules/vr/classes/Input/srv/srv.h"
#include "modules/vr/classes/material/link/srv/srv.h"
#include "modules/vr/classes/material/srv/srv.h"
#include "modules/vr/classes/prs/camera/screen/srv/srv.h"
#include "modules/vr/classes/prs/camera/srv/srv.h"
#include "modules/vr/classes/prs/camera/texture/srv/srv.h"
#include "modules/vr/classes/prs/micro/speaker/srv/srv.h"
#include "modules/vr/classes/prs/micro/srv/srv.h"
#include "modules/vr/classes/prs/object/Meshes/Instance/srv/srv.h"
#include "modules/vr/classes/prs/object/Meshes/Modifier/srv/srv.h"
#include "modules/vr/classes/prs/object/Meshes/Resource/srv/srv.h"
#include "modules/vr/classes/prs/object/brnstein/srv/srv.h"
#include "modules/vr/classes/prs/object/light/srv/srv.h"
#include "modules/vr/classes/prs/object/map/bitmap/srv/srv.h"
#include "modules/vr/classes/prs/object/map/srv/srv.h"
#include "modules/vr/classes/prs/object/mesh/particle/srv/srv.h"
#include "modules/vr/classes/prs/object/mesh/srv/srv.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/EarthSky/srv/srv.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/srv/srv.h"
#include "modules/vr/classes/prs/object/param/srv/srv.h"
#include "modules/vr/classes/prs/object/srv/srv.h"
#include "modules/vr/classes/prs/object/text/Notebook/srv/srv.h"
#include "modules/vr/classes/prs/object/text/font/srv/srv.h"
#include "modules/vr/classes/prs/object/text/srv/srv.h"
#include "modules/vr/classes/prs/source/srv/srv.h"
#include "modules/vr/classes/prs/srv/srv.h"
#include "scene_test.h"

namespace scene_test {
namespace {

// Adds helpers that reduce an object's UpdateAllData, or a class's member table, to one comparable
// string. A failed ASSERT leaves a test before its own DelObject runs, so objects named X, L or P
// can still be there at the end; TearDown deletes the server's children before it hands over to
// the base fixture.
class BlocksTest : public SceneTest {
 protected:
  void TearDown() override {
    Shell("~/Vr/Server/DelChildren;");
    SceneTest::TearDown();
  }
  // The UpdateAllData payloads that one call at the user level sends to the client.
  std::vector<std::string> UpdateAllData(const char *path) {
    // Drops what earlier steps delivered, such as messages from connecting a client or running
    // setters, so that the payloads gathered below come from this one call.
    ClearInbox();
    capture.clear();
    EXPECT_EQ(Call(Id(path), "UpdateAllData", "", 1).ok, 1u);
    EXPECT_EQ(capture.text(), "");
    std::vector<std::string> payloads;
    // Payloads are taken in the order of arrival and without a look at the client, so with two
    // clients connected the list can hold a level more than once. Tests that read the first entry
    // rely on the most derived level being sent first.
    for (const Received &r : Messages("UpdateAllData")) payloads.push_back(r.payload);
    return payloads;
  }
  // "Name length" of each payload, in the order sent.
  std::string Levels(const char *path) {
    std::string levels;
    // A payload starts with the level's short name, padded with zero bytes to VR_ShortNameSize,
    // and the block follows. c_str() therefore ends the text at the name, while size() counts the
    // name field and the block: a mesh's 4-byte block after the 64-byte name gives "Mesh 68".
    for (const std::string &p : UpdateAllData(path))
      levels += (levels.empty() ? "" : " ") + std::string(p.c_str()) + " " + std::to_string(p.size());
    return levels;
  }
};

// "Member@offset" of each row of the table, in its order (an own field of the server object alone
// as "Member@+offset").
std::string Fields(const VR_InterfaceTable *face) {
  std::string fields;
  for (uint32_t i = 0; i < face->RowCount; i++) {
    const VR_MemberRow &row = face->Rows[i];
    // The "@+" keeps two kinds of offset apart that may have the same number: for the Prs class
    // Position@+0 is the start of the server object's own fields, while TMatrix@0 is the start of
    // the block that is sent.
    fields += (fields.empty() ? "" : " ") + std::string(row.Name) + (row.Flags & VR_MemberOwnField ? "@+" : "@") +
              std::to_string(row.Offset);
  }
  return fields;
}

// One row of expectations for a class. Where the table is null, size and fields are not looked at
// and the levels alone are checked, which shows that such a class sends the levels it inherits and
// none of its own.
struct BlockCase {
  const char *className;
  const SRV_ServerClassTable *table;  // null for a class without a block of its own
  uint32_t size;
  // In the order of the table's rows, which need not be the order of the offsets: the camera's
  // begins with Near@260 although FOV lies at 256.
  const char *fields;
  const char *levels;  // what one UpdateAllData sends: short name and payload length per level
};

// The levels that many of the classes below end with: 64 bytes of name and a 20-byte block make
// 84, 64 and 320 make 384.
const char *const ObjectLevels = "Object 84 Prs 384";

// Levels run from the most derived one that has a block down to the base, and the length of a
// class's own level is its size plus 64, as in 196 + 64 = 260 for the light. Two members may share
// a field: the camera's FogNear and FogHalfDist both lie at 304. The parametric object's 1548
// bytes are 12 bytes of flag and tile counts followed by six strings of 256. A changed offset here
// means a changed wire format.
const BlockCase BlockCases[] = {
    {"PrsServerClass", &PrsServerClass_Table, 320, "Position@+0 Rotation@+24 Scaling@+12 TMatrix@0 ParentSpace@64",
     "Prs 384"},
    {"CameraServerClass", &CameraServerClass_Table, 336,
     "Near@260 Far@264 FOV@256 BgColor@268 Fogging@316 FogMode@300 FogColor@284 FogNear@304 FogFar@308 "
     "FogHalfDist@304 Detail@312 Adaptation@320",
     "Camera 400 Prs 384"},
    {"TargetScreenServerClass", &TargetScreenServerClass_Table, 528,
     "ClearDepth@256 ClearColor@257 SwapBuffers@258 StreamToFile@259 WriteFrames@260 MachineName@0 FileName@264 "
     "FrameRate@520",
     "TargetScreen 592"},
    {"TargetTextureServerClass", &TargetTextureServerClass_Table, 264, "AspectRatio@0 UpdatePeriod@4 Target@8",
     "TargetTexture 328"},
    {"ObjectServerClass", &ObjectServerClass_Table, 20, "Sprite@0 Color@4 UseColor@3 Culling@1", ObjectLevels},
    {"LightServerClass", &LightServerClass_Table, 196,
     "Spot@0 Glow@1 LightCasting@2 ShadowCasting@3 VolumeCasting@4 Ambient@8 Diffuse@24 Specular@40 Attenuation@56 "
     "SpotCutoff@68 SpotExponent@72 GlowColor@76 GlowSize@92 Secondaries@100 SecondarySizes@116 ShadowCutoff@132 "
     "ShadowNear@136 ShadowFar@140 ShadowMap@144 ShadowDetail@152 VolumeColor@156 VolumeCutoff@172 VolumeNear@176 "
     "VolumeFar@180 VolumeMap@184 VolumeDetail@192",
     "Light 260 Object 84 Prs 384"},
    {"MeshServerClass", &MeshServerClass_Table, 4, "WireFrame@0 Cuttable@2", "Mesh 68 Object 84 Prs 384"},
    {"BooleanServerClass", nullptr, 0, "", "Mesh 68 Object 84 Prs 384"},
    {"ParticlesServerClass", &ParticlesServerClass_Table, 84,
     "StartOffset@0 OffsetVar@12 StartVelocity@24 VelocityVar@36 LifeTime@48 LifeTimeVar@52 CreationRate@56 "
     "CreationRateVar@60 Resistance@64 Mass@68 MaxParticles@72 SphericalOffset@76 SphericalVel@77 "
     "RadialVelocity@78 Reset@79 Kill@80",
     "Particles 148 Mesh 68 Object 84 Prs 384"},
    {"StaticMeshServerClass", &StaticMeshServerClass_Table, 8,
     "WireFrame@0 Cuttable@1 CutThru@2 Radiosity@3 RadiosityGroup@4", "StaticMesh 72 Object 84 Prs 384"},
    {"EarthSkyServerClass", &EarthSkyServerClass_Table, 12, "Turbidity@0 SolarPosition@4",
     "EarthSky 76 StaticMesh 72 Object 84 Prs 384"},
    {"MeshResourceServerClass", &MeshResourceServerClass_Table, 4, "Quality@0", "MeshResource 68"},
    {"MeshInstanceServerClass", &MeshInstanceServerClass_Table, 260,
     "Resource@0 WireFrame@256 Cuttable@257 CutThru@258", "MeshInstance 324 Object 84 Prs 384"},
    {"BooleanInstanceServerClass", nullptr, 0, "", "MeshInstance 324 Object 84 Prs 384"},
    {"MeshModifierServerClass", &MeshModifierServerClass_Table, 256, "Resource@0",
     "MeshModifier 320 Object 84 Prs 384"},
    {"TextServerClass", &TextServerClass_Table, 580,
     "Alignment@0 Text@4 Font@260 Offset@516 TextScaling@524 TextSize@532 TextPosition@540 TextVelocity@548 "
     "WindowPosition@556 WindowSize@564 PixelFractional@572",
     "Text 644 Object 84 Prs 384"},
    {"FontServerClass", &FontServerClass_Table, 292,
     "FontName@0 Width@256 Height@260 Leading@264 TabSize@268 Escapement@272 Orientation@276 Weight@280 Italic@284 "
     "Underline@285 StrikeOut@286 Pitch@288",
     "Font 356"},
    {"NotebookServerClass", &NotebookServerClass_Table, 780,
     "Text@0 Content@256 FontName@512 LineSpace@768 TabSpace@772 Linebreak@776 BoundingBoxes@777",
     "Notebook 844 Object 84 Prs 384"},
    {"MapStageServerClass", &MapStageServerClass_Table, 72,
     "Ambient@0 Diffuse@16 Specular@32 Emission@48 Shininess@64 Operation@68", "MapStage 136 Object 84 Prs 384"},
    {"BitmapServerClass", &BitmapServerClass_Table, 32,
     "Playing@0 Operation@4 MappingMode@8 CoordChannel@12 Looping@1 RepeatU@2 RepeatV@3 SeekTime@16 FPS@20",
     "Bitmap 96 Prs 384"},
    {"ParametricServerClass", &ParametricServerClass_Table, 1548,
     "WireFrame@0 uTile@4 vTile@8 xFunction@12 yFunction@268 zFunction@524 xNormal@780 yNormal@1036 zNormal@1292",
     "Parametric 1612 Object 84 Prs 384"},
    {"BernsteinServerClass", &BernsteinServerClass_Table, 12, "WireFrame@0 uTile@4 vTile@8",
     "Bernstein 76 Object 84 Prs 384"},
    {"MicroServerClass", &MicroServerClass_Table, 4, "SoundSpeed@0", "Micro 68 Prs 384"},
    {"TargetSpeakerServerClass", &TargetSpeakerServerClass_Table, 256, "MachineName@0", "TargetSpeaker 320 Prs 384"},
    {"SourceServerClass", &SourceServerClass_Table, 292,
     "InWorld@0 ConeInnerAngle@4 ConeOuterAngle@8 ConeVolume@12 MinDistance@16 MaxDistance@20 ResourceObject@24 "
     "Playing@280 Pausing@281 Looping@282 Volume@284 Frequency@288",
     "Source 356 Prs 384"},
    {"MaterialServerClass", &MaterialServerClass_Table, 32, "DoubleSided@0 IOR@4 Emission@8 Diffuse@20", "Material 96"},
    {"LinkServerClass", &LinkServerClass_Table, 256, "Target@0", "Link 320"},
    {"FloatServerClass", &FloatServerClass_Table, 4, "Value@0", "Float 68"},
    {"Vector4fServerClass", &Vector4fServerClass_Table, 16, "Value@0", "Vector4f 80"},
};

TEST_F(BlocksTest, EveryBlockHasItsSizeFieldsAndLevelsInUpdateAllData) {
  // One client serves the whole loop; each new object is connected to it afresh, since the
  // messages that Levels reads are those that reach a client.
  const OBJSYS_ObjectIdClass client = Client("C");
  for (const BlockCase &c : BlockCases) {
    SCOPED_TRACE(c.className);
    // The Boolean classes have no table to compare, but the steps below still run for them.
    if (c.table) {
      EXPECT_STREQ(c.table->ClassName, c.className);
      EXPECT_EQ(c.table->Interface->BlockSize, c.size);
      EXPECT_EQ(Fields(c.table->Interface), c.fields);
    }
    ASSERT_EQ(Add("X", c.className), 1u) << capture.text();
    ASSERT_EQ(Connect(Id("~/Vr/Server/X"), client), 1u);
    EXPECT_EQ(Levels("~/Vr/Server/X"), c.levels);
    // The name X must be free again before the next case adds its own object under it.
    ASSERT_EQ(Shell("~/Vr/Server/DelObject X;"), 1u);
  }
}

// A value of each family that differs from zero in every element.
const char *SampleValue(uint8_t family) {
  // The texts are script source, pasted between the brackets of a setter call, so each must be
  // written as the script language writes a value of that family, quotes and braces included.
  switch (family) {
    case VR_FamilyBoolean:
      return "True";
    case VR_FamilyULong:
      return "7";
    case VR_FamilyLong:
      return "-7";
    case VR_FamilyFloat:
    case VR_FamilyDouble:
      return "2.5";
    case VR_FamilyRational:
      return "Rational[3, 2]";
    case VR_FamilyVector2l:
      return "{3, 4}";
    case VR_FamilyVector2f:
      return "{1.5, 2.5}";
    case VR_FamilyVector3f:
      return "{1.5, 2.5, 3.5}";
    case VR_FamilyVector4f:
      return "{1.5, 2.5, 3.5, 4.5}";
    case VR_FamilyQuatf:
      // Two of the four elements are zero here. That is enough for the test below, which compares
      // the field as a whole with zero bytes and not element by element.
      return "{1.0, {0.0, 0.0, 1.0}}";
    case VR_FamilyString:
      return "\"abc\"";
    default:
      // A family without a sample ends the test at its ASSERT_NE, so a family newly used in a
      // member table needs a case here.
      return nullptr;
  }
}

// Set every member of the class's own level through its script setter: each member's field
// changes, and no byte that no member owns (pads, reserved bytes) stops being zero in the
// UpdateAllData. A bitmap's StartTime, set by the server itself, is not counted.
TEST_F(BlocksTest, SettingEveryMemberLeavesPadsAndReservedBytesZero) {
  const OBJSYS_ObjectIdClass client = Client("C");
  for (const BlockCase &c : BlockCases) {
    // The Prs class is left out because some of its rows are own fields, whose offsets count into
    // the server object. Marking them in a map of the block's bytes would claim bytes that belong
    // to something else.
    if (!c.table || c.table == &PrsServerClass_Table) continue;
    SCOPED_TRACE(c.className);
    const VR_InterfaceTable *face = c.table->Interface;
    // One flag for each byte of the block, set where a member or the server itself may write.
    // Bytes still false after the rows are gone through must be zero in the payload.
    std::vector<bool> owned(face->BlockSize, false);
    if (c.table == &BitmapServerClass_Table)
      for (uint32_t b = offsetof(BitmapInterfaceData, StartTime); b < face->BlockSize; b++) owned[b] = true;
    std::string set;
    for (uint32_t i = 0; i < face->RowCount; i++) {
      const VR_MemberRow &row = face->Rows[i];
      // Checked before the text is built, because adding a null pointer to a std::string is
      // undefined; the assertion leaves the test first.
      ASSERT_NE(SampleValue(row.Family), nullptr) << row.Name;
      // The setters are gathered into one script, for a mesh
      // "SetWireFrame[True];SetCuttable[True];", so that the block is examined once with its
      // members set together.
      set += std::string("Set") + row.Name + "[" + SampleValue(row.Family) + "];";
      // The full width counts as owned, for a string its 256 bytes and not just the three
      // characters of the sample. For a mesh this marks bytes 0 and 2 and leaves 1 and 3 as the
      // ones that must stay zero.
      for (uint32_t b = row.Offset; b < row.Offset + row.Width; b++) owned[b] = true;
    }
    ASSERT_EQ(Add("X", c.className), 1u) << capture.text();
    ASSERT_EQ(Connect(Id("~/Vr/Server/X"), client), 1u);
    capture.clear();
    At("~/Vr/Server/X", set.c_str());
    EXPECT_EQ(capture.text(), "");
    const std::vector<std::string> sent = UpdateAllData("~/Vr/Server/X");
    ASSERT_FALSE(sent.empty());
    // The first payload is the class's own level, as the most derived one is sent first. Cutting
    // off the name field makes positions in the string equal to the offsets in the member table.
    const std::string block = sent[0].substr(VR_ShortNameSize);
    // An assertion and not an expectation, because the loops below index the block up to
    // BlockSize.
    ASSERT_EQ(block.size(), face->BlockSize);
    for (uint32_t b = 0; b < face->BlockSize; b++)
      if (!owned[b]) {
        EXPECT_EQ(block[b], '\0') << "byte " << b;
      }
    for (uint32_t i = 0; i < face->RowCount; i++) {
      const VR_MemberRow &row = face->Rows[i];
      // A member fails here if its setter wrote nothing or wrote outside the range that its row
      // states. Members that share a field are each checked against the value that the last of
      // their setters left.
      EXPECT_NE(block.substr(row.Offset, row.Width), std::string(row.Width, '\0')) << row.Name;
    }
    ASSERT_EQ(Shell("~/Vr/Server/DelObject X;"), 1u);
  }
}

// The getters are put in one braced list, so a single evaluation answers with a single "List[...]"
// text that holds the values in the order they were asked for.
struct DefaultCase {
  const char *className;
  const char *read;
  const char *values;
};

// Some rows also read inherited members, such as a sky's GetCuttable from the static mesh or
// particles' GetWireFrame from the mesh, to show that those levels get their defaults too. Floats
// appear with six decimals, cut and not rounded: the sky's second angle is pi as a float, about
// 3.14159274, and reads 3.141592. Exact values are therefore left to the test of the stored floats
// further down.
TEST_F(BlocksTest, NewObjectsReadTheirDefaults) {
  const DefaultCase cases[] = {
      {"ParticlesServerClass",
       "{GetMaxParticles[], GetSphericalOffset[], GetSphericalVel[], GetLifeTime[], GetCreationRate[], GetMass[], "
       "GetRadialVelocity[], GetKill[], GetStartVelocity[], GetWireFrame[]}",
       "List[512,True,True,1.000000,1.000000,1.000000,False,False,List[0.000000,0.000000,0.000000],False]"},
      {"StaticMeshServerClass", "{GetWireFrame[], GetCuttable[], GetCutThru[], GetRadiosity[], GetRadiosityGroup[]}",
       "List[False,True,False,False,0]"},
      {"EarthSkyServerClass", "{GetTurbidity[], GetSolarPosition[], GetCuttable[]}",
       "List[3.000000,List[0.000000,3.141592],True]"},
      {"MeshResourceServerClass", "{GetQuality[]}", "List[1.000000]"},
      {"MeshInstanceServerClass", "{GetResource[], GetWireFrame[], GetCuttable[], GetCutThru[], GetColor[]}",
       "List[\"\",False,True,False,List[1.000000,1.000000,1.000000,1.000000]]"},
      {"BooleanInstanceServerClass", "{GetResource[], GetCuttable[]}", "List[\"\",True]"},
      {"MeshModifierServerClass", "{GetResource[]}", "List[\"\"]"},
      {"ParametricServerClass", "{GetWireFrame[], GetuTile[], GetvTile[], GetxFunction[], GetzNormal[]}",
       "List[False,10,10,\"\",\"\"]"},
      {"BernsteinServerClass", "{GetWireFrame[], GetuTile[], GetvTile[]}", "List[False,10,10]"},
      {"LightServerClass",
       "{GetSpot[], GetGlow[], GetLightCasting[], GetShadowCasting[], GetVolumeCasting[], GetAttenuation[], "
       "GetShadowMap[], GetVolumeMap[], GetSecondaries[], GetShadowDetail[], GetVolumeDetail[]}",
       "List[False,False,True,False,False,List[1.000000,0.000000,0.000000],List[16,16],List[16,16],"
       "List[0.300000,-0.800000,-0.800000,-1.200000],0.250000,0.100000]"},
      {"TextServerClass", "{GetAlignment[], GetText[], GetFont[], GetTextScaling[], GetPixelFractional[], GetOffset[]}",
       "List[1,\"\",\"\",List[1.000000,1.000000],List[1.000000,1.000000],List[0.000000,0.000000]]"},
      {"FontServerClass", "{GetFontName[], GetWidth[], GetHeight[], GetItalic[], GetPitch[]}",
       "List[\"Arial\",8.000000,16.000000,False,0]"},
      {"NotebookServerClass", "{GetText[], GetContent[], GetFontName[], GetLineSpace[], GetTabSpace[], GetLinebreak[]}",
       "List[\"\",\"\",\"Script\",1.000000,2.000000,False]"},
      {"MapStageServerClass", "{GetDiffuse[], GetShininess[], GetOperation[]}",
       "List[List[0.800000,0.800000,0.800000,1.000000],2.000000,1]"},
      {"BitmapServerClass",
       "{GetPlaying[], GetOperation[], GetMappingMode[], GetCoordChannel[], GetLooping[], GetRepeatU[], GetFPS[]}",
       "List[True,1,0,1,True,True,30]"},
      {"MicroServerClass", "{GetSoundSpeed[]}", "List[330.000000]"},
      {"TargetSpeakerServerClass", "{GetMachineName[]}", "List[\"\"]"},
      {"SourceServerClass",
       "{GetInWorld[], GetConeVolume[], GetMinDistance[], GetMaxDistance[], GetPlaying[], GetLooping[], "
       "GetVolume[], GetFrequency[]}",
       "List[True,0.000000,1.000000,1000.000000,False,False,1.000000,1.000000]"},
      {"FloatServerClass", "{GetValue[]}", "List[0.000000]"},
      {"Vector4fServerClass", "{GetValue[]}", "List[List[0.000000,0.000000,0.000000,0.000000]]"},
  };
  for (const DefaultCase &c : cases) {
    SCOPED_TRACE(c.className);
    // No setter runs between the creation and the read, so the text shows what the object's
    // creation alone put into its blocks.
    ASSERT_EQ(Add("X", c.className), 1u) << capture.text();
    capture.clear();
    EXPECT_EQ(At("~/Vr/Server/X", c.read), c.values);
    EXPECT_EQ(capture.text(), "");
    ASSERT_EQ(Shell("~/Vr/Server/DelObject X;"), 1u);
  }
}

// Reads a float straight from the block of the level that the table names, past the getters and
// their six decimals. The offset is in bytes, and the copy by memcpy asks nothing of the address's
// alignment. The object must have that level.
float FloatAt(OBJSYS_ObjectRecord *object, const SRV_ServerClassTable *table, size_t offset) {
  float value = 0;
  std::memcpy(&value, SRV_Block(object, table) + offset, 4);
  return value;
}

// Angles and infinities are the products and values of their default texts, as floats.
TEST_F(BlocksTest, DefaultsWrittenAsExpressionsAreTheirValues) {
  // The product is formed in double and rounded to float once. The comparisons below are exact, so
  // rounding the factor first could miss the stored value by its last bit. Fifteen degrees come to
  // about 0.2618 and a full turn to about 6.2832.
  const float fifteen = (float)(15.0 * MTH_Degree), turn = (float)(360.0 * MTH_Degree);
  ASSERT_EQ(Add("L", "LightServerClass"), 1u) << capture.text();
  ASSERT_EQ(Add("S", "SourceServerClass"), 1u) << capture.text();
  ASSERT_EQ(Add("T", "TextServerClass"), 1u) << capture.text();
  ASSERT_EQ(Add("E", "EarthSkyServerClass"), 1u) << capture.text();
  OBJSYS_ObjectRecord *light = Object("~/Vr/Server/L"), *source = Object("~/Vr/Server/S"),
                      *text = Object("~/Vr/Server/T"), *sky = Object("~/Vr/Server/E");
  // The three cutoffs share one default and are checked by offset, which is also what a failure
  // prints.
  for (size_t offset : {offsetof(LightInterfaceData, SpotCutoff), offsetof(LightInterfaceData, ShadowCutoff),
                        offsetof(LightInterfaceData, VolumeCutoff)})
    EXPECT_EQ(FloatAt(light, &LightServerClass_Table, offset), fifteen) << offset;
  // Guards the checks above: with a degree factor of 1 they would pass on plain degrees.
  EXPECT_NE(fifteen, 15.0f);
  EXPECT_EQ(FloatAt(source, &SourceServerClass_Table, offsetof(SourceInterfaceData, ConeInnerAngle)), turn);
  EXPECT_EQ(FloatAt(source, &SourceServerClass_Table, offsetof(SourceInterfaceData, ConeOuterAngle)), turn);
  // Compared with a small tolerance, since 360 times the degree factor and twice pi are separate
  // products and may round differently.
  EXPECT_FLOAT_EQ(turn, (float)(2.0 * M_PI));
  // Both elements of each pair are read, the second 4 bytes after the first: the position starts
  // at minus infinity and the size at plus infinity.
  for (size_t i = 0; i < 2; i++) {
    EXPECT_EQ(FloatAt(text, &TextServerClass_Table, offsetof(TextInterfaceData, WindowPosition) + 4 * i), -INFINITY);
    EXPECT_EQ(FloatAt(text, &TextServerClass_Table, offsetof(TextInterfaceData, WindowSize) + 4 * i), INFINITY);
  }
  EXPECT_EQ(FloatAt(sky, &EarthSkyServerClass_Table, offsetof(EarthSkyInterfaceData, SolarPosition)), 0.0f);
  // The second element is compared as pi rounded to float, the precision in which the block keeps
  // it.
  EXPECT_EQ(FloatAt(sky, &EarthSkyServerClass_Table, offsetof(EarthSkyInterfaceData, SolarPosition) + 4), (float)M_PI);
}

// The names that the start-ups of texts and fonts define in the object's own context, after the
// object's start-up script, and the setter that takes one of them.
class StartupNamesTest : public BlocksTest {
 protected:
  // What the setter below saw: 0 while it has not run, 1 if XCenterAlign had no value yet, 2 if it
  // had one. It is static because the setter is a plain callback without access to the fixture.
  static inline uint32_t seenAlign = 0;
  static uint32_t SeeAlign(ISP_Expression *, OBJSYS_ObjectIdClass *context, uint32_t, void *) {
    // A name without a definition evaluates to itself, so getting the same text back means that it
    // is not defined in this context. Once defined it would give a number.
    seenAlign = Eval("XCenterAlign", *context) == "XCenterAlign" ? 1 : 2;
    return 1;
  }
};

TEST_F(StartupNamesTest, TextsAndFontsNameTheirCodesInTheirOwnContext) {
  // The setter has the default text "1", and the start-up script of a new text calls it with that,
  // which lets the test look into the middle of the object's creation. It has to be registered
  // before the object is added.
  ASSERT_EQ(ISP_DefStrDataMethod("TextServerClass", "SetSeeAlign", 0, SeeAlign, "1", nullptr, nullptr), 1u);
  // Starting from 0 tells a setter that was not called from one that was called in time.
  seenAlign = 0;
  ASSERT_EQ(Add("T", "TextServerClass"), 1u) << capture.text();
  EXPECT_EQ(seenAlign, 1u);  // the start-up script ran before the names existed
  ASSERT_EQ(Add("F", "FontServerClass"), 1u) << capture.text();
  // The rows run in order on the same two objects, and the font's Pitch keeps the 2 that SetPitch
  // stores until the check after the loop. The rows that answer with the bare name show that a
  // definition stays in its own object: a font does not know XCenterAlign, and ~/Isp knows neither
  // name.
  const struct {
    const char *path, *text, *value;
  } cases[] = {
      {"~/Vr/Server/T", "XCenterAlign + YCenterAlign", "15"},
      {"~/Vr/Server/T", "RightAlign + TopAlign", "6"},
      {"~/Vr/Server/T", "{DefaultAlign, BaseLineAlign, LeftAlign, BottomAlign}", "List[0,0,1,8]"},
      {"~/Vr/Server/F", "FixedPitch", "1"},
      {"~/Vr/Server/F", "SetPitch[VariablePitch]; GetPitch[]", "2"},
      {"~/Vr/Server/F", "{DefaultPitch, XCenterAlign}", "List[0,XCenterAlign]"},
      {"~/Isp", "{XCenterAlign, FixedPitch}", "List[XCenterAlign,FixedPitch]"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(At(c.path, c.text), c.value);
  }
  // Reads the stored code itself, so that the name is known to have reached the block as the
  // number 2 and not just to come back so from the getter.
  uint32_t pitch = 0;
  std::memcpy(&pitch, SRV_Block(Object("~/Vr/Server/F"), &FontServerClass_Table) + offsetof(FontInterfaceData, Pitch),
              4);
  EXPECT_EQ(pitch, 2u);
}

// A text of 300 characters keeps its first 255, with a zero byte that ends the 256-byte field in
// the data methods' answer, in the UpdateAllData and in a member message forwarded to a client on
// another machine.
TEST_F(BlocksTest, AStringLongerThanTheFieldKeepsItsFirst255Characters) {
  ASSERT_EQ(Add("P", "ParametricServerClass"), 1u) << capture.text();
  // Two clients are connected: the local one sends the member message later on, and the remote one
  // is where the forwarded copy is looked for.
  const OBJSYS_ObjectIdClass server = Id("~/Vr/Server/P"), remote = RemoteId(0x0200000A, 9);
  ASSERT_EQ(Connect(server, Client("C")), 1u);
  ASSERT_EQ(Connect(server, remote), 1u);
  // The zero byte is added as a string of length one, because appending the literal "\0" would add
  // nothing. The field comes to 255 + 1 = 256 bytes.
  const std::string kept = std::string(255, 'n'), field = kept + std::string(1, '\0');
  capture.clear();
  // Setter and getter run in one expression, and StringLength measures the getter's answer: 255 of
  // the 300 characters given.
  EXPECT_EQ(At("~/Vr/Server/P", ("StringLength[SetzNormal[\"" + std::string(300, 'n') + "\"]; GetzNormal[]]").c_str()),
            "255");
  EXPECT_EQ(capture.text(), "");
  std::vector<std::string> sent = UpdateAllData("~/Vr/Server/P");
  ASSERT_FALSE(sent.empty());
  // zNormal is the last field of the block: 64 + 1292 = 1356, and 256 more reach 1612, the
  // payload's end. The comparison includes the closing zero byte.
  EXPECT_EQ(sent[0].substr(VR_ShortNameSize + offsetof(ParametricInterfaceData, zNormal), 256), field);
  // A string that was not set stays zero over its full width, so the long text has not spilled
  // into it.
  EXPECT_EQ(sent[0].substr(VR_ShortNameSize + offsetof(ParametricInterfaceData, xFunction), 256),
            std::string(256, '\0'));
  // The member message carries the field from the first payload byte and replaces it whole.
  ClearInbox();
  // Another letter than before, so that bytes left over from the first text would show.
  const std::string other = std::string(255, 'm') + std::string(1, '\0');
  ASSERT_EQ(Send(server, Id("~/C"), "zNormal", other), 1u);
  std::string forwarded;
  // Looks for the copy whose client name begins with "remote". If there is none, forwarded stays
  // empty and the comparison below fails.
  for (const Received &r : Messages("zNormal"))
    if (r.client.rfind("remote", 0) == 0) forwarded = r.payload;
  EXPECT_EQ(forwarded, other);
  // Asks again, to show that the message changed the server's own block as well as being passed
  // on.
  sent = UpdateAllData("~/Vr/Server/P");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].substr(VR_ShortNameSize + offsetof(ParametricInterfaceData, zNormal), 256), other);
  EXPECT_EQ(At("~/Vr/Server/P", "StringLength[GetzNormal[]]"), "255");
}

// A member that a class inherits or shares a name with another's runs the list of the class that
// declares it: a Boolean instance's the mesh instance's, a sky's the static mesh's, and a static
// mesh's WireFrame is not the mesh's. By a script setter and by the member message alike.
TEST_F(BlocksTest, ChangesRunTheListsOfTheClassThatDeclaresTheMember) {
  // The column list names the callbacks' list that must run, other the one that could be taken for
  // it: the same member name in another class, or the object's own class where the member is
  // inherited. The set text and the payload make the same change by the two routes.
  const struct {
    const char *className, *list, *other, *set, *method;
    std::string payload;
  } cases[] = {
      {"BooleanInstanceServerClass", "MeshInstance_WireFrame", "Mesh_WireFrame", "SetWireFrame[True]", "WireFrame",
       "\x01"},
      {"EarthSkyServerClass", "StaticMesh_CutThru", "EarthSky_Turbidity", "SetCutThru[True]", "CutThru", "\x01"},
      {"StaticMeshServerClass", "StaticMesh_WireFrame", "Mesh_WireFrame", "SetWireFrame[True]", "WireFrame", "\x01"},
      {"BernsteinServerClass", "Bernstein_vTile", "Parametric_vTile", "SetvTile[4]", "vTile",
       std::string(1, '\0') + Bytes<uint32_t>(4)},
  };
  // Made once before the loop and used again after each restart of the module, so it must outlive
  // StopScene; it lives at ~/C, outside ~/Vr.
  const OBJSYS_ObjectIdClass client = Client("C");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.className);
    // A goes on the list that should run and B on the one that should stay silent, so a change
    // sent to the wrong list shows as a B in the log.
    ASSERT_EQ(SRV_AddClientNotify(c.list, NotifyA), 1u);
    ASSERT_EQ(SRV_AddClientNotify(c.other, NotifyB), 1u);
    ASSERT_EQ(Add("X", c.className), 1u) << capture.text();
    ASSERT_EQ(Connect(Id("~/Vr/Server/X"), client), 1u);
    // Calls made while the object was added and connected are not part of the count.
    NotifyLog().clear();
    At("~/Vr/Server/X", c.set);
    ASSERT_EQ(Send(Id("~/Vr/Server/X"), client, c.method, c.payload), 1u);
    // Two entries of A for client C, one from the script setter and one from the member message. A
    // B, or a third entry, fails the comparison.
    EXPECT_EQ(Joined(NotifyLog()), "A@C A@C");
    ASSERT_EQ(Shell("~/Vr/Server/DelObject X;"), 1u);
    // The lists keep their callbacks for the next case; the module's restart empties them.
    ASSERT_EQ(StopScene(), 1u) << capture.text();
    ASSERT_EQ(StartScene(), 1u) << capture.text();
  }
}

}  // namespace
}  // namespace scene_test
