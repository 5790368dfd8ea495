// The look-ahead's hooks over the program's stores: TheHistory and PendingHistoryRecord,
// TheSceneList, the stage snapshot, and the run's screen chores.
#include "messages/lookahead_bindings.h"

#include <cstring>
#include <optional>
#include <vector>

#include "app/app_core.h"
#include "base/ustring.h"
#include "graphics/fades_screen.h"
#include "graphics/part_indices.h"
#include "graphics/parts_table.h"
#include "lookahead/search_script.h"
#include "story/scene_list.h"
#include "story/stage_snapshot.h"
#include "story/history.h"
#include "screens/system_bar.h"
#include "sound/sound_manager.h"

namespace velmora {
namespace {

// What a failed replay puts back.
struct SavedStores {
  // The title index is not among the saved stores, since it can be derived again from Records.
  std::vector<HistoryRecord> Records;
  uint32_t CanvasHeight = 0;
  HistoryRecord Pending{};
  std::vector<VmStateBlock> Scenes;
  std::vector<std::optional<SnapshotContext>> Contexts;
};
// There is one slot for the whole program, so a second save overwrites the first. Before any save
// it holds empty stores, and restoring then would empty the live ones.
SavedStores& Saved() {
  static SavedStores s;
  return s;
}

// Starts from an empty index and adds the titled records in order, so no entry is left for a
// record that was cut or replaced. Every change here that drops or swaps records ends with this
// call.
void RebuildSceneIndex() {
  TheHistory.Index.Clear();
  for (const HistoryRecord& r : TheHistory.Records)
    if (r.Kind & kHistoryTitled)
      TheHistory.Index.Add(std::u16string_view(r.Name, BoundedLength(r.Name, kHistoryNameUnits)), r.X, r.Y);
}

void PrepareRun() {
  // Hidden before its parts are cleared, so that a frame drawn during the fade does not bring the
  // bar back.
  SystemBarState.Visible = 0;
  for (int i = kSystemBarFirst; i <= kSystemBarFirst + 15; ++i) ClearPart(i);
  // The screen is black before the parts table is emptied, so the stage is not seen disappearing.
  FadeScreen(0, 255, 30);
  ClearPartsTable();
  CSoundManager* sound = TheApp ? TheApp->SoundManager : nullptr;
  if (!sound) return;
  for (int ch = 5; ch <= 12; ++ch) sound->Stop(ch);
  for (int ch : {2, 3, 0}) sound->Stop(ch);
}

// Keeps the records before the first one whose SceneIndex is cut, and makes the canvas as high as
// those. With scene indices 3, 4, 5, heights 40, 60, 50 and a cut of 5, two records stay and
// CanvasHeight becomes 100. When no record matches, the records and the height stay as they are.
void CutHistory(int32_t cut) {
  auto& records = TheHistory.Records;
  // Summed in 64 bits so that a total beyond 32 bits is still seen and can be clamped below.
  uint64_t height = 0;
  size_t keep = records.size();
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].SceneIndex == cut) {
      keep = i;
      break;
    }
    // A damaged height from a save must not wrap the canvas.
    if (records[i].Height > 0) height += static_cast<uint32_t>(records[i].Height);
  }
  if (keep < records.size()) {
    records.resize(keep);
    TheHistory.CanvasHeight = height > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(height);
  }
  RebuildSceneIndex();
}

}  // namespace

void InstallLookaheadHooks() {
  LookaheadHooks h;
  h.AddHistory = [](const char16_t* text, uint32_t length, int32_t kind, const uint16_t* voices, uint8_t count,
                    const VmStateBlock& state) { TheHistory.AddMessage(text, length, kind, voices, count, state); };
  h.AppendHistory = [](const char16_t* text, uint32_t length, uint16_t voice, const VmStateBlock& state) {
    TheHistory.AppendToLast(text, length, voice, state);
  };
  h.MarkPendingName = [](uint8_t kind) {
    PendingHistoryRecord.HasName = 1;
    PendingHistoryRecord.Kind = kind;
  };
  h.PushSnapshot = [](const VmStateBlock& state, const SnapshotContext& context) {
    TheSceneList.Push(state, &context);
  };
  h.PrepareRun = PrepareRun;
  h.CaptureStage = [] { CaptureStageSnapshot(); };
  h.SceneCount = [] { return TheSceneList.Count(); };
  // Returns false and leaves out untouched when the index is outside the list.
  h.SceneAt = [](int32_t index, VmStateBlock& out) {
    if (index < 0 || index >= TheSceneList.Count()) return false;
    std::memcpy(&out, &TheSceneList.Entries[static_cast<size_t>(index)], sizeof out);
    return true;
  };
  h.KeepScenes = [](int32_t count) {
    // A negative count is ignored, as the cast would turn it into a huge one.
    if (count >= 0) TheSceneList.KeepFirst(static_cast<size_t>(count));
  };
  h.SceneContextAt = [](int32_t index, SnapshotContext& out) {
    // A scene may have no context. The result is then false and out keeps its old value.
    const SnapshotContext* c = index >= 0 ? TheSceneList.ContextAt(static_cast<size_t>(index)) : nullptr;
    if (c) out = *c;
    return c != nullptr;
  };
  h.HistoryCount = [] { return static_cast<int32_t>(TheHistory.Records.size()); };
  h.HistoryPlaceAt = [](int32_t index, LookaheadRecordPlace& out) {
    if (index < 0 || static_cast<size_t>(index) >= TheHistory.Records.size()) return false;
    const HistoryRecord& r = TheHistory.Records[static_cast<size_t>(index)];
    out = LookaheadRecordPlace{r.SceneIndex, r.ScriptNo, r.Position, r.Kind};
    return true;
  };
  h.CutHistory = CutHistory;
  // Copies the stores rather than moving them, because the run goes on using the live ones.
  h.SaveStores = [] {
    SavedStores& s = Saved();
    s.Records = TheHistory.Records;
    s.CanvasHeight = TheHistory.CanvasHeight;
    s.Pending = PendingHistoryRecord;
    s.Scenes = TheSceneList.Entries;
    s.Contexts = TheSceneList.Contexts;
  };
  h.RestoreStores = [] {
    SavedStores& s = Saved();
    TheHistory.Records = s.Records;
    TheHistory.CanvasHeight = s.CanvasHeight;
    PendingHistoryRecord = s.Pending;
    // Entries and Contexts are put back together, since both are looked up by the same scene
    // index.
    TheSceneList.Entries = s.Scenes;
    TheSceneList.Contexts = s.Contexts;
    RebuildSceneIndex();
  };
  SetLookaheadHooks(h);
}

}  // namespace velmora
