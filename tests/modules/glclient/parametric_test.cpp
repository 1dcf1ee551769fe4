// The GL client's parametric and Bernstein surfaces in the scene: the texts compiled slot by slot when they change and
// all six at a full update, the texts of a server on another machine parsed and never run, the grid that the draw
// samples, and the control vertices of a Bernstein surface checked by its setter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "glclient_test.h"
#include "modules/glclient/levels.h"
#include "modules/vr/classes/prs/object/brnstein/gl/gl.h"
#include "modules/vr/classes/prs/object/param/gl/gl.h"

namespace scene_test {
namespace {

// The surfaces "P" (parametric) and "B" (Bernstein) of a scene of this machine, their clients
// reading the servers' blocks in place.
class GlClientSurfaces : public GlClientScene {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GlClientScene::SetUp());
    ASSERT_EQ(GLCLN_InitClientClasses(), 1u);
    ASSERT_NO_FATAL_FAILURE(MirrorTree({"E EntityServerClass", "E/Graphics GraphicsServerClass",
                                        "E/Graphics/P ParametricServerClass", "E/Graphics/B BernsteinServerClass"},
                                       {"Graphics Gl"}));
    ASSERT_NE(Object("~/Vr/Client/E/Graphics/P"), nullptr) << capture.text();
    ASSERT_NE(Object("~/Vr/Client/E/Graphics/B"), nullptr) << capture.text();
    capture.clear();
  }
  static ParametricGlClientClass_Record *Parametric(const char *path = "~/Vr/Client/E/Graphics/P") {
    return (ParametricGlClientClass_Record *)Object(path);
  }
  static BernsteinGlClientClass_Record *Bernstein() {
    return (BernsteinGlClientClass_Record *)Object("~/Vr/Client/E/Graphics/B");
  }
  static std::string Server(const char *path, const std::string &text) {
    return At((std::string("~/Vr/Server/E/Graphics/") + path).c_str(), text.c_str());
  }
  static std::string Client(const char *path, const std::string &text) {
    return At((std::string("~/Vr/Client/E/Graphics/") + path).c_str(), text.c_str());
  }
  static std::vector<void *> Codes(ParametricGlClientClass_Record *record) {
    std::vector<void *> codes;
    for (const ISP_CompiledFunctionRecord &f : record->Functions)
      codes.push_back(f.Tag == ISP_CompiledFunctionTag ? f.Code : nullptr);
    return codes;
  }
  static std::vector<float> Vertices() {
    const BernsteinGlClientClass_Record *record = Bernstein();
    if (!record->ControlVertices) return {};
    return std::vector<float>(record->ControlVertices, record->ControlVertices + 3 * record->Rows * record->Columns);
  }
};

const char *const Members[6] = {"xFunction", "yFunction", "zFunction", "xNormal", "yNormal", "zNormal"};

// Each text counts its evaluations into k in the client's context, slot n appending the digit n,
// so that k tells which slots were compiled, in which order.
std::string Counting(uint32_t n) { return "k = k * 10 + " + std::to_string(n) + "; Function[#1]"; }

// A fresh object has six empty slots and stands in the list; each text compiles its own slot
// alone (an empty text asks nothing of the compiler); a full update recompiles all six in order;
// the grid members compile nothing; a text that does not parse reports once and empties its own
// slot only, its code released before.
TEST_F(GlClientSurfaces, EachTextCompilesItsOwnSlotAndAFullUpdateAllSix) {
  ParametricGlClientClass_Record *record = Parametric();
  EXPECT_EQ(Codes(record), std::vector<void *>(6, nullptr));
  ASSERT_EQ(PARAMETRIC_List.Count, 1u);
  EXPECT_EQ(PARAMETRIC_List.Data[0], Object("~/Vr/Client/E/Graphics/P")->handle);
  ASSERT_EQ(Shell("~/Vr/Client/RequestUpdate;"), 1u);
  EXPECT_EQ(Codes(record), std::vector<void *>(6, nullptr));
  EXPECT_EQ(capture.text(), "");

  Client("P", "k = 0");
  for (uint32_t n = 1; n <= 6; n++) Server("P", std::string("Set") + Members[n - 1] + "[\"" + Counting(n) + "\"]");
  EXPECT_EQ(Client("P", "k"), "123456");
  for (void *code : Codes(record)) EXPECT_NE(code, nullptr);
  EXPECT_EQ(capture.text(), "");

  Client("P", "k = 0");
  ASSERT_EQ(Shell("~/Vr/Client/RequestUpdate;"), 1u);
  EXPECT_EQ(Client("P", "k"), "123456");
  Client("P", "k = 0");
  Server("P", "SetWireFrame[True]; SetuTile[3]; SetvTile[4]");
  EXPECT_EQ(Client("P", "k"), "0");
  Server("P", "SetyNormal[\"" + Counting(5) + "\"]");
  EXPECT_EQ(Client("P", "k"), "5");

  const std::vector<void *> before = Codes(record);
  Server("P", "SetzFunction[\"Function[#1 + 1\"]");
  const std::vector<void *> after = Codes(record);
  EXPECT_EQ(after[2], nullptr);
  for (uint32_t f : {0u, 1u, 3u, 4u, 5u}) EXPECT_EQ(after[f], before[f]) << f;
  const std::string syntax = "ISP_EvaluateString, Syntax error at line ";
  const std::string log = capture.text();
  ASSERT_NE(log.find(syntax), std::string::npos) << log;
  EXPECT_EQ(log.find(syntax, log.find(syntax) + 1), std::string::npos) << log;

  // A text that the compiler refuses (no pure function) and the empty text both leave the slot
  // empty; the code it held is gone either way.
  capture.clear();
  Server("P", "SetxFunction[\"k\"]");
  EXPECT_EQ(Codes(record)[0], nullptr);
  EXPECT_TRUE(capture.contains("ISP_Compile, Pure function Function[body] expected.\n")) << capture.text();
  capture.clear();
  Server("P", "SetyFunction[\"\"]");
  EXPECT_EQ(Codes(record)[1], nullptr);
  EXPECT_EQ(capture.text(), "");
}

// A server of another machine: its texts are parsed, never evaluated, and only one pure function
// is compiled; a compound text runs nothing (k stays unset) and leaves its slot empty with the
// report; a text that does not parse reports the parser's message.
TEST_F(GlClientSurfaces, AnotherMachinesTextsAreParsedAndNeverRun) {
  ASSERT_EQ(Send(Id("~/Vr/Client/G"), RemoteId(5, 77), "AddObject", std::string("R ParametricClientClass") + '\0'), 1u);
  ParametricGlClientClass_Record *record = Parametric("~/Vr/Client/G/R");
  ASSERT_NE(record, nullptr) << capture.text();
  ParametricInterfaceData data{};
  data.uTile = data.vTile = 10;
  const auto set = [](char *field, const char *text) { std::strncpy(field, text, VR_StringSize); };
  set(data.xFunction, "k = 1; Print[\"x\"]; Function[#1]");
  set(data.yFunction, "Function[#1 + 1.0]");
  set(data.zFunction, "Function[#2 +");
  // The last text fills its field to the end, without its zero: 255 characters are read.
  std::memset(data.zNormal, ' ', VR_StringSize);
  std::memcpy(data.zNormal, "Function[#2]", 12);
  capture.clear();
  ASSERT_EQ(Send(Id("~/Vr/Client/G/R"), RemoteId(5, 77), "UpdateAllData",
                 Named("Parametric", std::string((const char *)&data, sizeof(data)))),
            1u);
  const std::vector<void *> codes = Codes(record);
  EXPECT_EQ(codes[0], nullptr);
  EXPECT_NE(codes[1], nullptr);
  EXPECT_EQ(codes[2], nullptr);
  EXPECT_EQ(codes[3], nullptr);
  EXPECT_NE(codes[5], nullptr);
  EXPECT_TRUE(
      capture.contains("PARAMETRIC_xFunctionUpdate, Pure function Function[body] expected from a server on "
                       "another machine; the text is not evaluated.\n"))
      << capture.text();
  EXPECT_FALSE(capture.contains("x\n")) << capture.text();
  EXPECT_FALSE(capture.contains("PARAMETRIC_yFunctionUpdate")) << capture.text();
  EXPECT_TRUE(capture.contains("ToExpression, Syntax, ']' expected, found end of text.\n")) << capture.text();
  EXPECT_EQ(At("~/Vr/Client/G/R", "k"), "k");
}

// Below 2 samples on either side there is nothing to draw; a count from a block of another
// machine is capped, so that no frame hangs.
TEST_F(GlClientSurfaces, TheGridHasTwoSamplesAtLeastAndIsCapped) {
  const struct {
    uint32_t u, v, gridU, gridV;
  } cases[] = {{10, 10, 10, 10},          {2, 2, 2, 2},      {1, 10, 0, 0}, {10, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0},
               {0xFFFFFFFFu, 3, 1024, 3}, {5, 1025, 5, 1024}};
  for (const auto &c : cases) {
    ParametricInterfaceData data{};
    data.uTile = c.u;
    data.vTile = c.v;
    const PARAMETRIC_Grid grid = PARAMETRIC_GetGrid(&data);
    EXPECT_EQ(grid.U, c.gridU) << c.u << " x " << c.v;
    EXPECT_EQ(grid.V, c.gridV) << c.u << " x " << c.v;
  }
}

// The setter of "Surface": the matrices of the cases with their floats, the refusals with their
// reports, each of which keeps the matrix held before; {} clears it.
TEST_F(GlClientSurfaces, TheSurfaceSetterChecksAndStoresTheMatrix) {
  EXPECT_EQ(Bernstein()->ControlVertices, nullptr);
  const std::vector<float> square = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1};
  const struct {
    const char *value;
    const char *report;  // null: accepted
    uint32_t rows = 0, columns = 0;
    std::vector<float> vertices = {};
  } cases[] = {
      {"{{{{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {1, 1, 1}}}}", nullptr, 2, 2, square},
      {"{{{{0, 0, 0}, {1, 0, 0}}}}", nullptr, 1, 2, {0, 0, 0, 1, 0, 0}},
      {"{{{{Rational[1, 2], 2.5, -3, 4}}}, \"ignored\"}", nullptr, 1, 1, {0.5f, 2.5f, -3}},
      {"{{{{Rational[1, -2], 0, 0}}}}", nullptr, 1, 1, {-0.5f, 0, 0}},
      {"{{{{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}}}}",
       "BernsteinSurface, A matrix of control vertices exected as argument.\n"},
      {"{{{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {1, 1, 1}}}", "SetBernsteinSurface, List expected.\n"},
      {"{{{{1, 2}}}}", "SetBernsteinSurface, Expecting vector elements.\n"},
      {"{{{{}}}}", "SetBernsteinSurface, Expecting vector elements.\n"},
      {"{{{{1, \"two\", 3}}}}", "SetBernsteinSurface, Real expected.\n"},
      {"{{{{Rational[1.5, 2], 0, 0}}}}", "SetBernsteinSurface, Integer expected.\n"},
      {"{{{{0, 0, 0}}, {{1, 1, 1}, 7}}}", "BernsteinSurface, A matrix of control vertices exected as argument.\n"},
      {"{{{{0, 0, 0}, {1, 1, 1}}, {{0, 0, 0}, 7}}}", "SetBernsteinSurface, List expected.\n"},
      {"{{}}", "BernsteinSurface, A matrix of control vertices exected as argument.\n"},
      {"{5}", "BernsteinSurface, A matrix of control vertices exected as argument.\n"},
      {"{{{}}}", "BernsteinSurface, A matrix of control vertices exected as argument.\n"},
      {"7", "SetBernsteinSurface, List expected.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    Client("B", "SetSurface[{{{{9, 9, 9}}}}]");
    capture.clear();
    Client("B", std::string("SetSurface[") + c.value + "]");
    if (!c.report) {
      EXPECT_EQ(capture.text(), "");
      EXPECT_EQ(Bernstein()->Rows, c.rows);
      EXPECT_EQ(Bernstein()->Columns, c.columns);
      EXPECT_EQ(Vertices(), c.vertices);
      continue;
    }
    EXPECT_TRUE(capture.contains(c.report)) << capture.text();
    EXPECT_EQ(Bernstein()->Rows, 1u);
    EXPECT_EQ(Bernstein()->Columns, 1u);
    EXPECT_EQ(Vertices(), (std::vector<float>{9, 9, 9}));
  }
  capture.clear();
  Client("B", "SetSurface[]");
  EXPECT_TRUE(capture.contains("SetBernsteinSurface, Wrong number of arguments. (1 expected)\n")) << capture.text();
  Client("B", "SetSurface[{}]");
  EXPECT_EQ(Bernstein()->ControlVertices, nullptr);
  EXPECT_EQ(Bernstein()->Rows, 0u);
  EXPECT_EQ(Bernstein()->Columns, 0u);
}

// The default "BernsteinSurface[]" is no list where nothing defines it: a new object reports so
// and starts without control vertices.
TEST_F(GlClientSurfaces, ANewBernsteinSurfaceStartsWithoutAMatrix) {
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/AddObject B2 BernsteinServerClass;"), 1u);
  const BernsteinGlClientClass_Record *record =
      (const BernsteinGlClientClass_Record *)Object("~/Vr/Client/E/Graphics/B2");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->ControlVertices, nullptr);
  EXPECT_EQ(record->Rows, 0u);
  EXPECT_TRUE(capture.contains("SetBernsteinSurface, List expected.\n")) << capture.text();
}

}  // namespace
}  // namespace scene_test
