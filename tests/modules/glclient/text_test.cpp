// Texts and fonts of the GL client over a scene of this machine on SDL's offscreen driver: the snap and the alignment shifts, the placement of a text in window pixels with its prints recorded, its draw in the render pass, its font object, and the font objects' GL fonts.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kernel/memory/memory.h"
#include "modules/glclient/gl_recorder.h"
#include "modules/glclient/gl_scene_test.h"
#include "modules/glclient/glclient_test.h"
#include "modules/glclient/levels.h"
#include "modules/math/scalar.h"
#include "modules/opengl/extensions.h"
#include "modules/opengl/text/text.h"
#include "modules/vr/classes/prs/object/text/font/gl/gl.h"
#include "modules/vr/classes/prs/object/text/gl/gl.h"

namespace display_test {
namespace {

// The nearest multiple of the step, halves upwards, below zero as above it.
TEST(GlClientTextSnap, TakesTheNearestMultipleOfTheStep) {
  const struct {
    double x, step, want;
  } cases[] = {{12.5, 1.0, 13.0},   {12.4, 1.0, 12.0},  {-12.4, 1.0, -12.0},  {-12.5, 1.0, -12.0}, {-12.6, 1.0, -13.0},
               {12.3, 0.5, 12.5},   {12.2, 0.5, 12.0},  {-0.3, 0.5, -0.5},    {7.0, 3.0, 6.0},     {12.4, 0.0, 12.4},
               {12.4, -1.0, 12.0},  {12.4, INFINITY, 12.4}, {12.4, NAN, 12.4}};
  for (const auto &c : cases) EXPECT_DOUBLE_EQ(TEXT_SnapToStep(c.x, c.step), c.want) << c.x << " by " << c.step;
}

// Every alignment code for a text 40 wide and 20 high in a font of ascent 15.
TEST(GlClientTextSnap, EachAlignmentCodeShiftsTheText) {
  const double across[4] = {0.0, 0.0, -40.0, -20.0}, up[4] = {0.0, -15.0, 5.0, -5.0};
  for (uint32_t code = 0; code < 16; code++) {
    double dx = 99.0, dy = 99.0;
    TEXT_AlignmentShift(code, 40.0, 20.0, 15.0, &dx, &dy);
    EXPECT_EQ(dx, across[code & 3]) << code;
    EXPECT_EQ(dy, up[code >> 2]) << code;
  }
  double dx = 0.0, dy = 0.0;
  TEXT_AlignmentShift(16 + 3, 40.0, 20.0, 15.0, &dx, &dy);
  EXPECT_EQ(dx, -20.0);
  EXPECT_EQ(dy, 0.0);
}

// The scene with a text T, fonts F and G and a material Mat beside the camera.
class GlClientText : public GlClientRender {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GlClientRender::SetUp());
    for (const char *line : {"~/Vr/Server/E/Graphics/AddObject T TextServerClass;",
                             "~/Vr/Server/E/Graphics/AddObject F FontServerClass;",
                             "~/Vr/Server/E/Graphics/AddObject Mat MaterialServerClass;"})
      ASSERT_EQ(Shell(line), 1u) << line << capture.text();
    text = Object("~/Vr/Client/E/Graphics/T");
    font = Object("~/Vr/Client/E/Graphics/F");
    ASSERT_TRUE(text && font) << capture.text();
    ASSERT_EQ(Server("T", "SetText[\"X\"]"), "\"X\"");
    const GLTXT_Font *standard = GLTXT_GetFont();
    ASSERT_NE(standard->listBase, 0u);
    float size[2];
    GLTXT_GetTextSize(standard, "X", size);
    w = size[0];
    h = size[1];
    ascent = GLTXT_GetFontMetrics(standard).ascent;
    ASSERT_GT(w, 0.0);
    ASSERT_GT(ascent, 0.0);
    capture.clear();
  }
  TextInterfaceData *Data() { return GLCLN_Block<TextInterfaceData>(text, TextGlLevel); }
  static std::string Client(const char *path, const char *script) {
    return Eval(script, Id((std::string("~/Vr/Client/E/Graphics/") + path).c_str()));
  }
  // One placement at the anchor with units of 800 across and 600 up and the glyph scale; the
  // print it made.
  PrintRecord Place(double x, double y, double scaleX = 1.0, double scaleY = 1.0, double unitX = 800.0,
                    double unitY = 600.0) {
    GlRecording recording;
    EXPECT_EQ(TEXT_PlaceText(text, x, y, unitX, unitY, scaleX, scaleY), 1u);
    EXPECT_EQ(Prints().size(), 1u);
    return Prints().empty() ? PrintRecord{} : Prints().back();
  }
  // Every member that the placement reads back at its default, the text "X".
  void Reset() {
    Server("T", "SetAlignment[1]; SetOffset[{0.0, 0.0}]; SetTextScaling[{1.0, 1.0}]; SetTextPosition[{0.0, 0.0}]; "
                "SetTextVelocity[{0.0, 0.0}]; SetWindowPosition[{-Infinity, -Infinity}]; "
                "SetWindowSize[{Infinity, Infinity}]; SetPixelFractional[{1.0, 1.0}]; SetText[\"X\"]");
  }
  static double Round(double v) { return std::floor(v + 0.5); }

  OBJSYS_ObjectRecord *text = nullptr, *font = nullptr;
  double w = 0.0, h = 0.0, ascent = 0.0;
};

// Where the text is printed for each alignment, offset and scale, the anchor at (400, 300): the
// shifts come from the default font's width, height and ascent of "X", snapped to whole pixels.
TEST_F(GlClientText, TheAlignmentOffsetAndScalePlaceThePrint) {
  const struct {
    const char *what, *script;
    double x, y, scaleX, scaleY;
  } cases[] = {
      {"alignment 0", "SetAlignment[0]", 400, 300, 1, 1},
      {"alignment 1", "SetAlignment[1]", 400, 300, 1, 1},
      {"alignment 3 centres across", "SetAlignment[3]", Round(400 - 0.5 * w), 300, 1, 1},
      {"alignment 14 ends at the anchor, centred up", "SetAlignment[14]", Round(400 - w),
       Round(300 + 0.5 * h - ascent), 1, 1},
      {"alignment 4: the top at the anchor", "SetAlignment[4]", 400, Round(300 - ascent), 1, 1},
      {"an offset in units", "SetOffset[{0.25, -0.5}]", 600, 0, 1, 1},
      {"the scale widens the shift", "SetAlignment[15]; SetTextScaling[{2.0, 3.0}]", Round(400 - w),
       Round(300 + 3 * (0.5 * h - ascent)), 2, 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    Server("T", c.script);
    const PrintRecord print = Place(400.0, 300.0, c.scaleX, c.scaleY);
    EXPECT_EQ(print.text, "X");
    EXPECT_EQ(print.x, c.x);
    EXPECT_EQ(print.y, c.y);
    EXPECT_EQ(print.scaleX, c.scaleX);
    EXPECT_EQ(print.scaleY, c.scaleY);
    EXPECT_FALSE(print.scissor);
    EXPECT_FLOAT_EQ(Data()->TextSize[0], (float)(w * c.scaleX / 800.0));
    EXPECT_FLOAT_EQ(Data()->TextSize[1], (float)(h * c.scaleY / 600.0));
  }
  EXPECT_EQ(capture.text(), "");
}

// The clip window with units of 100 across and 50 up, the base point at (401, 301): none while
// the window's x is minus infinity; a finite one as it stands; an infinite size stops at the
// viewport's edges; a negative or NaN size clips everything. The scissor is off again after.
TEST_F(GlClientText, TheWindowClipsAroundTheBasePoint) {
  glViewport(0, 0, 800, 600);
  const struct {
    const char *what, *script;
    float sizeX;
    bool scissor;
    GLint box[4];
  } cases[] = {
      {"the default position, a finite size", "SetWindowSize[{1.0, 1.0}]", 1, false, {}},
      {"only the x decides", "SetWindowPosition[{-Infinity, 0.0}]; SetWindowSize[{1.0, 1.0}]", 1, false, {}},
      {"one unit square at the base point", "SetWindowPosition[{0.0, 0.0}]; SetWindowSize[{1.0, 1.0}]", 1, true,
       {401, 301, 100, 50}},
      {"rounded as it stands", "SetWindowPosition[{-0.504, 0.5}]; SetWindowSize[{0.506, 0.25}]", 1, true,
       {351, 326, 51, 13}},
      {"an infinite size", "SetWindowPosition[{0.5, 0.5}]; SetWindowSize[{Infinity, Infinity}]", 1, true,
       {451, 326, 349, 274}},
      {"from far below the viewport", "SetWindowPosition[{0.0, -1.0e12}]; SetWindowSize[{1.0, Infinity}]", 1, true,
       {401, 0, 100, 600}},
      {"a negative size", "SetWindowPosition[{0.0, 0.0}]; SetWindowSize[{-1.0, 1.0}]", 1, true, {0, 301, 0, 50}},
      {"a NaN size", "SetWindowPosition[{0.0, 0.0}]; SetWindowSize[{1.0, 1.0}]", NAN, true, {0, 301, 0, 50}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    Server("T", "SetOffset[{0.01, 0.02}]");
    Server("T", c.script);
    if (std::isnan(c.sizeX)) Data()->WindowSize[0] = NAN;
    const PrintRecord print = Place(400.0, 300.0, 1.0, 1.0, 100.0, 50.0);
    EXPECT_EQ(print.scissor, c.scissor);
    for (uint32_t i = 0; c.scissor && i < 4; i++) EXPECT_EQ(print.box[i], c.box[i]) << i;
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  }
  EXPECT_EQ(capture.text(), "");
}

// The final position snaps to PixelFractional: whole pixels, halves, or not at all; below zero
// as above.
TEST_F(GlClientText, ThePrintSnapsToThePixelGrid) {
  const struct {
    const char *grid;
    double anchor, want;
  } cases[] = {{"{1.0, 1.0}", 12.5, 13.0},  {"{1.0, 1.0}", 12.4, 12.0},   {"{1.0, 1.0}", -12.4, -12.0},
               {"{1.0, 1.0}", -12.5, -12.0}, {"{0.5, 0.5}", 12.3, 12.5}, {"{0.5, 0.5}", 12.2, 12.0},
               {"{0.0, 0.0}", 12.4, (double)12.4f}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.grid) + " " + std::to_string(c.anchor));
    Reset();
    Server("T", (std::string("SetPixelFractional[") + c.grid + "]").c_str());
    const PrintRecord print = Place(c.anchor, c.anchor);
    EXPECT_EQ(print.x, c.want);
    EXPECT_EQ(print.y, c.want);
  }
}

// TextVelocity moves TextPosition at every placement, and the print moves with it.
TEST_F(GlClientText, EveryPlacementAdvancesThePosition) {
  Reset();
  Server("T", "SetTextVelocity[{0.01, 0.0}]; SetPixelFractional[{0.0, 0.0}]");
  float expected = 0.0f;
  for (int i = 0; i < 3; i++) {
    expected += 0.01f;
    const PrintRecord print = Place(400.0, 300.0);
    EXPECT_EQ(Data()->TextPosition[0], expected) << i;
    EXPECT_EQ(Data()->TextPosition[1], 0.0f);
    EXPECT_NEAR(print.x, 400.0 + 800.0 * expected, 1e-3) << i;
  }
  // The server reads the same floats (printed cut to six digits).
  EXPECT_EQ(Server("T", "GetTextPosition[]"), "List[0.029999,0.000000]");
}

// "Content" is shown instead of "Text" when it is not empty; both empty print nothing and still
// measure (no width, the font's height) and scroll.
TEST_F(GlClientText, TheContentIsShownBeforeTheText) {
  EXPECT_EQ(Client("T", "GetContent[]"), "\"\"");
  const struct {
    const char *text, *content, *shown;
  } cases[] = {{"X", "", "X"}, {"X", "Hi", "Hi"}, {"", "Hi", "Hi"}, {"", "", ""}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.text) + "/" + c.content);
    Reset();
    Server("T", (std::string("SetText[\"") + c.text + "\"]; SetTextVelocity[{0.0, 0.5}]").c_str());
    EXPECT_EQ(Client("T", (std::string("SetContent[\"") + c.content + "\"]").c_str()),
              std::string("\"") + c.content + "\"");
    const PrintRecord print = Place(400.0, 300.0);
    EXPECT_EQ(print.text, c.shown);
    float size[2];
    GLTXT_GetTextSize(GLTXT_GetFont(), c.shown, size);
    EXPECT_FLOAT_EQ(Data()->TextSize[0], (float)(size[0] / 800.0));
    EXPECT_FLOAT_EQ(Data()->TextSize[1], (float)(size[1] / 600.0));
    EXPECT_GT(Data()->TextSize[1], 0.0f);
    EXPECT_EQ(Data()->TextPosition[1], 0.5f);
  }
  EXPECT_EQ(Client("T", "GetContent[]"), "\"\"");
}

// The render pass draws the text at its origin's window position, in its colour, and scrolls it;
// a text culled, of no group the camera sees, behind the camera or beyond the far plane is
// neither printed nor scrolled.
TEST_F(GlClientText, ThePassDrawsTheTextsItSees) {
  GLCLN_RenderTarget target = Target(1, 1);
  const struct {
    const char *what, *script, *groups;
    bool drawn;
  } cases[] = {
      {"ahead", "SetPosition[{0.0, 0.0, -5.0}]", "{1}", true},
      {"ahead and aside", "SetPosition[{1.0, 0.5, -5.0}]", "{1}", true},
      {"culled", "SetPosition[{0.0, 0.0, -5.0}]; SetCulling[True]", "{1}", false},
      {"of no group the camera sees", "SetPosition[{0.0, 0.0, -5.0}]", "{}", false},
      {"behind the camera", "SetPosition[{0.0, 0.0, 5.0}]", "{1}", false},
      {"beyond the far plane", "SetPosition[{0.0, 0.0, -20.0}]", "{1}", false},
  };
  Server("C", "SetFar[10.0]");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    Server("T", "SetCulling[False]; SetTextVelocity[{0.25, 0.0}]; SetPixelFractional[{0.0, 0.0}]; "
                "SetColor[{1.0, 0.0, 0.0, 1.0}]");
    Server("T", c.script);
    Client("T", (std::string("SetVisibilityGroup[") + c.groups + "]").c_str());
    Fill();
    GlRecording recording;
    ASSERT_EQ(CAMERA_RenderScene(camera, &target), 1u);
    EXPECT_EQ(Data()->TextPosition[0], c.drawn ? 0.25f : 0.0f);
    ASSERT_EQ(Prints().size(), c.drawn ? 1u : 0u) << recording.Squeezed();
    if (!c.drawn) continue;
    EXPECT_NE(recording.Squeezed().find("col p"), std::string::npos) << recording.Squeezed();
    // The origin's window position by the camera's view, moved by a quarter unit: 600 pixels
    // across for an 800 x 600 view of 4 : 3.
    PrsInterfaceData *prs = GLCLN_Block<PrsInterfaceData>(text, PrsGlLevel);
    GLdouble model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, projection[16], x, y, z;
    GLint viewport[4] = {0, 0, 800, 600};
    const double f = 1.0 / std::tan(22.5 * M_PI / 180.0);
    std::fill(projection, projection + 16, 0.0);
    projection[0] = f * 3.0 / 4.0;
    projection[5] = f;
    projection[10] = (10.0 + 1.0) / (1.0 - 10.0);
    projection[11] = -1.0;
    projection[14] = 2.0 * 10.0 * 1.0 / (1.0 - 10.0);
    gluProject(prs->TMatrix[3], prs->TMatrix[7], prs->TMatrix[11], model, projection, viewport, &x, &y, &z);
    EXPECT_NEAR(Prints()[0].x, x + 0.25 * 600.0, 1e-3);
    EXPECT_NEAR(Prints()[0].y, y, 1e-3);
  }
  Client("T", "SetVisibilityGroup[{1}]");
}

// The text layer prints whatever client arrays the geometry draws left on (a vertex buffer's, on
// every texture unit, the client unit at the last): "X" shows over the middle of the view.
TEST_F(GlClientText, TheTextShowsOverWhatTheMeshesLeft) {
  GLCLN_RenderTarget target = Target(1, 1);
  Server("C", "SetBgColor[{0.0, 0.0, 1.0, 1.0}]");
  Reset();
  Server("T", "SetPosition[{0.0, 0.0, -5.0}]; SetAlignment[15]; SetTextScaling[{4.0, 4.0}]");
  GFX_LoadExtensions();
  ASSERT_NE(GFX_Extensions.glClientActiveTextureARB, nullptr);
  const uint32_t units = NVBUFFER_TextureUnitCount;
  NVBUFFER_TextureUnitCount = 2;
  static float zeros[4096] = {};
  glVertexPointer(3, GL_FLOAT, 0, zeros);
  glNormalPointer(GL_FLOAT, 0, zeros);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  for (GLenum unit = 0; unit < 2; unit++) {
    GFX_Extensions.glClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
    glTexCoordPointer(2, GL_FLOAT, 0, zeros);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  Fill();
  ASSERT_EQ(CAMERA_RenderScene(camera, &target), 1u);
  NVBUFFER_TextureUnitCount = units;
  uint32_t lit = 0;
  for (int y = 290; y <= 310; y++)
    for (int x = 390; x <= 410; x++) lit += Colour(x, y) != 0x0000FF;
  EXPECT_GT(lit, 20u);
  GLint unit = 0;
  glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE_ARB, &unit);
  EXPECT_EQ(unit, GL_TEXTURE0_ARB);
  EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
}

// What the font members ask of the display module: the default parameters with the members'
// values, the weight a thousand times the member's, the pitch 1 or 2 or else 0, values cut toward
// zero (what no integer holds becomes the lowest one).
TEST_F(GlClientText, TheFontMembersMakeTheParameters) {
  const GLTXT_FontParameters standard = *GLTXT_GetDefaultFontParameters();
  const struct {
    float weight, escapement, height;
    uint32_t pitch;
    uint8_t italic;
    int32_t wantWeight, wantEscapement, wantHeight;
    uint32_t wantPitch, wantItalic;
  } cases[] = {
      {0.4f, 0.0f, 16.0f, 0, 0, 400, 0, 16, 0, 0},       {0.7f, 900.9f, 32.9f, 1, 1, 700, 900, 32, 1, 1},
      {0.0f, -12.7f, 12.0f, 2, 2, 0, -12, 12, 2, 1},     {1.0f, 0.0f, NAN, 3, 0, 1000, 0, INT32_MIN, 0, 0},
      {0.0f, 3e9f, -7.5f, 0xFFFFFFFFu, 0, 0, INT32_MIN, -7, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.weight);
    FontInterfaceData data{};
    data.Weight = c.weight;
    data.Escapement = c.escapement;
    data.Height = c.height;
    data.Width = 8.9f;
    data.Pitch = c.pitch;
    data.Italic = c.italic;
    data.Leading = 1.5f;
    data.TabSize = 4.0f;
    GLTXT_FontParameters parameters{};
    int32_t height = 0, width = 0;
    FONT_GetParameters(&data, &parameters, &height, &width);
    EXPECT_EQ(parameters.weight, c.wantWeight);
    EXPECT_EQ(parameters.escapement, c.wantEscapement);
    EXPECT_EQ(parameters.pitchAndFamily, c.wantPitch);
    EXPECT_EQ(parameters.italic, c.wantItalic);
    EXPECT_EQ(height, c.wantHeight);
    EXPECT_EQ(width, 8);
    EXPECT_EQ(parameters.lineSpacing, 1.5f);
    EXPECT_EQ(parameters.tabSpaces, 4.0f);
    EXPECT_EQ(parameters.outPrecision, standard.outPrecision);
    EXPECT_EQ(parameters.charSet, standard.charSet);
  }
}

// A font object's GL font: built by the full update and again by each member that shapes it; a
// leading alone rebuilds nothing, and the next height change builds with it; a face that does
// not exist builds from its substitute; the font goes with its object, and one that never
// received its data releases nothing. None of it says a word.
TEST_F(GlClientText, AFontObjectBuildsItsFontFromItsMembers) {
  EXPECT_EQ(FONT_GetBuiltFont(font), nullptr);
  Server("F", "SetFontName[\"DejaVu Sans\"]");
  EXPECT_EQ(Shell("~/Vr/Client/RequestUpdate;"), 1u);
  const GLTXT_Font *built = FONT_GetBuiltFont(font);
  ASSERT_NE(built, nullptr) << capture.text();
  EXPECT_EQ(built, &((FontGlClientClass_Record *)font)->GlFont);
  Server("F", "SetHeight[32.0]");
  built = FONT_GetBuiltFont(font);
  ASSERT_NE(built, nullptr);
  const GLTXT_FontMetrics large = GLTXT_GetFontMetrics(built);
  EXPECT_GT(large.boxHeight, 24.0f);
  EXPECT_FLOAT_EQ(large.lineStep, large.boxHeight);
  Server("F", "SetLeading[2.0]");
  EXPECT_FLOAT_EQ(GLTXT_GetFontMetrics(FONT_GetBuiltFont(font)).lineStep, large.boxHeight);
  Server("F", "SetHeight[24.0]");
  const GLTXT_FontMetrics smaller = GLTXT_GetFontMetrics(FONT_GetBuiltFont(font));
  EXPECT_LT(smaller.boxHeight, large.boxHeight);
  EXPECT_FLOAT_EQ(smaller.lineStep, 2.0f * smaller.boxHeight);
  Server("F", "SetFontName[\"NoSuchFaceXyzzy\"]");
  built = FONT_GetBuiltFont(font);
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(FONT_Select(font), 1u);
  GLint list = 0;
  glGetIntegerv(GL_LIST_BASE, &list);
  EXPECT_EQ((uint32_t)list, built->listBase);
  const uint32_t lists = built->listBase;
  EXPECT_TRUE(glIsList(lists + 'X'));
  EXPECT_EQ(Shell("~/Vr/Server/E/Graphics/DelObject F;"), 1u);
  EXPECT_FALSE(glIsList(lists + 'X'));
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/AddObject H FontServerClass;"), 1u);
  EXPECT_EQ(FONT_GetBuiltFont(Object("~/Vr/Client/E/Graphics/H")), nullptr);
  EXPECT_EQ(Shell("~/Vr/Server/E/Graphics/DelObject H;"), 1u);
  EXPECT_TRUE(glIsList(GLTXT_GetFont()->listBase + 'X'));
  EXPECT_EQ(capture.text(), "");
}

// The text's font: the built font of the font object that "Font" names, looked up at each use;
// a path to nothing, to a material or to a removed font gives the default font.
TEST_F(GlClientText, TheTextTakesItsFontObjectsFontOrTheDefault) {
  EXPECT_EQ(TEXT_GetFont(text), GLTXT_GetFont());
  Server("F", "SetHeight[30.0]");
  const struct {
    const char *path;
    bool own;
  } cases[] = {{"../F", true}, {"../Nowhere", false}, {"../Mat", false}, {"", false}, {"../F", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    Server("T", (std::string("SetFont[\"") + c.path + "\"]").c_str());
    EXPECT_EQ(TEXT_GetFont(text), c.own ? FONT_GetBuiltFont(font) : GLTXT_GetFont());
  }
  const PrintRecord print = Place(400.0, 300.0);
  EXPECT_EQ(print.text, "X");
  float size[2];
  GLTXT_GetTextSize(FONT_GetBuiltFont(font), "X", size);
  EXPECT_FLOAT_EQ(Data()->TextSize[1], (float)(size[1] / 600.0));
  EXPECT_GT(size[1], h);
  EXPECT_EQ(Shell("~/Vr/Server/E/Graphics/DelObject F;"), 1u);
  EXPECT_EQ(TEXT_GetFont(text), GLTXT_GetFont());
  EXPECT_EQ(capture.text(), "");
}

// The full update resolves "Font" again: a path to a font object added after the text finds it
// then, without another change of "Font".
TEST_F(GlClientText, TheFullUpdateResolvesTheFontPathAgain) {
  Server("T", "SetFont[\"../Later\"]");
  EXPECT_EQ(TEXT_GetFont(text), GLTXT_GetFont());
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/AddObject Later FontServerClass;"), 1u);
  Server("Later", "SetHeight[30.0]");
  OBJSYS_ObjectRecord *later = Object("~/Vr/Client/E/Graphics/Later");
  ASSERT_NE(FONT_GetBuiltFont(later), nullptr) << capture.text();
  EXPECT_EQ(TEXT_GetFont(text), GLTXT_GetFont());
  EXPECT_EQ(Shell("~/Vr/Client/RequestUpdate;"), 1u);
  EXPECT_EQ(TEXT_GetFont(text), FONT_GetBuiltFont(later));
  EXPECT_EQ(capture.text(), "");
}

// The text list holds each started text once, and none after its clean-up.
TEST_F(GlClientText, TheTextListHoldsTheStartedTexts) {
  EXPECT_EQ(Entries(TEXT_List, text->handle), 1u);
  const uint32_t handle = text->handle, count = TEXT_List.Count;
  EXPECT_EQ(Shell("~/Vr/Server/E/Graphics/DelObject T;"), 1u);
  EXPECT_EQ(Entries(TEXT_List, handle), 0u);
  EXPECT_EQ(TEXT_List.Count, count - 1);
  EXPECT_EQ(capture.text(), "");
}

}  // namespace
}  // namespace display_test

namespace scene_test {
namespace {

class GlClientTextRemote : public GlClientScene {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GlClientScene::SetUp());
    ASSERT_EQ(GLCLN_InitClientClasses(), 1u);
    capture.clear();
  }
};

// The clean-up of a text of another machine frees its own copy of the block and its "Content":
// such texts started, given a long content and removed over and over leave the memory where it
// was.
TEST_F(GlClientTextRemote, CleanupFreesTheOwnCopyAndTheContent) {
  const OBJSYS_ObjectIdClass server = RemoteId(5, 79);
  const std::string content = "SetContent[\"" + std::string(4000, 'c') + "\"]";
  auto round = [&] {
    ASSERT_EQ(Send(Id("~/Vr/Client/G"), server, "AddObject", std::string("U TextClientClass") + '\0'), 1u);
    OBJSYS_ObjectRecord *text = Object("~/Vr/Client/G/U");
    ASSERT_NE(text, nullptr) << capture.text();
    ASSERT_NE(GLCLN_Block<TextInterfaceData>(text, TextGlLevel), nullptr);
    ASSERT_EQ(Eval(content.c_str(), Id("~/Vr/Client/G/U")).size(), 4002u);
    ASSERT_EQ(Shell("~/Vr/Client/G/DelObject U;"), 1u);
    ASSERT_EQ(Object("~/Vr/Client/G/U"), nullptr);
  };
  for (int i = 0; i < 2; i++) ASSERT_NO_FATAL_FAILURE(round());
  const int64_t before = MEM_GetCurrentBytes();
  for (int i = 0; i < 10; i++) ASSERT_NO_FATAL_FAILURE(round());
  EXPECT_LT((int64_t)MEM_GetCurrentBytes() - before, 1000);
  EXPECT_EQ(capture.text(), "");
}

}  // namespace
}  // namespace scene_test
