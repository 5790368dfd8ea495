// The rewinds and replays: snapshots restored and cut, the backlog cut and made again by the
// replay, refused jumps, and a replay that cannot reach its target putting everything back.
#include "lookahead_fixture.h"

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
    ASSERT_EQ(Stores().Scenes.size(), 1u);
    ASSERT_EQ(Stores().Records.size(), 6u);  // a, b, title, c, d, e
    VmState.PlayTime = 12345;
    SceneRebuildRequest = 0;
  }
};

TEST_F(RewindsTest, JumpBackToARecordReplaysFromItsSnapshotAndKeepsThePlayTime) {
  // Record 4 is "d", made after the snapshot.
  ASSERT_EQ(Stores().Records[4].Text, u"d");
  EXPECT_EQ(JumpBackToRecord(4), 0);
  EXPECT_EQ(SceneRebuildRequest, 1);
  EXPECT_EQ(VmState.RestartPc, OffsetOfKind(MessageBlockHead, 3));
  EXPECT_EQ(VmState.Locals[2], 2);
  EXPECT_EQ(VmState.Locals[3], 0);
  EXPECT_EQ(VmState.PlayTime, 12345u);
  EXPECT_EQ(Stores().CutAt, 0);
  // Cut from the title's record on, then the title's and c's made again; d comes when shown.
  ASSERT_EQ(Stores().Records.size(), 4u);
  EXPECT_EQ(Stores().Records[3].Text, u"c");
}

TEST_F(RewindsTest, RefusedJumpsChangeNothing) {
  VmStateBlock before;
  std::memcpy(&before, &VmState, sizeof before);
  const size_t records = Stores().Records.size();
  for (int32_t index : {-1, 6, 100, 0 /* made before the first snapshot */}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(JumpBackToRecord(index), 1);
    EXPECT_EQ(std::memcmp(&before, &VmState, sizeof before), 0);
    EXPECT_EQ(Stores().Records.size(), records);
    EXPECT_EQ(SceneRebuildRequest, 0);
  }
}

TEST_F(RewindsTest, AReplayThatCannotReachItsTargetPutsEverythingBack) {
  Stores().Records[4].Place.Position = 3;  // off the cell grid: never a statement
  VmStateBlock before;
  std::memcpy(&before, &VmState, sizeof before);
  const size_t records = Stores().Records.size();
  EXPECT_EQ(JumpBackToRecord(4), 1);
  EXPECT_EQ(Stores().Restored, 1);
  EXPECT_EQ(Stores().Records.size(), records);
  EXPECT_EQ(Stores().Scenes.size(), 1u);
  EXPECT_EQ(TitleReturnRequest, 0);
  EXPECT_EQ(SceneRebuildRequest, 1);
  EXPECT_EQ(VmState.Locals[3], before.Locals[3]);
  EXPECT_EQ(VmState.RestartPc, before.RestartPc);
}

TEST_F(RewindsTest, TheMainLoopSkipCapturesTheShownStageFirst) {
  // The state at the first message after the title, as the interpreter leaves it there.
  ASSERT_EQ(ReplayFromSnapshot(0, 1, OffsetOfKind(MessageBlockHead, 2)), 0);
  VmState.Pc = VmState.RestartPc;
  Stores().Captured = 0;
  SkipToNextChoiceFromPlay();
  EXPECT_EQ(Stores().Captured, 1);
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
  const size_t records = Stores().Records.size();
  RunSkipToChoice();
  EXPECT_EQ(std::memcmp(&before, &VmState, sizeof before), 0);
  EXPECT_EQ(Stores().Records.size(), records);
  EXPECT_EQ(Stores().Restored, 1);
}

TEST_F(RewindsTest, ALoadedStateAtAChoiceSkipsToItsMenuInItsOwnScript) {
  WriteScripts({{1, ".script 1\nend\n"}, {2, ".script 2\nset L8, 8\nchoice_menu\nend\n"}});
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
  FakeRecord choice;
  choice.Place = {0, 1, OffsetOfOpcode(42), 0x02};
  Stores().Records.push_back(choice);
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
