// The OpenGL state report: both tables against the GL headers' macros, the first names of shared
// values, and the report's text on llvmpipe for prefixes, value kinds, a state the driver does
// not know, a buffer that cannot be had, an entry of an unknown type and the "GlGet" method.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "display_test.h"
#include "kernel/memory/memory.h"
#include "modules/opengl/extensions.h"
#include "modules/opengl/glstate/enumlist.h"
#include "modules/opengl/glstate/glstate.h"
#include "modules/opengl/glstate/statelist.h"

// The paletted-texture extension's colour-table names share the values of the SGI colour-table
// names (the extension defines them so); the system's GL headers spell only the SGI ones.
#ifndef GL_COLOR_TABLE_FORMAT_EXT
#define GL_COLOR_TABLE_FORMAT_EXT GL_COLOR_TABLE_FORMAT_SGI
#define GL_COLOR_TABLE_WIDTH_EXT GL_COLOR_TABLE_WIDTH_SGI
#define GL_COLOR_TABLE_RED_SIZE_EXT GL_COLOR_TABLE_RED_SIZE_SGI
#define GL_COLOR_TABLE_GREEN_SIZE_EXT GL_COLOR_TABLE_GREEN_SIZE_SGI
#define GL_COLOR_TABLE_BLUE_SIZE_EXT GL_COLOR_TABLE_BLUE_SIZE_SGI
#define GL_COLOR_TABLE_ALPHA_SIZE_EXT GL_COLOR_TABLE_ALPHA_SIZE_SGI
#define GL_COLOR_TABLE_LUMINANCE_SIZE_EXT GL_COLOR_TABLE_LUMINANCE_SIZE_SGI
#define GL_COLOR_TABLE_INTENSITY_SIZE_EXT GL_COLOR_TABLE_INTENSITY_SIZE_SGI
#endif

namespace display_test {
namespace {

// Every name of a table with the value that the headers' macro of that name has.
struct HeaderValue {
  const char *name;
  uint32_t header;
};
#define HEADER_VALUE(name, ...) {#name, (uint32_t)(name)},
const HeaderValue StateMacros[] = {GLSTATE_STATE_LIST(HEADER_VALUE)};
const HeaderValue EnumMacros[] = {GLSTATE_ENUM_LIST(HEADER_VALUE)};
#undef HEADER_VALUE

TEST(GlStateTables, CountsOrderAndEveryValueMatchTheHeaders) {
  ASSERT_EQ(std::size(StateMacros), 236u);
  ASSERT_EQ(std::size(EnumMacros), 574u);
  uint32_t perType[5] = {};
  std::set<std::string> stateNames;
  for (uint32_t i = 0; i < GLSTATE_StateCount; i++) {
    const GLSTATE_Entry &entry = GLSTATE_States[i];
    EXPECT_STREQ(entry.name, StateMacros[i].name);
    EXPECT_EQ(entry.enumerant, StateMacros[i].header) << entry.name;
    ASSERT_LT(entry.type, 5u) << entry.name;
    perType[entry.type]++;
    EXPECT_TRUE(entry.count == 1 || entry.count == 2 || entry.count == 3 || entry.count == 4 || entry.count == 16)
        << entry.name;
    EXPECT_TRUE(stateNames.insert(entry.name).second) << entry.name;
  }
  EXPECT_EQ(perType[GLSTATE_Boolean], 79u);
  EXPECT_EQ(perType[GLSTATE_Integer], 74u);
  EXPECT_EQ(perType[GLSTATE_Double], 46u);
  EXPECT_EQ(perType[GLSTATE_Enumerant], 31u);
  EXPECT_EQ(perType[GLSTATE_Pointer], 6u);
  EXPECT_EQ(GLSTATE_States[0].enumerant, (uint32_t)GL_ACCUM_ALPHA_BITS);
  std::set<std::string> enumNames;
  for (uint32_t i = 0; i < GLSTATE_EnumCount; i++) {
    EXPECT_STREQ(GLSTATE_EnumNames[i].name, EnumMacros[i].name);
    EXPECT_EQ(GLSTATE_EnumNames[i].value, EnumMacros[i].header) << GLSTATE_EnumNames[i].name;
    EXPECT_TRUE(enumNames.insert(GLSTATE_EnumNames[i].name).second) << GLSTATE_EnumNames[i].name;
  }
  EXPECT_STREQ(GLSTATE_EnumNames[0].name, "GL_ACCUM");
  EXPECT_STREQ(GLSTATE_EnumNames[525].name, "GL_T4F_C4F_N3F_V4F");
  EXPECT_STREQ(GLSTATE_EnumNames[526].name, "GL_VERTEX_ARRAY_EXT");
  EXPECT_STREQ(GLSTATE_EnumNames[573].name, "GL_COLOR_INDEX16_EXT");
  EXPECT_EQ(enumNames.count("GL_LOGIC_OP"), 0u) << "a name defined as another name has no pair";
}

TEST(GlStateTables, ASharedValuePrintsAsItsFirstName) {
  const struct {
    uint32_t value;
    const char *name;
  } cases[] = {
      {0, "GL_POINTS"},
      {1, "GL_CURRENT_BIT"},
      {2, "GL_POINT_BIT"},
      {4, "GL_LINE_BIT"},
      {8, "GL_POLYGON_BIT"},
      {0x100, "GL_ACCUM"},
      {0x200, "GL_NEVER"},
      {0x400, "GL_STENCIL_BUFFER_BIT"},
      {0x800, "GL_VIEWPORT_BIT"},
      {0x1000, "GL_TRANSFORM_BIT"},
      {0x2000, "GL_ENABLE_BIT"},
      {0x4000, "GL_COLOR_BUFFER_BIT"},
      {0x0BF1, "GL_INDEX_LOGIC_OP"},
      {0x8084, "GL_COLOR_ARRAY_COUNT_EXT"},  // no core name has it
      {0x80E1, "GL_BGRA_EXT"},
      {0x1234, "Unkown"},
      {0x8520, "Unkown"},  // a state's enumerant that no pair names
      {0x80E8, "Unkown"},  // one past the last pair
  };
  for (const auto &c : cases) EXPECT_STREQ(GLSTATE_GetEnumName(c.value), c.name) << std::hex << c.value;

  // The vertex-array values print their core names, never the _EXT ones that follow them.
  uint32_t core = 0;
  for (uint32_t value = 0x8074; value <= 0x8093; value++) {
    const std::string printed = GLSTATE_GetEnumName(value);
    bool hasCore = false;
    for (uint32_t i = 0; i < 526; i++) hasCore |= GLSTATE_EnumNames[i].value == value;
    if (!hasCore) continue;
    core++;
    EXPECT_EQ(printed.find("_EXT"), std::string::npos) << printed;
    bool extensionFollows = false;
    for (uint32_t i = 526; i < GLSTATE_EnumCount; i++)
      extensionFollows |= GLSTATE_EnumNames[i].value == value && printed + "_EXT" == GLSTATE_EnumNames[i].name;
    EXPECT_TRUE(extensionFollows) << printed;
  }
  EXPECT_EQ(core, 26u);
}

// A kernel block filled with bytes that would read as values, as a reused block might hold.
void *JunkBlock(uint32_t size) {
  void *block = MEM_GetMem(size);
  if (block) std::memset(block, 0xA5, size);
  return block;
}
void *NoBlock(uint32_t) { return nullptr; }

class GlStateReport : public DisplayTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DisplayTest::SetUp());
    ASSERT_TRUE(Open()) << capture.text();
    while (glGetError() != GL_NO_ERROR) {
    }
    capture.clear();
  }
  void TearDown() override {
    GLSTATE_SetAllocator(nullptr);
    EXPECT_EQ(GFX_RestoreGfxMode(), 1u) << capture.text();
    DisplayTest::TearDown();
  }
  // The report's text for the prefix, with its result.
  std::string Report(const char *prefix, uint32_t expected = 1) {
    capture.clear();
    EXPECT_EQ(GLSTATE_Report(prefix), expected) << prefix;
    return capture.text();
  }
};

std::string Join(const std::vector<std::string> &pieces) {
  std::string text;
  for (const std::string &piece : pieces) text += piece;
  return text;
}

TEST_F(GlStateReport, APrefixReportsItsStatesInTableOrderOnePrintPerPiece) {
  glDrawBuffer(GL_FRONT_LEFT);
  glPixelTransferi(GL_INDEX_OFFSET, -3);
  const struct {
    const char *prefix;
    std::vector<std::string> pieces;
  } cases[] = {
      {"GL_NO_SUCH_STATE", {}},
      {"GL_MAX_VERTEX_ARRAY_RANGE_ELEMENT_NV_", {}},  // longer than every name
      {"gl_depth_bits", {}},                          // case counts
      {"GL_DEPTH_BITS", {"GL_DEPTH_BITS", "= ", "24", ";\n"}},
      {"GL_BLEND_DST", {"GL_BLEND_DST", "= ", "GL_POINTS", ";\n"}},
      {"GL_DRAW_BUFFER", {"GL_DRAW_BUFFER", "= ", "GL_STENCIL_BUFFER_BIT", ";\n"}},
      {"GL_INDEX_OFFSET", {"GL_INDEX_OFFSET", "= ", "-3", ";\n"}},
      {"GL_DEPTH_WRITEMASK", {"GL_DEPTH_WRITEMASK", "= ", "True", ";\n"}},
      {"GL_BLEND", {"GL_BLEND", "= ", "False", ";\n", "GL_BLEND_DST", "= ", "GL_POINTS", ";\n", "GL_BLEND_SRC", "= ",
                    "GL_CURRENT_BIT", ";\n"}},  // GL_ONE's value, first named by an attribute bit
      {"GL_DEPTH_RANGE", {"GL_DEPTH_RANGE", "= ", "{ ", "0.000000", ", ", "1.000000", " }", ";\n"}},
      {"GL_COLOR_WRITEMASK",
       {"GL_COLOR_WRITEMASK", "= ", "{ ", "True", ", ", "True", ", ", "True", ", ", "True", " }", ";\n"}},
      {"GL_POLYGON_MODE", {"GL_POLYGON_MODE", "= ", "{ ", "GL_FILL", ", ", "GL_FILL", " }", ";\n"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.prefix);
    EXPECT_EQ(Report(c.prefix), Join(c.pieces));
    EXPECT_EQ(capture.pieces(), c.pieces);
    std::string coloured;
    for (const std::string &piece : c.pieces) coloured += "0:" + piece;
    EXPECT_EQ(capture.colouredText(), coloured);
  }
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(GlStateReport, TheRasterStatesComeInTableOrder) {
  const std::string text = Report("GL_CURRENT_RASTER");
  std::vector<std::string> names;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find(";\n", start);
    ASSERT_NE(end, std::string::npos) << text;
    names.push_back(text.substr(start, text.find("= ", start) - start));
    start = end + 2;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"GL_CURRENT_RASTER_COLOR", "GL_CURRENT_RASTER_DISTANCE",
                                             "GL_CURRENT_RASTER_INDEX", "GL_CURRENT_RASTER_POSITION",
                                             "GL_CURRENT_RASTER_TEXTURE_COORDS", "GL_CURRENT_RASTER_POSITION_VALID"}));
  EXPECT_TRUE(text.find("GL_CURRENT_RASTER_COLOR= { 1.000000, 1.000000, 1.000000, 1.000000 };\n") == 0) << text;
}

TEST_F(GlStateReport, MatricesPointersAndTheWholeTable) {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslated(2.5, -1.0, 0.0);
  EXPECT_EQ(Report("GL_MODELVIEW_MATRIX"),
            "GL_MODELVIEW_MATRIX= { 1.000000, 0.000000, 0.000000, 0.000000, 0.000000, 1.000000, 0.000000, 0.000000, "
            "0.000000, 0.000000, 1.000000, 0.000000, 2.500000, -1.000000, 0.000000, 1.000000 };\n");
  glLoadIdentity();

  // A pointer prints all sixteen digits of the 64-bit address.
  static const float vertices[3] = {};
  glVertexPointer(3, GL_FLOAT, 0, vertices);
  char expected[64];
  std::snprintf(expected, sizeof expected, "GL_VERTEX_ARRAY_POINTER= 0x%016llX;\n",
                (unsigned long long)(uintptr_t)vertices);
  EXPECT_EQ(Report("GL_VERTEX_ARRAY_POINTER"), expected);
  EXPECT_EQ(Report("GL_NORMAL_ARRAY_POINTER"), "GL_NORMAL_ARRAY_POINTER= 0x0000000000000000;\n");
  glVertexPointer(3, GL_FLOAT, 0, nullptr);

  // No prefix, and an empty one, report every state once, in table order.
  for (const char *prefix : {static_cast<const char *>(nullptr), ""}) {
    const std::string all = Report(prefix);
    EXPECT_EQ(countOf(all, ";\n"), 236);
    EXPECT_EQ(all.find("GL_ACCUM_ALPHA_BITS= 0;\n"), 0u) << all.substr(0, 80);
    EXPECT_EQ(all.rfind("GL_ZOOM_Y= 1.000000;\n"), all.size() - 21);
    size_t at = 0;
    for (const GLSTATE_Entry &entry : GLSTATE_States) {
      at = all.find(std::string(entry.name) + "= ", at);
      ASSERT_NE(at, std::string::npos) << entry.name;
    }
  }
}

// The report's buffers start as zeros, so a state the driver does not know prints 0 on every
// run, whatever the buffer held; its error waits for the error report.
TEST_F(GlStateReport, AStateTheDriverDoesNotKnowPrintsZeroOnEveryRun) {
  ASSERT_EQ(GFX_IsExtensionSupported("GL_NV_vertex_array_range"), 0u) << "llvmpipe lacks the extension";
  GLSTATE_SetAllocator(JunkBlock);
  for (int run = 0; run < 3; run++) {
    EXPECT_EQ(Report("GL_MAX_VERTEX_ARRAY_RANGE_ELEMENT_NV"), "GL_MAX_VERTEX_ARRAY_RANGE_ELEMENT_NV= 0;\n");
    EXPECT_EQ(glGetError(), (GLenum)GL_INVALID_ENUM) << "the pending error is left as it is";
  }
  // Known states still print what the driver wrote over the junk.
  EXPECT_EQ(Report("GL_DEPTH_BITS"), "GL_DEPTH_BITS= 24;\n");
  EXPECT_EQ(Report("GL_DEPTH_RANGE"), "GL_DEPTH_RANGE= { 0.000000, 1.000000 };\n");

  Report("GL_MAX_VERTEX_ARRAY_RANGE_ELEMENT_NV");
  capture.clear();
  GFX_ErrorReport("GlGet");
  EXPECT_TRUE(capture.contains("GlGet, OpenGL, ")) << capture.text();
}

TEST_F(GlStateReport, ABufferThatCannotBeHadOrAnUnknownTypeStopsTheReport) {
  GLSTATE_SetAllocator(NoBlock);
  EXPECT_EQ(Report("", 0), "Error, Administrator, GLSTATE_Report, Insufficient memory for state values.\n");
  GLSTATE_SetAllocator(nullptr);

  const GLSTATE_Entry table[] = {
      {"GL_DEPTH_BITS", GL_DEPTH_BITS, GLSTATE_Integer, 1},
      {"GL_ODD", GL_DEPTH_RANGE, 5, 2},
      {"GL_BLEND", GL_BLEND, GLSTATE_Boolean, 1},
  };
  capture.clear();
  EXPECT_EQ(GLSTATE_ReportTable(table, 3, "GL_"), 0u);
  EXPECT_EQ(capture.text(), "GL_DEPTH_BITS= 24;\nError, Administrator, GLSTATE_Report, Invalid state type.\n");
  capture.clear();
  EXPECT_EQ(GLSTATE_ReportTable(table, 3, "GL_B"), 1u) << "an entry not reported is not looked at";
  EXPECT_EQ(capture.text(), "GL_BLEND= False;\n");
}

// Before any window opens there is no context to ask: the report prints zeros and ends.
TEST_F(DisplayTest, WithoutAnOutputWindowEveryValueReadsZero) {
  capture.clear();
  EXPECT_EQ(GLSTATE_Report("GL_DEPTH_"), 1u);
  EXPECT_EQ(capture.text(),
            "GL_DEPTH_BIAS= 0.000000;\nGL_DEPTH_BITS= 0;\nGL_DEPTH_CLEAR_VALUE= 0.000000;\nGL_DEPTH_FUNC= GL_POINTS;\n"
            "GL_DEPTH_RANGE= { 0.000000, 0.000000 };\nGL_DEPTH_SCALE= 0.000000;\nGL_DEPTH_TEST= False;\n"
            "GL_DEPTH_WRITEMASK= False;\n");
}

// "GlGet" hands its argument to the report and answers 1 whatever the report found.
TEST_F(GlStateReport, TheMethodAnswersOneWhateverTheReportFound) {
  const struct {
    const char *argument;
    const char *printed;
  } cases[] = {
      {"GL_DEPTH_BITS", "GL_DEPTH_BITS= 24;\n"},
      {"GL_NOTHING", ""},
  };
  for (const auto &c : cases) {
    capture.clear();
    const isp_module::Answer answer = Call(Graphics(), "GlGet", c.argument);
    EXPECT_EQ(answer.ok, 1u);
    ASSERT_EQ(answer.payload.size(), 5u);
    EXPECT_EQ(answer.payload[1], 1) << c.argument;
    EXPECT_EQ(capture.text(), c.printed);
  }
  GLSTATE_SetAllocator(NoBlock);
  capture.clear();
  const isp_module::Answer refused = Call(Graphics(), "GlGet", "GL_BLEND");
  ASSERT_EQ(refused.payload.size(), 5u);
  EXPECT_EQ(refused.payload[1], 1);
  EXPECT_TRUE(capture.contains("Insufficient memory for state values.\n")) << capture.text();
}

}  // namespace
}  // namespace display_test
