// Texture fonts in the output window on the offscreen driver: the default font against the font
// unit's own glyphs, texts measured, "Hi" drawn and read back, the matrix after line feeds, the
// texture bound once per font set, and the refusals: fonts too large for the texture, glyphs
// that cannot be read, fonts that cannot be made or selected.
#include <dlfcn.h>
#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "display_test.h"
#include "modules/opengl/text/text_internal.h"

namespace {

// What the program's OpenGL calls below have seen: binds and list bases set, names made and
// deleted; and GL_MAX_TEXTURE_SIZE as a test asks for it (0: the driver's).
struct GlCalls {
  std::vector<GLuint> boundTextures, listBases;
  GLuint madeTexture = 0, madeLists = 0;
  std::set<GLuint> deletedTextures, deletedLists;
  GLint largestTexture = 0;
  GLuint reuseLists = 0;  // not 0: glGenLists gives this base out again, as drivers may
} gl;

template <class F>
F Driver(const char *name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// The program's own entry points, which the module's calls reach; each passes on to the driver.
extern "C" {
void glBindTexture(GLenum target, GLuint texture) {
  static const auto next = Driver<void (*)(GLenum, GLuint)>("glBindTexture");
  gl.boundTextures.push_back(texture);
  next(target, texture);
}
void glListBase(GLuint base) {
  static const auto next = Driver<void (*)(GLuint)>("glListBase");
  gl.listBases.push_back(base);
  next(base);
}
void glGenTextures(GLsizei n, GLuint *textures) {
  static const auto next = Driver<void (*)(GLsizei, GLuint *)>("glGenTextures");
  next(n, textures);
  if (n > 0) gl.madeTexture = textures[0];
}
void glDeleteTextures(GLsizei n, const GLuint *textures) {
  static const auto next = Driver<void (*)(GLsizei, const GLuint *)>("glDeleteTextures");
  for (GLsizei i = 0; i < n; i++) gl.deletedTextures.insert(textures[i]);
  next(n, textures);
}
GLuint glGenLists(GLsizei range) {
  static const auto next = Driver<GLuint (*)(GLsizei)>("glGenLists");
  return gl.madeLists = gl.reuseLists ? std::exchange(gl.reuseLists, 0) : next(range);
}
void glDeleteLists(GLuint list, GLsizei range) {
  static const auto next = Driver<void (*)(GLuint, GLsizei)>("glDeleteLists");
  gl.deletedLists.insert(list);
  next(list, range);
}
void glGetIntegerv(GLenum name, GLint *value) {
  static const auto next = Driver<void (*)(GLenum, GLint *)>("glGetIntegerv");
  next(name, value);
  if (name == GL_MAX_TEXTURE_SIZE && gl.largestTexture) *value = gl.largestTexture;
}
}

namespace display_test {
namespace {

class TextTest : public DisplayTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DisplayTest::SetUp());
    gl = GlCalls();
    GLTXT_SetGlyphReader(nullptr);
    ASSERT_TRUE(Open()) << capture.text();
    font = GLTXT_GetFont();
    ASSERT_NE(font->listBase, 0u) << "the default font is made with the window";
    metrics = GLTXT_GetFontMetrics(font);
    capture.clear();
  }
  void TearDown() override {
    GLTXT_SetGlyphReader(nullptr);
    gl.largestTexture = 0;
    DisplayTest::TearDown();
  }
  // The texture binds that one GLTXT_SetFont makes.
  size_t BindsOf(const GLTXT_Font &f) {
    const size_t before = gl.boundTextures.size();
    GLTXT_SetFont(&f);
    const size_t binds = gl.boundTextures.size() - before;
    if (binds) {
      EXPECT_EQ(gl.boundTextures.back(), f.texture);
      EXPECT_EQ(gl.listBases.back(), f.listBase);
    }
    return binds;
  }
  GLTXT_Font *font = nullptr;
  GLTXT_FontMetrics metrics{};
};

// The font unit's glyphs of the same face and request, read here on their own.
struct UnitGlyphs {
  PLAT_GlyphMetrics glyphs[256] = {};
  UnitGlyphs(const char *face, int32_t height, int32_t width) {
    PLAT_FontRequest request{};
    request.Height = height;
    request.Width = width;
    request.OutPrecision = 6;
    const PLAT_Font font = PLAT_CreateFont(&request, face);
    EXPECT_NE(font, 0u) << PLAT_FontError();
    for (uint32_t c = 1; c < 256; c++) EXPECT_NE(PLAT_GetGlyphGray8(font, c, &glyphs[c], 0, nullptr), PLAT_GlyphError);
    PLAT_DeleteFont(font);
  }
};

// Slot 0 from the glyphs: the extremes over codes 1 to 255, the tab and the line step.
TEST_F(TextTest, TheDefaultFontsMetricsAreThoseOfItsFaceInTheFontUnit) {
  const UnitGlyphs unit("Arial", 12, 8);
  float maxOriginX = -1e9f, maxOriginY = -1e9f, maxRight = -1e9f, maxDescent = -1e9f;
  for (uint32_t c = 1; c < 256; c++) {
    const PLAT_GlyphMetrics &m = unit.glyphs[c];
    const GLTXT_Glyph &g = font->glyphs[c];
    SCOPED_TRACE(c);
    EXPECT_EQ(g.blackBoxWidth, (float)m.BlackBoxX);
    EXPECT_EQ(g.blackBoxHeight, (float)m.BlackBoxY);
    EXPECT_EQ(g.originX, (float)m.OriginX);
    EXPECT_EQ(g.originY, (float)m.OriginY);
    EXPECT_EQ(g.advanceX, (float)m.CellIncX);
    EXPECT_EQ(g.advanceY, (float)m.CellIncY);
    maxOriginX = std::fmax(maxOriginX, (float)m.OriginX);
    maxOriginY = std::fmax(maxOriginY, (float)m.OriginY);
    maxRight = std::fmax(maxRight, (float)m.BlackBoxX - m.OriginX);
    maxDescent = std::fmax(maxDescent, (float)m.BlackBoxY - m.OriginY);
  }
  EXPECT_EQ(metrics.boxWidth, maxRight + maxOriginX);
  EXPECT_EQ(metrics.boxHeight, maxDescent + maxOriginY);
  EXPECT_EQ(metrics.maxOriginX, maxOriginX);
  EXPECT_EQ(metrics.ascent, maxOriginY);
  EXPECT_EQ(metrics.tabAdvance, 2.0f * unit.glyphs[' '].CellIncX);
  EXPECT_EQ(metrics.lineStep, metrics.boxHeight);
  EXPECT_GT(metrics.boxHeight, 8.0f);
  const GLTXT_FontParameters *defaults = GLTXT_GetDefaultFontParameters();
  EXPECT_EQ(defaults->lineSpacing, 1.0f);
  EXPECT_EQ(defaults->tabSpaces, 2.0f);
  EXPECT_EQ(defaults->outPrecision, 6u);
  EXPECT_EQ(defaults->deviceContext + defaults->weight + defaults->italic + defaults->pitchAndFamily, 0u);
}

TEST_F(TextTest, TextsMeasureTheirLastLineAndAllTheirLines) {
  auto advance = [&](unsigned char c) { return font->glyphs[c].advanceX; };
  const float bh = metrics.boxHeight, step = metrics.lineStep;
  const struct Case {
    const char *text;
    float width, height;
  } cases[] = {
      {"", 0, bh},
      {"ab\nc", advance('c'), bh + step},
      {"ab\nc\n", 0, bh + 2 * step},
      {"abc\rd", advance('d'), bh},
      {"a\tb", advance('a') + metrics.tabAdvance + advance('b'), bh},
      {"\t", 2 * advance(' '), bh},
      {"\xE9\x80\xFF", advance(0xE9) + advance(0x80) + advance(0xFF), bh},
  };
  for (const Case &c : cases) {
    float size[2] = {-1, -1};
    GLTXT_GetTextSize(font, c.text, size);
    EXPECT_EQ(size[0], c.width) << c.text;
    EXPECT_EQ(size[1], c.height) << c.text;
  }
  EXPECT_EQ(step, bh) << "line spacing 1.0: two lines are two box heights";
  // The high codes have glyphs of their own, not the missing glyph's nor a sign-extended code's.
  EXPECT_NE(font->glyphs[0xE9].originY, font->glyphs[0x81].originY);
  EXPECT_EQ(advance(0xE9), advance('e'));

  // Another line spacing and tab width.
  GLTXT_FontParameters parameters = *GLTXT_GetDefaultFontParameters();
  parameters.lineSpacing = 1.5f;
  parameters.tabSpaces = 4.0f;
  GLTXT_Font spaced{};
  ASSERT_EQ(GLTXT_CreateFont(&spaced, "Arial", 12, 8, &parameters), 1u) << capture.text();
  float size[2];
  GLTXT_GetTextSize(&spaced, "a\n\t", size);
  EXPECT_EQ(size[0], 4.0f * spaced.glyphs[' '].advanceX);
  EXPECT_EQ(size[1], 2.5f * spaced.glyphs[0].blackBoxHeight);
  GLTXT_ReleaseFont(&spaced);
}

// "Hi" in white on black at a pixel position with a projection of one unit a pixel: every
// covered pixel lies in the measured box, from the descent below the baseline to the ascent.
TEST_F(TextTest, PrintedTextCoversOnlyItsMeasuredBox) {
  constexpr int W = 160, H = 80, X = 20, Y = 40;
  glDrawBuffer(GL_BACK);
  glViewport(0, 0, W, H);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, W, 0, H, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(X, Y, 0);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1, 1, 1, 1);
  GLTXT_InvalidateFont();
  GLTXT_SetFont(font);
  EXPECT_EQ(GFX_Print("Hi"), 1u);
  EXPECT_EQ(GFX_Print(""), 1u);
  glFinish();
  float size[2];
  GLTXT_GetTextSize(font, "Hi", size);
  std::vector<uint8_t> pixels(W * H * 4);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  const float bottom = Y - (metrics.boxHeight - metrics.ascent), top = Y + metrics.ascent;
  int inH = 0, inI = 0, brightest = 0;
  const int split = X + (int)font->glyphs['H'].advanceX;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const uint8_t *p = &pixels[(y * W + x) * 4];
      if (!p[0] && !p[1] && !p[2]) continue;
      ASSERT_TRUE(x >= X && x < X + size[0] && y >= bottom && y < top) << "lit at " << x << ", " << y;
      (x < split ? inH : inI)++;
      brightest = std::max<int>(brightest, p[0]);
      EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << "white text stays grey";
    }
  EXPECT_GT(inH, 10);
  EXPECT_GT(inI, 3);
  EXPECT_GT(brightest, 200);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
}

// GFX_Print draws a string as one vertex array of the font's quads: its pixels are those of the
// font's display lists called for the string's bytes (the quads, the pen moves, the line feeds,
// the carriage returns and the tabs), with the default font and a larger one, and the matrix
// after each print is the lists' matrix. At whole positions, unscaled, the pixels are the same bit
// for bit; at fractional positions and scaled, the vertices that the lists place through a
// translated matrix and the array places at the pen may round apart in their last bit, and a
// pixel's channel may then differ by one level of 255 (a stated tolerance of 1).
TEST_F(TextTest, PrintDrawsThePixelsOfTheFontsDisplayLists) {
  constexpr int W = 320, H = 200;
  GLTXT_Font large{};
  ASSERT_EQ(GLTXT_CreateFont(&large, "DejaVu Sans", 30, 0, nullptr), 1u) << capture.text();
  std::string high;
  for (int c = 160; c < 256; c += 7) high += (char)c;
  const char *texts[] = {"Hi there, 0123456789 {[()]} ~!@#", "two\nlines\tand a tab", "over\rwritten", "a\n\n\nb",
                         " \x01\x02 spaced \x1f", high.c_str()};
  struct Place {
    float x, y, scale;
  };
  const struct Case {
    std::vector<Place> places;
    int tolerance;
  } cases[] = {{{{10, 180, 1}, {3, 120, 1}}, 0},
               {{{20.5f, 180.25f, 1}, {7.75f, 140.5f, 1.5f}, {3, 90, 0.5f}, {11.25f, 40.5f, 0.8f}}, 1}};
  auto draw = [&](const GLTXT_Font *f, const std::vector<Place> &places, bool lists, std::vector<GLfloat> &after) {
    glViewport(0, 0, W, H);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, W, 0, H, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 0.75f, 0.5f, 1);
    GLTXT_InvalidateFont();
    GLTXT_SetFont(f);
    int n = 0;
    for (const Place &p : places)
      for (const char *text : texts) {
        glLoadIdentity();
        glTranslatef(p.x + (float)(n % 3) * 90, p.y - (float)(n % 6 / 3) * 6, 0);
        glScalef(p.scale, p.scale, 1);
        n++;
        if (lists) {
          glPushMatrix();
          glCallLists((GLsizei)strlen(text), GL_UNSIGNED_BYTE, text);
          glPopMatrix();
        } else {
          GFX_Print(text);
        }
        after.resize(after.size() + 16);
        glGetFloatv(GL_MODELVIEW_MATRIX, after.data() + after.size() - 16);
      }
    glFinish();
    std::vector<uint8_t> pixels(W * H * 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    return pixels;
  };
  glDrawBuffer(GL_BACK);
  for (const Case &c : cases)
    for (const GLTXT_Font *f : {(const GLTXT_Font *)font, (const GLTXT_Font *)&large}) {
      SCOPED_TRACE("tolerance " + std::to_string(c.tolerance) + (f == font ? ", default font" : ", large font"));
      std::vector<GLfloat> printed, listed;
      const std::vector<uint8_t> byPrint = draw(f, c.places, false, printed), byLists = draw(f, c.places, true, listed);
      size_t lit = 0, differ = 0;
      int most = 0;
      for (size_t i = 0; i < byPrint.size(); i++) {
        lit += i % 4 == 0 && byLists[i] != 0;
        const int d = std::abs((int)byPrint[i] - (int)byLists[i]);
        differ += d != 0;
        most = std::max(most, d);
      }
      EXPECT_GT(lit, 2000u) << "the lists drew the texts";
      EXPECT_LE(most, c.tolerance) << differ << " channels differ, of " << lit << " lit pixels";
      EXPECT_EQ(printed, listed) << "the matrices after each print";
    }
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  GLTXT_ReleaseFont(&large);
}

// Each line feed leaves the model-view matrix one line step lower at the line's start; carriage
// returns and ordinary text leave it where it was; the matrix stack keeps its depth.
TEST_F(TextTest, TheMatrixAfterPrintIsTheStartOfTheLastLine) {
  GLTXT_InvalidateFont();
  GLTXT_SetFont(font);
  const struct {
    const char *text;
    int lines;
  } cases[] = {{"abc", 0}, {"", 0}, {"ab\rcd", 0}, {"a\tb", 0}, {"a\nb", 1}, {"a\nb\nc", 2}, {"\n\n\n", 3}};
  for (const auto &c : cases) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(5, 100, 0);
    GLint depth = 0, depthAfter = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    GFX_Print(c.text);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    EXPECT_EQ(m[12], 5.0f) << c.text;
    EXPECT_FLOAT_EQ(m[13], 100.0f - c.lines * metrics.lineStep) << c.text;
    EXPECT_EQ(depthAfter, depth) << c.text;
  }
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// The texture is bound when another font was set last, or none: not again for the same font,
// again after an invalidation, after another font was made (its upload bound its texture), and
// after the font set last was released and a new one got its list base.
TEST_F(TextTest, SettingAFontBindsItsTextureOnlyWhenNeeded) {
  GLTXT_InvalidateFont();
  EXPECT_EQ(BindsOf(*font), 1u);
  EXPECT_EQ(BindsOf(*font), 0u);
  GLTXT_InvalidateFont();
  EXPECT_EQ(BindsOf(*font), 1u);

  GLTXT_Font other{};
  ASSERT_EQ(GLTXT_CreateFont(&other, "DejaVu Sans", 20, 0, nullptr), 1u) << capture.text();
  EXPECT_EQ(BindsOf(*font), 1u) << "the new font's upload bound its own texture";
  EXPECT_EQ(BindsOf(other), 1u);
  EXPECT_EQ(BindsOf(other), 0u);

  // The release forgets the font set last: a record of the same list base is bound again.
  const GLTXT_Font copy = other;
  const uint32_t listBase = other.listBase;
  EXPECT_EQ(GLTXT_ReleaseFont(&other), 1u);
  EXPECT_EQ(other.listBase, 0u);
  EXPECT_EQ(BindsOf(copy), 1u);
  EXPECT_EQ(BindsOf(*font), 1u);
  GLTXT_Font next{};
  gl.reuseLists = listBase;
  ASSERT_EQ(GLTXT_CreateFont(&next, "DejaVu Sans", 20, 0, nullptr), 1u);
  ASSERT_EQ(next.listBase, listBase);
  EXPECT_EQ(BindsOf(next), 1u);
  EXPECT_EQ(BindsOf(next), 0u);

  // A second release of a released record deletes nothing that another font holds now.
  gl.deletedLists.clear();
  gl.deletedTextures.clear();
  EXPECT_EQ(GLTXT_ReleaseFont(&other), 1u);
  EXPECT_TRUE(gl.deletedLists.empty() && gl.deletedTextures.empty());
  EXPECT_TRUE(glIsList(next.listBase + 'A'));
  EXPECT_TRUE(glIsTexture(next.texture));
  GLTXT_ReleaseFont(&next);
  EXPECT_FALSE(glIsTexture(gl.madeTexture));
}

// Fonts whose texture OpenGL would not take are refused with a message, and everything made for
// them goes: the font unit's font, the texture and the lists; the record stays as it was.
TEST_F(TextTest, FontsTooLargeForTheTextureAreRefused) {
  const struct Case {
    const char *face;
    int32_t height;
    GLint largest;  // 0: the driver's
    const char *message;
  } cases[] = {
      {"Arial", 1000, 0, "texels wide; the font texture holds glyphs of at most 510.\n"},
      {"Arial", 100, 512, " texels, higher than OpenGL's largest, 512.\n"},
      {"Arial", 12, 256,
       "Error, Administrator, The font texture is 512 texels wide, wider than OpenGL's largest, 256.\n"},
  };
  const uint32_t fonts = PLAT_GetFontCount();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.height);
    gl.largestTexture = c.largest;
    gl.madeTexture = gl.madeLists = 0;
    capture.clear();
    GLTXT_Font refused{};
    refused.listBase = 77;
    EXPECT_EQ(GLTXT_CreateFont(&refused, c.face, c.height, 0, nullptr), 0u);
    EXPECT_TRUE(capture.contains(c.message)) << capture.text();
    EXPECT_EQ(countOf(capture.text(), "\n"), 1) << capture.text();
    EXPECT_EQ(refused.listBase, 77u);
    EXPECT_EQ(PLAT_GetFontCount(), fonts);
    ASSERT_NE(gl.madeTexture, 0u);
    EXPECT_EQ(gl.deletedTextures.count(gl.madeTexture), 1u);
    EXPECT_EQ(gl.deletedLists.count(gl.madeLists), 1u);
    EXPECT_FALSE(glIsList(gl.madeLists + 'A'));
  }
  // Under the driver's own limit the 100-pixel font is made.
  gl.largestTexture = 0;
  GLTXT_Font large{};
  EXPECT_EQ(GLTXT_CreateFont(&large, "Arial", 100, 0, nullptr), 1u) << capture.text();
  GLTXT_ReleaseFont(&large);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// Glyph readers that fail for some codes, at the metrics or at the image.
std::set<uint32_t> failing;
bool failImagesOnly = false;
uint32_t FailingReader(PLAT_Font font, uint32_t code, PLAT_GlyphMetrics *metrics, uint32_t size, void *buffer) {
  if (failing.count(code) && (!failImagesOnly || buffer)) return PLAT_GlyphError;
  return PLAT_GetGlyphGray8(font, code, metrics, size, buffer);
}

// A glyph that cannot be read leaves its code empty, with one report for the font; the other
// codes are drawn.
TEST_F(TextTest, AGlyphThatCannotBeReadLeavesOnlyItsCodeEmpty) {
  const struct Case {
    std::set<uint32_t> codes;
    bool imagesOnly;
    const char *message;
  } cases[] = {
      {{'A'}, false, "Warning, Administrator, No glyph for character code 65 (1 code in all); it is left empty.\n"},
      {{'A', 'B', 9},
       false,
       "Warning, Administrator, No glyph for character code 9 (3 codes in all); it is left empty.\n"},
      {{'A'}, true, "Warning, Administrator, No glyph for character code 65 (1 code in all); it is left empty.\n"},
  };
  GLTXT_SetGlyphReader(FailingReader);
  for (const Case &c : cases) {
    failing = c.codes;
    failImagesOnly = c.imagesOnly;
    capture.clear();
    GLTXT_Font f{};
    ASSERT_EQ(GLTXT_CreateFont(&f, "Arial", 12, 8, nullptr), 1u) << capture.text();
    EXPECT_EQ(capture.text(), c.message);
    for (uint32_t code : c.codes) {
      const GLTXT_Glyph &g = f.glyphs[code];
      EXPECT_EQ(g.blackBoxWidth + g.blackBoxHeight + g.originX + g.originY + g.advanceX + g.advanceY, 0.0f) << code;
    }
    EXPECT_EQ(f.glyphs['C'].advanceX, font->glyphs['C'].advanceX);
    float size[2];
    GLTXT_GetTextSize(&f, "AAC", size);
    EXPECT_EQ(size[0], font->glyphs['C'].advanceX);
    GLTXT_ReleaseFont(&f);
  }
}

TEST_F(TextTest, FontsThatCannotBeMadeOrSelectedLeaveNothing) {
  const uint32_t fonts = PLAT_GetFontCount();
  GLTXT_FontParameters elsewhere = *GLTXT_GetDefaultFontParameters();
  elsewhere.deviceContext = 0xDEAD;
  const struct Case {
    int32_t height;
    const GLTXT_FontParameters *parameters;
    bool open;
    const char *message;
  } cases[] = {
      {100000, nullptr, true, "Error, Administrator, Failed to create font.\n"},
      {12, &elsewhere, true, "Error, Administrator, Failed to select font.\n"},
      {12, nullptr, false, "Error, Administrator, Failed to select font.\n"},
  };
  for (const Case &c : cases) {
    if (!c.open) GFX_RestoreGfxMode();
    gl.madeTexture = 0;
    capture.clear();
    GLTXT_Font f{};
    EXPECT_EQ(GLTXT_CreateFont(&f, "Arial", c.height, 0, c.parameters), 0u);
    EXPECT_EQ(capture.text(), c.message);
    EXPECT_EQ(PLAT_GetFontCount(), fonts) << "the font unit's font goes again";
    EXPECT_EQ(gl.madeTexture, 0u) << "no OpenGL object is made";
  }
  // The default font went with the window.
  EXPECT_EQ(GLTXT_GetFont()->listBase, 0u);
  EXPECT_EQ(PLAT_GetFontCount(), 0u);
}

}  // namespace
}  // namespace display_test
