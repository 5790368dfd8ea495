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
// A skip to the next choice (CSearchScript mode 1 over VmState on a copy of the current script);
// the caller then requests the rebuild (the main loop: unless a title return is pending). The
// statements it passes are new to play, so their writes to the system data are kept.
void RunSkipToChoice();
// The load path's skip over a loaded state saved at an open choice: the state's script loaded (a failure is logged and ends the story, as the
// interpreter's load does), then the skip as RunSkipToChoice, except that the statements ran
// before the save, so the system data stays as it was. The caller has set Pc := RestartPc.
void SkipAheadToChoiceOfLoadedState();
// The main loop's skip (MainLoopHooks.RunSkipToChoice): the shown stage is captured into
// VmState first, so that the layers the skipped statements leave alone are rebuilt as they were
// (the system menu's "next choice" asks without the message wait's capture), and a picture the
// skip sets up on a part whose zoom, rotation or move still runs takes that animation's end.
void SkipToNextChoiceFromPlay();

}  // namespace velmora
