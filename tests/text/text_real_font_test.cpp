// The text engine over the installed fonts of the project's fontconfig file: the default face is
// drawn by IPAGothic, and real Japanese glyphs put ink into their atlas cells.
#include <gtest/gtest.h>

#include <cstring>

#include "text/message_layout.h"
#include "text/text_manager.h"

namespace velmora {
namespace {

// Every counted pixel is in covered; the other two never share one. 0xFF808080 adds to opaqueGrey,
// 0x80000000 to blackEdge, and 0x80FFFFFF to covered alone.
struct Ink {
  int64_t covered = 0;  // pixels with alpha
  int64_t opaqueGrey = 0;
  int64_t blackEdge = 0;
};

Ink InkOf(const CMemoryGlyphAtlas& atlas, int32_t x, int32_t y, int32_t w, int32_t h) {
  Ink ink;
  for (int32_t j = 0; j < h; ++j)
    for (int32_t i = 0; i < w; ++i) {
      const uint32_t p = atlas.PixelArgb(x + i, y + j);
      if (p >> 24 == 0) continue;
      ++ink.covered;
      if (p >> 24 == 0xFF && (p & 0xFFFFFF) != 0) ++ink.opaqueGrey;
      if ((p & 0xFFFFFF) == 0) ++ink.blackEdge;
    }
  return ink;
}

class RealFontText : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests use tm_ without checking
  // it.
  void SetUp() override {
    tm_ = std::make_unique<CTextManager>(nullptr, MemoryGlyphAtlasFactory());
    ASSERT_EQ(tm_->Initialize(), 0);
  }
  CMemoryGlyphAtlas& Atlas() { return static_cast<CMemoryGlyphAtlas&>(*tm_->GetAtlasSurface()); }
  // Uses EXPECT because the ASSERT macros need a function that returns void.
  Ink GlyphInk(char16_t c) {
    int32_t x, y, w, h;
    EXPECT_EQ(tm_->GetGlyph(c, tm_->FontSize(), &x, &y, &w, &h), 0);
    return InkOf(Atlas(), x, y, w, h);
  }
  std::unique_ptr<CTextManager> tm_;
};

TEST_F(RealFontText, DefaultFaceIsDrawnByIPAGothic) {
  EXPECT_EQ(FontFaceList(), std::vector<std::u16string>{u"IPAGothic"});
  EXPECT_EQ(tm_->Font().FaceName(), u"SimHei");
  EXPECT_EQ(tm_->FaceIndex(), 0);
  EXPECT_EQ(tm_->FontSize(), 24);
  EXPECT_GT(tm_->Font().MaxCharWidth(), 18);
  EXPECT_LE(tm_->Font().MaxCharWidth(), 24);
  // Installed but proportional: not a face text may be set in; the font stays.
  EXPECT_EQ(tm_->SetFont(u"IPAPGothic", 24, 0, 400), 1);
  EXPECT_EQ(tm_->Font().FaceName(), u"SimHei");
  // Returns 0, not 1, although the same face draws: the name differs from SimHei, so it counts as
  // a new font.
  EXPECT_EQ(tm_->SetFont(u"IPAGothic", 24, 0, 400), 0);
  EXPECT_EQ(tm_->FaceIndex(), 0);
}

TEST_F(RealFontText, JapaneseGlyphsPutInkIntoTheirCells) {
  for (char16_t c : std::u16string(u"漢字あいうアイウ永「」、。ー")) {
    const Ink ink = GlyphInk(c);
    // The bound is low because marks such as "、" and "。" cover few pixels; the dense kanji below
    // has a stricter one.
    EXPECT_GT(ink.covered, 8) << static_cast<int>(c);
  }
  const Ink kanji = GlyphInk(u'鬱');
  EXPECT_GT(kanji.covered, 150);
  // Spaces are ordinary glyphs with a result of 0 and an empty cell.
  EXPECT_EQ(GlyphInk(u'\u3000').covered, 0);
  EXPECT_EQ(GlyphInk(u' ').covered, 0);
}

TEST_F(RealFontText, OutlineStyleAndBoldWeight) {
  const Ink plain = GlyphInk(u'漢');
  // Plain glyphs have no black pixels, so any black counted later comes from the outline.
  EXPECT_EQ(plain.blackEdge, 0);
  tm_->SetTextStyle(kTextStyleOutline);
  const Ink outlined = GlyphInk(u'漢');
  EXPECT_GT(outlined.opaqueGrey, 50);
  EXPECT_GT(outlined.blackEdge, 50);
  // Back to plain first, so that the bold glyph differs from the first one in weight alone.
  tm_->SetTextStyle(kTextStylePlain);
  ASSERT_EQ(tm_->RecreateFont(600), 0);
  const Ink bold = GlyphInk(u'漢');
  EXPECT_GT(bold.covered, plain.covered);
}

TEST_F(RealFontText, MarkedUpMessageRendersInkInEveryGlyphCell) {
  auto parts = std::make_unique<PartsTableArray>();
  std::memset(parts->data(), 0, sizeof(PartRecord) * parts->size());
  uint16_t messageCount = 0, systemCount = 0;
  MessageLayoutState state;
  MessageLayoutEnv env;
  // The environment holds bare pointers, so the parts, counters and state must outlive the layout
  // call.
  env.TextManager = tm_.get();
  env.Parts = parts->data();
  env.MessageGlyphCount = &messageCount;
  env.SystemGlyphCount = &systemCount;
  env.State = &state;
  const std::u16string text =
      u"「<ruby=かんじ>漢字</ruby>の<color=FF8080>色</color>と<stress>強調</stress>、<size=large>大きな</size>文字。」"
      u"||<speed=slow>ゆっくり</speed>進む。";
  ASSERT_EQ(LayoutMessageText(env, 0, text, 74, 444, 648, 160, 0xFFFFFFFF, 1000, 0), 0);
  // The body text has 23 characters, too few by themselves: glyphs added by the markup, such as
  // the three of the ruby, must be counted too.
  ASSERT_GT(messageCount, 25);
  // Resolve every glyph part the way the renderer does: its size first, then its cell.
  for (int32_t i = 0; i < messageCount; ++i) {
    PartRecord& p = (*parts)[static_cast<size_t>(MessageGlyphPool + i)];
    // GetGlyph draws at the font's current height, so without this step the ruby and large glyphs
    // would get cells of the wrong size.
    if (p.glyphSize != tm_->FontSize()) tm_->SetFontSize(p.glyphSize);
    int32_t x, y, w, h;
    // Requiring 0 also means that the atlas may not restart in the middle of the message, which
    // would give 1.
    ASSERT_EQ(tm_->GetGlyph(p.glyphChar, p.glyphSize, &x, &y, &w, &h), 0);
    EXPECT_EQ(h, p.glyphSize);
    EXPECT_GT(InkOf(Atlas(), x, y, w, h).covered, 3) << "glyph " << i << " U+" << std::hex << p.glyphChar;
  }
}

}  // namespace
}  // namespace velmora
