// The glyph atlas: glyph images packed in shelves with a transparent texel around each, grown
// as rows are needed, finished to a power of two and loaded as a luminance-alpha texture.
#include <GL/gl.h>

#include <cstring>

#include "kernel/memory/memory.h"
#include "modules/opengl/text/text_internal.h"

namespace {

// Every texel white, so that the alpha alone shapes the glyphs under any colour.
constexpr uint8_t GLTXT_Luminance = 255;

}  // namespace

uint32_t GLTXT_InitAtlas(GLTXT_Atlas *atlas, uint32_t width) {
  std::memset(atlas, 0, sizeof *atlas);
  uint32_t size = 1;
  while (size < width && size < 0x80000000u) size <<= 1;
  atlas->width = size;
  atlas->cursorX = 1;
  atlas->rowTop = 1;
  return GLTXT_GrowAtlas(atlas, 1);
}

uint32_t GLTXT_GrowAtlas(GLTXT_Atlas *atlas, uint32_t rows) {
  const uint64_t bytes = (uint64_t)atlas->width * rows * 2;
  if (bytes > 0xFFFFFFFFu) return 0;
  uint8_t *grown = static_cast<uint8_t *>(MEM_ReGetMem(atlas->pixels ? &atlas->pixels : nullptr, (uint32_t)bytes));
  if (!grown) return 0;
  for (uint64_t i = (uint64_t)atlas->width * atlas->rows * 2; i < bytes; i += 2) {
    grown[i] = GLTXT_Luminance;
    grown[i + 1] = 0;
  }
  atlas->pixels = grown;
  atlas->rows = rows;
  return 1;
}

uint32_t GLTXT_AddGlyph(GLTXT_Atlas *atlas, uint32_t code, uint32_t w, uint32_t h, const uint8_t *image) {
  if (code > 255) return 0;
  uint32_t x, y;
  if ((uint64_t)atlas->cursorX + w + 1 <= atlas->width) {
    x = atlas->cursorX;
    y = atlas->rowTop;
    if ((uint64_t)y + h > atlas->rows && !GLTXT_GrowAtlas(atlas, y + h)) return 0;
  } else if ((uint64_t)w + 2 <= atlas->width) {
    // A new row, one empty texel row below the tallest glyph so far.
    if ((uint64_t)atlas->rows + 1 + h > 0xFFFFFFFFu || !GLTXT_GrowAtlas(atlas, atlas->rows + 1 + h)) return 0;
    atlas->rowTop = atlas->rows - h;
    atlas->cursorX = 1;
    x = 1;
    y = atlas->rowTop;
  } else {
    return 0;
  }
  const uint32_t stride = (w + 3) & ~3u;
  for (uint32_t j = 0; j < h && image; j++)
    for (uint32_t i = 0; i < w; i++) {
      const uint32_t grey = image[j * stride + i] > 64 ? 64 : image[j * stride + i];
      atlas->pixels[((size_t)(y + j) * atlas->width + x + i) * 2 + 1] = (uint8_t)(grey * 255 / 64);
    }
  atlas->rects[code] = {x, y, x + w, y + h};
  atlas->cursorX = x + w + 1;
  return 1;
}

uint32_t GLTXT_FinishedRows(uint32_t rows) {
  uint64_t size = 1;
  while (size <= rows) size <<= 1;
  return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)size;
}

uint32_t GLTXT_FinishAtlas(GLTXT_Atlas *atlas) { return GLTXT_GrowAtlas(atlas, GLTXT_FinishedRows(atlas->rows)); }

uint32_t GLTXT_UploadAtlas(GLTXT_Font *font, const GLTXT_Atlas *atlas) {
  glBindTexture(GL_TEXTURE_2D, font->texture);
  glTexImage2D(GL_TEXTURE_2D, 0, 2, (GLsizei)atlas->width, (GLsizei)atlas->rows, 0, GL_LUMINANCE_ALPHA,
               GL_UNSIGNED_BYTE, atlas->pixels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  return 1;
}

void GLTXT_FreeAtlas(GLTXT_Atlas *atlas) {
  if (atlas->pixels) MEM_FreeMem(&atlas->pixels);
  atlas->pixels = nullptr;
}
