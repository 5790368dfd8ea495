// The gallery's picture table and the seen marks the story sets in the system data.
#include "savedata/cg_table.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Walks the groups in order with one running bit, so a wrong count or a gap in the numbering fails
// at the first picture it shifts.
TEST(CgTable, GroupsHoldTheirCountsAndBitsFollowInOrder) {
  const int32_t counts[kCgGroupCount] = {30, 19, 16, 15, 25, 17, 5};
  // Not reset between groups: group 1 starts at bit 30, group 2 at 30 + 19 = 49.
  int32_t bit = 0;
  for (int32_t g = 0; g < kCgGroupCount; ++g) {
    EXPECT_EQ(CgTable[g].Count, counts[g]) << g;
    for (int32_t i = 0; i < CgTable[g].Count; ++i) EXPECT_EQ(CgSeenBitOf(g, i), bit++) << g << ", " << i;
  }
  EXPECT_EQ(bit, 127);
  // Without a range check, {0, 30} would give bit 30, which is group 1's first picture.
  for (auto [g, i] : {std::pair{-1, 0}, std::pair{7, 0}, std::pair{0, 30}, std::pair{6, 5}, std::pair{1, -1}})
    EXPECT_EQ(CgSeenBitOf(g, i), -1) << g << ", " << i;
}

TEST(CgTable, MarkingSetsTheFirstEntryOfAPictureOnly) {
  struct Case {
    int32_t picture;
    int32_t group, index;  // -1: not in the table
  };
  // Picture numbers don't follow the index: in group 0, 514 is at 9 but 502 at 10.
  const Case cases[] = {
      {505, 0, 0},  {514, 0, 9},   {502, 0, 10},  {529, 0, 21}, {523, 0, 23},  {531, 0, 29}, {541, 1, 0},
      {586, 2, 15}, {613, 3, 9},   {610, 3, 11},  {655, 4, 24}, {677, 5, 16},  {501, 6, 0},  {694, 6, 4},
      {500, -1, 0}, {560, -1, 0},  {-1, -1, 0},   {0, -1, 0},   {65535, -1, 0},
  };
  for (const Case& c : cases) {
    // A fresh block for each case, so the bit count below sees this mark alone.
    SystemDataBlock block{};
    EXPECT_EQ(MarkCgSeen(block, c.picture), c.group >= 0) << c.picture;
    int32_t set = 0;
    for (uint8_t byte : block.CgSeenBits) set += __builtin_popcount(byte);
    EXPECT_EQ(set, c.group >= 0 ? 1 : 0) << c.picture;
    if (c.group >= 0) {
      EXPECT_TRUE(IsCgSeen(block, c.group, c.index)) << c.picture;
      EXPECT_EQ(CountSeenCgInGroup(block, c.group), 1) << c.picture;
    }
  }
  SystemDataBlock block{};
  // 571 to 586 are 16 pictures, filling group 2.
  for (int32_t p = 571; p <= 586; ++p) MarkCgSeen(block, p);
  EXPECT_EQ(CountSeenCgInGroup(block, 2), 16);
  EXPECT_EQ(CountSeenCgInGroup(block, 1), 0);
  EXPECT_EQ(CountSeenCgInGroup(block, 9), 0);
  EXPECT_FALSE(IsCgSeen(block, 2, 16));
}

}  // namespace
}  // namespace velmora
