// The whole program's notebooks on the shipped default project, headless on SDL's offscreen driver: a notebook's text and a laid-out fraction in the recorded frames of a screen, a content that does not parse, and the memory after many content changes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "modules/glclient/recorded_scene.h"
#include "platform/font/font.h"

namespace {

class GlClientNotebookProgram : public glclient_program::RecordedScene {
 protected:
  GlClientNotebookProgram() : RecordedScene("glclient_notebook_test") {}
  // The advance of a character of DejaVu Sans in font heights, from its image at 1000 pixels.
  static double Advance(char c) {
    PLAT_FontRequest request{};
    request.Height = 1000;
    const PLAT_Font font = PLAT_CreateFont(&request, "DejaVu Sans");
    PLAT_GlyphMetrics metrics{};
    PLAT_GetGlyphGray8(font, (unsigned char)c, &metrics, 0, nullptr);
    PLAT_DeleteFont(font);
    return metrics.CellIncX / 1000.0;
  }
  // The "Current allocated memory" figures that the Kernel object's MemoryInfo printed, in kb.
  std::vector<long> AllocatedKb() {
    std::vector<long> figures;
    const std::string log = Log(), label = "Current allocated memory  : ";
    for (size_t at = log.find(label); at != std::string::npos; at = log.find(label, at + 1)) {
      long mb = 0, kb = 0;
      if (std::sscanf(log.c_str() + at + label.size(), "%ld mb, %ld kb", &mb, &kb) == 2) figures.push_back(kb);
    }
    return figures;
  }
};

// Two notebooks five units ahead of the camera, in DejaVu Sans, of one material (a replacing
// stage, red), fog off. "N" shows "Text" "AB" (its "Content" does not parse: the parser's message,
// no layout): its pixels lie right of its projected origin across both letters, none left of it.
// "F" lays "1/2" out without a message and draws its bar: a row of red longer than either digit
// spans the fraction's width. In every recorded frame.
TEST_F(GlClientNotebookProgram, ANotebookShowsItsTextAndItsFraction) {
  const std::string objects = Add("", "Mat", "MaterialServerClass") + Add("Mat", "S1", "MapStageServerClass") +
                              At("Mat/S1", "SetOperation[0]") + At("Mat/S1", "SetDiffuse[{1.0, 0.0, 0.0, 1.0}]") +
                              Add("", "N", "NotebookServerClass") + At("N", "SetPosition[{-1.5, 0.0, -5.0}]") +
                              At("N", "SetFontName[\"DejaVu Sans\"]") + At("N", "SetText[\"AB\"]") +
                              At("N", "SetContent[\"f[x\"]") + Add("N", "L", "LinkServerClass") +
                              At("N/L", "SetTarget[\"../../Mat\"]") + Add("", "F", "NotebookServerClass") +
                              At("F", "SetPosition[{0.5, 0.0, -5.0}]") + At("F", "SetFontName[\"DejaVu Sans\"]") +
                              Add("F", "L", "LinkServerClass") + At("F/L", "SetTarget[\"../../Mat\"]");
  const std::string clients = std::string(client) + "N/ConEvaluate SetFogging[False];\n" + client +
                              "F/ConEvaluate SetFogging[False];\n";
  // The content of F is set once the font that measures it is built, two frames on.
  const std::vector<std::string> frames =
      Record("nb", Scene("nb", objects, clients), 7, {{3, At("F", "SetContent[\"1/2\"]")}});
  const std::string log = Log();
  EXPECT_EQ(Count("Error"), 1u) << log;
  EXPECT_EQ(Count("Warning"), 0u) << log;
  ASSERT_GE(frames.size(), 5u);
  // Pixels per font height at five units, 150 rows for 45 degrees; x of the projected origins.
  const double k = 75.0 / (5.0 * std::tan(22.5 * M_PI / 180.0));
  const double n0 = 100.0 - 1.5 * k, a = Advance('A') * k, b = Advance('B') * k, f0 = 100.0 + 0.5 * k;
  const double fraction = (std::max(Advance('1'), Advance('2')) + 0.2) * k;
  for (size_t i = 0; i < frames.size(); i++) {
    SCOPED_TRACE(i);
    const std::string &frame = frames[i];
    ASSERT_EQ(frame.size(), 18u + 3u * 200u * 150u);
    uint32_t left = 0, inA = 0, inB = 0;
    for (int y = 0; y < 150; y++)
      for (int x = 0; x < 100; x++) {
        if (Pixel(frame, x, y) != 0xFF0000u) continue;
        if (x < n0 - 1) left++;
        else if (x < n0 + a) inA++;
        else if (x < n0 + a + b + 1) inB++;
      }
    EXPECT_EQ(left, 0u);
    EXPECT_GT(inA, 20u);
    EXPECT_GT(inB, 20u);
    // Frames from the fourth on show the fraction: its longest red run in a row.
    if (i < 3) continue;
    int longest = 0;
    for (int y = 0; y < 150; y++)
      for (int x = (int)f0 - 2, run = 0; x < 200; x++) {
        run = Pixel(frame, x, y) == 0xFF0000u ? run + 1 : 0;
        longest = std::max(longest, run);
      }
    EXPECT_GE(longest, (int)(0.9 * fraction));
    EXPECT_LE(longest, (int)(fraction + 2.0));
  }
}

// Many content changes: once the first round has warmed the expression pool, the memory that the
// kernel counts (printed through the console, to which MemoryInfo answers) is where it was before
// the second.
TEST_F(GlClientNotebookProgram, ContentChangesLeaveNothingBehind) {
  Write("memory.cmd", "~/Kernel/MemoryInfo;\n");
  const std::string objects = Add("", "N", "NotebookServerClass") + At("N", "SetFontName[\"DejaVu Sans\"]");
  const std::string rounds =
      At("N", "CompoundExpression[i = 0, While[i < 300, CompoundExpression[SetContent[\"f[x, (a+b)/c, \\\"s\\\"]\"], "
              "SetContent[\"(1/2)/g[y, 1/2]\"], SetContent[\"\"], i = i + 1]], Length[{i}]]");
  Record("mem", Scene("mem", objects), 9,
         {{3, rounds}, {4, "~/Console/Exec memory.cmd;\n"}, {5, rounds}, {6, "~/Console/Exec memory.cmd;\n"}});
  const std::vector<long> figures = AllocatedKb();
  ASSERT_EQ(figures.size(), 2u) << Log();
  // 300 rounds that each kept one box of their own would hold tens of kilobytes.
  EXPECT_LE(figures[1] - figures[0], 4) << figures[0] << " kb, then " << figures[1] << " kb";
  EXPECT_EQ(Count("Error"), 0u) << Log();
}

}  // namespace
