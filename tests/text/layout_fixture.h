// A layout over the fake font (24 px cells) into a parts table of its own, and a readable form
// of the glyph parts it wrote.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/ustring.h"
#include "text/message_layout.h"
#include "text_fixture.h"

namespace velmora::test {

// One glyph part as the tables write it.
struct G {
  char16_t c;
  int32_t x, y, delay;
  uint32_t colour = 0xFFFFFFFF;
  int32_t size = 24;
};

inline std::string Describe(const G& g) {
  return Utf16ToUtf8(std::u16string(1, g.c)) + " @" + std::to_string(g.x) + "," + std::to_string(g.y) +
         " d" + std::to_string(g.delay) + " c" + std::to_string(g.colour) + " s" + std::to_string(g.size);
}

// `n` glyphs `c` in a row from (x, y), `advance` apart, delays from `delay` up by `step`.
inline std::vector<G> Row(char16_t c, int n, int32_t x, int32_t y, int32_t delay = 0, int32_t step = 0,
                          int32_t advance = 24) {
  std::vector<G> out;
  for (int i = 0; i < n; ++i) out.push_back(G{c, x + i * advance, y, delay + i * step});
  return out;
}
inline std::vector<G> Join(std::initializer_list<std::vector<G>> parts) {
  std::vector<G> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
inline std::u16string Repeat(char16_t c, int n) { return std::u16string(static_cast<size_t>(n), c); }

struct LayoutBed {
  LayoutBed() : text(), tm(text.MakeManager()), parts(std::make_unique<PartsTableArray>()) {
    std::memset(parts->data(), 0, sizeof(PartRecord) * parts->size());
    env.TextManager = tm.get();
    env.Parts = parts->data();
    env.MessageGlyphCount = &messageCount;
    env.SystemGlyphCount = &systemCount;
    env.State = &state;
  }
  // The glyph parts of a pool from `from` to its count.
  std::vector<std::string> Glyphs(int32_t mode = 0, int32_t from = 0) const {
    std::vector<std::string> out;
    const int32_t first = mode == 0 ? MessageGlyphPool : SystemGlyphPool;
    const int32_t count = mode == 0 ? messageCount : systemCount;
    for (int32_t i = from; i < count && i < kGlyphPoolSize; ++i) {
      const PartRecord& p = (*parts)[static_cast<size_t>(first + i)];
      G g{static_cast<char16_t>(p.glyphChar), p.x, p.y, p.delay,
          static_cast<uint32_t>(p.A) << 24 | static_cast<uint32_t>(p.R) << 16 | static_cast<uint32_t>(p.G) << 8 | p.B,
          p.glyphSize};
      out.push_back(test::Describe(g));
    }
    return out;
  }
  static std::vector<std::string> Describe(const std::vector<G>& glyphs) {
    std::vector<std::string> out;
    for (const auto& g : glyphs) out.push_back(test::Describe(g));
    return out;
  }
  LayoutResult Layout(std::u16string_view text, int32_t speed = 0, int32_t x = 74, int32_t y = 444,
                      int32_t width = 648, int32_t height = 160, uint32_t argb = 0xFFFFFFFF, int32_t centre = 0,
                      int32_t mode = 0) {
    return LayoutMessageText(env, mode, text, x, y, width, height, argb, speed, centre);
  }

  FakeText text;
  std::unique_ptr<CTextManager> tm;
  std::unique_ptr<PartsTableArray> parts;
  uint16_t messageCount = 0;
  uint16_t systemCount = 0;
  MessageLayoutState state;
  MessageLayoutEnv env;
};

}  // namespace velmora::test
