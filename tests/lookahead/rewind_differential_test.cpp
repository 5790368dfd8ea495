// Live play against the rewinds on the same story: the live interpreter runs a scene to the
// player's place, then a jump back to one of its records replays it with the look-ahead. The
// replayed state must be the one live play had at that record, and the system data (globals,
// read marks, flags) must stay byte for byte as live play left it. The skip to the next choice
// really passes its statements, so there the system data must end as live play would leave it.
#include <map>
#include <optional>

#include "lookahead_fixture.h"
#include "support/case_names.h"
#include "messages/choice_menu.h"
#include "savedata/cg_table.h"
#include "savedata/system_data.h"
#include "script/cells.h"
#include "script/operands.h"

namespace velmora::test {
namespace {

// The live message display as far as a rewind sees it: the record at the message's statement,
// then the read mark once it is shown.
void LiveMessage() {
  ScriptCursor c = LiveCursor();
  TextOperand t;
  if (!ReadTextBody(c, MessageBlockEnd, t)) return CommitLiveCursor(c);
  char16_t text[256] = {};
  const size_t n = CopyTextUnits(c, t, text, 255);
  TheHistory.AddMessage(text, static_cast<uint32_t>(n), kHistoryAddMessage, nullptr, 0, VmState);
  SetReadMark(SystemData, VmState.MessageId);
}

// The live scene title: a snapshot with what live play has now, then the title's record.
void LiveSceneTitle() {
  ScriptCursor c = LiveCursor();
  TextOperand t;
  if (!HasTextOperand(c) || !ReadTextOperand(c, t)) return CommitLiveCursor(c);
  char16_t title[32] = {};
  const size_t n = CopyTextUnits(c, t, title, 31);
  const SnapshotContext context = CaptureSnapshotContext(SystemData.Globals);
  TheSceneList.Push(VmState, &context);
  TheHistory.AddMessage(title, static_cast<uint32_t>(n), kHistoryAddSceneTitle, nullptr, 0, VmState);
}

// The live gallery marks: an event picture, and a background movie's still.
void LiveEventCg() {
  ScriptCursor c = LiveCursor();
  const uint16_t number = CellU16(ReadOperand(c));
  CommitLiveCursor(c);
  if (!c.Fault) MarkCgSeen(number);
}
void LiveBgMovie() {
  ScriptCursor c = LiveCursor();
  const int16_t movie = CellI16(ReadOperand(c));
  uint16_t still = 1;
  if (HasValueOperand(c) || PeekKind(c) == LiteralCell) still = CellU16(ReadOperand(c));
  CommitLiveCursor(c);
  if (!c.Fault && movie > 0) MarkCgSeen(still);
}

std::vector<uint8_t> Bytes(const SystemDataBlock& b) {
  const auto* p = reinterpret_cast<const uint8_t*>(&b);
  return {p, p + sizeof b};
}

class RewindDifferentialTest : public LookaheadTest {
 protected:
  void SetUp() override {
    LookaheadTest::SetUp();
    ScriptBlockHandlers blocks;
    blocks.ShowMessageText = LiveMessage;
    SetScriptBlockHandlers(blocks);
    SetOpcodeHandler(157, LiveSceneTitle);
    SetOpcodeHandler(2, OpChoiceAdd);
    SetOpcodeHandler(7, LiveEventCg);
    SetOpcodeHandler(156, LiveBgMovie);
  }

  // The story as script 1 (the rewinds load it again); the offset of its label `name` (none: 0).
  uint32_t Story(const std::string& text, const char* name = nullptr) {
    WriteScripts({{1, ".script 1\n" + text + "\nend\n"}});
    EXPECT_EQ(LoadScriptFile(1), 0);
    code.assign(ScriptCode, ScriptCode + ScriptCodeSize);
    VmState.ScriptNo = 1;
    VmState.Pc = 0;
    if (!name) return 0;
    auto r = assembler::AssembleText(".script 1\n" + text + "\nend\n", 1);
    const auto it = r.Scripts[0].Labels.find(name);
    EXPECT_NE(it, r.Scripts[0].Labels.end()) << name;
    return it == r.Scripts[0].Labels.end() ? 0 : it->second;
  }
  uint32_t NextStatement() const {
    uint32_t pc = VmState.Pc;
    while (pc + 4 <= code.size() && !IsStatementKind(code[pc])) pc += 4;
    return pc;
  }
  // Live play, statement by statement, up to the statement at `stop`; the state at the start of
  // each statement it reached is kept (the first time).
  void PlayLive(uint32_t stop) {
    uint8_t after_name = 0;
    for (int i = 0; i < 500 && NextStatement() != stop && TitleReturnRequest == 0; ++i) {
      const uint32_t at = NextStatement();
      if (!seen.count(at)) seen[at] = VmState;
      ASSERT_NE(ScriptRunStatement(after_name), 0);
    }
    ASSERT_EQ(NextStatement(), stop);
  }
  size_t RecordOf(const std::u16string& text) const {
    for (size_t i = 0; i < RecordCount(); ++i)
      if (RecordText(i) == text) return i;
    ADD_FAILURE() << "no record";
    return 0;
  }

  std::map<uint32_t, VmStateBlock> seen;
};

struct JumpCase {
  const char* name;
  std::string story;  // played live up to `now`; then a jump back to the record of "back"
  int32_t local;      // a local the replay must leave as live play had it (-1: none)
  int32_t global;     // a global the case moves (-1: none)
  bool miss;          // the record's place is damaged: the replay cannot reach it
};

// Snapshots come from the live scene titles; the first titles come after a few draws, so live
// play's generator is no longer at its start when the snapshot is taken.
const JumpCase kJumpCases[] = {
    {"a global raised by 5 is raised once",
     "scene_title \"S\"\nadd G7, 5\nif G7 == 5\nset L1, 1\nendif\nmsg #1 \"back\"\nmsg #2 \"b\"\nnow:\nmsg #3 \"c\"", 1,
     7, false},
    {"global arithmetic of every kind runs once",
     "set G8, 3\nscene_title \"S\"\nmul G8, 4\nadd_signed G8, -2\nsub G8, 1\ndiv G8, 3\nmod G8, 2\nset L2, G8\n"
     "msg #1 \"back\"\nnow:\nmsg #2 \"c\"",
     2, 8, false},
    {"a replay that misses its target marks and raises nothing",
     "scene_title \"S\"\nmsg #1 \"back\"\nmsg #2 \"b\"\nnow:\nmsg #3 \"never\"\nadd G9, 1\nmsg #4 \"never either\"", -1,
     9, true},
    {"random draws take live play's branch",
     "random L9, 30000\nrandom L9, 30000\nrandom L9, 30000\nscene_title \"S\"\nrandom L1, 30000\n"
     "if L1 < 15000\nset L2, 1\nelse\nset L2, 2\nendif\nrandom L3, 30000\nmsg #1 \"back\"\nrandom L4, 30000\n"
     "msg #2 \"b\"\nnow:\nmsg #3 \"c\"",
     3, -1, false},
    {"a choice item with a value for its target",
     "scene_title \"S\"\nchoice_add 5, \"by value\"\nchoice_add there, \"by label\"\nchoice_add 6, \"both\", there\n"
     "msg #1 \"back\"\nnow:\nmsg #2 \"c\"\nthere:\nmsg #3 \"d\"",
     -1, -1, false},
};

void PrintTo(const JumpCase& c, std::ostream* os) { *os << c.name; }

class RewindJumpTest : public RewindDifferentialTest, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(RewindJumpTest, AJumpBackLandsOnLivePlaysStateAndWritesNoSystemData) {
  const JumpCase& k = GetParam();
  const uint32_t now = Story(k.story, "now");
  PlayLive(now);
  const std::vector<uint8_t> live_left = Bytes(SystemData);
  const int32_t live_global = k.global >= 0 ? SystemData.Globals[k.global] : 0;
  const VmStateBlock at_now = VmState;
  const size_t record = RecordOf(u"back");
  const HistoryRecord place = Record(record);
  if (k.miss) Record(record).Position = 3;  // off the cell grid

  EXPECT_EQ(JumpBackToRecord(static_cast<int32_t>(record)), k.miss ? 1 : 0);
  EXPECT_EQ(Bytes(SystemData), live_left) << "the system data changed";
  if (k.global >= 0) {
    EXPECT_EQ(SystemData.Globals[k.global], live_global);
  }
  if (k.miss) {
    EXPECT_FALSE(TestReadMark(SystemData, 3));
    EXPECT_EQ(SystemData.Globals[9], 0);
    EXPECT_EQ(VmState.RestartPc, at_now.RestartPc);
    return;
  }
  // The state live play had when it reached the record's statement.
  ASSERT_EQ(VmState.RestartPc, place.Position);
  const VmStateBlock& live = seen.at(place.Position);
  EXPECT_EQ(std::memcmp(VmState.Locals, live.Locals, sizeof live.Locals), 0);
  if (k.local >= 0) {
    EXPECT_EQ(VmState.Locals[k.local], live.Locals[k.local]);
  }
  EXPECT_EQ(VmState.ChoiceCount, live.ChoiceCount);
  for (int i = 0; i < live.ChoiceCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(VmState.ChoiceTarget[i], live.ChoiceTarget[i]);
    EXPECT_EQ(std::u16string(VmState.ChoiceText[i]), std::u16string(live.ChoiceText[i]));
  }

  // Play goes on from the record and reaches the player's place again with the same locals: the
  // draws after the record are live play's draws too.
  VmState.Pc = VmState.RestartPc;
  seen.clear();
  PlayLive(now);
  EXPECT_EQ(std::memcmp(VmState.Locals, at_now.Locals, sizeof at_now.Locals), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RewindJumpTest, ::testing::ValuesIn(kJumpCases),
                         CaseName());

struct SkipCase {
  const char* name;
  std::string story;  // from its start to its choice menu
};

const SkipCase kSkipCases[] = {
    {"read marks and globals", "msg #1 \"a\"\nadd G3, 2\nmsg #2 \"b\"\nset L1, G3\nchoice_add x, \"x\"\nchoice_menu\nx:"},
    {"random draws", "random L1, 30000\nif L1 < 15000\nadd G4, 1\nelse\nadd G4, 2\nendif\nmsg #1 \"a\"\n"
                     "random L2, 30000\nchoice_add x, \"x\"\nchoice_menu\nx:"},
    {"a scene title on the way", "msg #1 \"a\"\nscene_title \"T\"\nrandom L1, 30000\nadd G5, 3\nmsg #2 \"b\"\n"
                                 "choice_add x, \"x\"\nchoice_menu\nx:"},
    {"gallery pictures", "msg #1 \"a\"\nevent_cg_show 505\nmsg #2 \"b\"\nbg_movie 2, 531\nbg_movie 0, 506\n"
                         "choice_add x, \"x\"\nchoice_menu\nx:"},
};

void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.name; }

class SkipDifferentialTest : public RewindDifferentialTest, public ::testing::WithParamInterface<SkipCase> {};

// A skip passes statements live play has not run: it must leave the system data, the locals and
// the generator as live play running them would, and a jump back into what it passed must
// replay its draws.
TEST_P(SkipDifferentialTest, ASkipLeavesWhatLivePlayWouldLeave) {
  const SkipCase& k = GetParam();
  const uint32_t menu = [&] {
    Story(k.story);
    return OffsetOfOpcode(42);
  }();
  // Live play starts from a generator that has drawn before.
  ResetScriptRandom(0x1234567u);
  const SystemDataBlock start_data = SystemData;
  const VmStateBlock start = VmState;
  PlayLive(menu);
  const std::vector<uint8_t> live_data = Bytes(SystemData);
  const VmStateBlock live = VmState;
  const uint32_t live_random = ScriptRandomState();

  SystemData = start_data;
  VmState = start;
  ClearStoryStores();
  ResetScriptRandom(0x1234567u);
  RunSkipToChoice();
  EXPECT_EQ(VmState.AtChoice, 1);
  EXPECT_EQ(VmState.RestartPc, menu);
  EXPECT_EQ(Bytes(SystemData), live_data);
  EXPECT_EQ(std::memcmp(VmState.Locals, live.Locals, sizeof live.Locals), 0);
  EXPECT_EQ(ScriptRandomState(), live_random);

  // A jump back past a scene title the skip passed replays from the snapshot the skip took.
  if (SnapshotCount() == 0) return;
  const size_t record = RecordOf(u"b");
  EXPECT_EQ(JumpBackToRecord(static_cast<int32_t>(record)), 0);
  EXPECT_EQ(Bytes(SystemData), live_data);
  const VmStateBlock& at_b = seen.at(RecordCount() == 0 ? 0 : VmState.RestartPc);
  EXPECT_EQ(std::memcmp(VmState.Locals, at_b.Locals, sizeof at_b.Locals), 0);
}

// The skip over a loaded state re-runs statements that ran before the save: it writes nothing.
TEST_P(SkipDifferentialTest, TheSkipOfALoadWritesNoSystemData) {
  const SkipCase& k = GetParam();
  Story(k.story);
  const std::vector<uint8_t> before = Bytes(SystemData);
  SkipAheadToChoiceOfLoadedState();
  EXPECT_EQ(VmState.AtChoice, 1);
  EXPECT_EQ(Bytes(SystemData), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, SkipDifferentialTest, ::testing::ValuesIn(kSkipCases),
                         CaseName());

}  // namespace
}  // namespace velmora::test
