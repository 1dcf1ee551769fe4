// The glyph atlas without OpenGL: finished heights, grey levels as alpha, shelves, growth, the
// widest glyph, and the rectangles of whole fonts read from the font unit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "modules/opengl/text/text_internal.h"

namespace {

struct Atlas : GLTXT_Atlas {
  Atlas() { EXPECT_EQ(GLTXT_InitAtlas(this, 512), 1u); }
  ~Atlas() { GLTXT_FreeAtlas(this); }
  uint8_t Alpha(uint32_t x, uint32_t y) const { return pixels[(y * width + x) * 2 + 1]; }
  uint8_t Luminance(uint32_t x, uint32_t y) const { return pixels[(y * width + x) * 2]; }
};

TEST(GlyphAtlas, StartsWithOneRowAndFinishesAtThePowerOfTwoAboveItsRows) {
  for (auto [asked, width] :
       {std::pair{512u, 512u}, std::pair{300u, 512u}, std::pair{513u, 1024u}, std::pair{1u, 1u}}) {
    GLTXT_Atlas atlas;
    ASSERT_EQ(GLTXT_InitAtlas(&atlas, asked), 1u);
    EXPECT_EQ(atlas.width, width);
    EXPECT_EQ(atlas.rows, 1u);
    EXPECT_EQ(atlas.cursorX, 1u);
    EXPECT_EQ(atlas.rowTop, 1u);
    GLTXT_FreeAtlas(&atlas);
    EXPECT_EQ(atlas.pixels, nullptr);
  }
  const struct {
    uint32_t rows, finished;
  } cases[] = {{100, 128}, {128, 256}, {127, 128}, {1, 2}, {2, 4}, {511, 512}, {512, 1024}};
  for (const auto &c : cases) {
    Atlas atlas;
    ASSERT_EQ(GLTXT_GrowAtlas(&atlas, c.rows), 1u);
    ASSERT_EQ(GLTXT_FinishAtlas(&atlas), 1u);
    EXPECT_EQ(atlas.rows, c.finished) << c.rows;
    EXPECT_EQ(GLTXT_FinishedRows(c.rows), c.finished);
  }
}

TEST(GlyphAtlas, GreyLevelsBecomeAlphaUnderWhite) {
  // One glyph row of the levels, padded to eight bytes, and a second row of full cover.
  const uint8_t levels[] = {0, 1, 16, 32, 48, 63, 64, 65};
  const uint8_t expected[] = {0, 3, 63, 127, 191, 251, 255, 255};
  uint8_t image[16] = {};
  std::memcpy(image, levels, 8);
  std::memset(image + 8, 64, 8);
  Atlas atlas;
  ASSERT_EQ(GLTXT_AddGlyph(&atlas, 'A', 8, 2, image), 1u);
  const GLTXT_Rect &r = atlas.rects['A'];
  EXPECT_EQ(r.left, 1u);
  EXPECT_EQ(r.top, 1u);
  EXPECT_EQ(r.right, 9u);
  EXPECT_EQ(r.bottom, 3u);
  for (uint32_t i = 0; i < 8; i++) {
    EXPECT_EQ(atlas.Alpha(1 + i, 1), expected[i]) << "level " << (int)levels[i];
    EXPECT_EQ(atlas.Alpha(1 + i, 2), 255);
    EXPECT_EQ(atlas.Luminance(1 + i, 1), 255);
  }
  EXPECT_EQ(atlas.Alpha(0, 1), 0);
  EXPECT_EQ(atlas.Alpha(9, 1), 0);
  // A blank glyph keeps its rectangle transparent.
  ASSERT_EQ(GLTXT_AddGlyph(&atlas, 'B', 3, 2, nullptr), 1u);
  EXPECT_EQ(atlas.rects['B'].left, 10u);
  EXPECT_EQ(atlas.Alpha(10, 1) + atlas.Alpha(12, 2), 0);
}

// Glyphs go along the row one texel apart; one that does not fit opens a row one texel below
// the tallest glyph so far; a glyph wider than width - 2 never fits.
TEST(GlyphAtlas, ShelvesKeepATexelBetweenGlyphsAndRefuseTheTooWide) {
  Atlas atlas;
  std::vector<uint8_t> image(512 * 40, 64);
  ASSERT_EQ(GLTXT_AddGlyph(&atlas, 1, 300, 20, image.data()), 1u);
  ASSERT_EQ(GLTXT_AddGlyph(&atlas, 2, 100, 30, image.data()), 1u);
  EXPECT_EQ(atlas.rects[2].left, 302u);
  EXPECT_EQ(atlas.rows, 31u);
  ASSERT_EQ(GLTXT_AddGlyph(&atlas, 3, 108, 5, image.data()), 1u) << "403 + 108 + 1 = 512 fits";
  EXPECT_EQ(atlas.rects[3].left, 403u);
  ASSERT_EQ(GLTXT_AddGlyph(&atlas, 4, 10, 5, image.data()), 1u);
  EXPECT_EQ(atlas.rects[4].left, 1u);
  EXPECT_EQ(atlas.rects[4].top, 32u);
  EXPECT_EQ(atlas.rows, 37u);
  // The texels already there survive a growth; new ones are white and transparent.
  EXPECT_EQ(atlas.Alpha(1, 1), 255);
  EXPECT_EQ(atlas.Alpha(302, 30), 255);
  ASSERT_EQ(GLTXT_GrowAtlas(&atlas, 64), 1u);
  EXPECT_EQ(atlas.Alpha(302, 30), 255);
  EXPECT_EQ(atlas.Luminance(5, 63), 255);
  EXPECT_EQ(atlas.Alpha(5, 63), 0);

  ASSERT_EQ(GLTXT_AddGlyph(&atlas, 5, 510, 4, image.data()), 1u);
  EXPECT_EQ(atlas.rects[5].left, 1u);
  EXPECT_EQ(atlas.rects[5].right, 511u);
  const GLTXT_Atlas before = atlas;
  EXPECT_EQ(GLTXT_AddGlyph(&atlas, 6, 511, 4, image.data()), 0u);
  EXPECT_EQ(atlas.rows, before.rows);
  EXPECT_EQ(atlas.rects[6].right, 0u);
  EXPECT_EQ(GLTXT_AddGlyph(&atlas, 256, 1, 1, image.data()), 0u) << "codes are bytes";
}

// The rectangles of whole fonts, packed as fonts are made: inside the finished texture, apart,
// each with a ring of transparent texels, each holding its glyph's image.
TEST(GlyphAtlas, TheRectanglesOfAWholeFontNeitherOverlapNorTouch) {
  const struct {
    const char *face;
    int32_t height, width;
  } fonts[] = {{"Arial", 12, 8}, {"Arial", 48, 0}, {"DejaVu Sans", -30, 0}};
  for (const auto &f : fonts) {
    SCOPED_TRACE(std::string(f.face) + " " + std::to_string(f.height));
    PLAT_FontRequest request{};
    request.Height = f.height;
    request.Width = f.width;
    const PLAT_Font face = PLAT_CreateFont(&request, f.face);
    ASSERT_NE(face, 0u) << PLAT_FontError();
    GLTXT_Font font{};
    GLTXT_Atlas atlas;
    ASSERT_EQ(GLTXT_ReadGlyphs(&font, face, GLTXT_GetDefaultFontParameters(), 16384, &atlas), 1u);
    ASSERT_EQ(GLTXT_FinishAtlas(&atlas), 1u);
    int placed = 0;
    for (uint32_t c = 33; c < 256; c++) {
      const GLTXT_Rect &r = atlas.rects[c];
      ASSERT_EQ(r.right - r.left, (uint32_t)font.glyphs[c].blackBoxWidth) << c;
      ASSERT_EQ(r.bottom - r.top, (uint32_t)font.glyphs[c].blackBoxHeight) << c;
      if (r.right == r.left) continue;
      placed++;
      ASSERT_TRUE(r.left >= 1 && r.top >= 1 && r.right < atlas.width && r.bottom < atlas.rows) << c;
      for (uint32_t x = r.left - 1; x <= r.right; x++) {
        ASSERT_EQ(atlas.pixels[((r.top - 1) * atlas.width + x) * 2 + 1], 0) << c;
        ASSERT_EQ(atlas.pixels[(r.bottom * atlas.width + x) * 2 + 1], 0) << c;
      }
      for (uint32_t y = r.top; y < r.bottom; y++) {
        ASSERT_EQ(atlas.pixels[(y * atlas.width + r.left - 1) * 2 + 1], 0) << c;
        ASSERT_EQ(atlas.pixels[(y * atlas.width + r.right) * 2 + 1], 0) << c;
      }
      for (uint32_t d = c + 1; d < 256; d++) {
        const GLTXT_Rect &o = atlas.rects[d];
        if (o.right == o.left) continue;
        ASSERT_FALSE(r.left <= o.right && o.left <= r.right && r.top <= o.bottom && o.top <= r.bottom)
            << c << " and " << d << " touch";
      }
      // The texels hold the glyph's image.
      std::vector<uint8_t> image(PLAT_GetGlyphGray8(face, c, nullptr, 0, nullptr));
      PLAT_GetGlyphGray8(face, c, nullptr, (uint32_t)image.size(), image.data());
      const uint32_t stride = ((r.right - r.left) + 3) & ~3u;
      for (uint32_t y = r.top; y < r.bottom; y++)
        for (uint32_t x = r.left; x < r.right; x++)
          ASSERT_EQ(atlas.pixels[(y * atlas.width + x) * 2 + 1], image[(y - r.top) * stride + x - r.left] * 255 / 64);
    }
    EXPECT_GT(placed, 200);
    GLTXT_FreeAtlas(&atlas);
    PLAT_DeleteFont(face);
  }
}

}  // namespace
