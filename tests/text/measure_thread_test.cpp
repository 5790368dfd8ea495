// The measure on the look-ahead thread beside a layout on the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "layout_fixture.h"

namespace velmora {
namespace {

using test::LayoutBed;
using test::Repeat;

// The measure on another thread while the main thread lays out text with hanging punctuation:
// both give what they give alone (neither sees the other's hang).
TEST(MeasureState, RunsBesideALayout) {
  const std::u16string hanging = Repeat(u'あ', 27) + u"、" + Repeat(u'い', 27) + u"。" + Repeat(u'う', 10);
  const std::u16string plain = Repeat(u'あ', 27) + Repeat(u'い', 40);
  MeasureEnv env;
  int32_t alone[4];
  ASSERT_EQ(MeasureMessageText(env, alone, plain.c_str(), 0), 0);
  LayoutBed reference;
  ASSERT_EQ(reference.Layout(hanging), 0);
  const auto expectedGlyphs = reference.Glyphs();

  std::atomic<bool> differs{false};
  std::thread worker([&] {
    for (int i = 0; i < 300; ++i) {
      int32_t out[4];
      MeasureMessageText(env, out, plain.c_str(), 0);
      if (out[2] != alone[2] || out[3] != alone[3]) differs = true;
    }
  });
  for (int i = 0; i < 100; ++i) {
    LayoutBed bed;
    ASSERT_EQ(bed.Layout(hanging), 0);
    ASSERT_EQ(bed.Glyphs(), expectedGlyphs);
  }
  worker.join();
  EXPECT_FALSE(differs);
}

}  // namespace
}  // namespace velmora
