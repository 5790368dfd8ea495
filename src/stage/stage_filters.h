// The colour filter commands: they choose the ColorFilter of every later picture load of the stage
// commands; pictures already on the screen keep theirs.
#pragma once
#include <cstdint>

#include "script/vm_state.h"

namespace velmora {

// The four commands, in opcode order, choose the filters 0-3 (none, grey, sepia, negative).
constexpr int32_t kFilterNoneOpcode = 95;
constexpr int32_t kFilterNegativeOpcode = 98;
// The filter command `opcode` run over `s`; any other opcode chooses nothing.
void RunFilterCommand(VmStateBlock& s, int32_t opcode);

void OpFilterNone();      // 95: no filter
void OpFilterGray();      // 96
void OpFilterSepia();     // 97
void OpFilterNegative();  // 98

}  // namespace velmora
