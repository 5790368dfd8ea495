// The plain message box's picture, drawn with the installed Japanese face (the project's font
// configuration: IPAGothic): the start-up question's lines set glyph by glyph from the face, the
// box as wide as its widest line, long lines broken, and the buttons below the text.
#include "platform/plain_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace velmora {
namespace {

constexpr char16_t kSoundQuestion[] =
    u"DirectSoundの初期化に失敗しました。\n現在の環境ではサウンドは再生されません\nこのまま続けますか？";

class PlainBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fonts_ = CreateFontSystem();
    ASSERT_TRUE(fonts_);
    face_ = fonts_->CreateFace(u"IPAGothic", 16, 0, 400);
    ASSERT_TRUE(face_);
  }
  // `c`'s glyph, set with its pen at (pen_x, top), stands in the picture: each of its pixels is at
  // least as dark as its coverage makes black ink on the box's grey (a neighbour's ink may only
  // darken it further), over a glyph with some strong coverage.
  ::testing::AssertionResult GlyphAt(const PlainBoxPicture& p, char16_t c, int32_t pen_x, int32_t top) {
    GlyphBitmap g;
    if (face_->RenderGlyph(c, g) != 0 || g.Width == 0) return ::testing::AssertionFailure() << "no glyph";
    const int32_t left = pen_x + g.OriginX;
    const int32_t gtop = top + face_->Metrics().Ascent - g.OriginY;
    if (left < 0 || gtop < 0 || left + g.Width > p.Width || gtop + g.Height > p.Height)
      return ::testing::AssertionFailure() << "the glyph would lie outside the picture";
    int32_t strong = 0;
    for (int32_t row = 0; row < g.Height; ++row) {
      for (int32_t col = 0; col < g.Width; ++col) {
        const uint32_t cover = g.Levels[static_cast<size_t>(row) * g.Pitch + col] * 255u / g.MaxLevel;
        const uint32_t grey = p.Pixels[static_cast<size_t>(gtop + row) * p.Width + left + col] & 0xFF;
        if (cover >= 128) ++strong;
        if (grey > (255 - cover) * 0xF0 / 255 + 2)
          return ::testing::AssertionFailure() << "too light at " << col << ", " << row << " of the glyph";
      }
    }
    if (strong < 4) return ::testing::AssertionFailure() << "the glyph has hardly any ink";
    return ::testing::AssertionSuccess();
  }

  std::shared_ptr<IFontSystem> fonts_;
  std::shared_ptr<IFontFace> face_;
};

TEST_F(PlainBoxTest, TheStartUpQuestionIsSetInTheJapaneseFace) {
  const PlainBoxPicture p = DrawPlainBox(*face_, kSoundQuestion, true, -1);
  const int32_t cell = face_->Metrics().MaxCharWidth;
  const int32_t line = face_->Metrics().Height + 4;
  ASSERT_EQ(p.Pixels.size(), static_cast<size_t>(p.Width) * p.Height);
  // The widest line: 11 half-width and 11 full-width cells; the second has 19 full-width ones.
  EXPECT_EQ(p.Text.Right - p.Text.Left, 19 * cell);
  EXPECT_EQ(p.Width, 19 * cell + 40);
  EXPECT_EQ(p.Text.Bottom - p.Text.Top, 3 * line);
  // Characters of each line, at their pens.
  const struct {
    char16_t c;
    int32_t half_cells, full_cells, line;
  } glyphs[] = {{u'D', 0, 0, 0}, {u'の', 11, 0, 0}, {u'初', 11, 1, 0}, {u'た', 11, 10, 0},
                {u'現', 0, 0, 1}, {u'ん', 0, 18, 1},  {u'続', 0, 4, 2},  {u'？', 0, 9, 2}};
  for (const auto& g : glyphs) {
    SCOPED_TRACE(static_cast<int>(g.c));
    EXPECT_TRUE(GlyphAt(p, g.c, p.Text.Left + g.half_cells * (cell / 2) + g.full_cells * cell, p.Text.Top + g.line * line));
  }
  // OK and キャンセル side by side under the text, inside the box.
  EXPECT_GE(p.Ok.Top, p.Text.Bottom);
  EXPECT_EQ(p.Cancel.Top, p.Ok.Top);
  EXPECT_GT(p.Cancel.Left, p.Ok.Right);
  EXPECT_LE(p.Cancel.Right, p.Width);
  EXPECT_LE(p.Ok.Bottom, p.Height);
}

TEST_F(PlainBoxTest, ButtonsAndLongLines) {
  // OK alone, centred.
  const PlainBoxPicture ok = DrawPlainBox(*face_, u"起動できません", false, -1);
  EXPECT_EQ(ok.Cancel, ScreenRect{});
  EXPECT_LE(std::abs(ok.Ok.Left + ok.Ok.Right - ok.Width), 1);
  // The lit button is drawn in another colour.
  const PlainBoxPicture lit = DrawPlainBox(*face_, u"起動できません", false, 0);
  const size_t inside = static_cast<size_t>(ok.Ok.Top + 2) * ok.Width + ok.Ok.Left + 2;
  EXPECT_NE(ok.Pixels[inside], lit.Pixels[inside]);
  // A line of 60 full-width characters breaks between them into lines no wider than 560.
  const PlainBoxPicture wide = DrawPlainBox(*face_, std::u16string(60, u'あ'), true, -1);
  const int32_t cell = face_->Metrics().MaxCharWidth;
  EXPECT_LE(wide.Text.Right - wide.Text.Left, 560);
  EXPECT_EQ(wide.Text.Bottom - wide.Text.Top, (60 * cell + 559) / 560 * (face_->Metrics().Height + 4));
}

// The box's answer over sequences of its events: a press answers only once let go, so nothing of
// it is left for the game's window, and only a press the box saw go down answers.
TEST(PlainBoxAnswer, APressAnswersWhenLetGo) {
  constexpr uint32_t kReturn = 40, kSpace = 44, kEscape = 41, kA = 4;
  constexpr PlainBoxKey kAccept = PlainBoxKey::Accept, kEsc = PlainBoxKey::Escape, kOther = PlainBoxKey::Other;
  // down: a key's press (repeat when `repeat`); up: its release; click: a button's press, release.
  struct Step {
    char what;  // 'd' key down, 'r' key repeat, 'u' key up, 'p' button down, 'l' button up, 'c' close
    uint32_t key;
    PlainBoxKey role;
    int32_t hit;
  };
  const struct {
    const char* name;
    bool with_cancel;
    std::vector<Step> steps;
    std::vector<int32_t> answers;  // after each step
  } cases[] = {
      {"Return: none while held and repeating, OK once let go", true,
       {{'d', kReturn, kAccept, 0}, {'r', kReturn, kAccept, 0}, {'r', kReturn, kAccept, 0}, {'u', kReturn, kAccept, 0}},
       {kBoxResultNone, kBoxResultNone, kBoxResultNone, kBoxResultOk}},
      {"Escape with Cancel: Cancel once let go", true,
       {{'d', kEscape, kEsc, 0}, {'u', kEscape, kEsc, 0}},
       {kBoxResultNone, kBoxResultCancel}},
      {"Escape on a box of OK alone: OK", false,
       {{'d', kEscape, kEsc, 0}, {'u', kEscape, kEsc, 0}},
       {kBoxResultNone, kBoxResultOk}},
      {"a key held from before the box: its repeat and release answer nothing", true,
       {{'r', kReturn, kAccept, 0}, {'u', kReturn, kAccept, 0}, {'d', kSpace, kAccept, 0}, {'u', kSpace, kAccept, 0}},
       {kBoxResultNone, kBoxResultNone, kBoxResultNone, kBoxResultOk}},
      {"the release of another key than the one down", true,
       {{'d', kReturn, kAccept, 0}, {'u', kSpace, kAccept, 0}, {'u', kReturn, kAccept, 0}},
       {kBoxResultNone, kBoxResultNone, kBoxResultOk}},
      {"other keys do nothing", true,
       {{'d', kA, kOther, 0}, {'u', kA, kOther, 0}},
       {kBoxResultNone, kBoxResultNone}},
      {"the last press counts: Return pressed, then Escape, Escape let go", true,
       {{'d', kReturn, kAccept, 0}, {'d', kEscape, kEsc, 0}, {'u', kReturn, kAccept, 0}, {'u', kEscape, kEsc, 0}},
       {kBoxResultNone, kBoxResultNone, kBoxResultNone, kBoxResultCancel}},
      {"a click on Cancel", true, {{'p', 0, kOther, 1}, {'l', 0, kOther, 1}}, {kBoxResultNone, kBoxResultCancel}},
      {"a click on OK", true, {{'p', 0, kOther, 0}, {'l', 0, kOther, 0}}, {kBoxResultNone, kBoxResultOk}},
      {"a press on OK let go off it, then a release on OK alone", true,
       {{'p', 0, kOther, 0}, {'l', 0, kOther, -1}, {'l', 0, kOther, 0}},
       {kBoxResultNone, kBoxResultNone, kBoxResultNone}},
      {"the window closed", true, {{'c', 0, kOther, 0}}, {kBoxResultCancel}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.steps.size(), c.answers.size());
    PlainBoxAnswer answer(c.with_cancel);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      switch (s.what) {
        case 'd': answer.KeyDown(s.key, s.role, false); break;
        case 'r': answer.KeyDown(s.key, s.role, true); break;
        case 'u': answer.KeyUp(s.key); break;
        case 'p': answer.ButtonDown(s.hit); break;
        case 'l': answer.ButtonUp(s.hit); break;
        case 'c': answer.Close(); break;
      }
      EXPECT_EQ(answer.Answer(), c.answers[i]) << "after step " << i;
    }
  }
}

}  // namespace
}  // namespace velmora
