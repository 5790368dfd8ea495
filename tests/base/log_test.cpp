// The log formatter and the UTF-16 helpers.
#include "base/log.h"

#include <gtest/gtest.h>

#include "base/ustring.h"
#include "support/log_capture.h"

namespace velmora {
namespace {

TEST(LogFormat, Conversions) {
  struct Case {
    std::u16string format;
    std::u16string expected;
  };
  const LogArg a[] = {LogArg(42), LogArg(-7), LogArg(255u), LogArg(u"名前"), LogArg("utf8 ü")};
  const Case cases[] = {
      {u"%d", u"42"},
      {u"%05d|%d", u"00042|-7"},
      {u"%3d|%-4d|", u" 42|-7  |"},
  };
  // All five arguments are passed each time; those the format does not use are ignored.
  for (const auto& c : cases) EXPECT_EQ(FormatLog(c.format, a, 5), c.expected) << Utf16ToUtf8(c.format);
  const LogArg b[] = {LogArg(255u), LogArg(u"名前"), LogArg("utf8 ü"), LogArg(-7)};
  // The sign counts towards the width, so -7 in %05d becomes -0007, and %% takes no argument.
  EXPECT_EQ(FormatLog(u"%x %s %s %05d %%", b, 4), u"ff 名前 utf8 ü -0007 %");
  // The count of 1 governs, not the array's length: the second %d must not read on into the array.
  EXPECT_EQ(FormatLog(u"%d %d", b, 1), u"255 (missing)");
}

TEST(LogFormat, CutAt1024Units) {
  std::u16string big(3000, u'x');
  const LogArg a[] = {LogArg(big)};
  EXPECT_EQ(FormatLog(u"%s", a, 1).size(), kLogMaxUnits);
}

TEST(LogSinkTest, ReceivesLines) {
  // Has to exist before the Log call to receive its line.
  test::LogCapture capture;
  Log(u"CVisual::Load >> %s %d", u"ファイルが読み込めない", 3);
  EXPECT_TRUE(capture.Contains(u"CVisual::Load >> ファイルが読み込めない 3"));
}

TEST(UString, RoundTripAndTruncation) {
  std::u16string s = u"a\u3042\U0001F600z";
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(s)), s);
  char16_t field[4];
  // "a" + U+3042 + a surrogate pair: 3 units fit, but the pair would be split, so only 2 stay.
  EXPECT_EQ(CopyTruncated(field, 4, s), 2u);
  // The terminator follows directly after the two units kept, not at the end of the field.
  EXPECT_EQ(field[2], 0);
  EXPECT_EQ(Utf8ToUtf16("\xff"), u"\uFFFD");
}

}  // namespace
}  // namespace velmora
