// The font unit over the installed faces (DejaVu and Liberation): faces found by name with what
// fontconfig answers printed, sizes and text metrics, glyph images in their grey levels and
// padding, Windows-1252 codes and the missing glyph, refusals, and lines of text drawn into pixels.
#include "platform/font/font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

PLAT_FontRequest Request(int32_t height, int32_t width = 0) {
  PLAT_FontRequest request{};
  request.Height = height;
  request.Width = width;
  return request;
}

// A font that goes when the test ends.
struct Font {
  PLAT_Font handle;
  Font(const char *face, const PLAT_FontRequest &request) : handle(PLAT_CreateFont(&request, face)) {}
  ~Font() {
    if (handle) PLAT_DeleteFont(handle);
  }
};

struct Image {
  PLAT_GlyphMetrics metrics{};
  uint32_t size = 0;
  std::vector<uint8_t> bytes;
};

Image GlyphOf(PLAT_Font font, uint32_t code) {
  Image image;
  image.size = PLAT_GetGlyphGray8(font, code, &image.metrics, 0, nullptr);
  if (image.size == PLAT_GlyphError) return image;
  image.bytes.resize(image.size);
  EXPECT_EQ(PLAT_GetGlyphGray8(font, code, nullptr, image.size, image.bytes.data()), image.size) << code;
  return image;
}

TEST(FontFaces, NamesFindTheirFaceOrFontconfigsSubstitute) {
  PLAT_FaceMatch fallback{};
  ASSERT_EQ(PLAT_FindFace("", nullptr, &fallback), 1u) << PLAT_FontError();
  PLAT_FontRequest bold{}, italic{}, fixed{}, serif{};
  bold.Weight = 700;
  italic.Italic = 1;
  fixed.PitchAndFamily = 1;
  serif.PitchAndFamily = 0x10;
  const struct Case {
    const char *name;
    const PLAT_FontRequest *request;
    const char *family;  // null: fontconfig's default face; "*x": any family with x in its name
    const char *style;   // null: any
    uint32_t substituted;
  } cases[] = {
      {"Arial", nullptr, "Liberation Sans", "Regular", 1},  // a face of the same metrics
      {"System", nullptr, nullptr, nullptr, 1},
      {"No Face Has This Name", nullptr, nullptr, nullptr, 1},
      {"DejaVu Sans", nullptr, "DejaVu Sans", "Book", 0},
      {"dejavu sans", nullptr, "DejaVu Sans", "Book", 0},
      {"DejaVu Sans", &bold, "DejaVu Sans", "Bold", 0},
      {"DejaVu Sans", &italic, "DejaVu Sans", "Oblique", 0},
      {"Arial", &bold, "Liberation Sans", "Bold", 1},
      {"No Face Has This Name", &fixed, "*Mono", nullptr, 1},
      {"No Face Has This Name", &serif, "DejaVu Serif", nullptr, 1},
      // The name is a family as it stands, never fontconfig's pattern syntax.
      {"DejaVu Sans:style=Bold", nullptr, nullptr, nullptr, 1},
  };
  for (const Case &c : cases) {
    PLAT_FaceMatch match{};
    ASSERT_EQ(PLAT_FindFace(c.name, c.request, &match), 1u) << c.name << ": " << PLAT_FontError();
    std::printf("fontconfig: \"%s\"%s -> \"%s\" \"%s\" %s (index %u)%s\n", c.name,
                c.request == &bold     ? " bold"
                : c.request == &italic ? " italic"
                : c.request == &fixed  ? " fixed"
                                       : "",
                match.Family, match.Style, match.File, match.Index, match.Substituted ? ", substituted" : "");
    SCOPED_TRACE(c.name);
    if (c.family && c.family[0] == '*') {
      EXPECT_NE(std::string(match.Family).find(c.family + 1), std::string::npos) << match.Family;
    } else {
      EXPECT_STREQ(match.Family, c.family ? c.family : fallback.Family);
    }
    if (c.style) {
      EXPECT_STREQ(match.Style, c.style);
    }
    if (!c.family && !c.request) {
      EXPECT_STRNE(match.Style, "Bold");
    }
    EXPECT_EQ(match.Substituted, c.substituted);
  }
}

// A positive height is the cell (ascent plus descent), a negative one the em; a width is the
// average character width.
TEST(FontFaces, SizesAreCellsCharacterHeightsAndAverageWidths) {
  const struct Case {
    int32_t height, width;
    int32_t cell;     // 0: not fixed by the request
    int32_t em;       // 0: not fixed by the request
    int32_t average;  // 0: the face's own
  } cases[] = {
      {12, 0, 12, 0, 0},    {48, 0, 48, 0, 0}, {-12, 0, 0, 12, 0},
      {-40, 0, 0, 40, 0},   {12, 8, 12, 0, 8}, {0, 0, PLAT_DefaultFontHeight, 0, 0},
      {30, -20, 30, 0, 20},
  };
  for (const char *face : {"Arial", "DejaVu Sans"})
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(face) + " " + std::to_string(c.height) + " x " + std::to_string(c.width));
      Font font(face, Request(c.height, c.width));
      ASSERT_NE(font.handle, 0u) << PLAT_FontError();
      PLAT_TextMetrics m{};
      ASSERT_EQ(PLAT_GetTextMetrics(font.handle, &m), 1u);
      EXPECT_EQ(m.Height, m.Ascent + m.Descent);
      EXPECT_GT(m.Ascent, m.Descent);
      EXPECT_GE(m.InternalLeading, 0);
      EXPECT_GE(m.ExternalLeading, 0);
      if (c.cell) {
        EXPECT_EQ(m.Height, c.cell);
      }
      if (c.em) {
        EXPECT_EQ(m.Height - m.InternalLeading, c.em);
      }
      if (c.average) {
        EXPECT_EQ(m.AveCharWidth, c.average);
      }
      if (!c.width) {
        EXPECT_NEAR(m.AveCharWidth, 0.5 * (m.Height - m.InternalLeading), 0.1 * m.Height + 1);
      }
      EXPECT_GE(m.MaxCharWidth, m.AveCharWidth);
      // The cell holds the capitals.
      const Image h = GlyphOf(font.handle, 'H');
      EXPECT_LE(h.metrics.OriginY, m.Ascent);
      EXPECT_GE(h.metrics.OriginY, m.Ascent / 2);
    }
  // Wider fonts of the same height have wider glyphs.
  Font narrow("Arial", Request(24, 6)), wide("Arial", Request(24, 18));
  EXPECT_LT(GlyphOf(narrow.handle, 'W').metrics.CellIncX * 2, GlyphOf(wide.handle, 'W').metrics.CellIncX);
}

TEST(FontFaces, GlyphImagesHaveGreyLevelsToSixtyFourInRowsOfFourBytes) {
  Font font("Arial", Request(24));
  ASSERT_NE(font.handle, 0u) << PLAT_FontError();
  bool full = false;
  for (uint32_t code = 33; code < 127; code++) {
    const Image g = GlyphOf(font.handle, code);
    SCOPED_TRACE(code);
    ASSERT_NE(g.size, PLAT_GlyphError);
    ASSERT_GT(g.metrics.BlackBoxX, 0u);
    EXPECT_EQ(g.size, ((g.metrics.BlackBoxX + 3) & ~3u) * g.metrics.BlackBoxY);
    EXPECT_GT(g.metrics.CellIncX, 0);
    EXPECT_EQ(g.metrics.CellIncY, 0);
    for (uint8_t level : g.bytes) {
      ASSERT_LE(level, 64);
      full = full || level == 64;
    }
    // The padding stays empty.
    const uint32_t stride = (g.metrics.BlackBoxX + 3) & ~3u;
    for (uint32_t y = 0; y < g.metrics.BlackBoxY; y++)
      for (uint32_t x = g.metrics.BlackBoxX; x < stride; x++) ASSERT_EQ(g.bytes[y * stride + x], 0);
  }
  EXPECT_TRUE(full) << "stems are fully covered";
  // The space is blank: metrics and an advance, no image.
  const Image space = GlyphOf(font.handle, ' ');
  EXPECT_EQ(space.size, 0u);
  EXPECT_GT(space.metrics.CellIncX, 0);
  // 'g' reaches below the baseline, and its image's top edge is measured upwards.
  const Image g = GlyphOf(font.handle, 'g');
  EXPECT_LT(g.metrics.OriginY - (int32_t)g.metrics.BlackBoxY, 0);
}

// Codes 128 to 255 are Windows-1252; a code without a character in the face (0x81 has none at
// all, nor have the control codes) is drawn with the face's missing-glyph image.
TEST(FontFaces, HighCodesAreWindows1252AndMissingCodesTheMissingGlyph) {
  Font font("Arial", Request(32));
  ASSERT_NE(font.handle, 0u) << PLAT_FontError();
  const Image missing = GlyphOf(font.handle, 0x81);
  ASSERT_GT(missing.size, 0u) << "the face's missing-glyph image is drawn";
  for (uint32_t code : {1u, 0x1Fu, 0x8Du, 0x9Du}) EXPECT_EQ(GlyphOf(font.handle, code).bytes, missing.bytes) << code;
  for (uint32_t code : {0x80u, 0x99u, 0xE9u, 0xFFu, (uint32_t)'e'})
    EXPECT_NE(GlyphOf(font.handle, code).bytes, missing.bytes) << code;
  // é is an e with an accent: as wide, higher.
  const Image e = GlyphOf(font.handle, 'e'), eAcute = GlyphOf(font.handle, 0xE9);
  EXPECT_EQ(eAcute.metrics.CellIncX, e.metrics.CellIncX);
  EXPECT_GT(eAcute.metrics.OriginY, e.metrics.OriginY);
}

TEST(FontFaces, BadRequestsAndStaleHandlesFailCleanly) {
  const uint32_t count = PLAT_GetFontCount();
  EXPECT_EQ(PLAT_CreateFont(nullptr, "Arial"), 0u);
  for (PLAT_FontRequest r : {Request(PLAT_LargestFontSize + 1), Request(-PLAT_LargestFontSize - 1),
                             Request(12, PLAT_LargestFontSize + 1), Request(INT32_MIN)}) {
    EXPECT_EQ(PLAT_CreateFont(&r, "Arial"), 0u) << r.Height << " x " << r.Width;
    EXPECT_STREQ(PLAT_FontError(), "The font size is out of range.");
  }
  EXPECT_EQ(PLAT_GetFontCount(), count);
  PLAT_FontRequest r = Request(20);
  const PLAT_Font font = PLAT_CreateFont(&r, "Arial");
  ASSERT_NE(font, 0u);
  EXPECT_EQ(PLAT_GetFontCount(), count + 1);
  uint8_t small[4];
  EXPECT_EQ(PLAT_GetGlyphGray8(font, 'W', nullptr, sizeof small, small), PLAT_GlyphError);
  EXPECT_STREQ(PLAT_FontError(), "The buffer is smaller than the glyph's image.");
  EXPECT_EQ(PLAT_GetGlyphGray8(font, 256, nullptr, 0, nullptr), PLAT_GlyphError);
  PLAT_FaceMatch match{};
  EXPECT_EQ(PLAT_GetFontFace(font, &match), 1u);
  EXPECT_STREQ(match.Family, "Liberation Sans");
  EXPECT_EQ(PLAT_DeleteFont(font), 1u);
  EXPECT_EQ(PLAT_GetFontCount(), count);
  PLAT_TextMetrics m{};
  EXPECT_EQ(PLAT_DeleteFont(font), 0u);
  EXPECT_EQ(PLAT_GetTextMetrics(font, &m), 0u);
  EXPECT_EQ(PLAT_GetGlyphGray8(font, 'A', nullptr, 0, nullptr), PLAT_GlyphError);
  EXPECT_STREQ(PLAT_FontError(), "Invalid font.");
  EXPECT_EQ(PLAT_DrawFontText(font, "A", 0, 0, 0xFFFFFF, nullptr, 0, 0, 0), 0);
}

// A line drawn white over grey into a small buffer: lit pixels only inside the measured cell,
// the top byte of every pixel kept, the bars where the metrics put them, the edges clipped.
TEST(FontFaces, LinesOfTextAreDrawnInsideTheirCell) {
  constexpr int32_t W = 80, H = 40, X = 3, Y = 5;
  const uint32_t ground = 0xAB101010;
  for (const char *mode : {"plain", "underline", "strike-out"}) {
    SCOPED_TRACE(mode);
    PLAT_FontRequest r = Request(20);
    r.Underline = std::strcmp(mode, "underline") == 0;
    r.StrikeOut = std::strcmp(mode, "strike-out") == 0;
    Font font("DejaVu Sans", r);
    ASSERT_NE(font.handle, 0u);
    PLAT_TextMetrics m{};
    PLAT_GetTextMetrics(font.handle, &m);
    std::vector<uint32_t> pixels(W * H, ground);
    const int32_t width = PLAT_DrawFontText(font.handle, "Hi_", X, Y, 0xFFFFFF, pixels.data(), W, H, W);
    EXPECT_EQ(width, GlyphOf(font.handle, 'H').metrics.CellIncX + GlyphOf(font.handle, 'i').metrics.CellIncX +
                         GlyphOf(font.handle, '_').metrics.CellIncX);
    EXPECT_EQ(PLAT_DrawFontText(font.handle, "Hi_", X, Y, 0xFFFFFF, nullptr, 0, 0, 0), width) << "measured alone";
    int lit = 0;
    std::vector<int> rows(H);
    for (int32_t y = 0; y < H; y++)
      for (int32_t x = 0; x < W; x++) {
        const uint32_t p = pixels[y * W + x];
        ASSERT_EQ(p >> 24, ground >> 24u);
        if (p == ground) continue;
        lit++;
        if (p == 0xABFFFFFF) rows[y]++;
        ASSERT_TRUE(x >= X && x < X + width + 1 && y >= Y && y < Y + m.Height) << x << ", " << y;
      }
    EXPECT_GT(lit, 30);
    // A bar lights a whole row across the line; the strike-out runs above the baseline.
    int full = 0, fullAbove = 0;
    for (int32_t y = 0; y < H; y++) {
      full += rows[y] >= width;
      fullAbove += rows[y] >= width && y < Y + m.Ascent - 2;
    }
    EXPECT_EQ(full > 0, std::strcmp(mode, "plain") != 0);
    EXPECT_EQ(fullAbove > 0, std::strcmp(mode, "strike-out") == 0);
  }
  // Text across the buffer's edges is clipped.
  Font font("DejaVu Sans", Request(30));
  std::vector<uint32_t> pixels(8 * 8, 0);
  for (auto [x, y] : {std::pair{-10, -10}, std::pair{4, 4}, std::pair{-1000, 3}, std::pair{3, 1000}})
    EXPECT_GT(PLAT_DrawFontText(font.handle, "WW\xE9", x, y, 0xFFFFFF, pixels.data(), 8, 8, 8), 0);
}

// The area that an outline's contours enclose, holes taken off: the sum of the contours' signed
// areas (outer contours and holes run opposite ways).
double OutlineArea(const PLAT_GlyphOutline &o) {
  double area = 0.0;
  const float *p = o.Points;
  for (uint32_t c = 0; c < o.ContourCount; c++) {
    const uint32_t n = o.ContourSizes[c];
    for (uint32_t i = 0; i < n; i++) {
      const float *a = p + 2 * i, *b = p + 2 * ((i + 1) % n);
      area += 0.5 * ((double)a[0] * b[1] - (double)b[0] * a[1]);
    }
    p += 2 * n;
  }
  return std::fabs(area);
}

// Outlines in cell heights: each glyph's enclosed area, advance and box agree with the grey image
// that FreeType renders at a cell of 1000 pixels (curves flattened finely, holes cut out, codes
// read as Windows-1252), whatever size the font was made at.
TEST(FontOutlines, OutlinesMatchTheGlyphImagesAtOneCellHeight) {
  constexpr int32_t Cell = 1000;
  Font big("DejaVu Sans", Request(Cell)), tiny("DejaVu Sans", Request(1, 1));
  ASSERT_TRUE(big.handle && tiny.handle) << PLAT_FontError();
  const struct {
    uint32_t code;
    uint32_t contours;
  } cases[] = {{'A', 2}, {'O', 2}, {'g', 2}, {'l', 1}, {0xE9, 3}, {0x80, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.code);
    PLAT_GlyphOutline o{};
    ASSERT_EQ(PLAT_GetGlyphOutline(tiny.handle, c.code, &o), 1u) << PLAT_FontError();
    EXPECT_EQ(o.FillRule, PLAT_FillNonZero);
    EXPECT_EQ(o.ContourCount, c.contours);
    const Image image = GlyphOf(big.handle, c.code);
    double coverage = 0.0;
    for (uint8_t level : image.bytes) coverage += level / 64.0;
    EXPECT_NEAR(OutlineArea(o), coverage / ((double)Cell * Cell), 0.01 * OutlineArea(o));
    EXPECT_NEAR(o.CellIncX, image.metrics.CellIncX / (double)Cell, 0.01 * o.CellIncX);
    EXPECT_EQ(o.CellIncY, 0.0f);
    EXPECT_NEAR(o.BlackBoxX, image.metrics.BlackBoxX / (double)Cell, 0.003);
    EXPECT_NEAR(o.BlackBoxY, image.metrics.BlackBoxY / (double)Cell, 0.003);
    EXPECT_NEAR(o.OriginX, image.metrics.OriginX / (double)Cell, 0.003);
    EXPECT_NEAR(o.OriginY, image.metrics.OriginY / (double)Cell, 0.003);
    // Every point inside the black box, no contour closed by a repeated point.
    const float *p = o.Points;
    for (uint32_t k = 0; k < o.ContourCount; k++) {
      const uint32_t n = o.ContourSizes[k];
      ASSERT_GE(n, 3u);
      EXPECT_FALSE(p[0] == p[2 * n - 2] && p[1] == p[2 * n - 1]);
      constexpr float e = 1e-6f;  // the box's far sides are sums in floats
      for (uint32_t i = 0; i < n; i++) {
        EXPECT_GE(p[2 * i], o.OriginX);
        EXPECT_LE(p[2 * i], o.OriginX + o.BlackBoxX + e);
        EXPECT_LE(p[2 * i + 1], o.OriginY);
        EXPECT_GE(p[2 * i + 1], o.OriginY - o.BlackBoxY - e);
      }
      p += 2 * n;
    }
  }
  // A blank glyph: no contour, no box, an advance.
  PLAT_GlyphOutline space{};
  ASSERT_EQ(PLAT_GetGlyphOutline(tiny.handle, ' ', &space), 1u);
  EXPECT_EQ(space.ContourCount, 0u);
  EXPECT_EQ(space.BlackBoxX, 0.0f);
  EXPECT_GT(space.CellIncX, 0.1f);
  // Refusals.
  EXPECT_EQ(PLAT_GetGlyphOutline(tiny.handle, 256, &space), 0u);
  EXPECT_STREQ(PLAT_FontError(), "Character code 256 is not one of 0 to 255.");
  EXPECT_EQ(PLAT_GetGlyphOutline(tiny.handle, 'A', nullptr), 0u);
  const PLAT_Font gone = tiny.handle;
  ASSERT_EQ(PLAT_DeleteFont(gone), 1u);
  tiny.handle = 0;
  EXPECT_EQ(PLAT_GetGlyphOutline(gone, 'A', &space), 0u);
  EXPECT_STREQ(PLAT_FontError(), "Invalid font.");
}

}  // namespace
