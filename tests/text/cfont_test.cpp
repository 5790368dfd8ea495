// The message font over the fake font service: face choice, cell geometry, grey levels and the
// two render modes.
#include "text/cfont.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "text_fixture.h"

namespace velmora {
namespace {

using test::FakeText;
using test::LogCapture;

uint8_t Alpha(uint32_t p) { return static_cast<uint8_t>(p >> 24); }

// A bitmap of w x h with every level given in rows (one string per row, '.' 0, digits 1-9 as
// that many tenths of MaxLevel 9, '#' 9).
GlyphBitmap Bitmap(std::vector<std::string> rows, int32_t originX, int32_t originY, int32_t maxLevel = 9) {
  GlyphBitmap g;
  g.Height = static_cast<int32_t>(rows.size());
  g.Width = static_cast<int32_t>(rows[0].size());
  g.Pitch = g.Width + 3;  // padded rows
  g.OriginX = originX;
  g.OriginY = originY;
  g.MaxLevel = maxLevel;
  g.Levels.assign(static_cast<size_t>(g.Pitch) * g.Height, 0);
  for (int32_t y = 0; y < g.Height; ++y)
    for (int32_t x = 0; x < g.Width; ++x) {
      const char c = rows[y][x];
      g.Levels[static_cast<size_t>(y) * g.Pitch + x] = c == '.' ? 0 : c == '#' ? 9 : static_cast<uint8_t>(c - '0');
    }
  return g;
}

TEST(FontFaceList, LeavesOutVerticalAndExcludedFaces) {
  FakeFontConfig config;
  config.Faces = {u"@FakeGothic", u"FakeGothic", u"HG正楷書体-PRO", u"HG丸ｺﾞｼｯｸM-PRO", u"HG丸ｺﾞｼｯｸM-PRO2", u"Zeta"};
  FakeText text(config);
  const std::vector<std::u16string> expected = {u"FakeGothic", u"HG丸ｺﾞｼｯｸM-PRO2", u"Zeta"};
  EXPECT_EQ(FontFaceList(), expected);
  struct Case {
    std::u16string name;
    int32_t index;
  } cases[] = {{u"FakeGothic", 0}, {u"Zeta", 2}, {u"zeta", -1}, {u"Zet", -1}, {u"Zeta ", -1}, {u"@FakeGothic", -1}, {u"", -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(FindFontFace(c.name), c.index);
    EXPECT_EQ(IsFontFaceAvailable(c.name), c.index >= 0);
  }
  EXPECT_EQ(GetFontFaceName(1), u"HG丸ｺﾞｼｯｸM-PRO2");
  EXPECT_EQ(GetFontFaceName(3), u"");
  EXPECT_EQ(GetFontFaceName(-1), u"");
}

TEST(FontFaceList, BuiltOnceByTheFirstFont) {
  FakeText text;
  text.fonts->Config().Faces = {u"Other"};
  CFont font(text.fonts);
  EXPECT_EQ(FontFaceList().size(), 2u);  // still the list of the first build
}

TEST(CFontSetFont, Results) {
  FakeFontConfig config;
  config.Faces = {u"FakeGothic", u"FakeMincho", u"Broken"};
  config.BrokenFaces = {u"Broken"};
  FakeText text(config);
  LogCapture log;
  CFont font(text.fonts);
  ASSERT_EQ(font.SetFont(u"FakeMincho", 24, 0, 400), 0);
  EXPECT_EQ(font.FaceName(), u"FakeMincho");
  EXPECT_EQ(font.FaceIndex(), 1);
  EXPECT_EQ(font.Height(), 24);
  EXPECT_EQ(font.MaxCharWidth(), 24);
  EXPECT_EQ(font.Weight(), 400);

  struct Case {
    std::u16string face;
    int32_t height, weight, result;
  } same[] = {
      {u"FakeMincho", 24, 400, 1},     // nothing new
      {u"NotInstalled", 24, 400, 1},   // not in the list: the font stays
      {u"fakemincho", 16, 400, 1},     // names are case-sensitive
  };
  for (const auto& c : same) {
    EXPECT_EQ(font.SetFont(c.face, c.height, 0, c.weight), c.result);
    EXPECT_EQ(font.FaceName(), u"FakeMincho");
    EXPECT_EQ(font.Height(), 24);
  }
  EXPECT_EQ(font.SetFont(u"FakeMincho", 24, 0, 600), 0);  // the weight alone is a change
  EXPECT_EQ(font.MaxCharWidth(), 25);
  EXPECT_TRUE(log.Lines().empty());

  EXPECT_EQ(font.SetFont(u"Broken", 24, 0, 400), 3);
  EXPECT_TRUE(log.Contains(u"CFont::SetFont() >> CreateFontで失敗"));
  EXPECT_EQ(font.Height(), 0);
  EXPECT_EQ(font.FaceIndex(), -1);
  std::shared_ptr<CMojiData> moji;
  EXPECT_EQ(font.GetMoji(u'あ', moji), 1);
  EXPECT_EQ(font.SetFont(u"FakeGothic", 16, 0, 400), 0);
  EXPECT_EQ(font.GetMoji(u'あ', moji), 0);
}

TEST(CFontSetFont, NoUsableMetrics) {
  FakeFontConfig config;
  config.HeightExtra = -30;  // the face claims a cell of no height
  FakeText text(config);
  LogCapture log;
  CFont font(text.fonts);
  EXPECT_EQ(font.SetFont(u"FakeGothic", 24, 0, 400), 4);
  EXPECT_TRUE(log.Contains(u"CFont::SetFont() >> GetOutlineTextMetricsで失敗"));
  EXPECT_EQ(font.Height(), 0);
}

TEST(CFontSetFont, DefaultFaceIsDrawnByTheBestMatchUnderItsOwnName) {
  FakeText text;
  CFont font(text.fonts);
  ASSERT_EQ(font.SetFont(kDefaultFaceName, 24, 0, 400), 0);
  EXPECT_EQ(font.FaceName(), u"SimHei");
  EXPECT_EQ(font.FaceIndex(), FindFontFace(u"FakeGothic"));
  EXPECT_EQ(font.SetFont(u"SimHei", 24, 0, 400), 1);
  // Its glyphs are the stand-in's.
  CFont other(text.fonts);
  ASSERT_EQ(other.SetFont(u"FakeGothic", 24, 0, 400), 0);
  std::shared_ptr<CMojiData> a, b;
  ASSERT_EQ(font.GetMoji(u'字', a), 0);
  ASSERT_EQ(other.GetMoji(u'字', b), 0);
  EXPECT_EQ(a->Pixels, b->Pixels);
  // With no stand-in the default face is not installed like any other.
  text.fonts->Config().Substitutes.clear();
  CFont none(text.fonts);
  EXPECT_EQ(none.SetFont(u"SimHei", 24, 0, 400), 1);
}

TEST(CFontGetMoji, SpacesAndBlankGlyphsGiveAnEmptyFullCell) {
  FakeText text;
  CFont font(text.fonts);
  ASSERT_EQ(font.SetFont(u"FakeGothic", 20, 0, 400), 0);
  for (char16_t c : {u' ', u'\u3000', u'\u00A0'}) {
    std::shared_ptr<CMojiData> moji;
    ASSERT_EQ(font.GetMoji(c, moji), 0) << static_cast<int>(c);
    EXPECT_EQ(moji->Width, 20);
    EXPECT_EQ(moji->Height, 20);
    EXPECT_EQ(moji->Size, 20 * 20 * 4);
    EXPECT_EQ(moji->Pitch, 80);
    EXPECT_EQ(std::count_if(moji->Pixels.begin(), moji->Pixels.end(), [](uint32_t p) { return Alpha(p) == 0; }), 400);
  }
}

TEST(CFontGetMoji, FailingGlyphAndNoFont) {
  FakeFontConfig config;
  config.Failing = {u'×'};
  FakeText text(config);
  LogCapture log;
  CFont font(text.fonts);
  std::shared_ptr<CMojiData> moji;
  EXPECT_EQ(font.GetMoji(u'あ', moji), 1);
  ASSERT_EQ(font.SetFont(u"FakeGothic", 24, 0, 400), 0);
  EXPECT_EQ(font.GetMoji(u'×', moji), 2);
  EXPECT_TRUE(log.Contains(u"CFont::GetMoji() >> GetGlyphOutlineで失敗"));
}

struct PlacementCase {
  const char* name;
  GlyphBitmap glyph;
  int32_t heightExtra;
  // Expected alpha of every cell pixel of a 10 x 10 cell (ascent 8), one string per row.
  std::vector<std::string> cell;
};
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class CFontPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(CFontPlacement, GlyphLandsAtTheAscentMinusItsOrigin) {
  const PlacementCase& c = GetParam();
  FakeFontConfig config;
  config.Custom[u'g'] = c.glyph;
  config.HeightExtra = c.heightExtra;
  FakeText text(config);
  CFont font(text.fonts);
  ASSERT_EQ(font.SetFont(u"FakeGothic", 10, 0, 400), 0);
  ASSERT_EQ(font.Ascent(), 8);
  std::shared_ptr<CMojiData> moji;
  ASSERT_EQ(font.GetMoji(u'g', moji), 0);
  ASSERT_EQ(moji->Width, 10);
  ASSERT_EQ(moji->Height, 10);
  for (int32_t y = 0; y < 10; ++y) {
    std::string row;
    for (int32_t x = 0; x < 10; ++x) {
      const uint32_t p = moji->At(x, y);
      EXPECT_EQ(p & 0x00FFFFFFu, 0x00FFFFFFu);  // plain mode: white, coverage as alpha
      row += Alpha(p) == 0 ? '.' : Alpha(p) == 255 ? '#' : '+';
    }
    EXPECT_EQ(row, c.cell[y]) << c.name << " row " << y;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CFontPlacement,
    ::testing::Values(
        // A 2 x 2 box whose top is 3 above the baseline and left edge 4 right of the pen.
        PlacementCase{"origin", Bitmap({"##", "##"}, 4, 3), 0,
                      {"..........", "..........", "..........", "..........", "..........", "....##....",
                       "....##....", "..........", "..........", ".........."}},
        // Reaching above the cell and left of it: moved in, not cut.
        PlacementCase{"moved in", Bitmap({"#.", ".#"}, -3, 12), 0,
                      {"#.........", ".#........", "..........", "..........", "..........", "..........",
                       "..........", "..........", "..........", ".........."}},
        // Past the right edge and the bottom: dropped.
        PlacementCase{"clipped", Bitmap({"###", "###", "###", "###"}, 8, -1), 0,
                      {"..........", "..........", "..........", "..........", "..........", "..........",
                       "..........", "..........", "..........", "........##"}},
        // A face whose own cell is shorter than the asked height still fills the asked cell.
        PlacementCase{"short face", Bitmap({"#", "#", "#", "#", "#", "#", "#", "#", "#", "#"}, 0, 8), -4,
                      {"#.........", "#.........", "#.........", "#.........", "#.........", "#.........",
                       "#.........", "#.........", "#.........", "#........."}},
        // A face whose cell is taller: the glyph is cut at the asked height.
        PlacementCase{"tall face", Bitmap({"#", "#", "#", "#", "#", "#", "#", "#", "#", "#", "#", "#", "#", "#"}, 9, 0),
                      6,
                      {"..........", "..........", "..........", "..........", "..........", "..........",
                       "..........", "..........", ".........#", ".........#"}}),
    [](const auto& info) {
      std::string n = info.param.name;
      std::replace(n.begin(), n.end(), ' ', '_');
      return n;
    });

TEST(CFontGetMoji, GreyLevelsScaleToFullRange) {
  struct Case {
    int32_t maxLevel;
    uint8_t level;
    uint8_t alpha;
  } cases[] = {
      {64, 64, 255}, {64, 32, 128}, {64, 1, 4},     // 65 levels: x 4, capped
      {16, 16, 255}, {16, 3, 48},                   // 17 levels: x 16
      {4, 4, 255},   {4, 1, 64},                    // 5 levels: x 64
      {1, 1, 255},                                  // one bit
      {255, 200, 200}, {255, 255, 255},             // already full range
      {100, 50, 127}, {64, 200, 255},               // other ranges in proportion; excess capped
  };
  for (const auto& c : cases) {
    GlyphBitmap g;
    g.Width = g.Height = g.Pitch = 1;
    g.OriginX = 0;
    g.OriginY = 8;
    g.MaxLevel = c.maxLevel;
    g.Levels = {c.level};
    FakeFontConfig config;
    config.Custom[u'g'] = g;
    FakeText text(config);
    CFont font(text.fonts);
    ASSERT_EQ(font.SetFont(u"FakeGothic", 10, 0, 400), 0);
    std::shared_ptr<CMojiData> moji;
    ASSERT_EQ(font.GetMoji(u'g', moji), 0);
    EXPECT_EQ(Alpha(moji->At(0, 0)), c.alpha) << c.maxLevel << " " << int(c.level);
  }
}

TEST(CFontGetMoji, OutlineModeDrawsABlackEdgeAroundOpaqueGreyStrokes) {
  // A horizontal stroke one pixel high, two levels, at row 4 from column 2 to 5.
  FakeFontConfig config;
  config.Custom[u'g'] = Bitmap({"9449"}, 2, 4, 9);  // levels x 28 (255 / 9 in proportion)
  FakeText text(config);
  CFont font(text.fonts);
  ASSERT_EQ(font.SetFont(u"FakeGothic", 10, 0, 400), 0);
  font.SetRenderMode(kRenderOutline);
  std::shared_ptr<CMojiData> moji;
  ASSERT_EQ(font.GetMoji(u'g', moji), 0);
  const uint32_t full = 255, light = 4 * 255 / 9;
  // The stroke: opaque, grey as its level.
  EXPECT_EQ(moji->At(2, 4), 0xFF000000u | full << 16 | full << 8 | full);
  EXPECT_EQ(moji->At(3, 4), 0xFF000000u | light << 16 | light << 8 | light);
  // Directly above and below: black with the neighbour's level as alpha.
  EXPECT_EQ(moji->At(2, 3), full << 24);
  EXPECT_EQ(moji->At(3, 5), light << 24);
  // Left and right ends.
  EXPECT_EQ(moji->At(1, 4), full << 24);
  EXPECT_EQ(moji->At(6, 4), full << 24);
  // Diagonals and anything further away stay clear.
  EXPECT_EQ(moji->At(1, 3), 0u);
  EXPECT_EQ(moji->At(2, 2), 0u);
  EXPECT_EQ(moji->At(7, 4), 0u);

  // A clear pixel between two levels takes the bitwise OR of them.
  FakeFontConfig gap;
  gap.Custom[u'g'] = Bitmap({"#.#"}, 0, 8, 255);
  gap.Custom[u'g'].Levels = {0x30, 0, 0x0C, 0, 0, 0};
  FakeText text2(gap);
  CFont font2(text2.fonts);
  ASSERT_EQ(font2.SetFont(u"FakeGothic", 10, 0, 400), 0);
  font2.SetRenderMode(kRenderOutline);
  ASSERT_EQ(font2.GetMoji(u'g', moji), 0);
  EXPECT_EQ(moji->At(1, 0), 0x3Cu << 24);

  // Any other mode gives an empty glyph.
  font2.SetRenderMode(1);
  ASSERT_EQ(font2.GetMoji(u'g', moji), 0);
  EXPECT_EQ(std::count(moji->Pixels.begin(), moji->Pixels.end(), 0u), 100);
}

}  // namespace
}  // namespace velmora
