// CgTable and the seen marks over SystemDataBlock.CgSeenBits.
#include "savedata/cg_table.h"

namespace velmora {

// Ties gallery pictures to bits in SystemDataBlock.CgSeenBits. The table serves two ends:
// MarkCgSeen searches it for a picture number, and CgSeenBitOf derives the bit from the entry's
// place in it. Marking, testing and counting all go through CgSeenBitOf, so they agree on the
// numbering. Because the bits are saved with the block, inserting, removing or moving an entry
// changes which pictures an existing save shows as seen.
const CgGroup CgTable[kCgGroupCount] = {
    {30, {505, 506, 507, 508, 509, 510, 511, 512, 513, 514, 502, 503, 504, 515, 516,
          517, 518, 519, 520, 521, 522, 529, 530, 523, 524, 525, 526, 527, 528, 531}},
    {19, {541, 542, 543, 544, 545, 546, 547, 548, 549, 550, 551, 552, 553, 554, 555, 556, 557, 558, 559}},
    {16, {571, 572, 573, 574, 575, 576, 577, 578, 579, 580, 581, 582, 583, 584, 585, 586}},
    {15, {601, 602, 603, 604, 605, 606, 607, 608, 609, 613, 612, 610, 611, 614, 615}},
    {25, {631, 632, 633, 634, 635, 636, 637, 638, 639, 640, 641, 642, 643,
          644, 645, 646, 647, 648, 649, 650, 651, 652, 653, 654, 655}},
    {17, {661, 662, 663, 664, 665, 666, 667, 668, 669, 670, 671, 672, 673, 674, 675, 676, 677}},
    {5, {501, 691, 692, 693, 694}},
};

int32_t CgSeenBitOf(int32_t group, int32_t index) {
  if (group < 0 || group >= kCgGroupCount || index < 0 || index >= CgTable[group].Count) return -1;
  int32_t bit = index;
  // Group 2, index 3 gives 3 + 30 + 19 = 52. The seven counts add up to 127, so the bits run from
  // 0 to 126.
  for (int32_t g = 0; g < group; ++g) bit += CgTable[g].Count;
  return bit;
}

bool MarkCgSeen(SystemDataBlock& block, int32_t picture) {
  // -1 marks an empty tile, never a picture.
  if (picture < 0) return false;
  for (int32_t g = 0; g < kCgGroupCount; ++g) {
    for (int32_t i = 0; i < CgTable[g].Count; ++i) {
      if (CgTable[g].Pictures[i] != picture) continue;
      SetCgSeenBit(block, static_cast<uint32_t>(CgSeenBitOf(g, i)));
      return true;
    }
  }
  return false;
}

bool MarkCgSeen(int32_t picture) { return MarkCgSeen(SystemData, picture); }

bool IsCgSeen(const SystemDataBlock& block, int32_t group, int32_t index) {
  const int32_t bit = CgSeenBitOf(group, index);
  // The sign is tested before the cast, which would turn -1 into a huge bit number.
  return bit >= 0 && TestCgSeenBit(block, static_cast<uint32_t>(bit));
}

int32_t CountSeenCgInGroup(const SystemDataBlock& block, int32_t group) {
  if (group < 0 || group >= kCgGroupCount) return 0;
  int32_t seen = 0;
  for (int32_t i = 0; i < CgTable[group].Count; ++i) seen += IsCgSeen(block, group, i) ? 1 : 0;
  return seen;
}

}  // namespace velmora
