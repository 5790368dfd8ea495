// Which installed faces text may be set in.
#include <gtest/gtest.h>

#include "platform/font.h"

namespace velmora {
namespace {

TEST(SelectTextFaces, KeepsJapaneseOutlineFacesOfFixedOrDualPitchOnceSorted) {
  const std::vector<FontFaceCandidate> candidates = {
      {u"Zeta Gothic", true, true, 100},   // fixed pitch
      {u"Alpha Mincho", true, true, 90},   // dual pitch
      {u"Zeta Gothic", true, true, 100},   // a second style of the same family
      {u"Proportional", true, true, 0},    // proportional
      {u"Latin Mono", true, false, 100},   // no Japanese
      {u"Bitmap Gothic", false, true, 100},// not scalable
      {u"Odd Spacing", true, true, 110},   // charcell, not a text face
      {u"", true, true, 100},              // no name
      {u"Beta", true, true, 90},
  };
  const std::vector<std::u16string> expected = {u"Alpha Mincho", u"Beta", u"Zeta Gothic"};
  EXPECT_EQ(SelectTextFaces(candidates), expected);
}

TEST(SelectTextFaces, NothingSuitable) {
  EXPECT_TRUE(SelectTextFaces({}).empty());
  EXPECT_TRUE(SelectTextFaces({{u"Latin", true, false, 100}, {u"Prop", true, true, 0}}).empty());
}

}  // namespace
}  // namespace velmora
