// Checks that an atlas cell holds the glyph an entry claims: the cell is compared with the
// font's own bitmap of that glyph, converted to the atlas's format.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>

#include "text/cfont.h"
#include "text/text_manager.h"
#include "text_fixture.h"

namespace velmora::test {

// A8R8G8B8 as an A4R4G4B4 atlas holds it, widened back by x 17.
inline uint32_t AsStored(uint32_t p, int32_t format) {
  if (format == kAtlasFormatA8R8G8B8) return p;
  uint32_t out = 0;
  for (int shift : {24, 16, 8, 0}) out |= ((p >> shift & 0xFF) >> 4) * 17 << shift;
  return out;
}

class CellChecker {
 public:
  explicit CellChecker(std::shared_ptr<FakeFontSystem> fonts) : font_(std::move(fonts)) {}

  // The cell of `e` holds its glyph drawn at `weight` in `renderMode`; failing characters
  // have a blank cell. Returns an empty string or what differs.
  std::string Check(const CTextManager& tm, const GlyphEntry& e, int32_t weight, int32_t renderMode,
                    const std::set<char16_t>& failing) {
    const auto& atlas = FakeText::Atlas(tm);
    const std::vector<uint32_t>& want = Expected(e, weight, renderMode, failing);
    if (want.size() != static_cast<size_t>(e.Width) * e.Height) return "cell size";
    for (int32_t y = 0; y < e.Height; ++y)
      for (int32_t x = 0; x < e.Width; ++x) {
        const uint32_t got = atlas.PixelArgb(e.X + x, e.Y + y);
        const uint32_t exp = AsStored(want[static_cast<size_t>(y) * e.Width + x], atlas.Format());
        if (got != exp)
          return "glyph " + std::to_string(e.Character) + " size " + std::to_string(e.Size) + " at (" +
                 std::to_string(e.X) + "," + std::to_string(e.Y) + ") differs at (" + std::to_string(x) + "," +
                 std::to_string(y) + ")";
      }
    return {};
  }

 private:
  const std::vector<uint32_t>& Expected(const GlyphEntry& e, int32_t weight, int32_t mode,
                                        const std::set<char16_t>& failing) {
    const auto key = std::make_tuple(e.Character, e.FaceIndex, e.Size, weight, mode);
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    std::vector<uint32_t> pixels;
    if (font_.SetFont(GetFontFaceName(e.FaceIndex), e.Size, 0, weight) != 0 && font_.Height() != e.Size) {
      pixels.clear();
    } else if (failing.count(e.Character)) {
      pixels.assign(static_cast<size_t>(font_.MaxCharWidth()) * font_.Height(), 0u);
    } else {
      font_.SetRenderMode(mode);
      std::shared_ptr<CMojiData> moji;
      if (font_.GetMoji(e.Character, moji) == 0) pixels = moji->Pixels;
    }
    return cache_[key] = pixels;
  }

  CFont font_;
  std::map<std::tuple<uint16_t, int32_t, int32_t, int32_t, int32_t>, std::vector<uint32_t>> cache_;
};

}  // namespace velmora::test
