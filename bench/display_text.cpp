// Texture fonts in the output window on SDL's offscreen driver: making a font (the default one
// and a 48-pixel one) beside FreeType rendering the same 255 glyphs alone, and a frame of 1,000
// printed strings of 32 characters beside the same glyphs drawn as one vertex array. Each pair
// runs one of each in every iteration, the first of the two alternating, timed apart, so that a
// drift of the machine's speed meets both alike.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <GL/gl.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "display_open.h"
#include "modules/opengl/text/text_internal.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs both steps once an iteration, alternating which goes first, and reports their means.
void Paired(benchmark::State &state, const char *first, const std::function<void()> &a, const char *second,
            const std::function<void()> &b) {
  Clock::duration ta{}, tb{};
  bool aFirst = true;
  auto timed = [](const std::function<void()> &f, Clock::duration &sum) {
    const auto start = Clock::now();
    f();
    sum += Clock::now() - start;
  };
  for (auto _ : state) {
    if (aFirst) {
      timed(a, ta);
      timed(b, tb);
    } else {
      timed(b, tb);
      timed(a, ta);
    }
    aFirst = !aFirst;
  }
  const double n = (double)state.iterations();
  state.counters[std::string(first) + "_us"] = std::chrono::duration<double, std::micro>(ta).count() / n;
  state.counters[std::string(second) + "_us"] = std::chrono::duration<double, std::micro>(tb).count() / n;
  state.counters["ratio"] = (double)ta.count() / (double)tb.count();
}

struct FontCase {
  int32_t height, width;
};
const FontCase FontCases[] = {{12, 8}, {48, 0}};

// FreeType alone: the face of the same file, the same pixel sizes as the font unit takes (the
// cell from the Windows ascent and descent, the width from the average character width), and
// the 255 glyphs rendered into grey images.
struct FreeTypeAlone {
  FT_Library library = nullptr;
  std::string file;
  long index = 0;
  explicit FreeTypeAlone() {
    FT_Init_FreeType(&library);
    PLAT_FaceMatch match{};
    PLAT_FindFace("Arial", nullptr, &match);
    file = match.File;
    index = match.Index;
  }
  void Render(const FontCase &c) {
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.c_str(), index, &face)) return;
    const TT_OS2 *os2 = static_cast<const TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const double em = face->units_per_EM, cell = os2->usWinAscent + os2->usWinDescent;
    const double y = c.height * em / cell, x = c.width ? c.width * em / os2->xAvgCharWidth : y;
    FT_Set_Char_Size(face, std::lround(x * 64), std::lround(y * 64), 72, 72);
    for (FT_ULong code = 1; code < 256; code++) {
      if (FT_Load_Glyph(face, FT_Get_Char_Index(face, code), FT_LOAD_NO_BITMAP)) continue;
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
    FT_Done_Face(face);
  }
};

void BM_CreateFontBesideFreeType(benchmark::State &state) {
  if (!TheDisplay().open) return state.SkipWithError("no output window");
  const FontCase c = FontCases[state.range(0)];
  static FreeTypeAlone freetype;
  Paired(
      state, "create_font",
      [&] {
        GLTXT_Font font{};
        GLTXT_CreateFont(&font, "Arial", c.height, c.width, nullptr);
        glFinish();
        GLTXT_ReleaseFont(&font);
      },
      "freetype", [&] { freetype.Render(c); });
}

// Where a font's making goes: the face look-up alone, and the font unit's reading of the 255
// glyphs (look-up, face, sizes, metrics and images) without the atlas and OpenGL.
void BM_FindFace(benchmark::State &state) {
  PLAT_FaceMatch match{};
  for (auto _ : state) benchmark::DoNotOptimize(PLAT_FindFace("Arial", nullptr, &match));
}

void BM_FontUnitReadsTheGlyphs(benchmark::State &state) {
  const FontCase c = FontCases[state.range(0)];
  std::vector<uint8_t> image(1 << 16);
  for (auto _ : state) {
    PLAT_FontRequest request{};
    request.Height = c.height;
    request.Width = c.width;
    const PLAT_Font font = PLAT_CreateFont(&request, "Arial");
    PLAT_GlyphMetrics metrics;
    for (uint32_t code = 1; code < 256; code++)
      PLAT_GetGlyphGray8(font, code, &metrics, (uint32_t)image.size(), image.data());
    PLAT_DeleteFont(font);
  }
}

constexpr int Strings = 1000, Length = 32, W = 1024, H = 768;

// 1,000 strings of printable characters, 32 each, at their places in rows and columns.
struct Page {
  std::vector<std::string> texts;
  std::vector<std::pair<float, float>> places;
  Page() {
    for (int i = 0; i < Strings; i++) {
      std::string text;
      for (int j = 0; j < Length; j++) text += (char)(33 + (i * 7 + j * 13) % 94);
      texts.push_back(text);
      places.emplace_back(4.0f + (i % 4) * 250.0f, H - 12.0f - (i / 4) * 3.0f);
    }
  }
};

void Frame() {
  glViewport(0, 0, W, H);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, W, 0, H, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1, 1, 1, 1);
}

// The page's quads in one array of (s, t, x, y) vertices, from the same glyph metrics and atlas
// places as the font's own lists.
std::vector<float> PageQuads(const Page &page, const GLTXT_Font &font) {
  PLAT_FontRequest request{};
  request.Height = 12;
  request.Width = 8;
  request.OutPrecision = 6;
  const PLAT_Font face = PLAT_CreateFont(&request, "Arial");
  GLTXT_Font read{};
  GLTXT_Atlas atlas;
  GLTXT_ReadGlyphs(&read, face, GLTXT_GetDefaultFontParameters(), 16384, &atlas);
  GLTXT_FinishAtlas(&atlas);
  PLAT_DeleteFont(face);
  std::vector<float> quads;
  for (int i = 0; i < Strings; i++) {
    float pen = page.places[i].first;
    const float base = page.places[i].second;
    for (unsigned char c : page.texts[i]) {
      const GLTXT_Glyph &g = font.glyphs[c];
      const GLTXT_Rect &r = atlas.rects[c];
      const float s0 = r.left / (float)atlas.width, s1 = r.right / (float)atlas.width;
      const float t0 = r.top / (float)atlas.rows, t1 = r.bottom / (float)atlas.rows;
      const float x0 = pen + g.originX, x1 = x0 + g.blackBoxWidth, y1 = base + g.originY, y0 = y1 - g.blackBoxHeight;
      for (float v : {s0, t1, x0, y0, s1, t1, x1, y0, s1, t0, x1, y1, s0, t0, x0, y1}) quads.push_back(v);
      pen += g.advanceX;
    }
  }
  GLTXT_FreeAtlas(&atlas);
  return quads;
}

void BM_PrintBesideVertexArray(benchmark::State &state) {
  if (!TheDisplay().open) return state.SkipWithError("no output window");
  static const Page page;
  GLTXT_Font *font = GLTXT_GetFont();
  static const std::vector<float> quads = PageQuads(page, *font);
  Paired(
      state, "print",
      [&] {
        Frame();
        GLTXT_InvalidateFont();
        GLTXT_SetFont(font);
        for (int i = 0; i < Strings; i++) {
          glLoadIdentity();
          glTranslatef(page.places[i].first, page.places[i].second, 0);
          GFX_Print(page.texts[i].c_str());
        }
        glFinish();
      },
      "vertex_array",
      [&] {
        Frame();
        glBindTexture(GL_TEXTURE_2D, font->texture);
        GLTXT_InvalidateFont();
        glLoadIdentity();
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 4 * sizeof(float), quads.data());
        glVertexPointer(2, GL_FLOAT, 4 * sizeof(float), quads.data() + 2);
        glDrawArrays(GL_QUADS, 0, (GLsizei)(quads.size() / 4));
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glFinish();
      });
  state.counters["glyphs"] = Strings * Length;
}

BENCHMARK(BM_CreateFontBesideFreeType)->Arg(0)->Arg(1)->MinTime(3.0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindFace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FontUnitReadsTheGlyphs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintBesideVertexArray)->MinTime(3.0)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
