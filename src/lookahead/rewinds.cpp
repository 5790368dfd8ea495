// The rewinds and replays over the look-ahead.
#include "lookahead/rewinds.h"

#include <cstring>

#include "base/log.h"
#include "graphics/particles.h"
#include "lookahead/search_script.h"
#include "script/cells.h"
#include "script/operands.h"
#include "script/script_file.h"
#include "script/vm_state.h"
#include "story/history.h"
#include "story/scene_list.h"
#include "story/stage_snapshot.h"
#include "story/story_stores.h"

namespace velmora {
namespace {

void ParticleBuffer() {
  if (VmState.Particles.Kind == 0) return;
  if (!ParticleGeometry()) AllocParticleGeometry();
  else ClearParticleGeometry();
}

void RunSkip(bool live, const LayerAnimationsLeft* animations = nullptr);

// The statement play resumes at is a choice menu.
bool AtMenuStatement() {
  const uint32_t at = VmState.RestartPc;
  return at < ScriptCodeSize && ScriptCodeSize - at >= kCellSize && ScriptCode[at] == InstructionCell &&
         ScriptCode[at + 1] == 42;
}

// The end of a rewind: the script of the restored state loaded, then the replay to the target.
// `scene` is the restored snapshot (-1: the state was not replaced). False when the target was
// not reached; the caller puts everything back.
//
// Live play ran these statements already, so the replay works on its own copy of the system
// data and throws it away: globals, read marks and flags stay as live play left them. It starts
// from the generator state and the globals live play had at the snapshot (when known: not for a
// list read from a save, whose replay draws from seed 1 over the live globals), so it draws the
// numbers live play drew and takes the branches live play took. Play then goes on from the
// target with the generator as it was there, so a later rewind to a place past the target
// replays what that play showed.
//
// The one-time things of the place play leaves are not the target's: the requests to continue the
// page (a text_continue before an open menu, say) and to start a full-screen page (nvl_newpage
// before it), and the record under construction (a name waiting for its message). The replay from
// a snapshot starts with those play had there: the requests the snapshot kept (`continue_page`,
// `page_start`), the record its context kept (none when it is not known). PutBack restores them
// when the replay fails.
bool Replay(int32_t scene, bool continue_page, bool page_start, uint16_t target_script, uint32_t target_position) {
  VmState.Pc = VmState.RestartPc;
  SceneRebuildRequest = 1;
  if (LoadScriptFile(VmState.ScriptNo) != 0) return false;
  CSearchScript search;
  search.Setup(CSearchScript::ReplayToTarget, target_script, target_position);
  const SnapshotContext* context = scene >= 0 ? TheSceneList.ContextAt(static_cast<size_t>(scene)) : nullptr;
  search.RandomState = context ? context->RandomState : 1;
  search.StartGlobals = context ? context->Globals : nullptr;
  search.StartAnimations = context ? context->Animations : nullptr;
  search.ContinueFlag = continue_page ? 1 : 0;
  TextContinueOnce = 0;
  if (scene >= 0) NvlPageStart = page_start ? 1 : 0;
  // The backlog record under construction is the one play had when the snapshot was taken (none
  // from the start of the scene, or for a scene list read from a save): never the one of the place
  // play leaves, whose mark (a name given to a continued line of full-screen text, say) a record the
  // replay adds again must not take. PutBack restores it when the replay fails.
  const HistoryRecord* pending = scene >= 0 ? TheSceneList.PendingAt(static_cast<size_t>(scene)) : nullptr;
  PendingHistoryRecord = pending ? *pending : HistoryRecord{};
  const FullScreenPageLog* page = context && context->Page.Known ? &context->Page : nullptr;
  search.StartPage = page;
  const uint16_t script = VmState.ScriptNo;
  const uint32_t restart = VmState.RestartPc;
  search.Search(VmState);
  if (search.Outcome() != SearchOutcome::Reached) return false;
  ResetScriptRandom(search.RandomState);
  // Play resumes at the scene title inside a full-screen page that the snapshot was taken at: the
  // page's lines before the title, which play does not run again, are laid out as they stood.
  TheSkippedPage() = SkippedPage{};
  if (page && VmState.NvlMode && VmState.ScriptNo == script && VmState.RestartPc == restart) {
    SkippedPage& at = TheSkippedPage();
    at.Pending = true;
    at.ScriptNo = script;
    at.RestartPc = restart;
    at.MenuPc = restart;
    at.Start = page->Start;
    at.Steps = page->Steps;
  }
  return true;
}

// The one-time requests of the place play left, put back with the state (the stores copy holds
// the record under construction).
struct PlaceRequests {
  uint8_t continue_once = TextContinueOnce;
  uint8_t page_start = NvlPageStart;
};

// A replay that could not reach its target: what the player had before the call comes back,
// rebuilt from the saved state, instead of a run that ended at the title.
void PutBack(const VmStateBlock& before, const StoryStoresCopy& stores, const PlaceRequests& place) {
  std::memcpy(&VmState, &before, sizeof VmState);
  PutBackStoryStores(stores);
  TitleReturnRequest = 0;
  TextContinueOnce = place.continue_once;
  NvlPageStart = place.page_start;
  if (LoadScriptFile(VmState.ScriptNo) != 0) return;  // logged; the title return stands
  TitleReturnRequest = 0;
  ParticleBuffer();
  SceneRebuildRequest = 1;
}

// Restores snapshot `index` when it exists and cuts the list after it. `continue_page`,
// `page_start`: the snapshot kept a pending request to continue the page, to start a full-screen
// page.
void RestoreAndCut(int32_t index, bool* found, bool* continue_page, bool* page_start) {
  *found = false;
  *continue_page = false;
  *page_start = false;
  if (index >= 0 && index < TheSceneList.Count()) {
    std::memcpy(&VmState, &TheSceneList.Entries[static_cast<size_t>(index)], sizeof VmState);
    *continue_page = TakeSnapshotContinueRequest(VmState);
    *page_start = TakeSnapshotPageStartRequest(VmState);
    *found = true;
    TheSceneList.KeepFirst(static_cast<size_t>(index) + 1);
  }
  ParticleBuffer();
}

}  // namespace

int32_t JumpBackToRecord(int32_t record) {
  if (record < 0) return 1;
  const int32_t count = static_cast<int32_t>(TheHistory.Records.size());
  if (record >= count) {
    Log(u"JumpBackToRecord >> record %d lies outside the backlog (%d)", record, count);
    return 1;
  }
  const HistoryRecord place = TheHistory.Records[static_cast<size_t>(record)];
  // A record made before the first snapshot (or whose snapshot is gone) cannot be reached from
  // any snapshot: the live state lies past it.
  const int32_t scenes = TheSceneList.Count();
  if (place.SceneIndex < 0 || place.SceneIndex >= scenes) {
    Log(u"JumpBackToRecord >> record %d has no snapshot to replay from (%d of %d)", record, place.SceneIndex, scenes);
    return 1;
  }
  const uint32_t play_time = VmState.PlayTime;
  CaptureStageSnapshot();
  VmStateBlock before;
  std::memcpy(&before, &VmState, sizeof before);
  const PlaceRequests requests;
  const StoryStoresCopy stores = CopyStoryStores();

  bool found = false, continue_page = false, page_start = false;
  RestoreAndCut(place.SceneIndex, &found, &continue_page, &page_start);
  TheHistory.CutFromScene(found ? place.SceneIndex : scenes);
  if (!Replay(found ? place.SceneIndex : -1, continue_page, page_start, place.ScriptNo, place.Position)) {
    Log(u"JumpBackToRecord >> the replay did not reach script %u, %u", place.ScriptNo, place.Position);
    PutBack(before, stores, requests);
    VmState.PlayTime = play_time;
    return 1;
  }
  if (place.Kind & kHistoryChoice) {
    // A choice's record in full-screen text names its page's start: from there the skip to the
    // menu passes the page, which the rebuild then shows with the menu open over it (its
    // statements ran in play before, so the system data stays as it is). The replay may have
    // ended in another script than it started in.
    if (LoadScriptFile(VmState.ScriptNo) == 0 && !AtMenuStatement()) {
      VmState.Pc = VmState.RestartPc;
      RunSkip(false);
    }
    VmState.AtChoice = 1;
  }
  VmState.PlayTime = play_time;
  return 0;
}

int32_t BackToLastChoice() {
  const int32_t count = static_cast<int32_t>(TheHistory.Records.size());
  for (int32_t i = count - 1; i >= 0; --i) {
    if (TheHistory.Records[static_cast<size_t>(i)].Kind & kHistoryChoice) {
      const int32_t rc = JumpBackToRecord(i);
      if (rc == 0) VmState.AtChoice = 1;
      return rc;
    }
  }
  return 1;
}

int32_t ReplayFromSnapshot(int32_t snapshot, uint16_t target_script, uint32_t target_position) {
  if (snapshot < 0) return 1;
  VmStateBlock before;
  std::memcpy(&before, &VmState, sizeof before);
  const PlaceRequests requests;
  const StoryStoresCopy stores = CopyStoryStores();
  bool found = false, continue_page = false, page_start = false;
  RestoreAndCut(snapshot, &found, &continue_page, &page_start);
  TheHistory.CutFromScene(snapshot);
  if (!Replay(found ? snapshot : -1, continue_page, page_start, target_script, target_position)) {
    Log(u"ReplayFromSnapshot >> the replay did not reach script %u, %u", target_script, target_position);
    PutBack(before, stores, requests);
    return 1;
  }
  return 0;
}

namespace {

// `live`: the skip passes statements that play has not run yet, as a skip by hand would, so its
// writes to the system data (read marks, globals) are kept and the interpreter's generator goes
// on from where the skip's draws ended. Otherwise (the skip over a state just restored and
// replayed, whose statements ran before) its system data is thrown away as a replay's is, and a
// scene title it starts at is the restored snapshot's own. A skip that stops on a fault keeps
// nothing.
// `animations`: those running on the shown stage's parts (a skip from play), or null.
void RunSkip(bool live, const LayerAnimationsLeft* animations) {
  VmStateBlock before;
  std::memcpy(&before, &VmState, sizeof before);
  const uint8_t continue_once = TextContinueOnce, page_start = NvlPageStart;
  const StoryStoresCopy stores = CopyStoryStores();
  // A state just restored at a scene title inside a full-screen page: the skip's page goes on from
  // the page as it stood there.
  const SkippedPage restored = TheSkippedPage();
  FullScreenPageLog start_page;
  if (!live && restored.Pending && restored.ScriptNo == VmState.ScriptNo && restored.RestartPc == VmState.RestartPc &&
      restored.MenuPc == restored.RestartPc)
    start_page = FullScreenPageLog{true, restored.Start, restored.Steps};
  TheSkippedPage() = SkippedPage{};
  CSearchScript search;
  search.Setup(CSearchScript::SkipAhead);
  search.StartAnimations = animations;
  search.StartsRestored = !live;
  if (start_page.Known) search.StartPage = &start_page;
  // A skip over a state just replayed goes on with the replay's run: the continuation the replay
  // left pending at its target is the skip's own, so the first text the skip passes continues the
  // page as play's did, and an nvl_on or nvl_off it passes ends it as play's ended it.
  if (!live) {
    search.ContinueFlag = TextContinueOnce != 0 ? 1 : 0;
    TextContinueOnce = 0;
  }
  search.Search(VmState);
  if (search.Outcome() != SearchOutcome::Failed) {
    if (live) search.CommitSystemData();
    ResetScriptRandom(search.RandomState);
    TheSkippedPage() = search.Page();
    return;
  }
  // A state whose script could not be loaded, or whose PC became unusable, must not replace the
  // shown one: the player stays where the skip was asked (the look-ahead never touched the
  // interpreter's script, so only the state and the stores go back).
  Log(u"RunSkipToChoice >> the skip stopped on a fault; the state stays as it was");
  std::memcpy(&VmState, &before, sizeof VmState);
  PutBackStoryStores(stores);
  TextContinueOnce = continue_once;
  NvlPageStart = page_start;
  ParticleBuffer();
}

}  // namespace

void RunSkipToChoice() { RunSkip(true); }

void SkipAheadToChoiceOfLoadedState() {
  if (LoadScriptFile(VmState.ScriptNo) != 0) return;
  RunSkip(false);
}

void SkipToNextChoiceFromPlay() {
  CaptureStageSnapshot();
  LayerAnimationsLeft shown[kAnimatedLayerCount];
  CaptureRunningAnimations(PartsTable.data(), shown);
  RunSkip(true, shown);
}

}  // namespace velmora
