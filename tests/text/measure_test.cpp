// The measure: the layout's rules in the message area without glyphs, and safe to run on the
// look-ahead thread while the main thread lays text out.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace velmora
