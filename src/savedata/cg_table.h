// The gallery's table of event pictures, built into the program, and the seen marks it keeps in
// SystemDataBlock.CgSeenBits: the story marks a picture when it shows it, the gallery reads them.
#pragma once
#include <cstdint>

#include "savedata/system_data.h"

namespace velmora {

constexpr int32_t kCgGroupCount = 7;
constexpr int32_t kCgGroupCapacity = 30;  // the largest group

struct CgGroup {
  int32_t Count;
  int32_t Pictures[kCgGroupCapacity];  // VIS numbers in display order; -1 shows no tile
};

extern const CgGroup CgTable[kCgGroupCount];

// The seen bit of entry `index` of `group`: the counts of the groups before it plus the index;
// -1 for a group or index outside the table.
int32_t CgSeenBitOf(int32_t group, int32_t index);

// Sets the seen bit of the first entry that shows `picture`, searching the groups in order; a
// number not in the table changes nothing. True when an entry was found.
bool MarkCgSeen(SystemDataBlock& block, int32_t picture);
bool MarkCgSeen(int32_t picture);  // in the live SystemData

bool IsCgSeen(const SystemDataBlock& block, int32_t group, int32_t index);
int32_t CountSeenCgInGroup(const SystemDataBlock& block, int32_t group);

}  // namespace velmora
