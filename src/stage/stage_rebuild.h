// The stage rebuild: after VmState was replaced wholesale (a load, a rewind, a skip to the next
// choice) it puts the pictures, the stage parts, the sounds and the running stage effects back
// from the records of the state alone, and drops what lived only in memory.
//
// Binding at start-up (main thread):
//   InstallStageRebuildHooks();                       // messages/message_rebuild.h
//   MainLoopHooks.RebuildStage = RebuildStageFromState;
// The music caption and the button bar's mode mirrors go through ScriptMovieHooks
// (ShowBgmCaption, ClearSystemBarModes), the sounds through SetScriptSoundManager's manager.
#pragma once
#include <cstdint>

namespace velmora {

struct PartRecord;

// What the rebuild reaches above the stage: the stage snapshot stored inside VmState and the
// message window. A missing hook is skipped (its layers stay empty, the window is not drawn).
struct StageRebuildHooks {
  // The five layer records of VmState's stage snapshot into parts 1753, 1759, 1763, 1767 and
  // 1769; a record naming a visual slot outside 0-63 leaves its part empty.
  void (*UnpackStageLayers)() = nullptr;
  // The saved rule part of VmState's stage snapshot into `part`; false when there is none.
  bool (*ReadSavedRulePart)(PartRecord& part) = nullptr;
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
