// The GL client's multi-resolution meshes on SDL's offscreen driver: the draw list each mesh stands in by its Cuttable
// flag, the Boolean meshes' list, the mesh file loaded and freed, the HalfDistance accessors, a vertex animation's
// first frame drawn, and the triangle emitters of the Boolean draw through a recording table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "modules/glclient/gl_scene_test.h"
#include "modules/glclient/gl_recorder.h"
#include "modules/glclient/levels.h"
#include "modules/vr/classes/prs/object/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/gl/lod.h"
#include "modules/vr/classes/prs/object/mesh/mrmfile/mrmfile.h"

namespace display_test {
namespace {

class GlClientMesh : public GlClientRender {
 protected:
  static MeshGlClientClass_Record *Record(OBJSYS_ObjectRecord *mesh) { return (MeshGlClientClass_Record *)mesh; }
  std::string Client(const char *path, const std::string &text) {
    return Eval(text.c_str(), Id((std::string("~/Vr/Client/E/Graphics/") + path).c_str()));
  }
  // The mesh file of the fixtures loaded into M, placed at the position, M in its draw list.
  void Load(const char *file, const char *position) {
    const std::string path = (std::filesystem::path(ENGINE_TEST_FIXTURES) / "mesh" / file).string();
    Client("M", "SetFile[\"" + path + "\"]");
    ASSERT_NE(Record(mesh)->Mrm, nullptr) << capture.text();
    Server("M", (std::string("SetPosition[") + position + "]").c_str());
    ASSERT_EQ(Shell("~/Vr/Client/RequestUpdate;"), 1u);
  }
};

// A plain mesh stands in the list that its Cuttable flag names, once; a removed one in neither. A
// Boolean mesh stands in the Boolean list alone.
TEST_F(GlClientMesh, EachMeshStandsInTheListOfItsCuttableFlag) {
  const uint32_t handle = mesh->handle;
  // Not placed before its first full update; then in the list of Cuttable, True by default.
  EXPECT_EQ(Record(mesh)->ListState, (uint32_t)MESH_NotPlaced);
  EXPECT_EQ(Entries(MESH_CuttableList, handle) + Entries(MESH_NonCuttableList, handle), 0u);
  ASSERT_EQ(Shell("~/Vr/Client/RequestUpdate;"), 1u);
  EXPECT_EQ(Record(mesh)->ListState, (uint32_t)MESH_InCuttableList);
  EXPECT_EQ(Entries(MESH_CuttableList, handle), 1u);
  const struct {
    const char *set;
    uint32_t cuttable, nonCuttable;
  } steps[] = {{"True", 1, 0}, {"True", 1, 0}, {"False", 0, 1}, {"False", 0, 1}, {"True", 1, 0}};
  for (const auto &step : steps) {
    SCOPED_TRACE(step.set);
    Server("M", (std::string("SetCuttable[") + step.set + "]").c_str());
    EXPECT_EQ(Entries(MESH_CuttableList, handle), step.cuttable);
    EXPECT_EQ(Entries(MESH_NonCuttableList, handle), step.nonCuttable);
  }
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/AddObject Bo BooleanServerClass;"), 1u);
  OBJSYS_ObjectRecord *boolean = Object("~/Vr/Client/E/Graphics/Bo");
  ASSERT_NE(boolean, nullptr);
  EXPECT_STREQ(boolean->classRecord->name, "BooleanGlClientClass");
  const uint32_t booleanHandle = boolean->handle;
  EXPECT_EQ(Record(boolean)->ListState, (uint32_t)MESH_NeverPlaced);
  EXPECT_EQ(Entries(BOOLEAN_List, booleanHandle), 1u);
  EXPECT_EQ(Entries(MESH_CuttableList, booleanHandle) + Entries(MESH_NonCuttableList, booleanHandle), 0u);

  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/DelObject M;"), 1u);
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/DelObject Bo;"), 1u);
  mesh = nullptr;
  EXPECT_EQ(Entries(MESH_CuttableList, handle) + Entries(MESH_NonCuttableList, handle), 0u);
  EXPECT_EQ(Entries(BOOLEAN_List, booleanHandle), 0u);
}

// Scripts see the distance at which half the vertices remain; the field holds ln 2 over its square.
TEST_F(GlClientMesh, HalfDistanceIsStoredAsItsFallOffCoefficient) {
  const struct {
    const char *set, *shown;
    float stored;
  } cases[] = {
      {"10.0", "10.", 0.00693147180559945f},
      {"-10.0", "10.", 0.00693147180559945f},
      {"Infinity", "Infinity", 0.0f},
      {"0.0", "0.", INFINITY},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.set);
    Client("M", std::string("SetHalfDistance[") + c.set + "]");
    EXPECT_EQ(Record(mesh)->HalfDistance, c.stored);
    const std::string shown = Client("M", "GetHalfDistance[]");
    EXPECT_EQ(shown.substr(0, std::strlen(c.shown)), c.shown) << shown;
  }
  EXPECT_EQ(Client("M", "{GetFactor[], GetBegin[]}"), "List[1.000000,0.000000]");
}

// "File" loads the named mesh, frees it for the empty name, and leaves none after a failure, with
// the loader's report and the setter's; the name stays as set.
TEST_F(GlClientMesh, TheFileIsLoadedFreedAndRefused) {
  const std::string quad = (std::filesystem::path(ENGINE_TEST_FIXTURES) / "mesh/quad.mrm").string();
  Client("M", "SetFile[\"" + quad + "\"]");
  ASSERT_NE(Record(mesh)->Mrm, nullptr) << capture.text();
  EXPECT_EQ(Record(mesh)->Mrm->Mesh->FaceCount, 2u);
  EXPECT_TRUE(capture.contains("Multi Resolution Mesh  \"" + quad + "\":\n")) << capture.text();
  Client("M", "SetFile[\"" + quad + "\"]");  // the same name loads again
  EXPECT_NE(Record(mesh)->Mrm, nullptr);
  Client("M", "SetFile[\"\"]");
  EXPECT_EQ(Record(mesh)->Mrm, nullptr);
  capture.clear();
  Client("M", "SetFile[\"nowhere.mrm\"]");
  EXPECT_EQ(Record(mesh)->Mrm, nullptr);
  EXPECT_TRUE(capture.contains("Failed to open file \"nowhere.mrm\"\n")) << capture.text();
  EXPECT_TRUE(capture.contains("Failed to load MRM file \"nowhere.mrm\"\n")) << capture.text();
  EXPECT_EQ(Client("M", "GetFile[]"), "\"nowhere.mrm\"");
  // A mesh held at the object's removal goes with it.
  Client("M", "SetFile[\"" + quad + "\"]");
  ASSERT_NE(Record(mesh)->Mrm, nullptr);
}

// The quad file five units ahead, its two faces in two material groups (material 0 red, 2 blue):
// with three links whose targets are unresolved each group takes the mesh's own colours, one pass
// each, and the frame counts each group's face once; without links no group is drawn; a culled mesh
// draws nothing and keeps its level.
TEST_F(GlClientMesh, TheMeshDrawsItsMaterialGroups) {
  // The quad spans x 1 to 2 and y -2.5 to 0.5: centred on the axis five units ahead.
  ASSERT_NO_FATAL_FAILURE(Load("quad.mrm", "{-1.5, 1.0, -5.0}"));
  ASSERT_EQ(Record(mesh)->ListState, (uint32_t)MESH_InCuttableList);
  GLCLN_RenderTarget target = Target(1, 1);
  auto render = [&] {
    GLCLN_FaceCount = 0;
    Fill();
    EXPECT_EQ(CAMERA_RenderScene(camera, &target), 1u);
  };
  render();
  EXPECT_EQ(GLCLN_FaceCount, 0u);
  const uint32_t background = Colour(10, 10);
  EXPECT_EQ(Colour(380, 300), background);
  for (const char *link : {"L0", "L1", "L2"})
    ASSERT_EQ(Shell(("~/Vr/Server/E/Graphics/M/AddObject " + std::string(link) + " LinkServerClass;").c_str()), 1u);
  ASSERT_EQ(OBJECT_MaterialCount(mesh), 3u);
  render();
  // Fogged as the camera fogs: darker than the material's colour.
  EXPECT_NE(Colour(370, 300), background);
  EXPECT_LT(Colour(370, 300) >> 16 & 0xFF, 0xCCu);
  EXPECT_EQ(GLCLN_FaceCount, 2u);
  // Without fog, unlit: left of the diagonal the face of material 0, right of it the face of
  // material 2, each in its diffuse colour.
  Client("M", "SetFogging[False]");
  render();
  EXPECT_EQ(Colour(370, 300), 0xCC3333u);
  EXPECT_EQ(Colour(430, 300), 0x3333CCu);
  // The diagonal runs from the quad's lower left corner to its upper right one: near the bottom the
  // left edge is material 2's face, near the top material 0's.
  EXPECT_EQ(Colour(340, 100), 0x3333CCu);
  EXPECT_EQ(Colour(340, 500), 0xCC3333u);
  EXPECT_EQ(Colour(10, 10), background);
  // UseColor gives both groups Color.
  Server("M", "SetColor[{0.0, 1.0, 0.0, 1.0}]; SetUseColor[True]");
  render();
  EXPECT_EQ(Colour(370, 300), 0x00FF00u);
  EXPECT_EQ(Colour(430, 300), 0x00FF00u);
  Server("M", "SetUseColor[False]");
  Server("M", "SetCulling[True]");
  MRM_SetVertexCount(Record(mesh)->Mrm, 1);
  render();
  EXPECT_EQ(Colour(370, 300), background);
  EXPECT_EQ(Record(mesh)->Mrm->Mesh->VertexCount, 1u);
  EXPECT_EQ(GLCLN_FaceCount, 0u);
}

// The quad five units ahead with an animation whose first frame is the quad moved right by a tenth of its width,
// its vertices in another order: once the frames are matched the mesh draws the first, so a pixel just beyond the
// quad's former right edge shows its material and one just inside its former left edge the background.
TEST_F(GlClientMesh, AnAnimatedMeshDrawsItsFirstFrame) {
  ASSERT_NO_FATAL_FAILURE(Load("quad.mrm", "{-1.5, 1.0, -5.0}"));
  Client("M", "SetFogging[False]");
  for (const char *link : {"L0", "L1", "L2"})
    ASSERT_EQ(Shell(("~/Vr/Server/E/Graphics/M/AddObject " + std::string(link) + " LinkServerClass;").c_str()), 1u);
  GLCLN_RenderTarget target = Target(1, 1);
  const int row = 300;
  // The quad's first and last pixel on the row.
  auto edges = [&](int *left, int *right) {
    Fill();
    ASSERT_EQ(CAMERA_RenderScene(camera, &target), 1u);
    const uint32_t background = Colour(0, row);
    *left = *right = -1;
    for (int x = 0; x < mode.width; x++)
      if (Colour(x, row) != background) {
        if (*left < 0) *left = x;
        *right = x;
      }
    ASSERT_GT(*left, 0);
    ASSERT_LT(*right, mode.width - 1);
  };
  int left = 0, right = 0;
  ASSERT_NO_FATAL_FAILURE(edges(&left, &right));
  const uint32_t background = Colour(0, row), material = Colour(right - 3, row);
  EXPECT_EQ(material, 0x3333CCu);
  ASSERT_GT(right - left, 60);

  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::path(ENGINE_TEST_FIXTURES) / "mesh" / "animation");
  const uint32_t animated = MRM_LoadVertexAnimation(Record(mesh)->Mrm, "moved.ofl");
  std::filesystem::current_path(home);
  ASSERT_EQ(animated, 1u) << capture.text();
  int movedLeft = 0, movedRight = 0;
  ASSERT_NO_FATAL_FAILURE(edges(&movedLeft, &movedRight));
  EXPECT_EQ(Colour(right + 3, row), material);
  EXPECT_EQ(Colour(left + 3, row), background);
  EXPECT_NEAR(movedLeft - left, (right - left) / 10, 2);
  EXPECT_NEAR(movedRight - right, (right - left) / 10, 2);
}

// The calls of the quad's draw through the module's GL table, its two faces in the groups of
// material entries 0 and 2 (group 1 has none): a depth-only view sends corners alone, once; null
// entries give each group the mesh's own colours (glColor4fv unlit, glMaterial lit), UseColor the
// emission; a material of three stages draws its group three times, in pass order; a culled mesh
// makes no call.
TEST_F(GlClientMesh, TheDrawsCallsFollowTheMaterialsAndTheView) {
  ASSERT_NO_FATAL_FAILURE(Load("quad.mrm", "{-1.5, 1.0, -5.0}"));
  Client("M", "SetFogging[False]");
  for (const char *link : {"L0", "L1", "L2"})
    ASSERT_EQ(Shell(("~/Vr/Server/E/Graphics/M/AddObject " + std::string(link) + " LinkServerClass;").c_str()), 1u);
  auto render = [&](uint8_t depthOnly, bool lit) {
    GLCLN_RenderTarget target = Target(1, 1);
    target.DepthOnly = depthOnly;
    GLCLN_FaceCount = 0;
    Fill();
    if (lit) glEnable(GL_LIGHTING);
    GlRecording recording;
    EXPECT_EQ(CAMERA_RenderScene(camera, &target), 1u);
    return recording.Squeezed();
  };
  EXPECT_EQ(render(1, false), "b nv*3 e b nv*3 e");
  EXPECT_EQ(GLCLN_FaceCount, 2u);
  EXPECT_EQ(render(0, false), "-M col b nv*3 e -M col b nv*3 e");
  EXPECT_EQ(render(0, true), "-M ma md ms msh b nv*3 e -M ma md ms msh b nv*3 e");
  Server("M", "SetUseColor[True]");
  EXPECT_EQ(render(0, false), "col +M cm col b nv*3 e col +M cm col b nv*3 e");
  Server("M", "SetUseColor[False]");
  for (const char *line : {"~/Vr/Server/E/Graphics/AddObject Mat MaterialServerClass;",
                           "~/Vr/Server/E/Graphics/Mat/AddObject S1 MapStageServerClass;",
                           "~/Vr/Server/E/Graphics/Mat/AddObject S2 MapStageServerClass;",
                           "~/Vr/Server/E/Graphics/Mat/AddObject S3 MapStageServerClass;"})
    ASSERT_EQ(Shell(line), 1u) << line;
  Server("M/L0", "SetTarget[\"../../Mat\"]");
  EXPECT_EQ(render(0, false), "-M b nv*3 e -M b nv*3 e -M b nv*3 e -M col b nv*3 e");
  EXPECT_EQ(GLCLN_FaceCount, 4u);
  // Stage 2 binds one bitmap and stage 3 two: the passes show in their order by the units fed.
  UseFourTextureUnits();
  const std::string picture = std::string(ENGINE_TEST_FIXTURES) + "/textures/tex_24.tga";
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/AddObject B BitmapServerClass;"), 1u);
  Client("B", "SetFile[\"" + picture + "\"]");
  for (const char *link : {"S2/B1", "S3/B1", "S3/B2"}) {
    ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/Mat/" + std::string(link, 2) + "/AddObject " + (link + 3) +
                    " LinkServerClass;"),
              1u);
    Server(("Mat/" + std::string(link)).c_str(), "SetTarget[\"../../../B\"]");
  }
  EXPECT_EQ(render(0, false),
            "-M b nv*3 e -M b n tv n tv n tv e -M b n u0 u1v n u0 u1v n u0 u1v e -M col b nv*3 e");
  EXPECT_FALSE(capture.contains("Error")) << capture.text();
  // Culled by its flag or by a camera that sees none of its groups: no call, the level kept.
  MRM_SetVertexCount(Record(mesh)->Mrm, 3);
  for (const char *hide : {"~/Vr/Server/E/Graphics/M/ConEvaluate SetCulling[True];",
                           "~/Vr/Client/E/Graphics/C/ConEvaluate SetVisibleGroup[{2}];"}) {
    SCOPED_TRACE(hide);
    ASSERT_EQ(Shell(hide), 1u);
    EXPECT_EQ(render(0, false), "");
    EXPECT_EQ(GLCLN_FaceCount, 0u);
    EXPECT_EQ(Record(mesh)->Mrm->Mesh->VertexCount, 3u);
    Server("M", "SetCulling[False]");
    Client("C", "SetVisibleGroup[{1}]");
  }
  // A Factor of 0 leaves no vertex and no face: nothing drawn, nothing counted.
  Client("M", "SetFactor[0.0]");
  EXPECT_EQ(render(0, false), "");
  EXPECT_EQ(GLCLN_FaceCount, 0u);
  EXPECT_EQ(Record(mesh)->Mrm->Mesh->VertexCount, 0u);
  EXPECT_EQ(Record(mesh)->Mrm->Mesh->FaceCount, 0u);
}

// A mesh without face attributes sends its corners' positions alone (the current normal stays);
// in wire frame each face of the group is a line loop of its own.
TEST_F(GlClientMesh, AMeshWithoutAttributesAndAWireFrameMesh) {
  ASSERT_NO_FATAL_FAILURE(Load("noattributes.mrm", "{-1.5, 1.0, -5.0}"));
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/M/AddObject L0 LinkServerClass;"), 1u);
  GLCLN_RenderTarget target = Target(1, 1);
  for (const char *wire : {"False", "True"}) {
    SCOPED_TRACE(wire);
    Server("M", (std::string("SetWireFrame[") + wire + "]").c_str());
    GLCLN_FaceCount = 0;
    GlRecording recording;
    EXPECT_EQ(CAMERA_RenderScene(camera, &target), 1u);
    EXPECT_EQ(recording.Squeezed(), std::string(wire) == "True" ? "-M col bl v*3 e bl v*3 e" : "-M col b v*6 e");
    EXPECT_EQ(GLCLN_FaceCount, 2u);
  }
}

// The cube six units ahead, turned, unlit: with a null material entry it shows the diffuse colour
// of its material 0 without fog, and the cube drawn after it with fog is fogged (the first one's
// switch is undone). A sprite shows the same pixels when the camera turns by 90 degrees about y
// and the cube stands ahead of it again; a cube that is no sprite shows another side.
TEST_F(GlClientMesh, TheCubeShowsItsColourAndASpriteFacesTheCamera) {
  const std::string cube = (std::filesystem::path(ENGINE_TEST_FIXTURES) / "mesh/cube.mrm").string();
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/AddObject F MeshServerClass;"), 1u);
  for (const char *name : {"M", "F"}) {
    Client(name, "SetFile[\"" + cube + "\"]");
    ASSERT_EQ(Shell(("~/Vr/Server/E/Graphics/" + std::string(name) + "/AddObject L LinkServerClass;").c_str()), 1u);
  }
  ASSERT_NE(Record(mesh)->Mrm, nullptr) << capture.text();
  Server("M", "SetPosition[{0.0, 0.0, -6.0}]; SetRotation[{0.8, {0.6, 0.8, 0.0}}]");
  Server("F", "SetPosition[{3.0, 0.0, -6.0}]");
  Client("M", "SetFogging[False]");
  ASSERT_EQ(Shell("~/Vr/Client/RequestUpdate;"), 1u);
  GLCLN_RenderTarget target = Target(1, 1);
  auto image = [&] {
    GLCLN_FaceCount = 0;
    Fill();
    EXPECT_EQ(CAMERA_RenderScene(camera, &target), 1u);
    std::vector<uint32_t> pixels;
    for (int y = 150; y < 450; y += 6)
      for (int x = 250; x < 550; x += 6) pixels.push_back(Colour(x, y));
    return pixels;
  };
  image();
  EXPECT_EQ(GLCLN_FaceCount, 24u);
  EXPECT_EQ(Colour(400, 300), 0xCC3333u);
  // The fogged cube to the right: darker than its colour.
  uint32_t fogged = 0;
  for (int x = 600; x < 800 && !fogged; x++) fogged = Colour(x, 300);
  EXPECT_NE(fogged, 0u);
  EXPECT_LT(fogged >> 16 & 0xFF, 0xCCu);
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/DelObject F;"), 1u);
  for (const char *sprite : {"True", "False"}) {
    SCOPED_TRACE(sprite);
    Server("M", (std::string("SetSprite[") + sprite + "]").c_str());
    Server("C", "SetRotation[{0.0, {0.0, 1.0, 0.0}}]");
    Server("M", "SetPosition[{0.0, 0.0, -6.0}]");
    const std::vector<uint32_t> ahead = image();
    // Turned left by 90 degrees the camera looks along -x.
    Server("C", "SetRotation[{1.5707963267948966, {0.0, 1.0, 0.0}}]");
    Server("M", "SetPosition[{-6.0, 0.0, 0.0}]");
    const std::vector<uint32_t> turned = image();
    EXPECT_EQ(Colour(400, 300), 0xCC3333u);
    EXPECT_EQ(ahead == turned, std::string(sprite) == "True");
  }
}

// The cube six units ahead, lit by a white light from the eye that has no ambient or specular
// part, under no ambient light: its front face shows the diffuse colour of its material 0, which a
// null material entry gives it through glMaterial.
TEST_F(GlClientMesh, ALitCubeShowsItsMaterialsDiffuseColour) {
  ASSERT_NO_FATAL_FAILURE(Load("cube.mrm", "{0.0, 0.0, -6.0}"));
  Client("M", "SetFogging[False]");
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/M/AddObject L LinkServerClass;"), 1u);
  const float none[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1}, fromTheEye[4] = {0, 0, 1, 0};
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glLightfv(GL_LIGHT0, GL_POSITION, fromTheEye);
  glLightfv(GL_LIGHT0, GL_AMBIENT, none);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glLightfv(GL_LIGHT0, GL_SPECULAR, none);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHTING);
  GLCLN_RenderTarget target = Target(1, 1);
  GLCLN_FaceCount = 0;
  Fill();
  EXPECT_EQ(CAMERA_RenderScene(camera, &target), 1u);
  EXPECT_EQ(GLCLN_FaceCount, 12u);
  const uint32_t centre = Colour(400, 300);
  EXPECT_NEAR((int)(centre >> 16), 0xCC, 1) << std::hex << centre;
  EXPECT_NEAR((int)(centre >> 8 & 0xFF), 0x33, 1) << std::hex << centre;
  EXPECT_NEAR((int)(centre & 0xFF), 0x33, 1) << std::hex << centre;
  glDisable(GL_LIGHT0);
}

// The recording table of the emitters' calls.
std::string &EmitCalls() {
  static std::string calls;
  return calls;
}
void Add(const char *what, const float *v, int n) {
  EmitCalls() += what;
  for (int i = 0; i < n; i++) EmitCalls() += " " + std::to_string((int)v[i]);
  EmitCalls() += ";";
}

// Per corner the normal, the texture coordinate on each unit the emitter feeds and the vertex; a
// corner without a normal sends none, and n units of 0 are the normals' emitter.
TEST(MeshEmitters, EachCornerSendsItsNormalCoordinateAndVertex) {
  float positions[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  uint32_t faces[] = {2, 1, 0};
  float normals[] = {10, 11, 12, 13, 14, 15};
  float coordinates[] = {20, 21, 22, 23};
  IMESH_FaceAttribute attribute{};
  attribute.TexCoord[0] = 1;
  attribute.TexCoord[1] = 0;
  attribute.TexCoord[2] = IMESH_None;
  attribute.Normal[0] = 0;
  attribute.Normal[1] = IMESH_None;
  attribute.Normal[2] = 1;
  IMESH_Mesh mesh{};
  mesh.VertexCount = 3;
  mesh.FaceCount = 1;
  mesh.NormalCount = 2;
  mesh.TexCoordCount = 2;
  mesh.Positions = positions;
  mesh.Faces = faces;
  mesh.Normals = normals;
  mesh.TexCoords = coordinates;
  mesh.FaceAttributes = &attribute;
  const GLCLN_GlCalls saved = GLCLN_Gl;
  GLCLN_Gl.Normal3fv = [](const float *v) { Add("n", v, 3); };
  GLCLN_Gl.TexCoord2fv = [](const float *v) { Add("t", v, 2); };
  GLCLN_Gl.MultiTexCoord2fv = [](uint32_t unit, const float *v) {
    Add(("u" + std::to_string(unit - 0x84C0u)).c_str(), v, 2);
  };
  GLCLN_Gl.Vertex3fv = [](const float *v) { Add("v", v, 3); };
  const struct {
    uint32_t units;
    std::string calls;
  } cases[] = {
      {0, "n 10 11 12;v 7 8 9;v 4 5 6;n 13 14 15;v 1 2 3;"},
      {1, "n 10 11 12;t 22 23;v 7 8 9;t 20 21;v 4 5 6;n 13 14 15;v 1 2 3;"},
      {2, "n 10 11 12;u0 22 23;u1 22 23;v 7 8 9;u0 20 21;u1 20 21;v 4 5 6;n 13 14 15;v 1 2 3;"},
      {3, "n 10 11 12;u0 22 23;u1 22 23;u2 22 23;v 7 8 9;u0 20 21;u1 20 21;u2 20 21;v 4 5 6;n 13 14 15;v 1 2 3;"},
  };
  for (const auto &c : cases) {
    EmitCalls().clear();
    MESH_EmitFaceFor(c.units)(&mesh, 0, c.units);
    EXPECT_EQ(EmitCalls(), c.calls) << c.units;
  }
  EmitCalls().clear();
  MESH_EmitFaceUnits(&mesh, 0, 0);
  EXPECT_EQ(EmitCalls(), cases[0].calls);
  EmitCalls().clear();
  MESH_EmitFaceNormals(&mesh, 1, 0);  // past the faces
  EXPECT_EQ(EmitCalls(), "");
  GLCLN_Gl = saved;
}

}  // namespace
}  // namespace display_test
