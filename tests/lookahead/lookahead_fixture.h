// The look-ahead tests' fixture: the interpreter fixture over the story's real stores (the
// backlog, its record under construction and the scene list), emptied before and after each
// test, with the run's one hook counting its calls.
#pragma once
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/ustring.h"
#include "lookahead/rewinds.h"
#include "lookahead/search_script.h"
#include "script/script_fixture.h"
#include "story/history.h"
#include "story/scene_list.h"

namespace velmora::test {

// Calls of the screen's preparation for a run (the hooks are plain function pointers).
inline int32_t& PreparedRuns() {
  static int32_t n = 0;
  return n;
}

inline LookaheadHooks CountingLookaheadHooks() {
  LookaheadHooks h;
  h.PrepareRun = [] { ++PreparedRuns(); };
  return h;
}

inline void ClearStoryStores() {
  TheHistory.Clear();
  PendingHistoryRecord = HistoryRecord{};
  TheSceneList.Clear();
}

// Readers over the real stores.
inline size_t RecordCount() { return TheHistory.Records.size(); }
inline HistoryRecord& Record(size_t i) { return TheHistory.Records.at(i); }
inline std::u16string FieldString(const char16_t* field, size_t capacity) {
  return std::u16string(field, BoundedLength(field, capacity));
}
inline std::u16string RecordText(size_t i) { return FieldString(Record(i).Text, kHistoryTextUnits); }
inline std::u16string RecordName(size_t i) { return FieldString(Record(i).Name, kHistoryNameUnits); }
inline uint8_t RecordKind(size_t i) { return Record(i).Kind; }
inline int16_t RecordScene(size_t i) { return Record(i).SceneIndex; }
inline std::vector<uint16_t> RecordVoices(size_t i) {
  return std::vector<uint16_t>(Record(i).Voices, Record(i).Voices + Record(i).VoiceCount);
}
inline std::vector<std::u16string> RecordTexts() {
  std::vector<std::u16string> texts;
  for (size_t i = 0; i < RecordCount(); ++i) texts.push_back(RecordText(i));
  return texts;
}
inline size_t SnapshotCount() { return TheSceneList.Entries.size(); }

// The stores byte for byte, to tell that a failed run put back what it found.
struct StoresState {
  std::vector<uint8_t> Records;
  uint32_t CanvasHeight = 0;
  std::vector<uint8_t> Pending;
  std::vector<uint8_t> Snapshots;
  // Beside each snapshot: its context's generator state, -1 when it is not known.
  std::vector<int64_t> ContextRandom;
  size_t IndexEntries = 0;
  bool operator==(const StoresState&) const = default;
};
inline StoresState StoresNow() {
  StoresState s;
  const auto* r = reinterpret_cast<const uint8_t*>(TheHistory.Records.data());
  s.Records.assign(r, r + TheHistory.Records.size() * sizeof(HistoryRecord));
  s.CanvasHeight = TheHistory.CanvasHeight;
  const auto* p = reinterpret_cast<const uint8_t*>(&PendingHistoryRecord);
  s.Pending.assign(p, p + sizeof PendingHistoryRecord);
  const auto* e = reinterpret_cast<const uint8_t*>(TheSceneList.Entries.data());
  s.Snapshots.assign(e, e + TheSceneList.Entries.size() * sizeof(VmStateBlock));
  for (const auto& c : TheSceneList.Contexts) s.ContextRandom.push_back(c ? int64_t{c->RandomState} : -1);
  s.IndexEntries = TheHistory.Index.Entries.size();
  return s;
}

class LookaheadTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ClearStoryStores();
    PreparedRuns() = 0;
    SetLookaheadHooks(CountingLookaheadHooks());
    // Skips run to the next choice unless a test asks for the read-only form.
    SystemData.SkipReadOnly = 0;
    // The main thread's frame step while the worker runs.
    host.on_frame = [](uint32_t) { std::this_thread::yield(); };
  }
  void TearDown() override {
    SetLookaheadHooks({});
    ClearStoryStores();
    ScriptTest::TearDown();
  }

  // A run over VmState of the current script on the calling thread. A skip's writes to the
  // system data are kept, as the skip from play keeps them; a replay's are not.
  SearchOutcome RunSearch(uint32_t mode, uint16_t target_script = 0, uint32_t target_position = 0) {
    CSearchScript search;
    search.Setup(mode, target_script, target_position);
    std::memcpy(&search.State, &VmState, sizeof VmState);
    search.RunHere();
    std::memcpy(&VmState, &search.State, sizeof VmState);
    if (mode == CSearchScript::SkipAhead && search.Outcome() != SearchOutcome::Failed) search.CommitSystemData();
    return search.Outcome();
  }
  // Offset of the first statement with `opcode`, scanning the cell grid of the current code.
  uint32_t OffsetOfOpcode(uint8_t opcode, int nth = 0) const {
    for (uint32_t pc = 0; pc + 4 <= code.size(); pc += 4)
      if (code[pc] == InstructionCell && code[pc + 1] == opcode && nth-- == 0) return pc;
    return UINT32_MAX;
  }
  uint32_t OffsetOfKind(uint8_t kind, int nth = 0) const {
    for (uint32_t pc = 0; pc + 4 <= code.size(); pc += 4)
      if (code[pc] == kind && nth-- == 0) return pc;
    return UINT32_MAX;
  }
};

}  // namespace velmora::test
