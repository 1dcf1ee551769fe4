// The text window's scroll model and colour table.
#include "modules/wintext/scroll.h"

#include <algorithm>

namespace {

const uint32_t WINTEXT_Colours[WINTEXT_ColourCount] = {
    0x000000, 0x000000, 0xFFFFFF, 0x0000FF, 0x0000A0, 0xFF0000, 0xA00000,
    0x00FF00, 0x00A000, 0xFFFF00, 0xA0A000, 0xFF00FF, 0xA000A0,
};

constexpr int32_t WINTEXT_WheelStep = 120;

}  // namespace

int32_t WINTEXT_LineHeight(uint32_t measured, int32_t height, int32_t externalLeading) {
  // Summed in 64 bits so that extreme metrics cannot overflow before the range test below rejects
  // them.
  const int64_t value = (int64_t)height + externalLeading + 1;
  return measured && value > 0 && value < 0x7FFFFFFF ? (int32_t)value : WINTEXT_DefaultLineHeight;
}

int32_t WINTEXT_VisibleLines(int32_t clientHeight, int32_t lineHeight) {
  if (lineHeight < 1) lineHeight = WINTEXT_DefaultLineHeight;
  return clientHeight > 0 ? clientHeight / lineHeight : 0;
}

int32_t WINTEXT_ScrollMaximum(uint32_t lineCount, int32_t visible) {
  const int64_t maximum = (int64_t)lineCount - visible;
  return maximum > 0 ? (int32_t)std::min<int64_t>(maximum, 0x7FFFFFFF) : 0;
}

int32_t WINTEXT_PositionAfterPrint(int32_t position, int32_t maximum, int32_t visible) {
  // With maximum 80 and 20 visible lines, 50 and 101 both go to 80, while 90 stays.
  if (position < maximum || (int64_t)position > (int64_t)maximum + visible) return maximum;
  return position;
}

int32_t WINTEXT_PositionAfterDrop(int32_t position, uint64_t dropped) {
  // A position of 50 becomes 20 after 30 dropped lines and 0 after 60; the comparison keeps the
  // subtraction positive.
  return (uint64_t)std::max(position, 0) > dropped ? (int32_t)(position - (int64_t)dropped) : 0;
}

int32_t WINTEXT_ScrollStep(uint32_t request, int32_t thumb, int32_t position, int32_t clientHeight,
                           int32_t lineHeight) {
  // This is 0 when not even one line fits; page requests then move by one line, so they still
  // scroll.
  const int32_t page = WINTEXT_VisibleLines(clientHeight, lineHeight);
  switch (request) {
    case 0:
      return -1;
    case 1:
      return 1;
    case 2:
      return page > 0 ? -page : -1;
    case 3:
      return page > 0 ? page : 1;
    case 4:
    case 5:
      return (int32_t)std::clamp<int64_t>((int64_t)thumb - position, -0x7FFFFFFF, 0x7FFFFFFF);
    default:
      return 0;
  }
}

int32_t WINTEXT_ScrollMove(int32_t step, int32_t position, int32_t maximum) {
  // The bounds stay ordered while maximum is not negative, even for a position past the end: from
  // 90 with maximum 80, a step of 1 becomes -10.
  return (int32_t)std::clamp<int64_t>(step, -(int64_t)position, (int64_t)maximum - position);
}

int32_t WINTEXT_WheelTarget(int32_t position, int32_t delta) {
  // Division truncates toward zero, so a delta of 119 moves nothing and 240 takes position 10 to
  // 8. The target may lie outside the range; WINTEXT_ScrollMove limits the resulting step.
  return (int32_t)std::clamp<int64_t>((int64_t)position - delta / WINTEXT_WheelStep, -0x7FFFFFFF, 0x7FFFFFFF);
}

uint32_t WINTEXT_Colour(uint32_t number) { return WINTEXT_Colours[number < WINTEXT_ColourCount ? number : 0]; }
