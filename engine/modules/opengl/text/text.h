// Texture fonts of the "opengl" module: a font's glyph metrics, its glyph texture and its 256
// display lists, the default font of the output window, text measured and drawn with them.
//
// Units are pixels of the font; x runs to the right and y up, the pen at the origin on the
// baseline. Everything here runs on the thread whose rendering context is current.
#pragma once
#include <cstdint>

#include "modules/opengl/opengl.h"

// The metrics of one character code.
struct GLTXT_Glyph {
  float blackBoxWidth;   // width of the glyph's image
  float blackBoxHeight;  // height of the glyph's image
  float originX;         // x of the image's left edge from the pen
  float originY;         // y of the image's top edge from the baseline, up
  float advanceX;        // the pen's movement after the character
  float advanceY;        // 0 for horizontal fonts
};

// A font. Slot 0 of the glyphs describes no character: it holds the font's metrics, which
// GLTXT_GetFontMetrics names.
struct GLTXT_Font {
  GLTXT_Glyph glyphs[256];  // indexed by the character code as an unsigned byte
  uint32_t texture;         // the glyph texture
  uint32_t listBase;        // list listBase + c draws code c and moves the pen
};

// Slot 0 by name.
struct GLTXT_FontMetrics {
  float boxWidth;    // the widest reach right of the pen plus the largest left origin
  float boxHeight;   // the deepest descent plus the highest ascent
  float maxOriginX;  // the largest originX
  float ascent;      // the largest originY
  float tabAdvance;  // tabSpaces times the space's advance
  float lineStep;    // lineSpacing times boxHeight
};
inline GLTXT_FontMetrics GLTXT_GetFontMetrics(const GLTXT_Font *font) {
  const GLTXT_Glyph &m = font->glyphs[0];
  return {m.blackBoxWidth, m.blackBoxHeight, m.originX, m.originY, m.advanceX, m.advanceY};
}

// How a font is made; the fields from escapement on describe the font as a font description
// does. GLTXT_GetDefaultFontParameters gives the defaults, which callers copy and change.
struct GLTXT_FontParameters {
  GFX_DeviceContext deviceContext;  // 0: the output window's
  float lineSpacing;                // the line step in box heights (1.0)
  float tabSpaces;                  // the tab advance in space advances (2.0)
  int32_t escapement;               // 0
  int32_t orientation;              // 0
  int32_t weight;                   // 0: normal; 700 bold
  uint32_t italic;                  // 0
  uint32_t underline;               // 0
  uint32_t strikeOut;               // 0
  uint32_t charSet;                 // 0
  uint32_t outPrecision;            // 6
  uint32_t clipPrecision;           // 0
  uint32_t quality;                 // 0
  uint32_t pitchAndFamily;          // 0
};
static_assert(sizeof(GLTXT_FontParameters) == 56, "fourteen 32-bit fields");

// Fills the font from the face (height as a cell height when positive, a character height when
// negative; width the average character width, 0 for the face's own) and the parameters (null:
// the defaults). 1, or 0 with nothing of the font left. What the record held before is not
// released: callers release it first.
uint32_t GLTXT_CreateFont(GLTXT_Font *font, const char *face, int32_t height, int32_t width,
                          const GLTXT_FontParameters *parameters);
// Deletes the font's lists and texture; a font last set is set no longer. 1.
uint32_t GLTXT_ReleaseFont(GLTXT_Font *font);
// Binds the font's texture and list base unless the font is set already. It enables nothing:
// the caller sets texturing, blending and colour.
void GLTXT_SetFont(const GLTXT_Font *font);
// The next GLTXT_SetFont binds again.
void GLTXT_InvalidateFont();
// The default font, which exists while the output window is open.
GLTXT_Font *GLTXT_GetFont();
GLTXT_FontParameters *GLTXT_GetDefaultFontParameters();
// The width of the text's last line and the height of all its lines.
void GLTXT_GetTextSize(const GLTXT_Font *font, const char *text, float size[2]);
// Draws the text with the font last set from the current model-view position, one display
// list a byte. Each line feed leaves the matrix one line step lower; a carriage return goes back
// to the start of the line. 1.
uint32_t GFX_Print(const char *text);
