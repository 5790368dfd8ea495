// filter_none, filter_gray, filter_sepia and filter_negative.
#include "stage/stage_filters.h"

#include "graphics/visual.h"

namespace velmora {

// Stores a filter opcode's distance from 95 as the current filter, so 97 gives 2; opcodes outside
// 95-98 leave the state unchanged.
void RunFilterCommand(VmStateBlock& s, int32_t opcode) {
  if (opcode < kFilterNoneOpcode || opcode > kFilterNegativeOpcode) return;
  s.CurrentColorFilter = static_cast<uint8_t>(opcode - kFilterNoneOpcode);
}

// Each handler adds its filter to the base opcode, which the subtraction above undoes.
void OpFilterNone() { RunFilterCommand(VmState, kFilterNoneOpcode + ColorFilterNone); }
void OpFilterGray() { RunFilterCommand(VmState, kFilterNoneOpcode + ColorFilterGreyscale); }
void OpFilterSepia() { RunFilterCommand(VmState, kFilterNoneOpcode + ColorFilterSepia); }
void OpFilterNegative() { RunFilterCommand(VmState, kFilterNoneOpcode + ColorFilterNegative); }

}  // namespace velmora
