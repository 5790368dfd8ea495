// The installed fonts through the project's fontconfig file: IPAGothic (dual pitch) and
// IPAPGothic (proportional) only.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "platform/font.h"

namespace velmora {
namespace {

// These tests check the font system against real installed faces: which faces are listed, how a
// missing name resolves, and what metrics and glyph bitmaps a created face gives. One font system
// is made for the whole suite and shared by the tests, which create their own faces from it. Faces
// are judged by relations such as ink sums and cell bounds, not by exact pixels.
class InstalledFonts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fonts_ = CreateFontSystem(); }
  static void TearDownTestSuite() { fonts_.reset(); }
  static std::shared_ptr<IFontSystem> fonts_;

  // Sums the coverage levels, so a fully covered pixel adds 255 and a bitmap without pixels gives
  // 0.
  static int64_t Ink(const GlyphBitmap& g) {
    return std::accumulate(g.Levels.begin(), g.Levels.end(), int64_t{0});
  }
};
std::shared_ptr<IFontSystem> InstalledFonts::fonts_;

TEST_F(InstalledFonts, ListHoldsOnlyTheDualPitchJapaneseFace) {
  EXPECT_EQ(fonts_->ListFaces(), std::vector<std::u16string>{u"IPAGothic"});
}

TEST_F(InstalledFonts, ResolvesMissingFacesToTheBestListedOne) {
  EXPECT_EQ(fonts_->ResolveFace(u"SimHei"), u"IPAGothic");
  EXPECT_EQ(fonts_->ResolveFace(u"NoSuchFamily"), u"IPAGothic");
  EXPECT_EQ(fonts_->ResolveFace(u"IPAGothic"), u"IPAGothic");
}

TEST_F(InstalledFonts, CellHeightIsTheHeightAskedFor) {
  for (int32_t h : {8, 12, 16, 24, 40, 100}) {
    auto face = fonts_->CreateFace(u"IPAGothic", h, 0, 400);
    ASSERT_TRUE(face) << h;
    const FontMetrics m = face->Metrics();
    EXPECT_EQ(m.Height, h);
    // The baseline lies in the cell's upper part; the widest advance is about the em.
    EXPECT_GT(m.Ascent, h / 2) << h;
    // For a height of 8 these bounds allow an ascent of 5 to 7 and a widest advance of 6 to 8.
    EXPECT_LT(m.Ascent, h) << h;
    EXPECT_GE(m.MaxCharWidth, h * 8 / 10) << h;
    EXPECT_LE(m.MaxCharWidth, h) << h;
  }
}

TEST_F(InstalledFonts, KanjiHasInkInsideTheCellAndSpacesAreBlank) {
  auto face = fonts_->CreateFace(u"IPAGothic", 24, 0, 400);
  ASSERT_TRUE(face);
  const FontMetrics m = face->Metrics();
  // Building a string from the literal keeps its terminating null out of the loop.
  for (char16_t c : std::u16string(u"漢字あア永")) {
    GlyphBitmap g;
    ASSERT_EQ(face->RenderGlyph(c, g), 0);
    EXPECT_GT(g.Width, 10);
    EXPECT_GT(g.Height, 10);
    EXPECT_EQ(g.MaxLevel, 255);
    // The ink must equal at least twenty fully covered pixels, more than 5100 in levels.
    EXPECT_GT(Ink(g), 255 * 20);
    // The black box sits inside the cell: from the baseline up by at most the ascent.
    EXPECT_GE(g.OriginX, 0);
    EXPECT_LE(g.OriginX + g.Width, m.MaxCharWidth + 1);
    EXPECT_LE(g.OriginY, m.Ascent + 1);
    // This reduces to Height >= OriginY: the box reaches down to the baseline or below it.
    EXPECT_GE(m.Ascent - g.OriginY + g.Height, m.Ascent);
  }
  for (char16_t c : std::u16string(u" \u3000")) {
    GlyphBitmap g;
    ASSERT_EQ(face->RenderGlyph(c, g), 0);
    EXPECT_TRUE(g.Width == 0 || g.Height == 0);
  }
}

TEST_F(InstalledFonts, BoldWithoutABoldFaceIsEmboldened) {
  auto regular = fonts_->CreateFace(u"IPAGothic", 24, 0, 400);
  auto bold = fonts_->CreateFace(u"IPAGothic", 24, 0, 600);
  ASSERT_TRUE(regular && bold);
  GlyphBitmap r, b;
  ASSERT_EQ(regular->RenderGlyph(u'漢', r), 0);
  ASSERT_EQ(bold->RenderGlyph(u'漢', b), 0);
  // More than a tenth of extra ink is required, so a bold face that merely repeats the regular
  // outline fails.
  EXPECT_GT(Ink(b), Ink(r) * 11 / 10);
  EXPECT_GT(bold->Metrics().MaxCharWidth, regular->Metrics().MaxCharWidth);
  EXPECT_EQ(bold->Metrics().Height, 24);
}

TEST_F(InstalledFonts, WidthAsksForTheAverageCharacterWidth) {
  auto normal = fonts_->CreateFace(u"IPAGothic", 24, 0, 400);
  auto narrow = fonts_->CreateFace(u"IPAGothic", 24, 6, 400);  // half of the usual 11
  ASSERT_TRUE(normal && narrow);
  EXPECT_LT(narrow->Metrics().MaxCharWidth, normal->Metrics().MaxCharWidth * 2 / 3);
  EXPECT_EQ(narrow->Metrics().Height, 24);
}

TEST_F(InstalledFonts, FacesThatCannotBeMade) {
  // Unlike ResolveFace, CreateFace does not fall back to another family, so a caller has to
  // resolve an uncertain name first.
  EXPECT_FALSE(fonts_->CreateFace(u"NoSuchFamily", 24, 0, 400));
  EXPECT_FALSE(fonts_->CreateFace(u"IPAGothic", 0, 0, 400));
  EXPECT_FALSE(fonts_->CreateFace(u"IPAGothic", -24, 0, 400));
  EXPECT_FALSE(fonts_->CreateFace(u"IPAGothic", 100000, 0, 400));
}

TEST_F(InstalledFonts, FacesOutliveTheirService) {
  // A separate system is used because resetting the shared one would leave later tests with a null
  // pointer.
  auto fonts = CreateFontSystem();
  auto face = fonts->CreateFace(u"IPAGothic", 16, 0, 400);
  ASSERT_TRUE(face);
  fonts.reset();
  GlyphBitmap g;
  EXPECT_EQ(face->RenderGlyph(u'字', g), 0);
  EXPECT_GT(Ink(g), 0);
}

}  // namespace
}  // namespace velmora
