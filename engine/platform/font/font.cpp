// Fonts over fontconfig and FreeType: the face look-up, the font table, sizes and metrics in the
// engine's terms, glyph images with a per-font cache, glyph outlines, and lines of text drawn
// into pixels.
#include "platform/font/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/font/internal.h"
#include "platform/handles/handles.h"

namespace {

// One glyph as read: its metrics and its image in the grey levels and row padding of the
// interface.
struct Glyph {
  bool Read = false;
  PLAT_GlyphMetrics Metrics{};
  std::vector<uint8_t> Image;
};

struct FontRecord {
  uint16_t Generation = 1;
  bool Used = false;
  FT_Face Face = nullptr;
  PLAT_FaceMatch Match{};
  PLAT_TextMetrics Text{};
  bool Embolden = false, Oblique = false, Underline = false, StrikeOut = false;
  // The bars as pixel rows from the baseline, downwards positive.
  int32_t UnderlineTop = 0, UnderlineRows = 0, StrikeTop = 0, StrikeRows = 0;
  std::vector<Glyph> Glyphs;  // 256 once made; filled as glyphs are asked for
  size_t CachedBytes = 0;
};

// Images kept per font; a glyph beyond this is read again each time it is asked for.
constexpr size_t CacheBudget = 8u << 20;

// FreeType faces and fontconfig's matching are used by one thread at a time.
struct Tables {
  std::mutex Lock;
  FT_Library Library = nullptr;
  bool Ready = false;  // fontconfig and FreeType started
  std::vector<FontRecord> Fonts;
  uint32_t Count = 0;
};

// Never destroyed: fonts may still be deleted while the process ends.
Tables &T() {
  static Tables *tables = new Tables;
  return *tables;
}

thread_local std::string LastError;

uint32_t Fail(const std::string &why) {
  LastError = why;
  return 0;
}

// With the lock held: fontconfig and FreeType, started once.
bool Ready() {
  Tables &t = T();
  if (!t.Ready) {
    if (!FcInit()) return Fail("fontconfig could not be started.");
    if (FT_Init_FreeType(&t.Library)) return Fail("FreeType could not be started.");
    t.Ready = true;
  }
  return true;
}

// The Unicode character of a Windows-1252 code; the five codes without one stay as they are
// (control characters, which no face draws).
uint32_t Unicode(uint32_t code) {
  static const uint16_t high[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
  };
  return code >= 0x80 && code < 0xA0 ? high[code - 0x80] : code;
}

void CopyText(char *to, size_t size, const FcChar8 *text) {
  std::strncpy(to, text ? reinterpret_cast<const char *>(text) : "", size - 1);
  to[size - 1] = 0;
}

// With the lock held: the face for the name and request, and its weight and slant.
bool Match(const char *name, const PLAT_FontRequest *request, PLAT_FaceMatch *found, int *weight, int *slant) {
  if (!Ready()) return false;
  FcPattern *pattern = FcPatternCreate();
  if (!pattern) return Fail("No memory for the font pattern.");
  // The name is a family as it stands, never read as a pattern of fontconfig's own syntax.
  if (name && name[0]) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name));
  const PLAT_FontRequest plain{};
  const PLAT_FontRequest &r = request ? *request : plain;
  static const char *const generics[] = {nullptr, "serif", "sans-serif", "monospace", "cursive", "fantasy"};
  const uint32_t family = (r.PitchAndFamily >> 4) & 0xF;
  if (family > 0 && family < 6)
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(generics[family]));
  const int asked = r.Weight <= 0 ? 400 : std::min(r.Weight, 1000);
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(asked));
  FcPatternAddInteger(pattern, FC_SLANT, r.Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  if ((r.PitchAndFamily & 3) == 1) FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
  if ((r.PitchAndFamily & 3) == 2) FcPatternAddInteger(pattern, FC_SPACING, FC_PROPORTIONAL);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern *match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  FcChar8 *file = nullptr;
  if (!match || FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) {
    if (match) FcPatternDestroy(match);
    return Fail("fontconfig finds no face at all.");
  }
  *found = PLAT_FaceMatch{};
  CopyText(found->File, sizeof found->File, file);
  FcChar8 *text = nullptr;
  if (FcPatternGetString(match, FC_FAMILY, 0, &text) == FcResultMatch)
    CopyText(found->Family, sizeof found->Family, text);
  if (FcPatternGetString(match, FC_STYLE, 0, &text) == FcResultMatch) CopyText(found->Style, sizeof found->Style, text);
  int index = 0;
  FcPatternGetInteger(match, FC_INDEX, 0, &index);
  found->Index = (uint32_t)index;
  found->Substituted = 1;
  for (int i = 0; name && name[0] && FcPatternGetString(match, FC_FAMILY, i, &text) == FcResultMatch; i++)
    if (FcStrCmpIgnoreCase(text, reinterpret_cast<const FcChar8 *>(name)) == 0) found->Substituted = 0;
  *weight = FC_WEIGHT_REGULAR;
  *slant = FC_SLANT_ROMAN;
  FcPatternGetInteger(match, FC_WEIGHT, 0, weight);
  FcPatternGetInteger(match, FC_SLANT, 0, slant);
  FcPatternDestroy(match);
  return true;
}

int32_t Round(double value) { return (int32_t)std::lround(value); }

// The cell of a scalable face in font units: its Windows ascent and descent where it has them,
// else its ascender and descender; false when they add up to nothing.
bool CellOf(FT_Face face, double *ascent, double *descent) {
  const TT_OS2 *os2 = static_cast<const TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const bool win = os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0;
  *ascent = win ? os2->usWinAscent : face->ascender;
  *descent = win ? os2->usWinDescent : -face->descender;
  return *ascent + *descent > 0 || Fail("The face has no vertical metrics.");
}

// With the lock held: the pixel sizes of a scalable face for the request, and the metrics that
// follow from them as the engine's fonts measure: the cell from the face's Windows ascent and
// descent, the average width from its OS/2 table.
bool SizeScalable(FontRecord &font, const PLAT_FontRequest &r) {
  FT_Face face = font.Face;
  const double em = face->units_per_EM ? face->units_per_EM : 2048;
  const TT_OS2 *os2 = static_cast<const TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const TT_HoriHeader *hhea = static_cast<const TT_HoriHeader *>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  double ascent = 0.0, descent = 0.0;
  if (!CellOf(face, &ascent, &descent)) return false;
  // A cell height scales the face to that height exactly; a character height is the em.
  double ppemY = r.Height > 0   ? r.Height * em / (ascent + descent)
                 : r.Height < 0 ? -(double)r.Height
                                : PLAT_DefaultFontHeight * em / (ascent + descent);
  ppemY = std::max(1.0, ppemY);
  double average = os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : 0;
  if (average <= 0) average = face->max_advance_width > 0 ? face->max_advance_width / 2.0 : em / 2;
  double ppemX = r.Width ? std::max(1.0, std::abs((double)r.Width) * em / average) : ppemY;
  if (ppemY > 0xFFFF || ppemX > 0xFFFF) return Fail("The font is too large.");
  // FreeType takes sizes in 64ths of a pixel at 72 dots per inch.
  if (FT_Set_Char_Size(face, (FT_F26Dot6)std::lround(ppemX * 64), (FT_F26Dot6)std::lround(ppemY * 64), 72, 72))
    return Fail("FreeType cannot size the face.");
  const double sy = ppemY / em, sx = ppemX / em;
  PLAT_TextMetrics &m = font.Text;
  const int32_t cell = r.Height > 0 ? r.Height : r.Height < 0 ? 0 : PLAT_DefaultFontHeight;
  m.Ascent = Round(ascent * sy);
  m.Descent = cell ? cell - m.Ascent : Round(descent * sy);
  m.Height = m.Ascent + m.Descent;
  m.InternalLeading = m.Height - Round(ppemY);
  double gap = hhea ? hhea->Line_Gap - ((ascent + descent) - (hhea->Ascender - hhea->Descender))
                    : face->height - (face->ascender - face->descender);
  m.ExternalLeading = Round(std::max(0.0, gap) * sy);
  m.AveCharWidth = Round(average * sx);
  m.MaxCharWidth = Round(face->max_advance_width * sx);
  // The bars: the underline centred on the face's position, the strike-out above the baseline.
  const double thickness = face->underline_thickness > 0 ? face->underline_thickness : em / 14;
  font.UnderlineRows = std::max(1, Round(thickness * sy));
  font.UnderlineTop = Round(-face->underline_position * sy - font.UnderlineRows / 2.0);
  const bool strike = os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0;
  font.StrikeRows = std::max(1, Round((strike ? os2->yStrikeoutSize : thickness) * sy));
  font.StrikeTop = -Round((strike ? os2->yStrikeoutPosition : em / 4 + thickness) * sy);
  return true;
}

// With the lock held: a face of fixed sizes takes its size nearest to the asked cell height.
bool SizeFixed(FontRecord &font, const PLAT_FontRequest &r) {
  FT_Face face = font.Face;
  if (face->num_fixed_sizes <= 0) return Fail("The face has neither outlines nor sizes.");
  const int wanted = r.Height ? std::abs(r.Height) : PLAT_DefaultFontHeight;
  int best = 0;
  for (int i = 1; i < face->num_fixed_sizes; i++)
    if (std::abs(face->available_sizes[i].height - wanted) < std::abs(face->available_sizes[best].height - wanted))
      best = i;
  if (FT_Select_Size(face, best)) return Fail("FreeType cannot size the face.");
  const FT_Size_Metrics &s = face->size->metrics;
  PLAT_TextMetrics &m = font.Text;
  m.Ascent = (int32_t)((s.ascender + 63) >> 6);
  m.Descent = (int32_t)((-s.descender + 63) >> 6);
  m.Height = m.Ascent + m.Descent;
  m.InternalLeading = m.Height - (int32_t)s.y_ppem;
  m.ExternalLeading = std::max(0, (int32_t)(s.height >> 6) - m.Height);
  m.MaxCharWidth = (int32_t)((s.max_advance + 63) >> 6);
  m.AveCharWidth = std::max(1, m.MaxCharWidth / 2);
  font.UnderlineRows = font.StrikeRows = 1;
  font.UnderlineTop = std::max(1, m.Descent / 2);
  font.StrikeTop = -m.Ascent / 3;
  return true;
}

// With the lock held: renders the glyph of the code into glyph.
bool Render(FontRecord &font, uint32_t code, Glyph &glyph) {
  FT_Face face = font.Face;
  const FT_UInt index = FT_Get_Char_Index(face, Unicode(code));  // 0: the missing-glyph image
  FT_Error error = FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP);
  if (error) error = FT_Load_Glyph(face, index, FT_LOAD_DEFAULT);
  if (error) return Fail("FreeType cannot load the glyph of code " + std::to_string(code) + ".");
  FT_GlyphSlot slot = face->glyph;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    if (font.Oblique) FT_GlyphSlot_Oblique(slot);
    if (font.Embolden) FT_GlyphSlot_Embolden(slot);
  }
  if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL))
    return Fail("FreeType cannot render the glyph of code " + std::to_string(code) + ".");
  const FT_Bitmap &bitmap = slot->bitmap;
  const bool gray = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY, mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
  if (!gray && !mono && bitmap.rows && bitmap.width)
    return Fail("The glyph of code " + std::to_string(code) + " is not a grey image.");
  PLAT_GlyphMetrics &m = glyph.Metrics;
  m = PLAT_GlyphMetrics{};
  m.CellIncX = (int16_t)((slot->advance.x + 32) >> 6);
  m.CellIncY = (int16_t)((slot->advance.y + 32) >> 6);
  glyph.Image.clear();
  if (bitmap.rows && bitmap.width) {
    m.BlackBoxX = bitmap.width;
    m.BlackBoxY = bitmap.rows;
    m.OriginX = slot->bitmap_left;
    m.OriginY = slot->bitmap_top;
    const uint32_t stride = (bitmap.width + 3) & ~3u;
    glyph.Image.assign((size_t)stride * bitmap.rows, 0);
    const int levels = gray && bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
    for (uint32_t y = 0; y < bitmap.rows; y++) {
      const uint8_t *row = bitmap.buffer + (ptrdiff_t)y * bitmap.pitch;
      uint8_t *out = glyph.Image.data() + (size_t)y * stride;
      for (uint32_t x = 0; x < bitmap.width; x++) {
        const int value = mono ? ((row[x >> 3] >> (7 - (x & 7))) & 1) * 255 : row[x];
        out[x] = (uint8_t)((std::min(value, levels) * 64 + levels / 2) / levels);
      }
    }
  }
  glyph.Read = true;
  return true;
}

// With the lock held: the code's glyph, from the cache or read now (into scratch when the cache
// is full); null when it cannot be read.
const Glyph *GlyphOf(FontRecord &font, uint32_t code, Glyph &scratch) {
  Glyph &cached = font.Glyphs[code];
  if (cached.Read) return &cached;
  if (!Render(font, code, scratch)) return nullptr;
  if (font.CachedBytes + scratch.Image.size() > CacheBudget) return &scratch;
  font.CachedBytes += scratch.Image.size();
  cached = std::move(scratch);
  return &cached;
}

FontRecord *Find(PLAT_Font handle) {
  FontRecord *font = plathandles::FindIn(T().Fonts, handle);
  if (!font) LastError = "Invalid font.";
  return font;
}

void Blend(uint32_t &pixel, uint32_t colour, uint32_t coverage) {
  uint32_t result = pixel & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = (int)((pixel >> shift) & 0xFF), s = (int)((colour >> shift) & 0xFF);
    result |= (uint32_t)(d + (s - d) * (int)coverage / 64) << shift;
  }
  pixel = result;
}

// A bar of the line's width, rows from top, clipped.
void FillBar(uint32_t *pixels, int32_t width, int32_t height, int32_t pitch, int32_t x0, int32_t x1, int32_t top,
             int32_t rows, uint32_t colour) {
  for (int32_t y = std::max(0, top); y < std::min(height, top + rows); y++)
    for (int32_t x = std::max(0, x0); x < std::min(width, x1); x++) Blend(pixels[(size_t)y * pitch + x], colour, 64);
}

}  // namespace

uint32_t PLAT_FindFace(const char *name, const PLAT_FontRequest *request, PLAT_FaceMatch *match) {
  if (!match) return Fail("No place for the answer.");
  std::lock_guard<std::mutex> lock(T().Lock);
  int weight = 0, slant = 0;
  return Match(name, request, match, &weight, &slant) ? 1 : 0;
}

uint32_t PLAT_EnumFontFamilies(PLAT_FamilyVisitor visit, void *user) {
  if (!visit) return Fail("No visitor given.");
  std::vector<std::string> families;
  {
    std::lock_guard<std::mutex> lock(T().Lock);
    if (!Ready()) return 0;
    FcPattern *pattern = FcPatternCreate();
    FcObjectSet *objects = pattern ? FcObjectSetBuild(FC_FAMILY, (char *)nullptr) : nullptr;
    FcFontSet *set = objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    if (!set) return Fail("fontconfig could not list its fonts.");
    for (int i = 0; i < set->nfont; i++) {
      FcChar8 *family = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family && family[0])
        families.emplace_back(reinterpret_cast<const char *>(family));
    }
    FcFontSetDestroy(set);
  }
  std::sort(families.begin(), families.end());
  families.erase(std::unique(families.begin(), families.end()), families.end());
  // The visitor runs without the lock: it may make fonts of its own.
  for (const std::string &family : families)
    if (!visit(family.c_str(), user)) return 0;
  return 1;
}

PLAT_Font PLAT_CreateFont(const PLAT_FontRequest *request, const char *face) {
  if (!request) return Fail("No font description.");
  const PLAT_FontRequest &r = *request;
  if (std::abs((int64_t)r.Height) > PLAT_LargestFontSize || std::abs((int64_t)r.Width) > PLAT_LargestFontSize)
    return Fail("The font size is out of range.");
  std::lock_guard<std::mutex> lock(T().Lock);
  PLAT_FaceMatch match;
  int weight = 0, slant = 0;
  if (!Match(face, request, &match, &weight, &slant)) return 0;
  FT_Face opened = nullptr;
  if (FT_New_Face(T().Library, match.File, (FT_Long)match.Index, &opened))
    return Fail(std::string("FreeType cannot read \"") + match.File + "\".");
  FontRecord *font = nullptr;
  const PLAT_Font handle = plathandles::Allocate(T().Fonts, &font);
  if (!handle) {
    FT_Done_Face(opened);
    return Fail("Too many fonts.");
  }
  font->Face = opened;
  font->Match = match;
  font->Embolden = r.Weight >= 600 && weight < FC_WEIGHT_DEMIBOLD;
  font->Oblique = r.Italic && slant == FC_SLANT_ROMAN;
  font->Underline = r.Underline != 0;
  font->StrikeOut = r.StrikeOut != 0;
  font->Glyphs.resize(256);
  if (!(FT_IS_SCALABLE(opened) ? SizeScalable(*font, r) : SizeFixed(*font, r))) {
    FT_Done_Face(opened);
    plathandles::Release(font);
    return 0;
  }
  T().Count++;
  return handle;
}

uint32_t PLAT_DeleteFont(PLAT_Font handle) {
  std::lock_guard<std::mutex> lock(T().Lock);
  FontRecord *font = Find(handle);
  if (!font) return 0;
  FT_Done_Face(font->Face);
  plathandles::Release(font);
  T().Count--;
  return 1;
}

uint32_t PLAT_GetFontCount() {
  std::lock_guard<std::mutex> lock(T().Lock);
  return T().Count;
}

uint32_t PLAT_GetFontFace(PLAT_Font handle, PLAT_FaceMatch *match) {
  std::lock_guard<std::mutex> lock(T().Lock);
  FontRecord *font = Find(handle);
  if (!font || !match) return 0;
  *match = font->Match;
  return 1;
}

const char *PLAT_FontError() { return LastError.c_str(); }

uint32_t PLAT_GetTextMetrics(PLAT_Font handle, PLAT_TextMetrics *metrics) {
  std::lock_guard<std::mutex> lock(T().Lock);
  FontRecord *font = Find(handle);
  if (!font || !metrics) return 0;
  *metrics = font->Text;
  return 1;
}

uint32_t PLAT_GetGlyphGray8(PLAT_Font handle, uint32_t code, PLAT_GlyphMetrics *metrics, uint32_t bufferSize,
                            void *buffer) {
  std::lock_guard<std::mutex> lock(T().Lock);
  FontRecord *font = Find(handle);
  if (!font) return PLAT_GlyphError;
  if (code > 255) {
    Fail("Character code " + std::to_string(code) + " is not one of 0 to 255.");
    return PLAT_GlyphError;
  }
  Glyph scratch;
  const Glyph *glyph = GlyphOf(*font, code, scratch);
  if (!glyph) return PLAT_GlyphError;
  const uint32_t size = (uint32_t)glyph->Image.size();
  if (buffer && bufferSize < size) {
    Fail("The buffer is smaller than the glyph's image.");
    return PLAT_GlyphError;
  }
  if (metrics) *metrics = glyph->Metrics;
  if (buffer && size) std::memcpy(buffer, glyph->Image.data(), size);
  return size;
}

int32_t PLAT_DrawFontText(PLAT_Font handle, const char *text, int32_t x, int32_t y, uint32_t colour, uint32_t *pixels,
                          int32_t width, int32_t height, int32_t pitch) {
  std::lock_guard<std::mutex> lock(T().Lock);
  FontRecord *font = Find(handle);
  if (!font || !text) return 0;
  if (width <= 0 || height <= 0 || pitch < width) pixels = nullptr;
  const int32_t baseline = y + font->Text.Ascent;
  int32_t pen = x;
  Glyph scratch;
  for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); *c; ++c) {
    const Glyph *glyph = GlyphOf(*font, *c, scratch);
    if (!glyph) continue;
    const PLAT_GlyphMetrics &m = glyph->Metrics;
    if (pixels && !glyph->Image.empty()) {
      const uint32_t stride = (m.BlackBoxX + 3) & ~3u;
      const int32_t left = pen + m.OriginX, top = baseline - m.OriginY;
      for (uint32_t j = 0; j < m.BlackBoxY; j++) {
        const int32_t py = top + (int32_t)j;
        if (py < 0 || py >= height) continue;
        for (uint32_t i = 0; i < m.BlackBoxX; i++) {
          const int32_t px = left + (int32_t)i;
          const uint8_t coverage = glyph->Image[(size_t)j * stride + i];
          if (px >= 0 && px < width && coverage) Blend(pixels[(size_t)py * pitch + px], colour, coverage);
        }
      }
    }
    pen += m.CellIncX;
  }
  if (pixels && font->Underline)
    FillBar(pixels, width, height, pitch, x, pen, baseline + font->UnderlineTop, font->UnderlineRows, colour);
  if (pixels && font->StrikeOut)
    FillBar(pixels, width, height, pitch, x, pen, baseline + font->StrikeTop, font->StrikeRows, colour);
  return pen - x;
}

uint32_t PLAT_GetGlyphOutline(PLAT_Font handle, uint32_t code, PLAT_GlyphOutline *outline) {
  if (!outline) return Fail("No place for the answer.");
  std::lock_guard<std::mutex> lock(T().Lock);
  FontRecord *font = Find(handle);
  if (!font) return 0;
  if (code > 255) return Fail("Character code " + std::to_string(code) + " is not one of 0 to 255.");
  FT_Face face = font->Face;
  double ascent = 0.0, descent = 0.0;
  if (!FT_IS_SCALABLE(face)) return Fail("The face has no outlines.");
  if (!CellOf(face, &ascent, &descent)) return 0;
  // In font units, unhinted: the outline's size is the cell's, not the pixel size of the font.
  const FT_UInt index = FT_Get_Char_Index(face, Unicode(code));
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
    return Fail("FreeType cannot load the outline of code " + std::to_string(code) + ".");
  FT_GlyphSlot slot = face->glyph;
  double advance = (double)slot->metrics.horiAdvance;
  // The slant and the weight that the face lacks, as the glyph images get them.
  if (font->Oblique) {
    FT_Matrix shear = {0x10000, 0x0366A, 0, 0x10000};
    FT_Outline_Transform(&slot->outline, &shear);
  }
  if (font->Embolden) {
    const FT_Pos strength = (FT_Pos)(face->units_per_EM / 24);
    FT_Outline_EmboldenXY(&slot->outline, strength, strength);
    if (advance != 0.0) advance += (double)strength;
  }
  static thread_local std::vector<uint32_t> sizes;
  static thread_local std::vector<float> points;
  const double scale = 1.0 / (ascent + descent);
  if (!platfont::FlattenOutline(slot->outline, scale, PLAT_OutlineTolerance, sizes, points))
    return Fail("FreeType cannot walk the outline of code " + std::to_string(code) + ".");
  *outline = PLAT_GlyphOutline{};
  if (!points.empty()) {
    float left = points[0], right = points[0], bottom = points[1], top = points[1];
    for (size_t i = 0; i < points.size(); i += 2) {
      left = std::min(left, points[i]);
      right = std::max(right, points[i]);
      bottom = std::min(bottom, points[i + 1]);
      top = std::max(top, points[i + 1]);
    }
    outline->BlackBoxX = right - left;
    outline->BlackBoxY = top - bottom;
    outline->OriginX = left;
    outline->OriginY = top;
  }
  outline->CellIncX = (float)(advance * scale);
  outline->CellIncY = 0.0f;
  outline->FillRule = (slot->outline.flags & FT_OUTLINE_EVEN_ODD_FILL) ? PLAT_FillEvenOdd : PLAT_FillNonZero;
  outline->ContourCount = (uint32_t)sizes.size();
  outline->ContourSizes = sizes.data();
  outline->Points = points.data();
  return 1;
}
