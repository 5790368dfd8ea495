// filter_none, filter_gray, filter_sepia and filter_negative.
#include "stage/stage_filters.h"

#include "script/vm_state.h"

namespace velmora {

void OpFilterNone() { VmState.CurrentColorFilter = 0; }
void OpFilterGray() { VmState.CurrentColorFilter = 1; }
void OpFilterSepia() { VmState.CurrentColorFilter = 2; }
void OpFilterNegative() { VmState.CurrentColorFilter = 3; }

}  // namespace velmora
