// Texture fonts: a font made from a face of the platform's fonts (its glyph metrics, one texture
// of its glyph images and 256 display lists), set for drawing, released; the default font; text
// measured and drawn.
#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/opengl/opengl.h"
#include "modules/opengl/text/text_internal.h"
#include "platform/gl/gl.h"

namespace {

const GLTXT_FontParameters GLTXT_Defaults = {0, 1.0f, 2.0f, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0};

// The module's fonts: the default font, the default parameters and the list base of the font
// last set (0 for none). They belong to the thread of the rendering context.
GLTXT_Font GLTXT_DefaultFont{};
GLTXT_FontParameters GLTXT_DefaultParameters = GLTXT_Defaults;
uint32_t GLTXT_CurrentListBase = 0;
GLTXT_GlyphReader GLTXT_Reader = nullptr;
// The list base that glListBase was last given (GLTXT_InvalidateFont does not change it): the
// font that GFX_Print draws with.
uint32_t GLTXT_PrintListBase = 0;

constexpr uint32_t GLTXT_AtlasWidth = 512;
// Codes from here on have an image in the texture; those below only move the pen.
constexpr uint32_t GLTXT_FirstImage = 33;

uint32_t GLTXT_ReadGlyph(PLAT_Font face, uint32_t code, PLAT_GlyphMetrics *metrics, uint32_t size, void *buffer) {
  return (GLTXT_Reader ? GLTXT_Reader : PLAT_GetGlyphGray8)(face, code, metrics, size, buffer);
}

void GLTXT_Report(ERR_MessageType type, const std::string &text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "GLTXT_CreateFont", type, ERR_Administrator, text.c_str());
}

// A font is selected into a live device context: the output window's, or one the caller names.
uint32_t GLTXT_SelectFont(GFX_DeviceContext context) {
  int32_t width = 0, height = 0;
  return context && PLAT_GlGetDrawableSize(context, &width, &height);
}

// The running extremes of the glyphs, from which slot 0 is written.
struct GLTXT_Extremes {
  float minLeft = std::numeric_limits<float>::infinity();  // smallest -originX
  float minTop = std::numeric_limits<float>::infinity();   // smallest -originY
  float maxRight = -std::numeric_limits<float>::infinity();
  float maxBottom = -std::numeric_limits<float>::infinity();
  void Add(const GLTXT_Glyph &g) {
    minLeft = std::fmin(minLeft, -g.originX);
    minTop = std::fmin(minTop, -g.originY);
    maxRight = std::fmax(maxRight, g.blackBoxWidth - g.originX);
    maxBottom = std::fmax(maxBottom, g.blackBoxHeight - g.originY);
  }
};

// The lists of every code: control codes move the pen or the line, images are textured quads.
void GLTXT_CompileLists(const GLTXT_Font &font, const GLTXT_Atlas &atlas) {
  const GLTXT_FontMetrics metrics = GLTXT_GetFontMetrics(&font);
  const float w = (float)atlas.width, h = (float)atlas.rows;
  for (uint32_t c = 0; c < 256; c++) {
    const GLTXT_Glyph &g = font.glyphs[c];
    glNewList(font.listBase + c, GL_COMPILE);
    if (c == 13) {
      glPopMatrix();
      glPushMatrix();
    } else if (c == 10) {
      glPopMatrix();
      glTranslatef(0, -metrics.lineStep, 0);
      glPushMatrix();
    } else if (c == 9) {
      glTranslatef(metrics.tabAdvance, 0, 0);
    } else {
      if (c >= GLTXT_FirstImage) {
        const GLTXT_Rect &r = atlas.rects[c];
        const float s0 = r.left / w, s1 = r.right / w, t0 = r.top / h, t1 = r.bottom / h;
        const float x0 = g.originX, x1 = g.originX + g.blackBoxWidth, y0 = g.originY - g.blackBoxHeight, y1 = g.originY;
        glBegin(GL_QUADS);
        glTexCoord2f(s0, t1);
        glVertex2f(x0, y0);
        glTexCoord2f(s1, t1);
        glVertex2f(x1, y0);
        glTexCoord2f(s1, t0);
        glVertex2f(x1, y1);
        glTexCoord2f(s0, t0);
        glVertex2f(x0, y1);
        glEnd();
      }
      glTranslatef(g.advanceX, g.advanceY, 0);
    }
    glEndList();
  }
}

// What GFX_Print draws a code with: the quad of its display list, as four (s, t, x, y) corners in
// the list's order relative to the pen, and how the code moves the pen. A string becomes one
// vertex array of these quads, each moved by the pen where the lists would have drawn it, and one
// draw call: the pixels of the lists, without a list call, a begin and an end per glyph.
enum class GLTXT_Move : uint8_t { Advance, Tab, LineFeed, Return };
struct GLTXT_Code {
  float corners[16];
  float advanceX, advanceY;
  GLTXT_Move move;
  bool quad;
};
struct GLTXT_Quads {
  uint32_t listBase;
  float tabAdvance, lineStep;
  GLTXT_Code codes[256];
};
// The quads of every font made and not yet released, by list base (a handful of fonts).
std::vector<std::unique_ptr<GLTXT_Quads>> GLTXT_FontQuads;

std::unique_ptr<GLTXT_Quads> GLTXT_MakeQuads(const GLTXT_Font &font, const GLTXT_Atlas &atlas) {
  auto quads = std::make_unique<GLTXT_Quads>();
  const GLTXT_FontMetrics metrics = GLTXT_GetFontMetrics(&font);
  quads->listBase = font.listBase;
  quads->tabAdvance = metrics.tabAdvance;
  quads->lineStep = metrics.lineStep;
  const float w = (float)atlas.width, h = (float)atlas.rows;
  for (uint32_t c = 0; c < 256; c++) {
    const GLTXT_Glyph &g = font.glyphs[c];
    GLTXT_Code &code = quads->codes[c];
    code = GLTXT_Code{};
    code.move = c == 13 ? GLTXT_Move::Return : c == 10 ? GLTXT_Move::LineFeed : c == 9 ? GLTXT_Move::Tab
                                                                                     : GLTXT_Move::Advance;
    code.advanceX = g.advanceX;
    code.advanceY = g.advanceY;
    // A quad without area draws no pixel: it is left out.
    code.quad = c >= GLTXT_FirstImage && g.blackBoxWidth > 0 && g.blackBoxHeight > 0;
    if (!code.quad) continue;
    const GLTXT_Rect &r = atlas.rects[c];
    const float s0 = r.left / w, s1 = r.right / w, t0 = r.top / h, t1 = r.bottom / h;
    const float x0 = g.originX, x1 = g.originX + g.blackBoxWidth, y0 = g.originY - g.blackBoxHeight, y1 = g.originY;
    const float corners[16] = {s0, t1, x0, y0, s1, t1, x1, y0, s1, t0, x1, y1, s0, t0, x0, y1};
    std::memcpy(code.corners, corners, sizeof corners);
  }
  return quads;
}

void GLTXT_ForgetQuads(uint32_t listBase) {
  for (size_t i = 0; i < GLTXT_FontQuads.size(); i++)
    if (GLTXT_FontQuads[i]->listBase == listBase) {
      GLTXT_FontQuads.erase(GLTXT_FontQuads.begin() + (long)i);
      return;
    }
}

const GLTXT_Quads *GLTXT_FindQuads(uint32_t listBase) {
  for (const auto &quads : GLTXT_FontQuads)
    if (quads->listBase == listBase) return quads.get();
  return nullptr;
}

// Draws the text with the font's quads as one vertex array. The pen and the line start move as
// the lists move the model-view matrix; the matrix is left where the lists leave it, the start of
// the last line (one translation per line feed, as the lists make it).
void GLTXT_DrawQuads(const GLTXT_Quads &quads, const unsigned char *text, size_t length) {
  static std::vector<float> vertices;
  vertices.clear();
  float penX = 0, penY = 0, lineY = 0;
  uint32_t lineFeeds = 0;
  for (size_t i = 0; i < length; i++) {
    const GLTXT_Code &code = quads.codes[text[i]];
    switch (code.move) {
      case GLTXT_Move::Return:
        penX = 0;
        penY = lineY;
        continue;
      case GLTXT_Move::LineFeed:
        lineY -= quads.lineStep;
        penX = 0;
        penY = lineY;
        lineFeeds++;
        continue;
      case GLTXT_Move::Tab:
        penX += quads.tabAdvance;
        continue;
      case GLTXT_Move::Advance:
        break;
    }
    if (code.quad) {
      const size_t at = vertices.size();
      vertices.resize(at + 16);
      float *v = vertices.data() + at;
      for (int corner = 0; corner < 4; corner++) {
        v[corner * 4 + 0] = code.corners[corner * 4 + 0];
        v[corner * 4 + 1] = code.corners[corner * 4 + 1];
        v[corner * 4 + 2] = code.corners[corner * 4 + 2] + penX;
        v[corner * 4 + 3] = code.corners[corner * 4 + 3] + penY;
      }
    }
    penX += code.advanceX;
    penY += code.advanceY;
  }
  if (!vertices.empty()) {
    // The engine draws with no other client array; these two are switched off again after.
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 4 * sizeof(float), vertices.data());
    glVertexPointer(2, GL_FLOAT, 4 * sizeof(float), vertices.data() + 2);
    glDrawArrays(GL_QUADS, 0, (GLsizei)(vertices.size() / 4));
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
  }
  for (uint32_t i = 0; i < lineFeeds; i++) glTranslatef(0, -quads.lineStep, 0);
}

}  // namespace

void GLTXT_SetGlyphReader(GLTXT_GlyphReader reader) { GLTXT_Reader = reader; }

uint32_t GLTXT_ReadGlyphs(GLTXT_Font *font, PLAT_Font face, const GLTXT_FontParameters *parameters,
                          uint32_t maxTextureSize, GLTXT_Atlas *atlas) {
  if (!GLTXT_InitAtlas(atlas, GLTXT_AtlasWidth)) return 0;
  auto refuse = [&](const std::string &text) {
    if (!text.empty()) GLTXT_Report(ERR_Error, text);
    GLTXT_FreeAtlas(atlas);
    return 0u;
  };
  if (atlas->width > maxTextureSize)
    return refuse("The font texture is " + std::to_string(atlas->width) +
                  " texels wide, wider than OpenGL's largest, " + std::to_string(maxTextureSize) + ".\n");
  GLTXT_Extremes extremes;
  uint8_t *image = nullptr;
  uint32_t imageSize = 0, unread = 0, firstUnread = 0;
  uint32_t result = 1;
  std::memset(font->glyphs, 0, sizeof font->glyphs);
  for (uint32_t c = 1; c < 256 && result; c++) {
    PLAT_GlyphMetrics m{};
    uint32_t size = GLTXT_ReadGlyph(face, c, &m, 0, nullptr);
    const uint64_t needed = (uint64_t)((m.BlackBoxX + 3) & ~3u) * m.BlackBoxY;
    bool readable = size != PLAT_GlyphError && (size == 0 || size >= needed);
    if (readable && c >= GLTXT_FirstImage && size) {
      if (size > imageSize) {
        uint8_t *grown = static_cast<uint8_t *>(MEM_ReGetMem(image ? &image : nullptr, size));
        if (!grown) {
          result = 0;
          break;
        }
        image = grown;
        imageSize = size;
      }
      readable = GLTXT_ReadGlyph(face, c, &m, imageSize, image) == size;
    }
    if (!readable) {
      // The code stays empty: no image, no advance; the rest of the font is made.
      if (!unread++) firstUnread = c;
      continue;
    }
    GLTXT_Glyph &g = font->glyphs[c];
    g = {(float)m.BlackBoxX, (float)m.BlackBoxY, (float)m.OriginX,
         (float)m.OriginY,   (float)m.CellIncX,  (float)m.CellIncY};
    extremes.Add(g);
    if (c < GLTXT_FirstImage) continue;
    if ((uint64_t)m.BlackBoxX + 2 > atlas->width) {
      if (image) MEM_FreeMem(&image);
      return refuse("The glyph of character code " + std::to_string(c) + " is " + std::to_string(m.BlackBoxX) +
                    " texels wide; the font texture holds glyphs of at most " + std::to_string(atlas->width - 2) +
                    ".\n");
    }
    if (!GLTXT_AddGlyph(atlas, c, m.BlackBoxX, m.BlackBoxY, size ? image : nullptr)) {
      result = 0;
      break;
    }
    const uint32_t finished = GLTXT_FinishedRows(atlas->rows);
    if (finished > maxTextureSize) {
      if (image) MEM_FreeMem(&image);
      return refuse("The font texture would be " + std::to_string(atlas->width) + " x " + std::to_string(finished) +
                    " texels, higher than OpenGL's largest, " + std::to_string(maxTextureSize) + ".\n");
    }
  }
  if (image) MEM_FreeMem(&image);
  if (!result) return refuse("");  // the allocator has reported the shortage
  if (unread)
    GLTXT_Report(ERR_Warning, "No glyph for character code " + std::to_string(firstUnread) + " (" +
                                  std::to_string(unread) + (unread == 1 ? " code" : " codes") +
                                  " in all); it is left empty.\n");
  const bool any = extremes.maxRight != -std::numeric_limits<float>::infinity();
  const float maxOriginX = any ? -extremes.minLeft : 0, ascent = any ? -extremes.minTop : 0;
  const float boxWidth = any ? extremes.maxRight - extremes.minLeft : 0;
  const float boxHeight = any ? extremes.maxBottom + ascent : 0;
  font->glyphs[0] = {boxWidth,
                     boxHeight,
                     maxOriginX,
                     ascent,
                     parameters->tabSpaces * font->glyphs[32].advanceX,
                     parameters->lineSpacing * boxHeight};
  return 1;
}

uint32_t GLTXT_CreateFont(GLTXT_Font *font, const char *face, int32_t height, int32_t width,
                          const GLTXT_FontParameters *parameters) {
  if (!font) return 0;
  const GLTXT_FontParameters &p = parameters ? *parameters : GLTXT_DefaultParameters;
  const PLAT_FontRequest request{height,          width,       p.escapement,    p.orientation, p.weight,
                                 p.italic,        p.underline, p.strikeOut,     p.charSet,     p.outPrecision,
                                 p.clipPrecision, p.quality,   p.pitchAndFamily};
  const PLAT_Font platformFont = PLAT_CreateFont(&request, face ? face : "");
  if (!platformFont) {
    GLTXT_Report(ERR_Error, "Failed to create font.\n");
    return 0;
  }
  // What the font unit made for the font goes again on every path: the glyphs are read here.
  if (!GLTXT_SelectFont(p.deviceContext ? p.deviceContext : GFX_GetDeviceContext())) {
    PLAT_DeleteFont(platformFont);
    GLTXT_Report(ERR_Error, "Failed to select font.\n");
    return 0;
  }
  GLTXT_Font made{};
  GLuint texture = 0;
  glGenTextures(1, &texture);
  made.texture = texture;
  made.listBase = glGenLists(256);
  if (!made.texture || !made.listBase) {
    PLAT_DeleteFont(platformFont);
    GLTXT_ReleaseFont(&made);
    GLTXT_Report(ERR_Error, "No OpenGL texture or display lists for the font.\n");
    return 0;
  }
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  GLTXT_Atlas atlas;
  const uint32_t read = GLTXT_ReadGlyphs(&made, platformFont, &p, largest > 0 ? (uint32_t)largest : 0, &atlas);
  PLAT_DeleteFont(platformFont);
  if (!read) {
    GLTXT_ReleaseFont(&made);
    return 0;
  }
  // Without memory for the finished height the texture takes the rows in use.
  GLTXT_FinishAtlas(&atlas);
  GLTXT_UploadAtlas(&made, &atlas);
  // The upload bound this font's texture: a font set before is bound no longer.
  GLTXT_CurrentListBase = 0;
  GLTXT_CompileLists(made, atlas);
  GLTXT_ForgetQuads(made.listBase);
  GLTXT_FontQuads.push_back(GLTXT_MakeQuads(made, atlas));
  GLTXT_FreeAtlas(&atlas);
  *font = made;
  return 1;
}

uint32_t GLTXT_ReleaseFont(GLTXT_Font *font) {
  if (!font) return 1;
  // The names go with the objects, so that a second release cannot delete another font's
  // lists or texture once OpenGL gives the names out again.
  if (font->listBase) {
    glDeleteLists(font->listBase, 256);
    GLTXT_ForgetQuads(font->listBase);
  }
  if (font->texture) glDeleteTextures(1, &font->texture);
  // A font made later may get the same list base: the next GLTXT_SetFont binds it.
  if (font->listBase == GLTXT_CurrentListBase) GLTXT_CurrentListBase = 0;
  font->listBase = 0;
  font->texture = 0;
  return 1;
}

void GLTXT_SetFont(const GLTXT_Font *font) {
  if (!font || font->listBase == GLTXT_CurrentListBase) return;
  glBindTexture(GL_TEXTURE_2D, font->texture);
  GLTXT_CurrentListBase = font->listBase;
  GLTXT_PrintListBase = font->listBase;
  glListBase(font->listBase);
}

void GLTXT_InvalidateFont() { GLTXT_CurrentListBase = 0; }

GLTXT_Font *GLTXT_GetFont() { return &GLTXT_DefaultFont; }

GLTXT_FontParameters *GLTXT_GetDefaultFontParameters() { return &GLTXT_DefaultParameters; }

void GLTXT_GetTextSize(const GLTXT_Font *font, const char *text, float size[2]) {
  if (!size) return;
  size[0] = 0;
  size[1] = font ? font->glyphs[0].blackBoxHeight : 0;
  if (!font || !text) return;
  const float lineStep = font->glyphs[0].advanceY, tabAdvance = font->glyphs[0].advanceX;
  for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); *c; ++c) {
    if (*c == 10) {
      size[1] += lineStep;
      size[0] = 0;
    } else if (*c == 13) {
      size[0] = 0;
    } else if (*c == 9) {
      size[0] += tabAdvance;
    } else {
      size[0] += font->glyphs[*c].advanceX;
      size[1] += font->glyphs[*c].advanceY;
    }
  }
}

uint32_t GFX_Print(const char *text) {
  const size_t length = text ? std::strlen(text) : 0;
  if (!length) return 1;
  if (const GLTXT_Quads *quads = GLTXT_FindQuads(GLTXT_PrintListBase)) {
    GLTXT_DrawQuads(*quads, reinterpret_cast<const unsigned char *>(text), length);
    return 1;
  }
  // No font of this module set (or it was released): the lists of the list base, as they stand.
  glPushMatrix();
  glCallLists((GLsizei)length, GL_UNSIGNED_BYTE, text);
  glPopMatrix();
  return 1;
}

uint32_t GLTXT_CreateDefaultFont() {
  GLTXT_DefaultParameters = GLTXT_Defaults;
  GLTXT_CreateFont(&GLTXT_DefaultFont, "Arial", 12, 8, &GLTXT_DefaultParameters);
  return 1;
}

uint32_t GLTXT_ReleaseDefaultFont() { return GLTXT_ReleaseFont(&GLTXT_DefaultFont); }
