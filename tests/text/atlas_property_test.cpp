// Random sequences of glyph requests, size, face and style changes: after every step each
// cached entry's cell holds its own glyph, and every answer points at the glyph asked for.
#include <gtest/gtest.h>

#include <random>

#include "atlas_check.h"
#include "text_fixture.h"

namespace velmora {
namespace {

using test::CellChecker;
using test::FakeText;

struct Params {
  uint32_t seed;
  int32_t format;
};
// GoogleTest finds this by argument-dependent lookup and prints a failing case by seed and format
// instead of raw bytes.
void PrintTo(const Params& p, std::ostream* os) { *os << "seed " << p.seed << " format " << p.format; }

class AtlasProperty : public ::testing::TestWithParam<Params> {};

TEST_P(AtlasProperty, EveryCachedCellHoldsItsGlyph) {
  const Params p = GetParam();
  FakeFontConfig config;
  config.Failing = {u'×', u'÷'};
  FakeText text(config);
  // The list holds the format the case does not want: the A8R8G8B8 case passes A4R4G4B4, the other
  // passes none.
  auto tm = text.MakeManager(p.format == kAtlasFormatA8R8G8B8 ? std::vector<int32_t>{kAtlasFormatA4R4G4B4}
                                                              : std::vector<int32_t>{});
  CellChecker checker(text.fonts);
  std::mt19937 rng(p.seed);
  // A plain modulo over mt19937, whose sequence the standard fixes, so a seed replays the same
  // steps with any library.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  // Sizes up to 100 make the atlas fill and restart often.
  const int32_t sizes[] = {12, 16, 24, 40, 64, 100, 160};
  const std::u16string faces[] = {u"FakeGothic", u"FakeMincho", u"SimHei"};
  std::u16string alphabet = u"×÷ 　あいうえお漢字仮名、。「」";
  // 仮 (0x4EEE) comes in twice, since 0x4E00 + 34 * 7 is the same character; it is just picked more
  // often.
  for (int i = 0; i < 150; ++i) alphabet.push_back(static_cast<char16_t>(0x4E00 + i * 7));
  int32_t weight = 400;
  int32_t style = 0;
  // Entries carry no weight or style, so each is compared at the current ones: an entry left over
  // from an earlier weight or style would be held against the wrong drawing.
  auto check = [&](const char* when, int step) {
    for (const auto& e : tm->CacheEntries()) {
      const std::string diff = checker.Check(*tm, e, weight, style == 2 ? kRenderOutline : kRenderPlain, config.Failing);
      ASSERT_EQ(diff, "") << when << " at step " << step;
    }
  };
  for (int step = 0; step < 2500; ++step) {
    const int op = pick(100);
    if (op < 75) {
      const char16_t c = alphabet[static_cast<size_t>(pick(static_cast<int>(alphabet.size())))];
      int32_t x = 0, y = 0, w = 0, h = 0;
      const int32_t r = tm->GetGlyph(c, tm->FontSize(), &x, &y, &w, &h);
      ASSERT_TRUE(r == 0 || r == 1) << step;
      // Built from the returned position rather than taken from the cache, so the answer itself is
      // tested.
      if (r == 0) {
        // The answer is a cell of this glyph at the current font.
        GlyphEntry e{static_cast<uint16_t>(c), tm->FaceIndex(), tm->FontSize(), x, y, w, h, 0};
        ASSERT_EQ(w, tm->Font().MaxCharWidth());
        ASSERT_EQ(h, tm->FontSize());
        ASSERT_LE(x + w, kGlyphAtlasSize);
        ASSERT_LE(y + h, kGlyphAtlasSize);
        ASSERT_EQ(checker.Check(*tm, e, weight, style == 2 ? kRenderOutline : kRenderPlain, config.Failing), "")
            << "answer at step " << step;
      }
    } else if (op < 92) {
      tm->SetFontSize(sizes[pick(7)]);
    } else if (op < 95) {
      weight = pick(2) ? 600 : 400;
      // Drawn in its own statement: two picks among one call's arguments would have no fixed
      // order, and a seed could replay differently.
      const int32_t size = sizes[pick(7)];
      tm->SetFont(faces[pick(3)], size, 0, weight);
      // Read back from the font, so later checks follow the weight it really has, whatever was
      // asked for.
      weight = tm->Font().Weight();
    } else if (op < 98) {
      tm->SetFontByName(faces[pick(3)]);
    } else {
      style = pick(3);
      tm->SetTextStyle(style);
    }
    // Runs at steps 0, 40 and so on to 2480; the check after the loop covers the last 19 steps.
    if (step % 40 == 0) check("cache", step);
  }
  check("cache at the end", 2500);
}

INSTANTIATE_TEST_SUITE_P(Seeds, AtlasProperty,
                         ::testing::Values(Params{1, kAtlasFormatA4R4G4B4}, Params{2, kAtlasFormatA4R4G4B4},
                                           Params{3, kAtlasFormatA8R8G8B8}, Params{4, kAtlasFormatA8R8G8B8},
                                           Params{5, kAtlasFormatA4R4G4B4}, Params{6, kAtlasFormatA8R8G8B8}),
                         [](const auto& info) {
                           // Test names must be unique and without punctuation: Params{3,
                           // kAtlasFormatA8R8G8B8} becomes seed3_argb8.
                           return "seed" + std::to_string(info.param.seed) +
                                  (info.param.format == kAtlasFormatA8R8G8B8 ? "_argb8" : "_argb4");
                         });

}  // namespace
}  // namespace velmora
