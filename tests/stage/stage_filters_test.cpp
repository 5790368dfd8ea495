// The colour filter commands choose the filter of later loads only.
#include "stage/stage_filters.h"

#include "stage/stage_layers.h"
#include "stage_harness.h"

namespace velmora::test {
namespace {

using StageFilters = StageTest;

TEST_F(StageFilters, EachCommandSetsTheFilterOfLaterLoadsOnly) {
  struct Case {
    const char* script;
    uint8_t filter;
  };
  Show(0, 0, 0, 12);
  VmState.VisualColorFilters[4] = 0;
  for (const Case& c : {Case{"filter_gray", 1}, Case{"filter_sepia", 2}, Case{"filter_negative", 3},
                        Case{"filter_none", 0}, Case{"filter_sepia", 2}}) {
    EXPECT_EQ(Run(c.script), 0u) << c.script;
    EXPECT_EQ(VmState.CurrentColorFilter, c.filter) << c.script;
    // What is on the screen keeps the filter it was loaded with.
    EXPECT_EQ(VmState.VisualColorFilters[4], 0) << c.script;
    EXPECT_EQ(VmState.VisualImageNumbers[4], 12u) << c.script;
    EXPECT_EQ(Part(1769).used, 1) << c.script;
    // So the picture shown counts as another one until it is loaded again.
    EXPECT_EQ(IsSamePicture(4, 12), c.filter == 0) << c.script;
  }
  // The commands read nothing: the next statement follows at once.
  Load("filter_gray\nfilter_negative");
  RunNext();
  RunNext();
  EXPECT_EQ(VmState.CurrentColorFilter, 3);
}

}  // namespace
}  // namespace velmora::test
