// The markup scanner and the line-breaking classes.
#include "text/markup_scanner.h"

#include <gtest/gtest.h>

#include "text/kinsoku.h"

namespace velmora {
namespace {

// With neither a sign nor a digit at the cursor the result is 2 and the cursor stays. A sign alone
// passes as the number 0, with the cursor behind it. A minus negates in unsigned 32 bits, so "-10"
// becomes 0 - 0x10 = 0xFFFFFFF0.
TEST(ScanHexNumber, Cases) {
  struct Case {
    std::u16string text;
    int32_t result;
    uint32_t value;
    size_t pos;  // cursor afterwards
  } cases[] = {
      {u"1F>", 0, 0x1F, 2},       {u"ff00FF", 0, 0xFF00FF, 6}, {u"-10", 0, 0xFFFFFFF0u, 3},
      {u"+7a", 0, 0x7A, 3},       {u"-", 0, 0, 1},             {u"+>", 0, 0, 1},
      {u"123456789", 0, 0x23456789, 9},  // accumulates in 32 bits
      {u"g1", 2, 99, 0},          {u">", 2, 99, 0},            {u"", 2, 99, 0},
  };
  for (const auto& c : cases) {
    MarkupCursor cur = MakeMarkupCursor(c.text.c_str());
    // The 99 is a marker: the rows with result 2 expect it back, which shows that a failed scan
    // writes nothing.
    uint32_t v = 99;
    EXPECT_EQ(ScanHexNumber(cur, &v), c.result) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(cur.Pos, c.pos);
  }
  MarkupCursor none = MakeMarkupCursor(nullptr);
  uint32_t v = 0;
  EXPECT_EQ(ScanHexNumber(none, &v), 1);
}

// The cursor ends on the delimiter behind the token, not past it: in the second row five
// delimiters and two characters leave it at 7. If nothing but delimiters follows, the result is 1,
// yet they stay consumed and the cursor ends at 4.
TEST(ScanToken, SkipsDelimitersAndStopsAtTheNext) {
  struct Case {
    std::u16string text;
    int32_t result;
    std::u16string token;
    size_t pos;
  } cases[] = {
      {u"かんじ>漢字", 0, u"かんじ", 3}, {u" ,\t<>漢字</ruby>", 0, u"漢字", 7}, {u"a,b", 0, u"a", 1},
      {u" ,<>", 1, u"", 4},             {u"", 1, u"", 0},
  };
  for (const auto& c : cases) {
    MarkupCursor cur = MakeMarkupCursor(c.text.c_str());
    char16_t out[256];
    size_t n = 0;
    EXPECT_EQ(ScanToken(cur, out, 256, &n), c.result);
    EXPECT_EQ(std::u16string(out, n), c.token);
    EXPECT_EQ(cur.Pos, c.pos);
  }
  // A longer token keeps 255 units and is passed over whole.
  const std::u16string longToken = std::u16string(300, u'か') + u">";
  MarkupCursor cur = MakeMarkupCursor(longToken.c_str());
  char16_t out[256];
  size_t n = 0;
  ASSERT_EQ(ScanToken(cur, out, 256, &n), 0);
  EXPECT_EQ(n, 255u);
  EXPECT_EQ(out[255], 0);
  EXPECT_EQ(cur.Pos, 300u);
}

TEST(ScanMatchCharPeek, Cases) {
  const std::u16string text = u"<ruby=x";
  MarkupCursor cur = MakeMarkupCursor(text.c_str());
  EXPECT_FALSE(ScanMatch(cur, u"<Ruby"));  // case-sensitive
  EXPECT_FALSE(ScanMatch(cur, u"<ruby=xy"));  // longer than what is left
  EXPECT_EQ(cur.Pos, 0u);
  EXPECT_TRUE(ScanMatch(cur, u"<ruby"));
  EXPECT_EQ(cur.Pos, 5u);
  char16_t c = 0;
  ASSERT_EQ(ScanChar(cur, &c), 0);
  EXPECT_EQ(c, u'=');
  // Peek: signed offsets, the terminator is readable, beyond it and before the start are not.
  struct Peek {
    // Offsets count from the cursor, which stands at 6 by now, on the x. So 1 reaches the
    // terminator at 7, 2 lies beyond it, -6 is the first unit and -7 falls before the start.
    int64_t offset;
    int32_t result;
    char16_t c;
  } peeks[] = {{0, 0, u'x'}, {1, 0, 0}, {2, 2, u'?'}, {-6, 0, u'<'}, {-7, 2, u'?'}};
  for (const auto& p : peeks) {
    // A failing peek must leave this marker in place.
    char16_t out = u'?';
    EXPECT_EQ(ScanPeek(cur, p.offset, &out), p.result) << p.offset;
    EXPECT_EQ(out, p.c) << p.offset;
  }
  ASSERT_EQ(ScanChar(cur, &c), 0);
  EXPECT_EQ(c, u'x');
  // At the terminating zero the cursor stays.
  ASSERT_EQ(ScanChar(cur, &c), 0);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(cur.Pos, 7u);
  MarkupCursor none = MakeMarkupCursor(nullptr);
  EXPECT_EQ(ScanChar(none, &c), 1);
  EXPECT_EQ(ScanPeek(none, 0, &c), 1);
  EXPECT_FALSE(ScanMatch(none, u"a"));
}

TEST(Kinsoku, Classes) {
  for (char16_t c : std::u16string(u"\"'),.>]}’”、。〉》」』】〕゛゜），．］｝"))
    EXPECT_EQ(GetKinsokuClass(c), KinsokuHang) << static_cast<int>(c);
  for (char16_t c : std::u16string(u"!?♪々ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶー！？"))
    EXPECT_EQ(GetKinsokuClass(c), KinsokuNoStart) << static_cast<int>(c);
  // The opening brackets 「 and ( have no class, although the next check accepts both: whether a
  // character may end a line is asked separately from its class.
  for (char16_t c : std::u16string(u"あ漢a0「(　 ・"))
    EXPECT_EQ(GetKinsokuClass(c), KinsokuNone) << static_cast<int>(c);
  for (char16_t c : std::u16string(u"(<[{‘“〈《「『【〔（［｛")) EXPECT_TRUE(IsOpeningBracket(c)) << static_cast<int>(c);
  for (char16_t c : std::u16string(u")」あa>")) EXPECT_FALSE(IsOpeningBracket(c)) << static_cast<int>(c);
}

}  // namespace
}  // namespace velmora
