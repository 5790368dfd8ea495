// Putting the story back to an earlier place: the jump back to a backlog record, back to the last
// choice, the replay of a loaded save from its snapshot, and the skip to the next choice. Each
// restores the nearest earlier snapshot, cuts the snapshot list and the backlog back to it, and
// lets the look-ahead run from there; the main loop then rebuilds the stage (SceneRebuildRequest).
// Main thread only.
#pragma once
#include <cstdint>

namespace velmora {

// 0 done; 1 refused or failed (logged): the state, the backlog and the snapshot list are as they
// were before the call, and the stage is rebuilt from that state.
int32_t JumpBackToRecord(int32_t record);
int32_t BackToLastChoice();
int32_t ReplayFromSnapshot(int32_t snapshot, uint16_t target_script, uint32_t target_position);
// The main loop's skip (CSearchScript mode 1 over VmState on a copy of the current script).
// SceneRebuildRequest := 1 unless a title return is pending.
void RunSkipToChoice();

}  // namespace velmora
