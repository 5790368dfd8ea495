// Fuzzes message layout and markup with any text and any pool state: the pools never grow past
// their end, nothing outside them is written, the measure agrees with the layout on the result,
// and every placed glyph resolves to a cell inside the atlas.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/log.h"
#include "graphics/parts_table.h"
#include "platform/font_fake.h"
#include "text/message_layout.h"
#include "text/text_manager.h"

using namespace velmora;

namespace {

struct Bed {
  Bed() : fonts(std::make_shared<FakeFontSystem>()), tm(fonts, MemoryGlyphAtlasFactory()) {
    SetLogToStderr(false);
    BuildFontFaceList(*fonts);
    tm.Initialize();
  }
  std::shared_ptr<FakeFontSystem> fonts;
  CTextManager tm;
  PartsTableArray parts{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  static Bed* bed = new Bed;
  const uint8_t flags = data[0];
  const int32_t mode = flags & 1;
  const int32_t centre = (flags >> 1) & 1;
  uint16_t count = static_cast<uint16_t>(data[1] | (data[2] << 8)) % 800;  // counts come from saved state
  const int32_t speed = static_cast<int32_t>(static_cast<int8_t>(data[3])) * 997;
  std::vector<char16_t> text((size - 4) / 2 + 1, 0);
  for (size_t i = 0; i + 1 < size - 4; i += 2) text[i / 2] = static_cast<char16_t>(data[4 + i] | (data[5 + i] << 8));

  std::memset(bed->parts.data(), 0, sizeof(PartRecord) * bed->parts.size());
  bed->tm.SetFontSize(24);
  uint16_t messageCount = mode == 0 ? count : 0, systemCount = mode == 1 ? count : 0;
  const uint16_t before = count;
  MessageLayoutState state;
  MessageLayoutEnv env;
  env.TextManager = &bed->tm;
  env.Parts = bed->parts.data();
  env.MessageGlyphCount = &messageCount;
  env.SystemGlyphCount = &systemCount;
  env.State = &state;
  env.NvlMode = (flags >> 2) & 1;
  env.TextState = (flags >> 3) & 3;
  env.PunctuationPause = (flags >> 5) & 1;
  const char16_t name[8] = {u'名', u'前'};
  env.EscapeName1 = name;
  env.EscapeName2 = name;
  const MeasureEnv measureEnv = [&] {
    MeasureEnv m = MeasureEnvOf(bed->tm);
    m.NvlMode = env.NvlMode;
    m.TextState = env.TextState;
    m.EscapeName1 = name;
    m.EscapeName2 = name;
    return m;
  }();
  const LayoutResult r = LayoutMessageText(env, mode, text.data(), 0, 74, 444, 648, 160, 0xFFFFFFFF, speed, centre);
  if (r < 0 || r > 4) std::abort();
  const uint16_t after = mode == 0 ? messageCount : systemCount;
  if (after < before || after > (before > 640 ? before : 640)) std::abort();
  // Nothing outside the pool being filled is written.
  const int32_t first = mode == 0 ? MessageGlyphPool : SystemGlyphPool;
  for (int32_t i = 0; i < kPartCount; ++i) {
    const bool inPool = i >= first + before && i < first + after;
    if (!inPool && bed->parts[static_cast<size_t>(i)].used) std::abort();
  }
  // The measure reads the same rules: a text without a line break the box could cut gives the
  // same result (the layout of the full-screen mode starts its wraps elsewhere).
  if (env.NvlMode == 0) {
    int32_t out[4];
    bed->tm.SetFontSize(24);
    const LayoutResult m = MeasureMessageText(measureEnv, out, text.data(), 0);
    if (m != r) std::abort();
  }
  // Every placed glyph resolves to a cell inside the atlas.
  for (int32_t i = first + before; i < first + after; ++i) {
    const PartRecord& p = bed->parts[static_cast<size_t>(i)];
    if (p.glyphSize != bed->tm.FontSize()) bed->tm.SetFontSize(p.glyphSize);
    int32_t x, y, w, h;
    const int32_t g = bed->tm.GetGlyph(p.glyphChar, p.glyphSize, &x, &y, &w, &h);
    if (g == 0 && (x < 0 || y < 0 || x + w > kGlyphAtlasSize || y + h > kGlyphAtlasSize)) std::abort();
  }
  return 0;
}
