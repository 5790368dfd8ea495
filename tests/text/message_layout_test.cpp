// Message layout: golden tables of the glyph parts (character, position, delay, colour, size)
// a text lays out into, the markup errors with their log lines, and the limits.
#include "text/message_layout.h"

#include <gtest/gtest.h>

#include "layout_fixture.h"
#include "support/log_capture.h"

namespace velmora {
namespace {

using test::G;
using test::Join;
using test::LayoutBed;
using test::LogCapture;
using test::Repeat;
using test::Row;

// The default is the message window. Its right edge is 74 + 648 = 722, and at 24 pixels a cell one
// line holds 648 / 24 = 27 full-width characters; half-width ones advance by 12.
struct Box {
  int32_t x = 74, y = 444, width = 648, height = 160;
};

// The tables fill this by position, so a row that changes a late field has to spell out the ones
// before it. A new field belongs at the end with a default, or existing rows would shift their
// values into the wrong members.
struct GoldenCase {
  const char* name;
  std::u16string text;
  // Listed in the order the parts are written, which is not reading order: the base characters
  // come before their ruby, and a stress mark follows its own character.
  std::vector<G> glyphs;
  // Where the pen stands after the last glyph. Centring does not move it here: the centred choice
  // line starts at 381 but still ends at 188 + 3 * 24 = 260. A text stopped by the bottom of the
  // box writes no end, so that row expects the fresh state's {0, 0}.
  TextPoint end;
  // Thousandths of a frame for one glyph, summed and rounded down for the delay. 1000 gives 0, 1,
  // 2, and the tag value 7D0 is hex for 2000, two frames a glyph. A step below 1000 shows only
  // once the sum reaches a whole frame, as the c after the "fast" pair does.
  int32_t speed = 0;
  Box box = {};
  // When set, a line moves right by half of its free width. For あい that is (648 - 48) / 2 = 300,
  // so it starts at 374; the single う below moves by 312 to 386.
  int32_t centre = 0;
  // The colour tag replaces the alpha as well and makes it FF; the closing tag brings back this
  // value with its own alpha, 0x80 in the colour row.
  uint32_t argb = 0xFFFFFFFF;
  // With 1, a text that opens with a quote bracket indents its wrapped lines by one cell, to 74 +
  // 24 = 98. With 0 the same text wraps back to 74.
  int32_t textState = 0;
  // Adds the wait behind 。 and 、 and not in front of them. At speed 1000 the 。 has delay 1 and the
  // next glyph 1 + 7 = 8; the 、 follows at 9 and う at 16.
  bool punctuationPause = false;
  // A size tag sets the size in the text manager itself, so one that is never closed outlives the
  // call: the xlarge row leaves 40 behind.
  int32_t fontSizeAfter = 24;
};
// GoogleTest finds this by the argument's type and prints the case name on a failure instead of
// raw bytes. It has to stay in the namespace of the struct.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class LayoutGolden : public ::testing::TestWithParam<GoldenCase> {};

// The bed is new for each case, since glyph count, end position and font size would otherwise
// carry over from the row before.
TEST_P(LayoutGolden, GlyphParts) {
  const GoldenCase& c = GetParam();
  LayoutBed bed;
  bed.env.TextState = c.textState;
  bed.env.PunctuationPause = c.punctuationPause;
  LogCapture log;
  ASSERT_EQ(bed.Layout(c.text, c.speed, c.box.x, c.box.y, c.box.width, c.box.height, c.argb, c.centre), 0);
  // Both sides are compared as readable strings, so a mismatch shows character, position, delay,
  // colour and size in the message.
  EXPECT_EQ(bed.Glyphs(), LayoutBed::Describe(c.glyphs));
  EXPECT_EQ(bed.state.TextEndPos, c.end);
  EXPECT_EQ(bed.tm->FontSize(), c.fontSizeAfter);
  // Golden texts must not log anything. This matters for the unknown tag, which is laid out as
  // plain characters and is no error.
  EXPECT_TRUE(log.Lines().empty()) << log.Dump();
}

const Box kChoice{188, 118, 458, 24};

// Line pitch is the glyph size plus 12: 36 for 24 pixels, 52 for xlarge. The narrower of ruby and
// base is centred over the other. Three ruby glyphs of 12 over a base of 48 start at 74 + (48 -
// 36) / 2 = 80; six of them are 72 wide, so their single base character moves to 74 + 24 = 98 and
// the pen advances by 72. A whole ruby text takes one delay step. Only one closing mark may hang
// past the edge, so before 、」 the last あ moves down with them.
INSTANTIATE_TEST_SUITE_P(
    Examples, LayoutGolden,
    ::testing::Values(
        GoldenCase{"bars_break_the_line", u"あいう||えお",
                   Join({Row(u'あ', 1, 74, 444), Row(u'い', 1, 98, 444), Row(u'う', 1, 122, 444),
                         Row(u'え', 1, 74, 480), Row(u'お', 1, 98, 480)}),
                   {122, 480}},
        GoldenCase{"a_single_bar_is_dropped", u"あ|い", Join({Row(u'あ', 1, 74, 444), Row(u'い', 1, 98, 444)}),
                   {122, 444}},
        GoldenCase{"three_bars_break_once", u"あ|||い", Join({Row(u'あ', 1, 74, 444), Row(u'い', 1, 74, 480)}),
                   {98, 480}},
        GoldenCase{"speed_1000_one_frame_a_glyph", u"ああああ", Row(u'あ', 4, 74, 444, 0, 1), {170, 444}, 1000},
        GoldenCase{"speed_0_all_at_once", u"ああああ", Row(u'あ', 4, 74, 444), {170, 444}, 0},
        GoldenCase{"punctuation_pause_waits_seven_steps", u"あ。い、う",
                   {G{u'あ', 74, 444, 0}, G{u'。', 98, 444, 1}, G{u'い', 122, 444, 8}, G{u'、', 146, 444, 9},
                    G{u'う', 170, 444, 16}},
                   {194, 444}, 1000, {}, 0, 0xFFFFFFFF, 0, true},
        GoldenCase{"no_pause_without_the_setting", u"あ。い",
                   {G{u'あ', 74, 444, 0}, G{u'。', 98, 444, 1}, G{u'い', 122, 444, 2}}, {146, 444}, 1000},
        GoldenCase{"speed_tag_fast", u"<speed=fast>ab</speed>c",
                   {G{u'a', 74, 444, 0}, G{u'b', 86, 444, 0}, G{u'c', 98, 444, 1}}, {110, 444}, 1000},
        GoldenCase{"speed_names_and_numbers", u"<speed=slow>ab<speed=instant>cd<speed=7D0>ef",
                   {G{u'a', 74, 444, 0}, G{u'b', 86, 444, 2}, G{u'c', 98, 444, 4}, G{u'd', 110, 444, 4},
                    G{u'e', 122, 444, 4}, G{u'f', 134, 444, 6}},
                   {146, 444}},
        // 27 full-width characters fill the 648-pixel line exactly.
        GoldenCase{"comma_hangs_past_the_margin", Repeat(u'あ', 27) + u"、い",
                   Join({Row(u'あ', 27, 74, 444), Row(u'、', 1, 722, 444), Row(u'い', 1, 74, 480)}), {98, 480}},
        GoldenCase{"closing_pair_cannot_hang_so_the_line_breaks_early", Repeat(u'あ', 27) + u"、」い",
                   Join({Row(u'あ', 26, 74, 444), Row(u'あ', 1, 74, 480), Row(u'、', 1, 98, 480),
                         Row(u'」', 1, 122, 480), Row(u'い', 1, 146, 480)}),
                   {170, 480}},
        GoldenCase{"small_kana_does_not_start_a_line", Repeat(u'あ', 26) + u"あー",
                   Join({Row(u'あ', 26, 74, 444), Row(u'あ', 1, 74, 480), Row(u'ー', 1, 98, 480)}), {122, 480}},
        GoldenCase{"wrapped_line_drops_an_ideographic_space", Repeat(u'あ', 27) + u"　い",
                   Join({Row(u'あ', 27, 74, 444), Row(u'い', 1, 74, 480)}), {98, 480}},
        GoldenCase{"broken_line_keeps_an_ideographic_space", u"あ||　い",
                   Join({Row(u'あ', 1, 74, 444), Row(u'　', 1, 74, 480), Row(u'い', 1, 98, 480)}), {122, 480}},
        GoldenCase{"opening_bracket_does_not_end_a_line", Repeat(u'あ', 26) + u"「い」",
                   Join({Row(u'あ', 26, 74, 444), Row(u'「', 1, 74, 480), Row(u'い', 1, 98, 480),
                         Row(u'」', 1, 122, 480)}),
                   {146, 480}},
        GoldenCase{"opening_bracket_goes_with_a_word_that_cannot_fit", Repeat(u'あ', 25) + u"「いー",
                   Join({Row(u'あ', 25, 74, 444), Row(u'「', 1, 74, 480), Row(u'い', 1, 98, 480),
                         Row(u'ー', 1, 122, 480)}),
                   {146, 480}},
        GoldenCase{"quote_after_a_name_indents_wrapped_lines", u"「" + Repeat(u'あ', 30),
                   Join({Row(u'「', 1, 74, 444), Row(u'あ', 26, 98, 444), Row(u'あ', 4, 98, 480)}), {194, 480}, 0, {},
                   0, 0xFFFFFFFF, 1},
        GoldenCase{"quote_without_a_name_does_not_indent", u"「" + Repeat(u'あ', 30),
                   Join({Row(u'「', 1, 74, 444), Row(u'あ', 26, 98, 444), Row(u'あ', 4, 74, 480)}), {170, 480}},
        GoldenCase{"ruby_base_shares_one_delay_ruby_the_next", u"<ruby=かんじ>漢字</ruby>あ",
                   {G{u'漢', 74, 444, 0}, G{u'字', 98, 444, 0}, G{u'か', 80, 432, 1, 0xFFFFFFFF, 12},
                    G{u'ん', 92, 432, 1, 0xFFFFFFFF, 12}, G{u'じ', 104, 432, 1, 0xFFFFFFFF, 12}, G{u'あ', 122, 444, 1}},
                   {146, 444}, 1000},
        GoldenCase{"ruby_wider_than_its_base", u"<ruby=ふりがなです>字</ruby>あ",
                   {G{u'字', 98, 444, 0}, G{u'ふ', 74, 432, 0, 0xFFFFFFFF, 12}, G{u'り', 86, 432, 0, 0xFFFFFFFF, 12},
                    G{u'が', 98, 432, 0, 0xFFFFFFFF, 12}, G{u'な', 110, 432, 0, 0xFFFFFFFF, 12},
                    G{u'で', 122, 432, 0, 0xFFFFFFFF, 12}, G{u'す', 134, 432, 0, 0xFFFFFFFF, 12}, G{u'あ', 146, 444, 0}},
                   {170, 444}},
        GoldenCase{"xlarge_raises_the_line_height_and_stays", u"<size=xlarge>あ||い",
                   {G{u'あ', 74, 444, 0, 0xFFFFFFFF, 40}, G{u'い', 74, 496, 0, 0xFFFFFFFF, 40}}, {114, 496}, 0, {}, 0,
                   0xFFFFFFFF, 0, false, 40},
        GoldenCase{"size_closes_back_to_24", u"<size=large>あ</size>い<size=-1>う",
                   {G{u'あ', 74, 444, 0, 0xFFFFFFFF, 32}, G{u'い', 106, 444, 0}, G{u'う', 130, 444, 0, 0xFFFFFFFF, 16}},
                   {146, 444}, 0, {}, 0, 0xFFFFFFFF, 0, false, 16},
        GoldenCase{"unknown_tag_is_visible_text", u"<colour=FF0000>",
                   {G{u'<', 74, 444, 0}, G{u'c', 86, 444, 0}, G{u'o', 98, 444, 0}, G{u'l', 110, 444, 0},
                    G{u'o', 122, 444, 0}, G{u'u', 134, 444, 0}, G{u'r', 146, 444, 0}, G{u'=', 158, 444, 0},
                    G{u'F', 170, 444, 0}, G{u'F', 182, 444, 0}, G{u'0', 194, 444, 0}, G{u'0', 206, 444, 0},
                    G{u'0', 218, 444, 0}, G{u'0', 230, 444, 0}, G{u'>', 242, 444, 0}},
                   {254, 444}},
        GoldenCase{"empty_text", u"", {}, {74, 444}},
        GoldenCase{"colour_tag_forces_opaque_and_closes_to_the_call_colour", u"<color=FF0000>あ</color>い",
                   {G{u'あ', 74, 444, 0, 0xFFFF0000}, G{u'い', 98, 444, 0, 0x80FFFFFF}}, {122, 444}, 0, {}, 0,
                   0x80FFFFFF},
        GoldenCase{"stress_marks_above_with_the_same_delay", u"<stress>あい</stress>う",
                   {G{u'あ', 74, 444, 0}, G{u'・', 74, 424, 0}, G{u'い', 98, 444, 1}, G{u'・', 98, 424, 1},
                    G{u'う', 122, 444, 2}},
                   {146, 444}, 1000},
        GoldenCase{"centred_choice_line", u"あいう",
                   {G{u'あ', 381, 118, 0}, G{u'い', 405, 118, 0}, G{u'う', 429, 118, 0}}, {260, 118}, 0, kChoice, 1},
        GoldenCase{"each_line_centred", u"あい||う",
                   {G{u'あ', 374, 444, 0}, G{u'い', 398, 444, 0}, G{u'う', 386, 480, 0}}, {98, 480}, 0, {}, 1},
        GoldenCase{"stops_at_the_bottom_of_the_box", u"あ||い||う", {G{u'あ', 74, 444, 0}, G{u'い', 74, 480, 0}},
                   {0, 0}, 0, {74, 444, 648, 72}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Layout, EmptyViewIsAnEmptyText) {
  const std::u16string longer = u"あいう";
  LayoutBed bed;
  // An empty view must not turn into a length of 0 on the way to the escape expansion, where 0
  // means "up to the terminator". The view points into a longer string, so that would lay out いう.
  ASSERT_EQ(bed.Layout(std::u16string_view(longer).substr(1, 0)), 0);
  EXPECT_EQ(bed.messageCount, 0);
  ASSERT_EQ(bed.Layout(std::u16string_view(longer).substr(1, 1)), 0);
  EXPECT_EQ(bed.Glyphs(), LayoutBed::Describe({G{u'い', 74, 444, 0}}));
  int32_t out[4];
  ASSERT_EQ(MeasureMessageText(MeasureEnv{}, out, std::u16string_view(longer).substr(0, 0)), 0);
  // With no glyph the right edge of the measured box stays at its left edge.
  EXPECT_EQ(out[2], 74);
}

// The box holds exactly one line, as い would start at 444 + 36, its bottom. The call still returns
// 0, so a caller can't tell from the result that text was left out.
TEST(Layout, StoppedTextKeepsTheEarlierEndPosition) {
  LayoutBed bed;
  bed.state.TextEndPos = {7, 9};
  ASSERT_EQ(bed.Layout(u"あ||い", 0, 74, 444, 648, 36), 0);
  EXPECT_EQ(bed.messageCount, 1);
  EXPECT_EQ(bed.state.TextEndPos, (TextPoint{7, 9}));
}

TEST(Layout, CentringAnEmptyLineMovesNothing) {
  LayoutBed bed;
  // Three glyphs of an earlier text stay where they are, and a stale record lies past them.
  for (int i = 0; i < 4; ++i) SetGlyphPart(bed.parts->data(), MessageGlyphPool + i, u'x', 0xFFFFFFFF, 10 * i, 0, 0, 24, 0);
  // New glyphs are appended behind the count, so あ takes over the fourth record, the stale one.
  // The empty first line owns no glyph, and centring it must shift neither the record before it
  // nor that one.
  bed.messageCount = 3;
  ASSERT_EQ(bed.Layout(u"||あ", 0, 74, 444, 648, 160, 0xFFFFFFFF, 1), 0);
  const std::vector<G> expected = {G{u'x', 0, 0, 0}, G{u'x', 10, 0, 0}, G{u'x', 20, 0, 0}, G{u'あ', 386, 480, 0}};
  EXPECT_EQ(bed.Glyphs(), LayoutBed::Describe(expected));
  // In full-screen text the end of a centred text that closes with a break stays with its glyph.
  LayoutBed nvl;
  nvl.env.NvlMode = 1;
  ASSERT_EQ(nvl.Layout(u"あ||", 0, 48, 66, 676, 540, 0xFFFFFFFF, 1), 0);
  EXPECT_EQ(nvl.Glyphs(), LayoutBed::Describe({G{u'あ', 374, 66, 0}}));
  // Centred at 48 + (676 - 24) / 2 = 374, the glyph ends at 398. The closing break would have put
  // the pen on the next line, and the end must not follow it there.
  EXPECT_EQ(nvl.state.NvlRunEnd, (TextPoint{398, 66}));
  EXPECT_EQ(nvl.state.TextEndPos, (TextPoint{398, 66}));
}

// The indent survives into a continued message only if it was active and the text state is still
// 1; in the other rows it is cleared, and the wrap goes to 74 instead of 98. The right edge does
// not move with the start to 300 + 648. After 17 glyphs the pen is at 708, the 18th is still
// placed and reaches 732, and the 19th wraps.
TEST(Layout, ContinuedMessageWrapsToTheMarginWithItsIndent) {
  struct Case {
    int32_t textState, activeBefore;
    int32_t wrapX, activeAfter;
  } cases[] = {{1, 1, 98, 1}, {0, 1, 74, 0}, {1, 0, 74, 0}};
  for (const auto& c : cases) {
    LayoutBed bed;
    bed.env.TextContinueOnce = true;
    bed.env.TextState = c.textState;
    bed.state.HangingIndentActive = c.activeBefore;
    ASSERT_EQ(bed.Layout(Repeat(u'あ', 19), 0, 300, 444), 0);
    // The first line starts at the given x; class-0 characters are placed before the margin test.
    const auto expected = Join({Row(u'あ', 18, 300, 444), Row(u'あ', 1, c.wrapX, 480)});
    EXPECT_EQ(bed.Glyphs(), LayoutBed::Describe(expected)) << c.textState << c.activeBefore;
    EXPECT_EQ(bed.state.HangingIndentActive, c.activeAfter);
  }
  // Full-screen text wraps to 48.
  LayoutBed nvl;
  nvl.env.TextContinueOnce = true;
  nvl.env.NvlMode = 1;
  // Six glyphs go at 600 to 720 and the seventh wraps, one line of 36 below 66.
  ASSERT_EQ(nvl.Layout(Repeat(u'あ', 7), 0, 600, 66, 676, 540), 0);
  EXPECT_EQ(nvl.Glyphs().back(), test::Describe(G{u'あ', 48, 102, 0}));
}

// The three layouts share one bed on purpose: the height adds up over the message calls, and the
// last call uses the other pool to show that nothing of the page changes.
TEST(Layout, SystemPoolAndFullScreenBookkeeping) {
  LayoutBed bed;
  bed.env.NvlMode = 1;
  ASSERT_EQ(bed.Layout(u"あい||う", 0, 48, 66, 676, 540), 0);
  EXPECT_EQ(bed.state.NvlRunEnd, (TextPoint{72, 102}));
  EXPECT_EQ(bed.state.TextEndPos, (TextPoint{72, 102}));
  EXPECT_EQ(bed.state.NvlTextHeight, 72);  // two lines of 36
  // A text that ends with a break adds only the lines it holds.
  ASSERT_EQ(bed.Layout(u"え||", 0, 48, 138, 676, 540), 0);
  EXPECT_EQ(bed.state.NvlRunEnd, (TextPoint{72, 138}));
  EXPECT_EQ(bed.state.NvlTextHeight, 72 + 36);
  // A caption in the system pool leaves the page's bookkeeping alone.
  ASSERT_EQ(bed.Layout(u"『題』", 0, 700, 2, 648, 26, 0xFF00FFFF, 0, 1), 0);
  EXPECT_EQ(bed.state.NvlTextHeight, 72 + 36);
  EXPECT_EQ(bed.state.NvlRunEnd, (TextPoint{72, 138}));
  EXPECT_EQ(bed.systemCount, 3);
  EXPECT_EQ(bed.Glyphs(1), LayoutBed::Describe({G{u'『', 700, 2, 0, 0xFF00FFFF}, G{u'題', 724, 2, 0, 0xFF00FFFF},
                                                G{u'』', 748, 2, 0, 0xFF00FFFF}}));
  // Three glyphs from the first text and one from the second; the caption's three went to the
  // other count.
  EXPECT_EQ(bed.messageCount, 4);
}

TEST(Layout, GlyphPartRecord) {
  LayoutBed bed;
  // The record is dirtied first, because parts are reused: values left by an earlier user must be
  // cleared by the layout and not merely happen to be zero.
  PartRecord& p = (*bed.parts)[MessageGlyphPool];
  p.zoomActive = 1;
  p.busy = 1;
  p.P[0] = 5;
  // A face other than the default, so the stored index can't match by accident. The colour below
  // has four different bytes for the same reason: swapped channels would show.
  ASSERT_EQ(bed.tm->SetFontByName(u"FakeMincho"), 0);
  ASSERT_EQ(bed.Layout(u"字", 2000, 100, 200, 648, 160, 0x11223344), 0);
  EXPECT_EQ(p.used, 1);
  EXPECT_EQ(p.effect, 0);
  EXPECT_EQ(p.busy, 0);
  EXPECT_EQ(p.zoomActive, 0);
  EXPECT_EQ(p.P[0], 0);
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.y, 200);
  EXPECT_EQ(p.width, 24);
  EXPECT_EQ(p.height, 24);
  EXPECT_EQ(p.srcX, 0);
  EXPECT_EQ(p.srcY, 0);
  EXPECT_EQ(p.A, 0x11);
  EXPECT_EQ(p.R, 0x22);
  EXPECT_EQ(p.G, 0x33);
  EXPECT_EQ(p.B, 0x44);
  EXPECT_EQ(p.glyphChar, u'字');
  EXPECT_EQ(p.glyphSize, 24);
  EXPECT_EQ(p.glyphFace, FindFontFace(u"FakeMincho"));
  EXPECT_EQ(p.slot, 0);
}

TEST(Layout, HideSystemGlyphParts) {
  LayoutBed bed;
  ASSERT_EQ(bed.Layout(u"あいうえお", 0, 0, 0, 648, 160, 0xFFFFFFFF, 0, 1), 0);
  HideSystemGlyphParts(bed.parts->data(), 1, 3);
  // The arguments are a first and an end index within the pool, end excluded: 1 to 3 hides the
  // second and third glyph and leaves the fourth.
  const int used[] = {1, 0, 0, 1, 1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ((*bed.parts)[SystemGlyphPool + i].used, used[i]) << i;
  HideSystemGlyphParts(bed.parts->data(), -5, 10000);  // clipped to the pool
  EXPECT_EQ((*bed.parts)[SystemGlyphPool - 1].used, 0);
}

// With the backlog open, neither the speed of the call nor a speed tag inside the text delays a
// glyph.
TEST(Layout, BacklogShowsTextAtOnce) {
  LayoutBed bed;
  bed.env.BacklogOpen = true;
  ASSERT_EQ(bed.Layout(u"あ<speed=slow>い", 1000), 0);
  EXPECT_EQ(bed.Glyphs(), LayoutBed::Describe({G{u'あ', 74, 444, 0}, G{u'い', 98, 444, 0}}));
}

// The sum is divided by 1000 and kept within 0 to 65535. With 16777215 the fourth glyph gets
// 50331645 / 1000 = 50331, and the fifth would get 67108 and is capped. The last row's sum leaves
// the signed 32-bit range at the third glyph, which must not wrap to a small or negative delay.
TEST(Layout, DelaysClampToTheirField) {
  struct Case {
    int32_t speed;
    std::vector<int32_t> delays;
  } cases[] = {
      {16777215, {0, 16777, 33554, 50331, 65535, 65535}},
      {-1000, {0, 0, 0, 0, 0, 0}},
      {2147483647, {0, 65535, 65535, 65535, 65535, 65535}},
  };
  for (const auto& c : cases) {
    LayoutBed bed;
    ASSERT_EQ(bed.Layout(u"ああああああ", c.speed), 0);
    for (size_t i = 0; i < c.delays.size(); ++i)
      EXPECT_EQ((*bed.parts)[MessageGlyphPool + i].delay, c.delays[i]) << c.speed << " glyph " << i;
  }
}

TEST(Layout, EscapesExpandBeforeLayout) {
  // The unset units are zero and end the name after two characters. The second name fills all 8
  // units, so reading it must stop by count.
  const char16_t name1[8] = {u'太', u'郎'};
  const char16_t name2[8] = {u'一', u'二', u'三', u'四', u'五', u'六', u'七', u'八'};  // no zero: 8 units
  struct Case {
    std::u16string text;
    std::u16string expanded;
  } cases[] = {
      {u"\\1と\\2", u"太郎と一二三四五六七八"},
      {u"a\\sb", u"a b"},
      {u"a\\xb\\\\c", u"abc"},  // other escapes drop both characters
      {u"ab\\", u"ab"},         // a lone backslash at the end is dropped
      {u"\\", u""},
  };
  for (const auto& c : cases) {
    // A length of 0 reads up to the terminating zero, and the next line passes the true length;
    // both must agree.
    EXPECT_EQ(ExpandMessageEscapes(c.text.c_str(), 0, name1, name2), c.expanded);
    EXPECT_EQ(ExpandMessageEscapes(c.text.c_str(), static_cast<int32_t>(c.text.size()), name1, name2), c.expanded);
  }
  // A given length stops the scan early, a zero stops it too; the result is cut at 2,049 units.
  const std::u16string withZero(u"ab\0cd", 5);
  EXPECT_EQ(ExpandMessageEscapes(withZero.c_str(), 5, nullptr, nullptr), u"ab");
  // The backslash lies just outside the given length and is not read. In the next check it is the
  // last unit inside, so the digit behind it is out of reach and it is dropped like a lone one.
  EXPECT_EQ(ExpandMessageEscapes(u"abc\\", 3, nullptr, nullptr), u"abc");
  EXPECT_EQ(ExpandMessageEscapes(u"ab\\1", 3, name1, nullptr), u"ab");
  const std::u16string longText = Repeat(u'a', 3000);
  EXPECT_EQ(ExpandMessageEscapes(longText.c_str(), 0, nullptr, nullptr).size(), 2049u);
  EXPECT_EQ(ExpandMessageEscapes(nullptr, 0, nullptr, nullptr), u"");

  LayoutBed bed;
  bed.env.EscapeName1 = name1;
  ASSERT_EQ(bed.Layout(u"\\1\\"), 0);
  EXPECT_EQ(bed.Glyphs(), LayoutBed::Describe({G{u'太', 74, 444, 0}, G{u'郎', 98, 444, 0}}));
}

// A report comes from the glyph that takes the last part and from later ones that find none. From
// 639, three glyphs give three reports: one takes part 640 and two find the pool full. The ruby
// row counts the same way, with the base character taking the last part and two ruby glyphs left
// over.
TEST(LayoutPool, NeverGrowsPast640) {
  struct Case {
    uint16_t countBefore;
    std::u16string text;
    uint16_t countAfter;
    int logs;
  } cases[] = {
      {637, u"あいう", 640, 1},                    // the last free part: reported once
      {639, u"あいう", 640, 3},                    // then every glyph that finds the pool full
      {640, u"<stress>あ", 640, 1},                // stress marks are not reported
      {700, u"あい", 700, 2},                      // a count past the end (saved state) is full too
      {639, u"<ruby=かな>字</ruby>", 640, 3},
  };
  for (const auto& c : cases) {
    LayoutBed bed;
    bed.messageCount = c.countBefore;
    LogCapture log;
    ASSERT_EQ(bed.Layout(c.text, 1000), 0);
    EXPECT_EQ(bed.messageCount, c.countAfter);
    int reports = 0;
    for (const auto& l : log.Lines()) reports += l == u"MOJI OVER!!";
    EXPECT_EQ(reports, c.logs) << c.countBefore;
    // The parts past the pool are untouched.
    EXPECT_EQ((*bed.parts)[kMessageGlyphPoolLast + 1].used, 0);
  }
  // The pen, delays and line breaking go on as if the glyphs had been placed.
  LayoutBed bed;
  bed.messageCount = 639;
  ASSERT_EQ(bed.Layout(u"あいう", 1000), 0);
  // The end is 74 + 3 * 24 = 146, although only the first of the three glyphs got a part.
  EXPECT_EQ(bed.state.TextEndPos, (TextPoint{146, 444}));
}

struct ErrorCase {
  std::u16string text;
  // For ruby, 1 is a missing '=', 2 a missing reading, 3 a missing base text and 4 a missing
  // closing tag. A space inside the base gives 4 as well, since the base token ends there and the
  // closing tag has to follow at once.
  LayoutResult result;
  std::u16string log;
  // Nothing is rolled back on an error: glyphs from before the bad tag stay in the pool and stay
  // counted.
  int placed;  // glyphs placed before the error
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << Utf16ToUtf8(c.text); }

class LayoutErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(LayoutErrors, LogTheCauseAndEndTheCall) {
  const ErrorCase& c = GetParam();
  LayoutBed bed;
  // A marker that has to survive, because a call that ends in an error must not write an end
  // position.
  bed.state.TextEndPos = {1, 2};
  LogCapture log;
  EXPECT_EQ(bed.Layout(c.text), c.result);
  ASSERT_EQ(log.Lines().size(), 1u) << log.Dump();
  EXPECT_EQ(log.Lines()[0], c.log);
  EXPECT_EQ(bed.messageCount, c.placed);
  EXPECT_EQ(bed.state.TextEndPos, (TextPoint{1, 2}));
  // The measure shares the rules and the lines.
  log.Clear();
  int32_t out[4];
  EXPECT_EQ(MeasureMessageText(MeasureEnvOf(*bed.tm), out, c.text.c_str(), 0), c.result);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0], c.log);
}

// A numeric size means 24 + 8 * n. So -3 gives 0, 1D (29) gives 256, one step above the largest
// accepted size, and 10000000 times 8 no longer fits a signed 32-bit number. Neither "quick" nor
// "huge" is a known name or begins with a hex digit.
INSTANTIATE_TEST_SUITE_P(
    Rows, LayoutErrors,
    ::testing::Values(ErrorCase{u"あ<ruby>", 1, u"\"ruby\"の後に'='が無い", 1},
                      ErrorCase{u"<ruby=", 2, u"\"ruby\"の引数が取得できません", 0},
                      ErrorCase{u"<ruby=, <>", 2, u"\"ruby\"の引数が取得できません", 0},
                      ErrorCase{u"<ruby=かんじ>", 3, u"\"ruby\"の引数が取得できません2", 0},
                      ErrorCase{u"<ruby=かんじ>漢字", 4, u"\"ruby\"の閉じタグが見つかりません", 0},
                      ErrorCase{u"<ruby=かんじ>漢 字</ruby>", 4, u"\"ruby\"の閉じタグが見つかりません", 0},
                      ErrorCase{u"<rubyx=a>b</ruby>", 1, u"\"ruby\"の後に'='が無い", 0},
                      ErrorCase{u"<color>", 1, u"\"color\"の後に'='が無い", 0},
                      ErrorCase{u"ab<color=zz>", 2, u"文字色が取得できません", 2},
                      ErrorCase{u"<speed>", 1, u"\"speed\"の後に'='が無い", 0},
                      ErrorCase{u"<speed=quick>", 2, u"\"speed\"の引数が取得できない", 0},
                      ErrorCase{u"<size:1>", 1, u"\"size\"の後に'='が無い", 0},
                      ErrorCase{u"<size=huge>", 2, u"\"size\"の引数が取得できない", 0},
                      // Sizes below 1 or too large for the atlas are no sizes either.
                      ErrorCase{u"<size=-3>", 2, u"\"size\"の引数が取得できない", 0},
                      ErrorCase{u"<size=1D>", 2, u"\"size\"の引数が取得できない", 0},
                      ErrorCase{u"<size=10000000>", 2, u"\"size\"の引数が取得できない", 0}));

// The lowest number is 24 - 2 * 8 = 8 and the highest 24 + 28 * 8 = 248, as 1C is hex for 28. A
// bare plus sign scans as 0 and gives the normal 24.
TEST(LayoutSizes, LimitsOfTheSizeTag) {
  struct Case {
    std::u16string text;
    int32_t size;
  } cases[] = {{u"<size=-2>あ", 8}, {u"<size=1C>あ", 248}, {u"<size=xsmall>あ", 8}, {u"<size=small>あ", 16},
               {u"<size=normal>あ", 24}, {u"<size=+>あ", 24}};
  for (const auto& c : cases) {
    LayoutBed bed;
    ASSERT_EQ(bed.Layout(c.text), 0);
    EXPECT_EQ((*bed.parts)[MessageGlyphPool].glyphSize, c.size);
    EXPECT_EQ(bed.tm->FontSize(), c.size);
  }
}

TEST(LayoutRuby, LongTokensAreCutAt255) {
  LayoutBed bed;
  const std::u16string text = u"<ruby=" + Repeat(u'か', 300) + u">字</ruby>";
  ASSERT_EQ(bed.Layout(text), 0);
  // One base character and 255 ruby glyphs. The 45 units that were cut are still skipped,
  // otherwise the end of the tag would not be found and the call would fail.
  EXPECT_EQ(bed.messageCount, 1 + 255);
}

}  // namespace
}  // namespace velmora
