// A full-screen page as it was laid out: where its lines began and the steps that laid them out.
// Play that resumes at a scene title inside a page runs none of the page's lines before the title
// again, so the snapshot taken there keeps them, and the rebuild lays them out as play did.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

struct FullScreenPageStep {
  // ClearGlyphs: text_clear's (the lines go on below); NewPage: the page a text begins after a menu
  // (its glyphs cleared, its lines from the top again).
  enum Kind : uint8_t { Text, Newline, ClearGlyphs, NewPage };
  Kind kind = Text;
  std::u16string text;
  bool continued = false;  // the text continues the one before (after a centred text's break)
  bool centred = false;
  uint16_t lines = 0;  // a newline's count
  bool operator==(const FullScreenPageStep&) const = default;
};

// The layout before the first step: the height laid out on the page, the text origin and the end
// of the last run (the click icon's place). A page from its top: height 0, origin (48, 66).
struct FullScreenPageStart {
  int32_t Height = 0;
  int32_t OriginX = 48, OriginY = 66;
  int32_t RunEndX = 0, RunEndY = 0;
  bool operator==(const FullScreenPageStart&) const = default;
};

struct FullScreenPageLog {
  bool Known = false;  // false: the page is not known (nothing is laid out again)
  FullScreenPageStart Start;
  std::vector<FullScreenPageStep> Steps;
  bool operator==(const FullScreenPageLog&) const = default;
};

// Bounds of a page read from a file: more steps or longer texts than a page can show are damage.
constexpr uint32_t kMaxPageLogSteps = 4096;
constexpr uint32_t kMaxPageLogTextUnits = 4096;

}  // namespace velmora
