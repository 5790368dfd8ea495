// The look-ahead tests' fixture: the interpreter fixture, with the look-ahead's hooks bound to a
// backlog and a snapshot list kept in the test.
#pragma once
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lookahead/rewinds.h"
#include "lookahead/search_script.h"
#include "script/script_fixture.h"

namespace velmora::test {

struct FakeRecord {
  std::u16string Text;
  int32_t Kind = 0;  // the AddMessage kind, or 100 for an append
  std::vector<uint16_t> Voices;
  LookaheadRecordPlace Place;
};

// One store for the whole test program: the hooks are plain function pointers.
struct FakeStores {
  std::vector<FakeRecord> Records;
  std::vector<VmStateBlock> Scenes;
  std::vector<FakeRecord> SavedRecords;
  std::vector<VmStateBlock> SavedScenes;
  // Beside Scenes: what live play had at each (unset: not known).
  std::vector<std::optional<SnapshotContext>> Contexts;
  std::vector<std::optional<SnapshotContext>> SavedContexts;
  std::vector<uint8_t> PendingKinds;
  int32_t Prepared = 0;
  int32_t Restored = 0;
  int32_t Captured = 0;
  int32_t CutAt = -100;
};
inline FakeStores& Stores() {
  static FakeStores s;
  return s;
}

inline LookaheadHooks FakeLookaheadHooks() {
  LookaheadHooks h;
  h.AddHistory = [](const char16_t* text, uint32_t length, int32_t kind, const uint16_t* voices, uint8_t count,
                    const VmStateBlock& state) {
    // A name line waits for its message, as the backlog keeps it.
    if (kind == 1) return;
    FakeRecord r;
    r.Text.assign(text, length);
    r.Kind = kind;
    r.Voices.assign(voices, voices + count);
    r.Place.SceneIndex = static_cast<int16_t>(static_cast<int32_t>(Stores().Scenes.size()) - 1);
    r.Place.ScriptNo = state.ScriptNo;
    r.Place.Position = state.RestartPc;
    r.Place.Kind = kind == -1 ? 0x81 : 0x01;
    Stores().Records.push_back(r);
  };
  h.AppendHistory = [](const char16_t* text, uint32_t length, uint16_t voice, const VmStateBlock&) {
    FakeRecord r;
    r.Text.assign(text, length);
    r.Kind = 100;
    r.Voices.push_back(voice);
    Stores().Records.push_back(r);
  };
  h.MarkPendingName = [](uint8_t kind) { Stores().PendingKinds.push_back(kind); };
  h.PushSnapshot = [](const VmStateBlock& s, const SnapshotContext& c) {
    Stores().Scenes.push_back(s);
    Stores().Contexts.resize(Stores().Scenes.size() - 1);
    Stores().Contexts.push_back(c);
  };
  h.PrepareRun = [] { ++Stores().Prepared; };
  h.CaptureStage = [] { ++Stores().Captured; };
  h.SceneCount = [] { return static_cast<int32_t>(Stores().Scenes.size()); };
  h.SceneAt = [](int32_t i, VmStateBlock& out) {
    if (i < 0 || i >= static_cast<int32_t>(Stores().Scenes.size())) return false;
    std::memcpy(&out, &Stores().Scenes[static_cast<size_t>(i)], sizeof out);
    return true;
  };
  h.KeepScenes = [](int32_t n) {
    if (n >= 0 && n < static_cast<int32_t>(Stores().Scenes.size())) Stores().Scenes.resize(static_cast<size_t>(n));
  };
  h.SceneContextAt = [](int32_t i, SnapshotContext& out) {
    if (i < 0 || i >= static_cast<int32_t>(Stores().Contexts.size()) || i >= static_cast<int32_t>(Stores().Scenes.size()))
      return false;
    const auto& c = Stores().Contexts[static_cast<size_t>(i)];
    if (c) out = *c;
    return c.has_value();
  };
  h.HistoryCount = [] { return static_cast<int32_t>(Stores().Records.size()); };
  h.HistoryPlaceAt = [](int32_t i, LookaheadRecordPlace& out) {
    if (i < 0 || i >= static_cast<int32_t>(Stores().Records.size())) return false;
    out = Stores().Records[static_cast<size_t>(i)].Place;
    return true;
  };
  h.CutHistory = [](int32_t cut) {
    Stores().CutAt = cut;
    auto& r = Stores().Records;
    for (size_t i = 0; i < r.size(); ++i)
      if (r[i].Place.SceneIndex == cut) {
        r.resize(i);
        break;
      }
  };
  h.SaveStores = [] {
    Stores().SavedRecords = Stores().Records;
    Stores().SavedScenes = Stores().Scenes;
    Stores().SavedContexts = Stores().Contexts;
  };
  h.RestoreStores = [] {
    ++Stores().Restored;
    Stores().Records = Stores().SavedRecords;
    Stores().Scenes = Stores().SavedScenes;
    Stores().Contexts = Stores().SavedContexts;
  };
  return h;
}

class LookaheadTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    Stores() = FakeStores{};
    SetLookaheadHooks(FakeLookaheadHooks());
    // Skips run to the next choice unless a test asks for the read-only form.
    SystemData.SkipReadOnly = 0;
    // The main thread's frame step while the worker runs.
    host.on_frame = [](uint32_t) { std::this_thread::yield(); };
  }
  void TearDown() override {
    SetLookaheadHooks({});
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
