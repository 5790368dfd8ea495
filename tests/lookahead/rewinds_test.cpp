// The rewinds and replays: snapshots restored and cut, the backlog cut and made again by the
// replay, refused jumps, and a replay that cannot reach its target putting everything back.
#include "graphics/part_indices.h"
#include "graphics/parts_table.h"
#include "lookahead_fixture.h"
#include "story/stage_snapshot.h"

namespace velmora::test {
namespace {

class RewindsTest : public LookaheadTest {
 protected:
  // The story: two messages, a scene title (a snapshot), three messages, a choice.
  void SetUp() override {
    LookaheadTest::SetUp();
    WriteScripts({{1, ".script 1\nset L1, 1\nmsg #1 \"a\"\nmsg #2 \"b\"\nscene_title \"S\"\nset L2, 2\nmsg #3 \"c\"\n"
                      "msg #4 \"d\"\nset L3, 3\nmsg #5 \"e\"\nchoice_add z, \"x\"\nchoice_menu\nz:\nend\n"}});
    ASSERT_EQ(LoadScriptFile(1), 0);
    code.assign(ScriptCode, ScriptCode + ScriptCodeSize);
    VmState.Pc = 0;
    // Played up to the choice by the skip (which records the snapshot at the title).
    SystemData.SkipReadOnly = 0;
    RunSkipToChoice();
    ASSERT_EQ(VmState.AtChoice, 1);
    ASSERT_EQ(SnapshotCount(), 1u);
    ASSERT_EQ(RecordTexts(), (std::vector<std::u16string>{u"a", u"b", u"S", u"c", u"d", u"e"}));
    VmState.PlayTime = 12345;
    SceneRebuildRequest = 0;
  }
};

TEST_F(RewindsTest, JumpBackToARecordReplaysFromItsSnapshotAndKeepsThePlayTime) {
  // Record 4 is "d", made after the snapshot.
  ASSERT_EQ(RecordText(4), u"d");
  // The requests of the place left (a text_continue before the open menu, a full-screen page to
  // start) are not the ones of the place gone back to.
  TextContinueOnce = 1;
  NvlPageStart = 1;
  EXPECT_EQ(JumpBackToRecord(4), 0);
  EXPECT_EQ(TextContinueOnce, 0) << "the request to continue the page";
  EXPECT_EQ(NvlPageStart, 0) << "the request to start a full-screen page";
  EXPECT_EQ(SceneRebuildRequest, 1);
  EXPECT_EQ(VmState.RestartPc, OffsetOfKind(MessageBlockHead, 3));
  EXPECT_EQ(VmState.Locals[2], 2);
  EXPECT_EQ(VmState.Locals[3], 0);
  EXPECT_EQ(VmState.PlayTime, 12345u);
  // Cut from the title's record (the first of snapshot 0) on: a and b, made before any snapshot,
  // are kept; then the title's and c's made again; d comes when shown.
  ASSERT_EQ(RecordTexts(), (std::vector<std::u16string>{u"a", u"b", u"S", u"c"}));
  EXPECT_EQ((std::vector<int>{RecordScene(0), RecordScene(1), RecordScene(2), RecordScene(3)}),
            (std::vector<int>{-1, -1, 0, 0}));
  EXPECT_EQ(RecordKind(2), kHistorySceneTitle);
  EXPECT_EQ(SnapshotCount(), 1u);
  // The canvas holds the kept records and the new ones, once each.
  EXPECT_EQ(TheHistory.CanvasHeight, static_cast<uint32_t>(Record(3).Y + Record(3).Height));
  EXPECT_EQ(TheHistory.Index.Entries.size(), 1u);
}

TEST_F(RewindsTest, RefusedJumpsChangeNothing) {
  VmStateBlock before;
  std::memcpy(&before, &VmState, sizeof before);
  const StoresState stores = StoresNow();
  for (int32_t index : {-1, 6, 100, 0 /* made before the first snapshot */}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(JumpBackToRecord(index), 1);
    EXPECT_EQ(std::memcmp(&before, &VmState, sizeof before), 0);
    EXPECT_TRUE(StoresNow() == stores);
    EXPECT_EQ(SceneRebuildRequest, 0);
  }
}

TEST_F(RewindsTest, AReplayThatCannotReachItsTargetPutsEverythingBack) {
  Record(4).Position = 3;  // off the cell grid: never a statement
  VmStateBlock before;
  std::memcpy(&before, &VmState, sizeof before);
  const StoresState stores = StoresNow();
  TextContinueOnce = 1;
  NvlPageStart = 1;
  EXPECT_EQ(JumpBackToRecord(4), 1);
  // The requests of the place play stays at come back with it.
  EXPECT_EQ(TextContinueOnce, 1) << "the request to continue the page";
  EXPECT_EQ(NvlPageStart, 1) << "the request to start a full-screen page";
  // The cut backlog and snapshot list put back as they were.
  EXPECT_TRUE(StoresNow() == stores);
  EXPECT_EQ(RecordCount(), 6u);
  EXPECT_EQ(SnapshotCount(), 1u);
  EXPECT_EQ(TitleReturnRequest, 0);
  EXPECT_EQ(SceneRebuildRequest, 1);
  EXPECT_EQ(VmState.Locals[3], before.Locals[3]);
  EXPECT_EQ(VmState.RestartPc, before.RestartPc);
}

TEST_F(RewindsTest, TheMainLoopSkipCapturesTheShownStageFirst) {
  // The state at the first message after the title, as the interpreter leaves it there.
  ASSERT_EQ(ReplayFromSnapshot(0, 1, OffsetOfKind(MessageBlockHead, 2)), 0);
  VmState.Pc = VmState.RestartPc;
  // A shown rule picture the state's stage snapshot does not hold yet.
  const PartRecord kept = PartsTable[RulePicturePart];
  PartRecord shown{};
  shown.used = 1;
  shown.slot = 7;
  shown.x = 123;
  PartsTable[RulePicturePart] = shown;
  PartRecord in_state = ReadStageSnapshot(VmState).RulePart;
  ASSERT_NE(std::memcmp(&in_state, &shown, sizeof shown), 0);
  SkipToNextChoiceFromPlay();
  PartsTable[RulePicturePart] = kept;
  in_state = ReadStageSnapshot(VmState).RulePart;
  EXPECT_EQ(std::memcmp(&in_state, &shown, sizeof shown), 0) << "the shown stage was not captured";
  EXPECT_EQ(VmState.AtChoice, 1);
  EXPECT_EQ(VmState.RestartPc, OffsetOfOpcode(42));
}

TEST_F(RewindsTest, ASkipThatStopsOnAFaultLeavesTheStateAndTheStores) {
  WriteScripts({{1, ".script 1\nmsg #20 \"x\"\njump 9\nchoice_menu\n"}});
  ASSERT_EQ(LoadScriptFile(1), 0);
  VmState.Pc = 0;
  VmState.Locals[9] = 77;
  VmStateBlock before;
  std::memcpy(&before, &VmState, sizeof before);
  const StoresState stores = StoresNow();
  RunSkipToChoice();
  EXPECT_EQ(std::memcmp(&before, &VmState, sizeof before), 0);
  // The record of "x", made before the fault, is gone again.
  EXPECT_TRUE(StoresNow() == stores);
  EXPECT_EQ(RecordCount(), 6u);
}

TEST_F(RewindsTest, ALoadedStateAtAChoiceSkipsToItsMenuInItsOwnScript) {
  WriteScripts({{1, ".script 1\nend\n"}, {2, ".script 2\nset L8, 8\nchoice_add z, \"i\"\nchoice_menu\nz:\nend\n"}});
  std::memset(&VmState, 0, sizeof VmState);
  VmState.ScriptNo = 2;
  SkipAheadToChoiceOfLoadedState();
  EXPECT_EQ(VmState.AtChoice, 1);
  EXPECT_EQ(VmState.Locals[8], 8);
  EXPECT_EQ(VmState.ScriptNo, 2);
}

TEST_F(RewindsTest, BackToLastChoiceWithoutAChoiceDoesNothing) {
  EXPECT_EQ(BackToLastChoice(), 1);
  EXPECT_EQ(SceneRebuildRequest, 0);
}

TEST_F(RewindsTest, BackToLastChoiceReopensTheChoice) {
  // The choice's record as the choice command makes it, before its own snapshot.
  HistoryRecord choice{};
  choice.SceneIndex = 0;
  choice.ScriptNo = 1;
  choice.Position = OffsetOfOpcode(42);
  choice.Kind = kHistoryChoice;
  TheHistory.Records.push_back(choice);
  EXPECT_EQ(BackToLastChoice(), 0);
  EXPECT_EQ(VmState.AtChoice, 1);
  EXPECT_EQ(VmState.RestartPc, OffsetOfOpcode(42));
  EXPECT_EQ(VmState.Locals[3], 3);
}

TEST_F(RewindsTest, ReplayFromSnapshotRunsToTheSaveTarget) {
  const uint32_t target = OffsetOfKind(MessageBlockHead, 4);
  EXPECT_EQ(ReplayFromSnapshot(0, 1, target), 0);
  EXPECT_EQ(VmState.RestartPc, target);
  EXPECT_EQ(VmState.Locals[3], 3);
  EXPECT_EQ(ReplayFromSnapshot(-1, 1, target), 1);
}

}  // namespace
}  // namespace velmora::test
