// The stage rebuild: after VmState was replaced wholesale (a load, a rewind, a skip to the next
// choice) it puts the pictures, the stage parts, the sounds and the running stage effects back
// from the records of the state alone, and drops what lived only in memory.
//
// Binding at start-up (main thread, src/main/program.cpp):
//   SetStageRebuildHooks({RebuildMessageWindow});     // messages/message_rebuild.h
//   MainLoopHooks.RebuildStage = RebuildStageFromState;
// The layers and the saved rule part come from VmState's stage snapshot
// (stage/stage_snapshot_layout.h). The music caption and the button bar's mode mirrors go
// through ScriptMovieHooks (ShowBgmCaption, ClearSystemBarModes), the sounds through
// SetScriptSoundManager's manager.
#pragma once
#include <cstdint>

namespace velmora {

// What the rebuild reaches above the stage: the message window. A missing hook is skipped (the
// window is not drawn).
struct StageRebuildHooks {
  // The message window (box, name plate, name and message laid out at once) or, in full-screen
  // text mode, the empty backdrop; with the page's continuation and its voices.
  void (*RebuildMessageWindow)() = nullptr;
};
void SetStageRebuildHooks(const StageRebuildHooks& hooks);
const StageRebuildHooks& GetStageRebuildHooks();

// Called by the main loop while SceneRebuildRequest is 1, which it clears afterwards. Pumps
// frames (the cover fade and a five-frame wait), returning early when the program ends.
void RebuildStageFromState();

}  // namespace velmora
