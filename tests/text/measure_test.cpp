// The measure: the layout's rules in the message area without glyphs, and safe to run on the
// look-ahead thread while the main thread lays text out.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "layout_fixture.h"
#include "support/log_capture.h"

namespace velmora {
namespace {

using test::LayoutBed;
using test::Repeat;

struct MeasureCase {
  const char* name;
  std::u16string text;
  std::array<int32_t, 4> out;
  int32_t nvlMode = 0;
  int32_t textState = 0;
};
void PrintTo(const MeasureCase& c, std::ostream* os) { *os << c.name; }

class Measure : public ::testing::TestWithParam<MeasureCase> {};

TEST_P(Measure, Extent) {
  const MeasureCase& c = GetParam();
  MeasureEnv env;
  env.NvlMode = c.nvlMode;
  env.TextState = c.textState;
  int32_t out[4] = {};
  ASSERT_EQ(MeasureMessageText(env, out, c.text.c_str(), 0), 0);
  EXPECT_EQ((std::array<int32_t, 4>{out[0], out[1], out[2], out[3]}), c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Measure,
    ::testing::Values(
        MeasureCase{"one_line", u"あいう", {74, 444, 146, 480}},
        MeasureCase{"bars", u"あいうえ||お", {74, 444, 170, 516}},
        MeasureCase{"ends_with_a_break", u"あ||", {74, 444, 98, 480}},
        MeasureCase{"wrap_reaches_the_right_edge", Repeat(u'あ', 30), {74, 444, 722, 516}},
        MeasureCase{"wrap_before_a_word", Repeat(u'あ', 26) + u"あー", {74, 444, 722, 516}},
        MeasureCase{"full_screen_margin", Repeat(u'あ', 30), {74, 444, 696, 516}, 1},
        MeasureCase{"ruby_advances_by_the_wider_line", u"<ruby=ふりがなです>字</ruby>", {74, 444, 146, 480}},
        MeasureCase{"sizes_change_the_widths", u"<size=xlarge>あ</size>a", {74, 444, 126, 496}},
        MeasureCase{"stops_at_the_box_bottom", Repeat(u'あ', 200), {74, 444, 722, 660}},
        MeasureCase{"quote_indent", u"「" + Repeat(u'あ', 30), {74, 444, 722, 516}, 0, 1},
        MeasureCase{"empty", u"", {74, 444, 74, 480}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MeasureState, TouchesNeitherTheTextManagerNorTheLayoutState) {
  LayoutBed bed;
  TextLayoutState = MessageLayoutState{};
  TextLayoutState.HangingIndentActive = 1;
  TextLayoutState.TextEndPos = {5, 6};
  MeasureEnv env = MeasureEnvOf(*bed.tm);
  env.TextState = 1;
  int32_t out[4];
  ASSERT_EQ(MeasureMessageText(env, out, u"「<size=xlarge>あ<speed=fast>い", 0), 0);
  EXPECT_EQ(bed.tm->FontSize(), 24);
  EXPECT_EQ(TextLayoutState.HangingIndentActive, 1);
  EXPECT_EQ(TextLayoutState.TextEndPos, (TextPoint{5, 6}));
  EXPECT_EQ(bed.messageCount, 0);
}

// The measure against the layout of the same text in the same interpreter state: the measured
// height (final y - 444) equals the height the layout keeps for what it laid out. The layout keeps
// that height only in full-screen text mode (NvlTextHeight), so the reference runs with its
// bookkeeping on: for a window case without a continuation its wrapped lines start at the pen's
// x (74), as the window measure's do; for a full-screen case it is a continued layout from 74,
// whose wrapped lines start at 48, as the full-screen measure's do. Texts cut at the box's bottom
// and the empty text are left out: there the two report different things by definition (the
// measure counts the line the pen stands on, the page has no glyph there).
struct SameStateCase {
  const char* name;
  std::u16string text;
  int32_t nvlMode = 0;
  int32_t textState = 0;
  std::u16string name1 = u"";
  std::u16string name2 = u"";
  int32_t height = 0;  // what both give
};
void PrintTo(const SameStateCase& c, std::ostream* os) { *os << c.name; }

class MeasureMatchesLayout : public ::testing::TestWithParam<SameStateCase> {};

TEST_P(MeasureMatchesLayout, Height) {
  const SameStateCase& c = GetParam();
  char16_t name1[8] = {}, name2[8] = {};
  std::copy_n(c.name1.begin(), std::min<size_t>(c.name1.size(), 8), name1);
  std::copy_n(c.name2.begin(), std::min<size_t>(c.name2.size(), 8), name2);

  LayoutBed bed;
  bed.env.NvlMode = 1;
  bed.env.TextContinueOnce = c.nvlMode == 1;
  bed.env.TextState = c.textState;
  bed.env.EscapeName1 = name1;
  bed.env.EscapeName2 = name2;
  ASSERT_EQ(bed.Layout(c.text), 0);
  const int32_t laidOut = bed.state.NvlTextHeight;

  MeasureEnv env = MeasureEnvOf(*bed.tm);
  env.NvlMode = c.nvlMode;
  env.TextState = c.textState;
  env.EscapeName1 = name1;
  env.EscapeName2 = name2;
  int32_t out[4] = {};
  ASSERT_EQ(MeasureMessageText(env, out, c.text.c_str(), 0), 0);
  EXPECT_EQ(out[3] - out[1], laidOut);
  EXPECT_EQ(laidOut, c.height) << "the case no longer shows what it was written for";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MeasureMatchesLayout,
    ::testing::Values(
        SameStateCase{"one_line", u"あいう", 0, 0, u"", u"", 36},
        SameStateCase{"exactly_one_line_in_the_window", Repeat(u'あ', 27), 0, 0, u"", u"", 36},
        // 27 characters pass the full-screen measure's right edge (48 + 648) on the first line.
        SameStateCase{"full_screen_27_characters", Repeat(u'あ', 27), 1, 0, u"", u"", 72},
        SameStateCase{"full_screen_bars", u"あいう||えお", 1, 0, u"", u"", 72},
        SameStateCase{"full_screen_quote_after_a_name", u"「" + Repeat(u'あ', 50) + u"」", 1, 1, u"", u"", 72},
        // The name fills the first line up to its edge only once it is expanded.
        SameStateCase{"starts_with_escape_name_1", u"\\1" + Repeat(u'あ', 25), 0, 0, u"アイウ", u"", 72},
        SameStateCase{"escape_name_2_and_space", Repeat(u'あ', 24) + u"\\2\\s", 0, 0, u"", u"カエデ", 72},
        SameStateCase{"escape_name_is_at_most_8_units", u"\\1" + Repeat(u'あ', 19), 0, 0, u"ああああああああ", u"",
                      36},
        // After a name the quote indents its wrapped lines, so the second line holds one less.
        SameStateCase{"quote_after_a_name", u"「" + Repeat(u'あ', 53), 0, 1, u"", u"", 108},
        SameStateCase{"quote_on_an_empty_page", u"「" + Repeat(u'あ', 53), 0, 0, u"", u"", 72},
        SameStateCase{"quote_after_a_name_in_full_screen", u"「" + Repeat(u'あ', 52), 1, 1, u"", u"", 108},
        SameStateCase{"comma_hangs_past_the_edge", Repeat(u'あ', 27) + u"、", 0, 0, u"", u"", 36},
        SameStateCase{"bracket_does_not_end_a_line", Repeat(u'あ', 26) + u"「あ", 0, 0, u"", u"", 72},
        SameStateCase{"small_kana_does_not_start_a_line", Repeat(u'あ', 26) + u"あっ", 0, 0, u"", u"", 72},
        SameStateCase{"wrap_drops_an_ideographic_space", Repeat(u'あ', 27) + u"\u3000い", 0, 0, u"", u"", 72},
        SameStateCase{"larger_size_raises_the_line", u"あ<size=xlarge>い</size>う||え", 0, 0, u"", u"", 88},
        SameStateCase{"ruby_and_stress", u"<ruby=かんじ>漢字</ruby><stress>あい</stress>", 0, 0, u"", u"", 36},
        SameStateCase{"ends_with_a_wrap", Repeat(u'あ', 54), 0, 0, u"", u"", 72}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora
