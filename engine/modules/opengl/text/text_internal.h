// What the texture fonts keep to the module: the glyph atlas that a font's texture is packed in,
// the steps of a font's making, the default font's life and the seam through which tests read
// glyphs.
#pragma once
#include <cstdint>

#include "modules/opengl/text/text.h"
#include "platform/font/font.h"

// A glyph's place in the atlas, in texels; right and bottom are exclusive.
struct GLTXT_Rect {
  uint32_t left, top, right, bottom;
};

// The glyph texture while a font is made: glyphs packed in rows (shelves) with one texel around
// each, rows top first, two bytes a texel (luminance, alpha).
struct GLTXT_Atlas {
  GLTXT_Rect rects[256];  // by character code; zero for codes without an image
  uint32_t width;         // a power of two
  uint32_t rows;          // texel rows allocated
  uint32_t cursorX;       // where the next glyph of the current row goes
  uint32_t rowTop;        // the current row's top
  uint8_t *pixels;        // width x rows texels, a kernel allocator block
};

// The smallest power of two not below the width, one row, the cursor at (1, 1). 0 when the row
// cannot be allocated.
uint32_t GLTXT_InitAtlas(GLTXT_Atlas *atlas, uint32_t width);
// Reallocates to width x rows texels, keeping the texels there and making new ones white and
// transparent. 0 when memory runs out (the old texels stay).
uint32_t GLTXT_GrowAtlas(GLTXT_Atlas *atlas, uint32_t rows);
// Places a w x h image of grey levels 0 to 64 (rows padded to four bytes, top first) as the
// code's rectangle. 0 when it is wider than width - 2 texels or memory runs out.
uint32_t GLTXT_AddGlyph(GLTXT_Atlas *atlas, uint32_t code, uint32_t w, uint32_t h, const uint8_t *image);
// The height a texture of these rows is loaded with: the smallest power of two above them.
uint32_t GLTXT_FinishedRows(uint32_t rows);
// Grows the rows to GLTXT_FinishedRows; the growth's result.
uint32_t GLTXT_FinishAtlas(GLTXT_Atlas *atlas);
// Loads the texels into the font's texture with clamped edges and linear filters. 1.
uint32_t GLTXT_UploadAtlas(GLTXT_Font *font, const GLTXT_Atlas *atlas);
void GLTXT_FreeAtlas(GLTXT_Atlas *atlas);

// Reads the metrics of codes 1 to 255 of the platform font into the font's glyphs, packs the
// images of codes 33 to 255 into the atlas (initialised here) and writes the font metrics into
// slot 0. A code whose glyph cannot be read is left empty, with one report for the font. 0 when
// a glyph is wider than the atlas, the finished atlas would be higher or wider than
// maxTextureSize (both reported) or memory runs out; the atlas is freed then.
uint32_t GLTXT_ReadGlyphs(GLTXT_Font *font, PLAT_Font face, const GLTXT_FontParameters *parameters,
                          uint32_t maxTextureSize, GLTXT_Atlas *atlas);

// The default parameters and the default font ("Arial", 12, 8), made once the output window's
// context is current; the release when the window closes. Both answer 1.
uint32_t GLTXT_CreateDefaultFont();
uint32_t GLTXT_ReleaseDefaultFont();

// The glyph reader the fonts use (the platform's when null); tests put in one that fails.
typedef uint32_t (*GLTXT_GlyphReader)(PLAT_Font font, uint32_t code, PLAT_GlyphMetrics *metrics, uint32_t bufferSize,
                                      void *buffer);
void GLTXT_SetGlyphReader(GLTXT_GlyphReader reader);
