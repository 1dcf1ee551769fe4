// The text window's scroll model as plain functions: lines that fit, the scroll range, where a
// print, a scroll request, a wheel turn or a drop of old lines leaves the view, and the colours.
#pragma once
#include <cstdint>

// The line height used when no font could be measured: the default face's cell and one pixel.
constexpr int32_t WINTEXT_DefaultLineHeight = 17;

// Text height + external leading + 1 when measured, else the default.
int32_t WINTEXT_LineHeight(uint32_t measured, int32_t height, int32_t externalLeading);
// Whole lines that fit in the client height (a line height below 1 counts as the default).
int32_t WINTEXT_VisibleLines(int32_t clientHeight, int32_t lineHeight);
// The line count minus the visible lines, at least 0.
int32_t WINTEXT_ScrollMaximum(uint32_t lineCount, int32_t visible);
// After new text: the end, unless the position lies between the end and one window past it.
int32_t WINTEXT_PositionAfterPrint(int32_t position, int32_t maximum, int32_t visible);
// After the oldest lines were released: the same line stays first while it exists.
int32_t WINTEXT_PositionAfterDrop(int32_t position, uint64_t dropped);
// The step a vertical scroll request asks for (codes as WM_VSCROLL's; thumb for 4 and 5).
int32_t WINTEXT_ScrollStep(uint32_t request, int32_t thumb, int32_t position, int32_t clientHeight,
                           int32_t lineHeight);
// The step limited so that the position stays within 0 ... maximum.
int32_t WINTEXT_ScrollMove(int32_t step, int32_t position, int32_t maximum);
// The thumb position a wheel turn asks for: one line per PLAT_WheelDelta, toward the first line
// when turned away from the user.
int32_t WINTEXT_WheelTarget(int32_t position, int32_t delta);

// The 13 text colours (0xRRGGBB) by print colour number; a larger number draws in colour 0.
constexpr uint32_t WINTEXT_ColourCount = 13;
uint32_t WINTEXT_Colour(uint32_t number);
