// Fonts for the engine's text: a face found by name through fontconfig, sized and styled as the
// engine's font descriptions ask, and read through FreeType as glyph metrics, 8-bit grey glyph
// images, glyph outlines, text metrics and lines of text drawn into 32-bit pixels.
//
// Sizes are pixels; y grows upwards in glyph metrics and downwards in pixel buffers. Text is one
// byte a character, codes 128 to 255 read as Windows-1252; a code that the face lacks gives the
// face's missing-glyph image. Every call may come from any thread.
#pragma once
#include <cstddef>
#include <cstdint>

// A font's handle: 0 is none; a stale handle fails cleanly.
typedef uint32_t PLAT_Font;

// What a font is asked to be, in the order of the engine's font descriptions.
struct PLAT_FontRequest {
  int32_t Height;                   // > 0: the cell height (ascent plus descent); < 0: the character height (the em);
                                    // 0: a cell of PLAT_DefaultFontHeight
  int32_t Width;                    // the average character width; 0: the face's own proportions
  int32_t Escapement, Orientation;  // taken, no effect: glyphs stand upright on a horizontal line
  int32_t Weight;                   // 0 or 400 normal, 700 bold; from 600 on the face is bold or made so
  uint32_t Italic;                  // not 0: an italic face, or the upright one slanted
  uint32_t Underline, StrikeOut;    // not 0: lines of text are drawn with the bar
  uint32_t CharSet, OutPrecision, ClipPrecision, Quality;  // taken, no effect (images are always grey)
  uint32_t PitchAndFamily;  // bits 0-1: 1 fixed pitch, 2 variable; bits 4-7: 1 serif, 2 sans serif,
                            // 3 monospace, 4 script, 5 decorative, asked after the name
};
constexpr int32_t PLAT_DefaultFontHeight = 16;
// The largest height or width taken, either sign.
constexpr int32_t PLAT_LargestFontSize = 16384;

// The face that fontconfig gives for a name: the name itself when a face has it, else the first
// of fontconfig's substitutes (so "Arial" finds a face of the same metrics, where one is
// installed), else fontconfig's default face.
struct PLAT_FaceMatch {
  char Family[128];
  char Style[64];
  char File[512];
  uint32_t Index;        // the face's number in its file
  uint32_t Substituted;  // 1 when the family is not the name asked for (case is not counted)
};
// 1 with the face for the name and the request's weight, slant and pitch (null: a plain
// request); 0 when no face can be found at all.
uint32_t PLAT_FindFace(const char *name, const PLAT_FontRequest *request, PLAT_FaceMatch *match);

// The installed font families: the first family name of every font that fontconfig knows, each
// once, in byte order, so that a machine lists the same families in every run. visit is called
// for each in turn and stops the walk by answering 0. 1 when every family was visited; 0 when
// fontconfig cannot list its fonts (PLAT_FontError says why) or visit stopped the walk.
typedef uint32_t (*PLAT_FamilyVisitor)(const char *family, void *user);
uint32_t PLAT_EnumFontFamilies(PLAT_FamilyVisitor visit, void *user);

// A font of the face found for the name, sized and styled as asked; 0 when no face is found, the
// size is out of range or the face cannot be read (PLAT_FontError says why).
PLAT_Font PLAT_CreateFont(const PLAT_FontRequest *request, const char *face);
uint32_t PLAT_DeleteFont(PLAT_Font font);
// The fonts that exist.
uint32_t PLAT_GetFontCount();
// The face the font was made from.
uint32_t PLAT_GetFontFace(PLAT_Font font, PLAT_FaceMatch *match);
// Why the calling thread's last failing call of this unit failed.
const char *PLAT_FontError();

// The font's vertical metrics and character widths.
struct PLAT_TextMetrics {
  int32_t Height;           // Ascent + Descent: the cell height
  int32_t Ascent, Descent;  // above and below the baseline
  int32_t InternalLeading;  // Height minus the character height
  int32_t ExternalLeading;  // the space the face asks for between lines
  int32_t AveCharWidth, MaxCharWidth;
};
uint32_t PLAT_GetTextMetrics(PLAT_Font font, PLAT_TextMetrics *metrics);

// One glyph's metrics: the size of its image (the black box), the image's top-left corner from
// the pen (y up) and how far the pen moves.
struct PLAT_GlyphMetrics {
  uint32_t BlackBoxX, BlackBoxY;
  int32_t OriginX, OriginY;
  int16_t CellIncX, CellIncY;
};
constexpr uint32_t PLAT_GlyphError = 0xFFFFFFFF;
// The metrics of character code (0 to 255) and, when buffer is not null, its image: BlackBoxY
// rows of BlackBoxX grey levels from 0 to 64, top row first, each row padded to a multiple of
// four bytes. Answers the image's size in bytes (0 for a blank glyph), or PLAT_GlyphError for a
// stale font, a code above 255, a glyph that cannot be read or a buffer of fewer bytes.
uint32_t PLAT_GetGlyphGray8(PLAT_Font font, uint32_t code, PLAT_GlyphMetrics *metrics, uint32_t bufferSize,
                            void *buffer);

// Draws a line of text in the colour (0xRRGGBB) over 32-bit pixels (0x..RRGGBB, the top byte
// kept), its cell's top-left corner at (x, y), clipped to width x height; pitch counts pixels
// from one row to the next. Every byte is drawn as a glyph, with the font's underline and
// strike-out bars. Answers the line's width (the pen's advance); null pixels only measure.
int32_t PLAT_DrawFontText(PLAT_Font font, const char *text, int32_t x, int32_t y, uint32_t colour, uint32_t *pixels,
                          int32_t width, int32_t height, int32_t pitch);

// A glyph's outline, for fonts drawn as polygons: closed contours of straight edges (curves
// flattened so that no point of a curve lies farther than PLAT_OutlineTolerance from its edges),
// with the rule that tells which regions are inside. Lengths are in cell heights of the face (its
// ascent plus descent, as PLAT_TextMetrics counts the cell: one line of text is 1.0 high), with
// the face's own proportions, whatever size the font was made at; x runs to the right and y up
// from the pen on the baseline. The six metrics come first, in this order.
enum : uint32_t { PLAT_FillNonZero = 0, PLAT_FillEvenOdd = 1 };
constexpr float PLAT_OutlineTolerance = 1.0f / 1024.0f;
struct PLAT_GlyphOutline {
  float BlackBoxX, BlackBoxY;  // the extent of the outline's points; 0 for a blank glyph
  float OriginX, OriginY;      // the black box's top-left corner from the pen
  float CellIncX, CellIncY;    // how far the pen moves
  uint32_t FillRule;           // PLAT_FillNonZero or PLAT_FillEvenOdd
  uint32_t ContourCount;
  const uint32_t *ContourSizes;  // the points of each contour, contour by contour
  const float *Points;           // x and y of each point, contour after contour; the last point
                                 // of a contour joins its first
};
static_assert(offsetof(PLAT_GlyphOutline, CellIncY) == 5 * sizeof(float), "the six metrics side by side");
// The outline of character code (0 to 255); the arrays stay valid until the calling thread
// calls this again. 1; 0 for a stale font, a code above 255, a face without outlines (one of
// fixed sizes only) or a glyph that cannot be read (PLAT_FontError says why).
uint32_t PLAT_GetGlyphOutline(PLAT_Font font, uint32_t code, PLAT_GlyphOutline *outline);
