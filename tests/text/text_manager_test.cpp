// The glyph atlas and cache over the fake font and a memory atlas.
#include "text/text_manager.h"

#include <gtest/gtest.h>

#include "atlas_check.h"
#include "support/log_capture.h"
#include "text_fixture.h"

namespace velmora {
namespace {

using test::CellChecker;
using test::FakeText;
using test::LogCapture;

// Starting at -1 lets a test tell outputs that GetGlyph set to 0 from outputs it never wrote; the
// failure cases compare against {0, 0, 0, 0}.
struct Rect {
  int32_t x = -1, y = -1, w = -1, h = -1;
  bool operator==(const Rect&) const = default;
};

// Asks at the font's own height, the only size at which a cached glyph can be found again. Callers
// that need just the result code leave r null and the rectangle goes to tmp.
int32_t Glyph(CTextManager& tm, char16_t c, Rect* r = nullptr) {
  Rect tmp;
  Rect& out = r ? *r : tmp;
  return tm.GetGlyph(c, tm.FontSize(), &out.x, &out.y, &out.w, &out.h);
}

// Different indices give different characters, so a loop over fresh indices never hits the cache
// by accident. The highest index used here, 9001, gives U+7129, still a kanji.
char16_t Kanji(int i) { return static_cast<char16_t>(0x4E00 + i); }

TEST(TextManagerInitialize, PrefersA4R4G4B4ThenA8R8G8B8) {
  struct Case {
    std::vector<int32_t> refused;
    int32_t result;
    int32_t format;
  } cases[] = {
      {{}, 0, kAtlasFormatA4R4G4B4},
      {{kAtlasFormatA4R4G4B4}, 0, kAtlasFormatA8R8G8B8},
      {{kAtlasFormatA4R4G4B4, kAtlasFormatA8R8G8B8}, 1, 0},
  };
  // The factory refuses the listed formats, which drives Initialize down its order of choice:
  // nothing refused gives A4R4G4B4, one refused gives A8R8G8B8, both refused gives result 1.
  for (const auto& c : cases) {
    FakeText text;
    LogCapture log;
    CTextManager tm(text.fonts, MemoryGlyphAtlasFactory(c.refused));
    EXPECT_EQ(tm.Initialize(), c.result);
    if (c.result == 0) {
      ASSERT_TRUE(tm.GetAtlasSurface());
      EXPECT_EQ(tm.GetAtlasSurface()->Format(), c.format);
      EXPECT_EQ(tm.GetAtlasSurface()->Width(), 1024);
      EXPECT_EQ(tm.GetAtlasSurface()->Height(), 1024);
      // Falling back to the second format is not an error, so it must leave no log line.
      EXPECT_TRUE(log.Lines().empty());
    } else {
      EXPECT_FALSE(tm.GetAtlasSurface());
      EXPECT_TRUE(log.Contains(u"Font::Initialize() >> テクスチャが作成できません"));
    }
  }
}

TEST(TextManagerInitialize, DefaultFontAtHeight24) {
  FakeText text;
  auto tm = text.MakeManager();
  EXPECT_EQ(tm->Font().FaceName(), u"SimHei");
  EXPECT_EQ(tm->FontSize(), 24);
  EXPECT_EQ(tm->Font().Weight(), 400);
  EXPECT_EQ(tm->Font().RenderMode(), kRenderPlain);
  EXPECT_EQ(tm->CellWidth(), 24);
  EXPECT_EQ(tm->RowHeight(), 24);
  EXPECT_EQ(tm->CursorX(), 0);
  EXPECT_EQ(tm->CursorY(), 0);

  FakeFontConfig none;
  // The default face SimHei is reached through a substitute. With the substitutes gone no font can
  // be made, and Initialize returns 2, distinct from the 1 of a missing texture.
  none.Substitutes.clear();
  FakeText missing(none);
  LogCapture log;
  CTextManager tm2(missing.fonts, MemoryGlyphAtlasFactory());
  EXPECT_EQ(tm2.Initialize(), 2);
  EXPECT_TRUE(log.Contains(u"CFont::Initialize() >> フォントが作成できません"));
  Rect r;
  EXPECT_EQ(Glyph(tm2, u'あ', &r), 2);  // no font: nothing to draw
  EXPECT_EQ(r, (Rect{0, 0, 0, 0}));
}

TEST(TextManagerAtlas, FortyTwoCellsARowAndFortyTwoRowsBeforeTheRestart) {
  FakeText text;
  auto tm = text.MakeManager();
  for (int i = 0; i < 42 * 42; ++i) {
    Rect r;
    ASSERT_EQ(Glyph(*tm, Kanji(i), &r), 0) << i;
    // Cells go left to right, then down. Glyph 43 is column 1 of row 1, so its cell is at (24,
    // 24).
    ASSERT_EQ(r, (Rect{(i % 42) * 24, (i / 42) * 24, 24, 24})) << i;
    if (i == 41) {
      EXPECT_EQ(tm->CursorX(), 0);  // 1008 + 24 >= 1024: the next row
      EXPECT_EQ(tm->CursorY(), 24);
    }
    if (i < 42 * 42 - 1) {
      ASSERT_FALSE(tm->AtlasWasReset()) << i;
    }
  }
  // The last cell filled the atlas: it restarted right after it.
  EXPECT_TRUE(tm->AtlasWasReset());
  EXPECT_EQ(tm->CursorX(), 0);
  EXPECT_EQ(tm->CursorY(), 0);
  // The restart is reported by one call only, whatever glyph that call asks for. The caller must
  // then lay its text out again; the next call serves glyphs as usual.
  EXPECT_EQ(Glyph(*tm, Kanji(0)), 1);  // once
  Rect r;
  EXPECT_EQ(Glyph(*tm, Kanji(0), &r), 0);
  EXPECT_EQ(r, (Rect{0, 0, 24, 24}));
}

TEST(TextManagerAtlas, GlyphKeptAcrossTheRestartLosesItsEntryWhenItsCellIsReused) {
  FakeText text;
  auto tm = text.MakeManager(/*refused=*/{kAtlasFormatA4R4G4B4});
  CellChecker checker(text.fonts);
  for (int i = 0; i < 42 * 42; ++i) ASSERT_EQ(Glyph(*tm, Kanji(i)), 0);
  // This call only delivers the restart report. It takes no cell, or the 1763 glyphs of the refill
  // below would already reach the last one.
  ASSERT_EQ(Glyph(*tm, Kanji(5000)), 1);
  // The last glyph is still found in its cell of the last row, without rendering again.
  const int64_t renders = text.fonts->RenderCount();
  // Index 1763 is column 41 of row 41, and 41 * 24 = 984 in both directions.
  const char16_t last = Kanji(42 * 42 - 1);
  Rect r;
  ASSERT_EQ(Glyph(*tm, last, &r), 0);
  EXPECT_EQ(r, (Rect{984, 984, 24, 24}));
  EXPECT_EQ(text.fonts->RenderCount(), renders);
  // Refill the atlas up to just before that cell: the entry still holds.
  for (int i = 0; i < 42 * 42 - 1; ++i) ASSERT_EQ(Glyph(*tm, Kanji(2000 + i)), 0) << i;
  ASSERT_EQ(Glyph(*tm, last, &r), 0);
  EXPECT_EQ(r, (Rect{984, 984, 24, 24}));
  // The refill uses indices from 2000 on, none drawn before, so each costs one render; finding the
  // last glyph again costs none.
  EXPECT_EQ(text.fonts->RenderCount(), renders + 42 * 42 - 1);
  // The next glyph takes the cell: the old entry goes, and the atlas restarts after it.
  ASSERT_EQ(Glyph(*tm, Kanji(9000), &r), 0);
  EXPECT_EQ(r, (Rect{984, 984, 24, 24}));
  ASSERT_EQ(Glyph(*tm, Kanji(9001)), 1);
  ASSERT_EQ(Glyph(*tm, last, &r), 0);
  EXPECT_EQ(r, (Rect{0, 0, 24, 24}));
  // 1763 renders for the refill, one for glyph 9000 and one for the last glyph drawn anew make
  // 1765. Glyph 9001 got the restart report and was not rendered.
  EXPECT_EQ(text.fonts->RenderCount(), renders + 42 * 42 + 1);
  // Each surviving entry must still match the pixels of its cell; an entry left behind on a reused
  // cell would show another glyph's picture.
  for (const auto& e : tm->CacheEntries()) ASSERT_EQ(checker.Check(*tm, e, 400, kRenderPlain, {}), "");
}

TEST(TextManagerAtlas, LargerSizeMidRowRaisesTheRowHeight) {
  FakeText text;
  auto tm = text.MakeManager();
  for (int i = 0; i < 5; ++i) ASSERT_EQ(Glyph(*tm, Kanji(i)), 0);
  // A size change keeps the cursor and the row: five cells of 24 end at x = 120, and the first
  // cell of 40 goes there. The row must grow to 40, or the next row would start at y = 24 and cut
  // into the taller cells.
  ASSERT_EQ(tm->SetFontSize(40), 0);
  EXPECT_EQ(tm->RowHeight(), 40);
  EXPECT_EQ(tm->CellWidth(), 40);
  Rect r;
  ASSERT_EQ(Glyph(*tm, Kanji(100), &r), 0);
  EXPECT_EQ(r, (Rect{120, 0, 40, 40}));
  // Cells of 40 fill the row from 160 on: 160 + 40 k; the row ends when x + 40 >= 1024.
  for (int i = 1; i < 22; ++i) ASSERT_EQ(Glyph(*tm, Kanji(100 + i)), 0);
  // The 22 large cells start at 120, 160 and so on up to 960. The cursor would then stand at 1000,
  // and 1000 + 40 >= 1024 ends the row.
  EXPECT_EQ(tm->CursorY(), 40);
  EXPECT_EQ(tm->CursorX(), 0);
}

TEST(TextManagerAtlas, CellThatNoLongerFitsRestartsTheAtlasBeforeRendering) {
  FakeText text;
  auto tm = text.MakeManager({kAtlasFormatA4R4G4B4});
  CellChecker checker(text.fonts);
  for (int i = 0; i < 41 * 42; ++i) ASSERT_EQ(Glyph(*tm, Kanji(i)), 0);
  // 41 full rows of 24 leave the cursor at the start of the last row, which a 24 cell still fits
  // and a 40 cell does not.
  ASSERT_EQ(tm->CursorY(), 984);
  ASSERT_EQ(tm->SetFontSize(40), 0);  // 984 + 40 reaches the bottom
  Rect r;
  ASSERT_EQ(Glyph(*tm, u'大', &r), 0);
  EXPECT_EQ(r, (Rect{0, 0, 40, 40}));
  // Unlike the restart after a filled last cell, which keeps old entries until their cells are
  // reused, this one drops them all; only the new glyph is left.
  ASSERT_EQ(tm->CacheEntries().size(), 1u);
  EXPECT_EQ(checker.Check(*tm, tm->CacheEntries()[0], 400, kRenderPlain, {}), "");
  // The glyphs laid out before point at cells that are being reused: the caller hears of it.
  EXPECT_EQ(Glyph(*tm, u'小'), 1);
}

TEST(TextManagerCache, EachGlyphIsRenderedOncePerFaceAndSize) {
  FakeText text;
  auto tm = text.MakeManager();
  const int64_t before = text.fonts->RenderCount();
  Rect a, b, c;
  ASSERT_EQ(Glyph(*tm, u'字', &a), 0);
  ASSERT_EQ(Glyph(*tm, u'字', &b), 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(text.fonts->RenderCount(), before + 1);
  // Another face (cache kept) has its own cell; back in the first face the first cell is found.
  ASSERT_EQ(tm->SetFontByName(u"FakeMincho"), 0);
  ASSERT_EQ(Glyph(*tm, u'字', &c), 0);
  EXPECT_NE(c, a);
  // The first entry was made while the font was named SimHei, yet it is found under FakeGothic:
  // entries go by the face that draws, not by the name asked for.
  ASSERT_EQ(tm->SetFontByIndex(FindFontFace(u"FakeGothic")), 0);
  ASSERT_EQ(Glyph(*tm, u'字', &c), 0);
  EXPECT_EQ(c, a);
  EXPECT_EQ(text.fonts->RenderCount(), before + 2);
  // A size that is not the font's height never finds the entry (it records the font height).
  int32_t x, y, w, h;
  // The size argument does not scale the glyph: it is drawn at the font's 24 into a new cell. A
  // caller must therefore call SetFontSize before asking for another size.
  ASSERT_EQ(tm->GetGlyph(u'字', 30, &x, &y, &w, &h), 0);
  EXPECT_EQ(h, 24);
  EXPECT_NE((Rect{x, y, w, h}), a);
  EXPECT_EQ(text.fonts->RenderCount(), before + 3);
}

TEST(TextManagerCache, FontChangesAndTheirResults) {
  FakeText text;
  auto tm = text.MakeManager();
  ASSERT_EQ(Glyph(*tm, u'字'), 0);
  ASSERT_EQ(Glyph(*tm, u'漢'), 0);
  // The same font again, or a face that is not installed: 1, and nothing changes.
  EXPECT_EQ(tm->SetFont(u"SimHei", 24, 0, 400), 1);
  EXPECT_EQ(tm->SetFontByName(u"NotInstalled"), 1);
  EXPECT_EQ(tm->SetFontByIndex(7), 1);
  EXPECT_EQ(tm->SetFontSize(24), 1);
  EXPECT_EQ(tm->CacheEntries().size(), 2u);
  // Two cells of 24 put the cursor at 48, so none of the refused changes moved it.
  EXPECT_EQ(tm->CursorX(), 48);
  // A new weight or a whole new font empties the cache and starts at (0, 0), with no restart
  // reported.
  EXPECT_EQ(tm->RecreateFont(600), 0);
  EXPECT_EQ(tm->Font().Weight(), 600);
  // The heavier weight makes the cell wider than the height of 24, so cells are not always square.
  EXPECT_EQ(tm->CellWidth(), 25);
  EXPECT_TRUE(tm->CacheEntries().empty());
  EXPECT_EQ(tm->CursorX(), 0);
  // Puts an entry back, so that the SetFont below has something to empty.
  ASSERT_EQ(Glyph(*tm, u'字'), 0);
  EXPECT_EQ(tm->SetFont(u"FakeMincho", 16, 0, 400), 0);
  EXPECT_TRUE(tm->CacheEntries().empty());
  EXPECT_FALSE(tm->AtlasWasReset());
  EXPECT_EQ(tm->FontSize(), 16);
}

TEST(TextManagerCache, TextStyleChangesTheGlyphsAndEmptiesTheCache) {
  FakeText text;
  auto tm = text.MakeManager({kAtlasFormatA4R4G4B4});
  CellChecker checker(text.fonts);
  ASSERT_EQ(Glyph(*tm, u'字'), 0);
  tm->SetTextStyle(kTextStylePlain);  // no change
  EXPECT_EQ(tm->CacheEntries().size(), 1u);
  tm->SetTextStyle(kTextStyleOutline);
  EXPECT_EQ(tm->Font().RenderMode(), kRenderOutline);
  EXPECT_TRUE(tm->CacheEntries().empty());
  EXPECT_EQ(tm->CursorX(), 0);
  ASSERT_EQ(Glyph(*tm, u'字'), 0);
  EXPECT_EQ(checker.Check(*tm, tm->CacheEntries()[0], 400, kRenderOutline, {}), "");
  tm->SetTextStyle(kTextStyleShadow);  // the renderer draws the shadow; glyphs are plain
  EXPECT_EQ(tm->Font().RenderMode(), kRenderPlain);
  EXPECT_EQ(tm->TextStyle(), kTextStyleShadow);
}

TEST(TextManagerRender, CellIsCopiedInTheAtlasFormatAndOnlyItIsUploaded) {
  for (int32_t format : {kAtlasFormatA4R4G4B4, kAtlasFormatA8R8G8B8}) {
    FakeText text;
    // Refusing A4R4G4B4 is the way to get an A8R8G8B8 atlas, as the format is not a parameter of
    // the manager.
    auto tm = text.MakeManager(format == kAtlasFormatA8R8G8B8 ? std::vector<int32_t>{kAtlasFormatA4R4G4B4}
                                                              : std::vector<int32_t>{});
    CellChecker checker(text.fonts);
    auto& atlas = FakeText::Atlas(*tm);
    ASSERT_EQ(atlas.Format(), format);
    ASSERT_EQ(Glyph(*tm, u'あ'), 0);
    Rect r;
    ASSERT_EQ(Glyph(*tm, u'い', &r), 0);
    ASSERT_EQ(atlas.UploadLog().size(), 2u);
    // The rectangle is left, top, right, bottom: the second cell starts at x = 24 and ends before
    // 48.
    EXPECT_EQ(atlas.UploadLog()[1], (AtlasRect{24, 0, 48, 24}));
    for (const auto& e : tm->CacheEntries()) EXPECT_EQ(checker.Check(*tm, e, 400, kRenderPlain, {}), "");
    // Uploading cell by cell must still leave the whole texture equal to the memory copy.
    EXPECT_EQ(atlas.Uploaded(), atlas.Bits());
    // A4R4G4B4 keeps the high nibble of each channel: A in bits 12-15, then R, G, B.
    if (format == kAtlasFormatA4R4G4B4) {
      std::shared_ptr<CMojiData> moji;
      CFont font(text.fonts);
      // A separate CFont on the face behind SimHei gives the expected pixel without going through
      // the atlas.
      ASSERT_EQ(font.SetFont(u"FakeGothic", 24, 0, 400), 0);
      ASSERT_EQ(font.GetMoji(u'い', moji), 0);
      const uint32_t p = moji->At(5, 5);
      // Pixel (5, 5) of the second cell is at x = 29 of row 5, with two bytes a pixel, low byte
      // first.
      const size_t at = static_cast<size_t>(5) * atlas.Pitch() + static_cast<size_t>(24 + 5) * 2;
      const uint32_t v = atlas.Bits()[at] | atlas.Bits()[at + 1] << 8;
      // For example 0xFFC08040 becomes 0xFC84.
      EXPECT_EQ(v, (p >> 28) << 12 | (p >> 20 & 15) << 8 | (p >> 12 & 15) << 4 | (p >> 4 & 15));
    }
  }
}

TEST(TextManagerRender, GlyphTheFontCannotDrawGetsABlankCellNotAnOldOne) {
  FakeFontConfig config;
  config.Failing = {u'×'};
  FakeText text(config);
  auto tm = text.MakeManager({kAtlasFormatA4R4G4B4});
  CellChecker checker(text.fonts);
  LogCapture log;
  ASSERT_EQ(Glyph(*tm, u'あ'), 0);
  // A new font starts the atlas over at (0, 0), where "あ" still is.
  ASSERT_EQ(tm->SetFont(u"FakeMincho", 24, 0, 400), 0);
  Rect r;
  // The failure reaches the log but not the caller: the result is 0 and the blank cell is cached
  // like any other.
  EXPECT_EQ(Glyph(*tm, u'×', &r), 0);
  EXPECT_EQ(r, (Rect{0, 0, 24, 24}));
  ASSERT_EQ(tm->CacheEntries().size(), 1u);
  // The failing characters are passed on so that the checker expects an empty cell for them.
  EXPECT_EQ(checker.Check(*tm, tm->CacheEntries()[0], 400, kRenderPlain, config.Failing), "");
  EXPECT_TRUE(log.Contains(u"CFont::GetMoji() >> GetGlyphOutlineで失敗"));
}

TEST(TextManagerRender, FailedLockOrUploadIsNotCached) {
  struct Case {
    bool lock, unlock, upload;
    int32_t result;
  } cases[] = {{true, false, false, 4}, {false, true, false, 4}, {false, false, true, 5}};
  for (const auto& c : cases) {
    FakeText text;
    auto tm = text.MakeManager();
    auto& atlas = FakeText::Atlas(*tm);
    atlas.FailLock = c.lock;
    atlas.FailUnlock = c.unlock;
    atlas.FailUpload = c.upload;
    // Lock and unlock failures share result 4 and a failed upload gives 5; GetGlyph hands the same
    // code on.
    EXPECT_EQ(tm->RenderGlyph(u'あ', 0, 0), c.result);
    Rect r;
    EXPECT_EQ(Glyph(*tm, u'あ', &r), c.result);
    EXPECT_EQ(r, (Rect{0, 0, 0, 0}));
    EXPECT_TRUE(tm->CacheEntries().empty());
    atlas.FailLock = atlas.FailUnlock = atlas.FailUpload = false;
    // With no entry left from the failure, the same character is rendered again and now succeeds.
    EXPECT_EQ(Glyph(*tm, u'あ'), 0);
    EXPECT_EQ(tm->CacheEntries().size(), 1u);
  }
}

TEST(TextManagerRender, CellOutsideTheAtlasIsNotDrawn) {
  FakeText text;
  auto tm = text.MakeManager();
  EXPECT_EQ(tm->RenderGlyph(u'あ', 1000, 0), 1);  // 1000 + 24 >= 1024
  EXPECT_EQ(tm->RenderGlyph(u'あ', 0, 1000), 1);
  EXPECT_EQ(tm->RenderGlyph(u'あ', -1, 0), 1);
  // 999 is the largest position allowed for a cell of 24, since 999 + 24 = 1023 stays below 1024.
  EXPECT_EQ(tm->RenderGlyph(u'あ', 999, 999), 0);
  // One upload for four calls: the refused ones touched nothing.
  EXPECT_EQ(FakeText::Atlas(*tm).UploadLog().size(), 1u);
}

TEST(TextManager, TextWidthCountsCharactersBelowU00FFAsHalf) {
  FakeText text;
  auto tm = text.MakeManager();
  struct Case {
    std::u16string text;
    int32_t width;
  } cases[] = {{u"", 0},           {u"abc", 36},       {u"あい", 48},     {u"a\u00FE", 24},
               {u"\u00FF", 24},    {u"名前AB", 72},     {std::u16string(u"ab\0cd", 5), 24}};
  // At height 24 a narrow character counts 12 and others 24, so "名前AB" is 48 + 24 = 72. U+00FE is
  // still narrow, U+00FF is not. Counting stops at a NUL, so only "ab" is measured in the last
  // case.
  for (const auto& c : cases) EXPECT_EQ(tm->GetTextWidth(c.text), c.width);
  ASSERT_EQ(tm->SetFontSize(16), 0);
  EXPECT_EQ(tm->GetTextWidth(u"aあ"), 24);
}

TEST(TextManager, ResetCacheDropsTheAtlas) {
  FakeText text;
  auto tm = text.MakeManager();
  ASSERT_EQ(Glyph(*tm, u'あ'), 0);
  tm->SetTextStyle(kTextStyleOutline);
  tm->ResetCache();
  EXPECT_FALSE(tm->GetAtlasSurface());
  EXPECT_TRUE(tm->CacheEntries().empty());
  EXPECT_EQ(tm->TextStyle(), 0);
  EXPECT_EQ(tm->CellWidth(), 0);
  Rect r;
  // After the reset a glyph request fails as it does without a font, and does not bring the atlas
  // back.
  EXPECT_EQ(Glyph(*tm, u'あ', &r), 2);
  EXPECT_EQ(tm->GetAtlas(), nullptr);
}

}  // namespace
}  // namespace velmora
