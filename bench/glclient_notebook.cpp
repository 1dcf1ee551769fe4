// The notebook font on SDL's offscreen driver: one rebuild of a notebook's outline font (its 223 glyphs read as outlines, tessellated into display lists, and its control lists), beside FreeType rendering the same glyphs of the same face to bitmaps.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>

#include "bench_modules.h"
#include "display_open.h"
#include "modules/glclient/levels.h"
#include "modules/shell/shell.h"
#include "modules/vr/classes/prs/object/text/Notebook/gl/gl.h"
#include "platform/font/font.h"

namespace {

constexpr uint32_t GlyphCount = 223;  // codes 32 to 254

// The scene: one notebook N of this machine in DejaVu Sans, mirrored by its GL client.
struct NotebookScene {
  OBJSYS_ObjectRecord *notebook = nullptr;
  NotebookScene() {
    if (!BENCH_StartGlClient({"time", "cputime", "math", "vr", "server", "client"})) return;
    for (const char *line : {"~/Vr/Server/AddObject E EntityServerClass;",
                             "~/Vr/Server/E/AddObject Graphics GraphicsServerClass;",
                             "~/Vr/Server/E/Graphics/AddObject N NotebookServerClass;",
                             "~/Vr/Server/E/Graphics/N/ConEvaluate SetFontName[\"DejaVu Sans\"];",
                             "~/Vr/Client/ClassUsage Graphics Gl;", "~/Vr/Client/Connect ~/Vr/Server;"})
      SHL_CallMessageDefine(line);
    notebook = OBJSYS_GetObjectIdObject(BENCH_Path("~/Vr/Client/E/Graphics/N"));
  }
};

NotebookScene &Scene() {
  static NotebookScene scene;
  return scene;
}

void BM_NotebookFontBuild(benchmark::State &state) {
  OBJSYS_ObjectRecord *notebook = Scene().notebook;
  if (!notebook || !NOTEBOOK_CreateFont(notebook)) return state.SkipWithError("no notebook font");
  for (auto _ : state) {
    NOTEBOOK_CreateFont(notebook);
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)GlyphCount);
}
BENCHMARK(BM_NotebookFontBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: FreeType renders the same 223 glyphs of the face that fontconfig gives for the name
// to grey bitmaps of a cell of 64 pixels, Windows-1252 codes as Unicode characters.
void BM_PeerFreeTypeBitmaps(benchmark::State &state) {
  static const uint16_t high[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
  };
  PLAT_FaceMatch match{};
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (!PLAT_FindFace("DejaVu Sans", nullptr, &match) || FT_Init_FreeType(&library) ||
      FT_New_Face(library, match.File, (FT_Long)match.Index, &face) || FT_Set_Pixel_Sizes(face, 0, 64))
    return state.SkipWithError("no face");
  for (auto _ : state) {
    uint64_t pixels = 0;
    for (uint32_t code = 32; code < 32 + GlyphCount; code++) {
      const uint32_t character = code >= 0x80 && code < 0xA0 ? high[code - 0x80] : code;
      if (!FT_Load_Char(face, character, FT_LOAD_RENDER)) pixels += face->glyph->bitmap.rows * face->glyph->bitmap.width;
    }
    benchmark::DoNotOptimize(pixels);
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)GlyphCount);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}
BENCHMARK(BM_PeerFreeTypeBitmaps)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
