// The look-ahead's statement loop, its text blocks and the shadow handlers of flow, choices,
// variables, text, sound, particles and the scene title.
#include "lookahead_fixture.h"

#include <array>

namespace velmora::test {
namespace {

using LookaheadScriptTest = LookaheadTest;

// Each row is a whole script compiled by Load and run as a replay from its start. The target is
// script 99, which the row's single script never enters, so the run is not stopped early and goes
// on until the script's own end statement.
TEST_F(LookaheadScriptTest, FlowAndVariablesTable) {
  struct Case {
    const char* name;
    std::string text;
    // Index into VmState.Locals. The script's L2 is Locals[2], so the number here must match the
    // variable that the row's text writes last.
    int local;
    int32_t want;
  };
  // In the first row L1 is 0, so the outer branch is skipped. A skip that did not count the inner
  // if would stop at the inner else and leave 7 in L2. Only the outer else gives 9. The remainder
  // keeps the sign of the dividend: -7 mod 3 is -1.
  const Case cases[] = {
      {"false if skips a nested if/else/endif to the outer else",
       "set L1, 0\nif L1\n if 1\n  set L2, 5\n else\n  set L2, 6\n endif\n set L2, 7\nelse\n set L2, 9\nendif\nend", 2, 9},
      {"true if runs the branch and its else is skipped",
       "set L1, 1\nif L1\n set L2, 3\nelse\n set L2, 4\nendif\nend", 2, 3},
      {"add with a negative value leaves the variable", "set L3, 10\nadd L3, -4\nend", 3, 10},
      {"add_signed with the same value subtracts", "set L3, 10\nadd_signed L3, -4\nend", 3, 6},
      {"div by zero does nothing", "set L4, 9\ndiv L4, 0\nend", 4, 9},
      {"mod truncates", "set L4, -7\nmod L4, 3\nend", 4, -1},
      {"random 1 draws modulo 2", "random L5, 1\nend", 5, 41 % 2},
      {"random 40000 draws modulo 32767", "random L5, 40000u\nend", 5, 41 % 32767},
      {"jump to a label", "jump there\nset L6, 1\nthere:\nset L6, 2\nend", 6, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows reuse the same locals, so a value left by the row before could make the next one pass
    // by accident.
    std::memset(&VmState, 0, sizeof VmState);
    TitleReturnRequest = 0;
    // Both random rows expect the first number after a reset, 41. The reset must therefore happen
    // for each row, or the second would get the next number of the sequence. Operand 1 gives 41 %
    // 2 = 1, while 40000 is held to 32767 and gives 41.
    ResetScriptRandom();
    Load(c.text);
    EXPECT_EQ(RunSearch(CSearchScript::ReplayToTarget, 99, 0), SearchOutcome::StoryEnded);
    EXPECT_EQ(VmState.Locals[c.local], c.want);
  }
}

// The first call comes from start and the routine then calls itself while L1 is below the limit.
// With limit 16 the sixteenth entry raises L1 to 16 and calls no further, so exactly 16 return
// addresses are stacked at the deepest point.
TEST_F(LookaheadScriptTest, SixteenNestedCallsFillTheStackAndTheSeventeenthEndsTheRun) {
  std::string text = "jump start\nsub:\nadd L1, 1\nif L1 < 16\n call sub\nendif\nadd L2, 1\nreturn\nstart:\ncall sub\nend";
  Load(text);
  EXPECT_EQ(RunSearch(CSearchScript::ReplayToTarget, 99, 0), SearchOutcome::StoryEnded);
  EXPECT_EQ(VmState.Locals[1], 16);
  // L2 is raised only after the inner call has come back. Its 16 shows that each level resumed
  // behind its own call, not merely that 16 calls were made.
  EXPECT_EQ(VmState.Locals[2], 16);
  EXPECT_EQ(VmState.ReturnDepth, 0);

  // L1 is both the counter and the condition of the recursion, so the second script needs it back
  // at 0 to reach the depth it is meant to reach.
  std::memset(&VmState, 0, sizeof VmState);
  TitleReturnRequest = 0;
  // With limit 17 the sixteenth entry still finds L1 = 16 below the limit and tries one call more,
  // which no longer fits.
  Load("jump start\nsub:\nadd L1, 1\nif L1 < 17\n call sub\nendif\nreturn\nstart:\ncall sub\nend");
  EXPECT_EQ(RunSearch(CSearchScript::ReplayToTarget, 99, 0), SearchOutcome::Failed);
  // The refused call leaves the depth at 16 and writes no seventeenth entry.
  EXPECT_EQ(VmState.ReturnDepth, 16);
  // The failure is told through the outcome alone. No return to the title is requested by the
  // search itself.
  EXPECT_EQ(TitleReturnRequest, 0);
}

// Both halves put a set directly behind the failing statement. L1 staying 0 proves that the run
// ended there and did not go on with the next statement.
TEST_F(LookaheadScriptTest, ReturnOnAnEmptyStackAndAnUnloadableScriptEndTheRun) {
  Load("return\nset L1, 1\nend");
  EXPECT_EQ(RunSearch(CSearchScript::SkipAhead), SearchOutcome::Failed);
  EXPECT_EQ(VmState.Locals[1], 0);

  std::memset(&VmState, 0, sizeof VmState);
  // No script 7 has been written by this test, so the jump has nothing to load.
  Load("jump 7\nset L1, 1\nend");
  EXPECT_EQ(RunSearch(CSearchScript::SkipAhead), SearchOutcome::Failed);
  EXPECT_EQ(VmState.Locals[1], 0);
  // ScriptNo already names the script of the failed jump. After a failed run it therefore says
  // where the jump was going, not which script last ran.
  EXPECT_EQ(VmState.ScriptNo, 7);
}

TEST_F(LookaheadScriptTest, CallsAndReturnsAcrossScriptFiles) {
  // Each script sets a local of its own, so the four values show which stretch ran: L1 on entering
  // script 2, L2 inside script 3, L3 after the return to 2 and L4 after the return to 1. Script 2
  // is entered at a label, script 3 at its beginning.
  WriteScripts({{1, ".script 1\ncall 2, entry\nset L4, 4\nend\n"},
                {2, ".script 2\nentry:\nset L1, 22\ncall 3\nset L3, 1\nreturn\n"},
                {3, ".script 3\nset L2, 33\nreturn\n"}});
  ASSERT_EQ(LoadScriptFile(1), 0);
  // The scripts are loaded by number here and not through Load, so the start offset is set by
  // hand.
  VmState.Pc = 0;
  EXPECT_EQ(RunSearch(CSearchScript::ReplayToTarget, 99, 0), SearchOutcome::StoryEnded);
  EXPECT_EQ(VmState.Locals[1], 22);
  EXPECT_EQ(VmState.Locals[2], 33);
  EXPECT_EQ(VmState.Locals[3], 1);
  EXPECT_EQ(VmState.Locals[4], 4);
  // A return has to bring back the caller's script as well as its offset, so after two nested
  // calls the run ends in script 1 again.
  EXPECT_EQ(VmState.ScriptNo, 1);
}

TEST_F(LookaheadScriptTest, SkipAheadStopsAtTheChoiceMenuWithEveryMessageReadAndRecorded) {
  // With this off, unread messages do not stop a skip. Neither 10 nor 11 has been marked as read,
  // yet the run passes both and reaches the menu.
  SystemData.SkipReadOnly = 0;
  Load("msg #10 \"one\"\nname \"Al\"\nmsg #11 \"two\"\nchoice_add a, \"Left\"\nchoice_add b, \"Right\"\nchoice_menu\n"
       "a:\nset L1, 1\nb:\nend");
  EXPECT_EQ(RunSearch(CSearchScript::SkipAhead), SearchOutcome::Reached);
  EXPECT_EQ(VmState.AtChoice, 1);
  EXPECT_EQ(VmState.RestartPc, OffsetOfOpcode(42));
  EXPECT_EQ(VmState.ChoiceCount, 2);
  EXPECT_EQ(std::u16string(VmState.ChoiceText[1]), u"Right");
  // The skip marks what it passes as read, just as if the player had seen it, so a later skip
  // limited to read text can pass these messages too.
  EXPECT_TRUE(TestReadMark(SystemData, 10));
  EXPECT_TRUE(TestReadMark(SystemData, 11));
  // The count and texts must hold before the records are indexed below, hence the assertion that
  // ends the test.
  ASSERT_EQ(RecordTexts(), (std::vector<std::u16string>{u"one", u"two"}));
  EXPECT_EQ((std::vector<int>{RecordKind(0), RecordKind(1)}), (std::vector<int>{kHistoryMessage, kHistoryMessage}));
  // The name line waited for its message and went into that message's record.
  EXPECT_EQ(Record(0).HasName, 0);
  EXPECT_EQ(Record(1).HasName, 1);
  EXPECT_EQ(RecordName(1), u"A\u3000l");
  // The waiting name was used up by message 11. Left set, it would be attached to the next message
  // as well.
  EXPECT_EQ(PendingHistoryRecord.HasName, 0);
  // A two-character speaker gets an ideographic space between its characters.
  EXPECT_EQ(std::u16string(VmState.SpeakerName), u"A\u3000l");
  // The set stands behind the menu, in the first item's branch. The skip must leave that choice to
  // the player.
  EXPECT_EQ(VmState.Locals[1], 0);
}

TEST_F(LookaheadScriptTest, AChoiceTitleIsSteppedOverWholeInAReplay) {
  // A title whose units look like an instruction cell (0xA1 0x1C: jump) on a cell boundary.
  Load("choice_add z, \"i\"\nchoice_menu \"\u1CA1X\"\nset L1, 1\nz:\nend");
  EXPECT_EQ(RunSearch(CSearchScript::ReplayToTarget, 99, 0), SearchOutcome::StoryEnded);
  // A replay notes the menu in the state but does not stop there as a skip does. It goes on with
  // the statement behind the title, and L1 = 1 shows that none of the title's units was taken for
  // one.
  EXPECT_EQ(VmState.AtChoice, 1);
  EXPECT_EQ(VmState.Locals[1], 1);
}

TEST_F(LookaheadScriptTest, SkipReadOnlyStopsBeforeTheFirstUnreadMessageAtItsNameBlock) {
  SystemData.SkipReadOnly = 1;
  // One bit per message id: id 10 lies in byte 10 >> 3 = 1 at bit 10 & 7 = 2, so the mask is 4.
  // TestReadMark must look in the same place.
  SystemData.ReadBits[10 >> 3] |= 1 << (10 & 7);
  Load("msg #10 \"read\"\nname \"Bob\"\nmsg #11 \"unread\"\nchoice_menu\nend");
  EXPECT_EQ(RunSearch(CSearchScript::SkipAhead), SearchOutcome::Reached);
  // The stop goes back to the name block in front of the unread message. Resuming at the message
  // itself would pass over the statement that sets its speaker.
  EXPECT_EQ(VmState.RestartPc, OffsetOfKind(NameBlockHead));
  EXPECT_FALSE(TestReadMark(SystemData, 11));
  // Only the message marked beforehand is recorded. The unread one gets its record when it is
  // really shown, so a record made here would appear twice.
  ASSERT_EQ(RecordCount(), 1u);
  EXPECT_EQ(RecordText(0), u"read");
  EXPECT_EQ(std::u16string(VmState.SpeakerName), u"Bob");
}

TEST_F(LookaheadScriptTest, ReplayStopsAtItsTargetAndBeforeAnyStatementWhenTheTargetIsTheStart) {
  Load("set L1, 1\nmsg \"a\"\nset L2, 2\nmsg \"b\"\nend");
  // The index counts from 0, so 1 means the block of message "b".
  const uint32_t second = OffsetOfKind(MessageBlockHead, 1);
  EXPECT_EQ(RunSearch(CSearchScript::ReplayToTarget, 1, second), SearchOutcome::Reached);
  EXPECT_EQ(VmState.RestartPc, second);
  // The target is exclusive: the set just before it has run, while message "b" has left no record.
  EXPECT_EQ(VmState.Locals[2], 2);
  EXPECT_EQ(RecordCount(), 1u);

  std::memset(&VmState, 0, sizeof VmState);
  Load("set L1, 1\nend");
  // Script 1 at offset 0 is now both the start and the target. The comparison has to come before
  // the first statement, or L1 would become 1.
  VmState.ScriptNo = 1;
  EXPECT_EQ(RunSearch(CSearchScript::ReplayToTarget, 1, 0), SearchOutcome::Reached);
  EXPECT_EQ(VmState.Locals[1], 0);
}

// One script overfills several fixed arrays at once. The expected values are the last entries that
// fit, with the terminator checked separately, since a cut that filled the array without one would
// let readers run past its end.
TEST_F(LookaheadScriptTest, BoundsOfChoicesStringsVoicesAndPageText) {
  std::string text;
  for (int i = 0; i < 10; ++i) text += "choice_add t" + std::to_string(i) + ", \"Item number " + std::to_string(i) + " is long\"\n";
  for (int i = 0; i < 10; ++i) text += "voice_queue " + std::to_string(100 + i) + "\n";
  text += "msg \"" + std::string(200, 'x') + "\"\n";
  text += "scene_title \"" + std::string(40, 'T') + "\"\n";
  // The labels come after everything else, so that each choice has a target without any text being
  // skipped on the way.
  for (int i = 0; i < 10; ++i) text += "t" + std::to_string(i) + ":\n";
  text += "end";
  Load(text);
  EXPECT_EQ(RunSearch(CSearchScript::ReplayToTarget, 99, 0), SearchOutcome::StoryEnded);
  EXPECT_EQ(VmState.ChoiceCount, 8);
  // An item text such as "Item number 7 is long" has 21 units. 19 are kept and unit 19 is the
  // terminator.
  EXPECT_EQ(std::u16string(VmState.ChoiceText[7]).size(), 19u);
  EXPECT_EQ(VmState.ChoiceText[7][19], 0);
  EXPECT_EQ(VmState.PageVoiceCount, 8);
  // Voices 100 to 109 are queued and the first eight stay, so the last one kept is 107. Later ones
  // are dropped and do not push out earlier ones.
  EXPECT_EQ(VmState.PageVoices[7], 107);
  EXPECT_EQ(VmState.MessageText[127], 0);
  EXPECT_EQ(std::u16string(VmState.MessageText).size(), 127u);
  ASSERT_EQ(RecordCount(), 2u);
  // The title of 40 units is cut to 31 in its record. Record 0 is the long message, record 1 the
  // title.
  EXPECT_EQ(RecordText(1).size(), 31u);
}

// Voices 5 and 6 belong to message "a" and are still stored while it shows. Message "b" queues
// none, so its page brings the count to 0. A nonzero entry 0 does not mean that a voice is queued:
// the count decides.
TEST_F(LookaheadScriptTest, PageVoicesAreClearedAsTheMessageDisplayClearsThem) {
  Load("voice_queue 5\nvoice_queue 6\nmsg \"a\"\nmsg \"b\"\nend");
  EXPECT_EQ(RunSearch(CSearchScript::ReplayToTarget, 99, 0), SearchOutcome::StoryEnded);
  // Entry 0 stays as the display leaves it; entries 1-7 are cleared by the next page.
  EXPECT_EQ(VmState.PageVoiceCount, 0);
  EXPECT_EQ(VmState.PageVoices[0], 5);
  EXPECT_EQ(VmState.PageVoices[1], 0);
}

TEST_F(LookaheadScriptTest, TextContinueAtTheStopLeavesTheInterpreterFlag) {
  Load("msg \"a\"\ntext_continue\nchoice_add z, \"i\"\nchoice_menu\nz:\nend");
  EXPECT_EQ(RunSearch(CSearchScript::SkipAhead), SearchOutcome::Reached);
  // No message stands between text_continue and the menu, so the request is still unused at the
  // stop. It lives outside VmState and has to outlast the run.
  EXPECT_EQ(TextContinueOnce, 1);
}

TEST_F(LookaheadScriptTest, SceneTitlePushesASnapshotOnlyWhenSkipping) {
  Load("scene_title \"Dawn\"\nchoice_add z, \"i\"\nchoice_menu\nz:\nend");
  EXPECT_EQ(RunSearch(CSearchScript::SkipAhead), SearchOutcome::Reached);
  EXPECT_EQ(SnapshotCount(), 1u);
  ASSERT_EQ(RecordCount(), 1u);
  EXPECT_EQ(RecordKind(0), kHistorySceneTitle);
  EXPECT_EQ(RecordText(0), u"Dawn");
  // The snapshot is taken first: the title's record is reached again from it.
  EXPECT_EQ(RecordScene(0), 0);

  // Snapshots and records are kept outside VmState, so clearing the state alone would leave the
  // first half's entries in the counts below.
  ClearStoryStores();
  std::memset(&VmState, 0, sizeof VmState);
  Load("scene_title \"Dawn\"\nend");
  EXPECT_EQ(RunSearch(CSearchScript::ReplayToTarget, 99, 0), SearchOutcome::StoryEnded);
  // A replay writes the same title record but adds no snapshot.
  EXPECT_EQ(SnapshotCount(), 0u);
  ASSERT_EQ(RecordCount(), 1u);
  EXPECT_EQ(RecordKind(0), kHistorySceneTitle);
}

// A skip's snapshot at a title inside a full-screen page holds the state after the page's
// statements before it: the title, not the page's start, is where a replay from it begins, and
// its record and the page's later ones name it.
TEST_F(LookaheadScriptTest, ASkipsTitleInAFullScreenPageIsThePagesRestartPoint) {
  Load("nvl_on\nadd L2, 6\nmsg \"full\"\nscene_title \"Dawn\"\nmsg \"more\"\nnvl_off\n"
       "choice_add z, \"i\"\nchoice_menu\nz:\nend");
  EXPECT_EQ(RunSearch(CSearchScript::SkipAhead), SearchOutcome::Reached);
  const uint32_t title = OffsetOfOpcode(157);
  ASSERT_EQ(SnapshotCount(), 1u);
  EXPECT_EQ(TheSceneList.Entries[0].RestartPc, title);
  // The stored locals must fit the stored restart point. L2 is already 6 at the title. If a replay
  // began at the page's start with this value, it would run the add again and reach 12.
  EXPECT_EQ(TheSceneList.Entries[0].Locals[2], 6);
  ASSERT_EQ(RecordCount(), 3u);
  EXPECT_EQ(TheHistory.Records[0].Position, 0u) << "the line before the title: the page's start";
  EXPECT_EQ(TheHistory.Records[1].Position, title);
  // The message behind the title is on the same full-screen page but takes the title as its
  // position, unlike the message before it.
  EXPECT_EQ(TheHistory.Records[2].Position, title);
}

// A skip that stops at an unread message in a full-screen page stands where the page begins: play
// resumes there and reads the page again, so none of it may have run (no record, no command),
// also when the page lies in a script that a jump of the run loaded.
TEST_F(LookaheadScriptTest, ASkipThatStopsInAFullScreenPageStandsAtThePagesStart) {
  SystemData.SkipReadOnly = 1;
  // Messages 10 and 11 count as read and 12 does not, so the page opens with text the skip may
  // pass and becomes unreadable for it only midway.
  for (int id : {10, 11}) SystemData.ReadBits[id >> 3] |= static_cast<uint8_t>(1 << (id & 7));
  Load("msg #10 \"read\"\nnvl_on\nset L2, 6\nmsg #11 \"full\"\nmsg #12 \"unread\"\nend");
  EXPECT_EQ(RunSearch(CSearchScript::SkipAhead), SearchOutcome::Reached);
  EXPECT_EQ(VmState.RestartPc, OffsetOfOpcode(105));
  EXPECT_EQ(VmState.NvlMode, 0);
  EXPECT_EQ(VmState.Locals[2], 0);
  EXPECT_EQ(VmState.AtChoice, 0);
  // Message 11 has been read, but it shares the page with the unread one. It is left out here
  // because reading the page again will record it.
  EXPECT_EQ(RecordTexts(), (std::vector<std::u16string>{u"read"}));

  ClearStoryStores();
  std::memset(&VmState, 0, sizeof VmState);
  for (int id : {20, 21}) SystemData.ReadBits[id >> 3] |= static_cast<uint8_t>(1 << (id & 7));
  // Script 2 has two full-screen pages. The first holds only read text and is finished. The second
  // begins at nvl_newpage and holds the unread message.
  WriteScripts({{1, ".script 1\nmsg #20 \"one\"\njump 2, entry\n"},
                {2, ".script 2\nentry:\nnvl_on\nmsg #21 \"full\"\nnvl_newpage\nadd L3, 1\nmsg #22 \"unread\"\nend\n"}});
  ASSERT_EQ(LoadScriptFile(1), 0);
  VmState.Pc = 0;
  EXPECT_EQ(RunSearch(CSearchScript::SkipAhead), SearchOutcome::Reached);
  EXPECT_EQ(VmState.ScriptNo, 2);
  // The full-screen mode was switched on by the finished first page, so it stays on at the second
  // page's start, while that page's add has not run.
  EXPECT_EQ(VmState.NvlMode, 1);
  EXPECT_EQ(VmState.Locals[3], 0);
  EXPECT_EQ(RecordTexts(), (std::vector<std::u16string>{u"one", u"full"}));
}

TEST_F(LookaheadScriptTest, SoundAndParticlesTable) {
  struct Case {
    const char* name;
    std::string text;
    // The checks take no arguments and read the global state directly, so each one has to be
    // called before the next row clears it.
    std::function<void()> check;
  };
  const Case cases[] = {
      {"se_a_play without a clause is recorded as played once", "se_a_play 5\nend",
       [] { EXPECT_EQ(VmState.SeANo, 5); EXPECT_EQ(VmState.SeALoop, 0); }},
      {"se_a_play mode 3 loops as live play loops it", "se_a_play 5, mode(3)\nend",
       [] { EXPECT_EQ(VmState.SeANo, 5); EXPECT_EQ(VmState.SeALoop, 3); }},
      {"a play once after a loop ends the loop", "se_a_play 5, mode(1)\nse_a_play 6\nend",
       [] { EXPECT_EQ(VmState.SeANo, 6); EXPECT_EQ(VmState.SeALoop, 0); }},
      {"se_b_play_repeat_fade keeps its number at full volume", "se_b_play_vol 4, 60, mode(1)\nse_b_play_repeat_fade 7, 2, 500\nend",
       [] { EXPECT_EQ(VmState.SeBNo, 7); EXPECT_EQ(VmState.SeBLoop, 0); EXPECT_EQ(VmState.SceneSeBVolume, 100); }},
      {"a fading stop keeps the scene volume", "se_a_play_vol 4, 60, mode(1)\nse_a_stop_fade 500\nend",
       [] { EXPECT_EQ(VmState.SeANo, 0); EXPECT_EQ(VmState.SeALoop, 0); EXPECT_EQ(VmState.SceneSeAVolume, 60); }},
      {"se_a_play looping keeps number and flag", "se_a_play 5, mode(1)\nend",
       [] { EXPECT_EQ(VmState.SeANo, 5); EXPECT_EQ(VmState.SeALoop, 1); }},
      {"bgm_play_vol cuts the volume to 100", "bgm_play_vol 3, 150\nend",
       [] { EXPECT_EQ(VmState.BgmNo, 3); EXPECT_EQ(VmState.SceneBgmVolume, 100); }},
      {"se_b_play_vol keeps a volume", "se_b_play_vol 4, 60, mode(1)\nend",
       [] { EXPECT_EQ(VmState.SeBNo, 4); EXPECT_EQ(VmState.SceneSeBVolume, 60); }},
      {"particle2 while particle1 runs changes nothing", "particle1_start 3\nparticle2_start 9\nend",
       [] { EXPECT_EQ(VmState.Particles.Kind, 1); EXPECT_EQ(VmState.Particles.Count, 30); }},
      {"particle1 retunes a running particle1", "particle1_start 3\nparticle1_start 9, 40, 1, 2, 3\nend",
       [] {
         // A start of the kind already running takes the new values: the count goes from 30 to
         // 180. The row before shows that a start of another kind is ignored instead.
         EXPECT_EQ(VmState.Particles.Count, 180);
         EXPECT_EQ(VmState.Particles.Speed, 30);
         EXPECT_EQ(VmState.Particles.Color[2], 3);
       }},
      {"particle3 without operands", "particle3_start\nparticle3_stop\nparticle3_start\nend",
       [] { EXPECT_EQ(VmState.Particles.Kind, 3); EXPECT_EQ(VmState.Particles.Count, 96); }},
      // A drain ends when the player reads on: at a click wait, also the full-screen one, not at a
      // plain wait or at a full-screen click wait outside the full-screen mode.
      {"a drain goes on over a plain wait", "particle2_start 4\nparticle2_stop 1\nwait 50\nend",
       [] { EXPECT_EQ((std::array<int, 2>{VmState.Particles.Kind, VmState.Particles.DrainRequest}), (std::array<int, 2>{2, 1})); }},
      {"a drain ends at a click wait", "particle2_start 4\nparticle2_stop 1\nwait_click\nend",
       [] { EXPECT_EQ((std::array<int, 2>{VmState.Particles.Kind, VmState.Particles.DrainRequest}), (std::array<int, 2>{0, 0})); }},
      {"a drain ends at a full-screen click wait", "nvl_on\nparticle2_start 4\nparticle2_stop 1\nnvl_wait_click\nend",
       [] { EXPECT_EQ((std::array<int, 2>{VmState.Particles.Kind, VmState.Particles.DrainRequest}), (std::array<int, 2>{0, 0})); }},
      {"nvl_wait_click outside the full-screen mode waits for nothing",
       "particle2_start 4\nparticle2_stop 1\nnvl_wait_click\nend",
       [] { EXPECT_EQ((std::array<int, 2>{VmState.Particles.Kind, VmState.Particles.DrainRequest}), (std::array<int, 2>{2, 1})); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(&VmState, 0, sizeof VmState);
    TitleReturnRequest = 0;
    Load(c.text);
    // Only the state left at the end statement matters for these rows, so the outcome is not
    // compared.
    RunSearch(CSearchScript::ReplayToTarget, 99, 0);
    c.check();
  }
}

// Where the look-ahead once read a command otherwise than live play did: it now reads and records
// with live play's own functions, so it lands on what the player saw.
TEST_F(LookaheadScriptTest, CommandsReadAndRecordedAsLivePlayDoes) {
  struct Case {
    const char* name;
    std::string text;
    // Runs after the script is loaded and before the search, to put values into the state that the
    // row's own text does not produce, as if they came from a loaded game.
    std::function<void()> setup;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"se_a_play_vol without a volume looks for no clause: played once", "op se_a_play_vol 4, mode(1)\nend", [] {},
       [] { EXPECT_EQ((std::array<int, 3>{VmState.SeANo, VmState.SeALoop, VmState.SceneSeAVolume}), (std::array<int, 3>{4, 0, 100})); }},
      {"a particle start with one colour value leaves the other two white", "op particle2_start 4, 2, 10\nend", [] {},
       [] {
         EXPECT_EQ(VmState.Particles.Kind, 2);
         EXPECT_EQ((std::array<int, 3>{VmState.Particles.Color[0], VmState.Particles.Color[1], VmState.Particles.Color[2]}),
                   (std::array<int, 3>{10, 255, 255}));
       }},
      {"a loaded particle kind above 3 counts as off: a start begins afresh", "particle3_start 2\nend",
       [] { VmState.Particles.Kind = 7; },
       [] { EXPECT_EQ((std::array<int, 2>{VmState.Particles.Kind, VmState.Particles.Count}), (std::array<int, 2>{3, 32})); }},
      {"a blank name records no speaker", "name \"\u3000\"\nmsg \"a\"\nend", [] {},
       [] {
         // The name consists of a single ideographic space. It leaves an empty speaker, yet the
         // message after it is still taken as text.
         EXPECT_EQ(VmState.SpeakerName[0], 0);
         EXPECT_EQ(VmState.TextState, 1);
       }},
      {"any centring a loaded state holds breaks a continuation of full-screen text",
       "msg \"a\"\ntext_continue\nmsg \"b\"\nend", [] { VmState.NvlMode = 1, VmState.NvlCenter = 2; },
       [] {
         // "b" is a message of its own (a full-screen record), not appended to "a".
         ASSERT_EQ(RecordTexts(), (std::vector<std::u16string>{u"a", u"b"}));
         EXPECT_EQ(RecordKind(1), kHistoryNvl);
       }},
      {"a continuation extends the last record with its text and its voice",
       "voice_queue 5\nmsg \"a\"\ntext_continue\nvoice_queue 7\nmsg \"b\"\nend", [] {},
       [] {
         ASSERT_EQ(RecordTexts(), (std::vector<std::u16string>{u"ab"}));
         EXPECT_EQ(RecordKind(0), kHistoryMessage);
         // The second message adds its voice behind the first one's, in playing order, so the
         // joined record can replay both.
         EXPECT_EQ(RecordVoices(0), (std::vector<uint16_t>{5, 7}));
       }},
      {"an uncentred continuation of full-screen text extends the last record",
       "msg \"a\"\ntext_continue\nvoice_queue 7\nmsg \"b\"\nend", [] { VmState.NvlMode = 1; },
       [] {
         ASSERT_EQ(RecordTexts(), (std::vector<std::u16string>{u"ab"}));
         EXPECT_EQ(RecordVoices(0), (std::vector<uint16_t>{7}));
       }},
      {"a save caption cut at 24 units drops half a surrogate pair",
       "save_caption_set \"" + std::string(23, 'x') + "\xF0\x9F\x98\x80\"\nend", [] {},
       [] {
         // 23 letters and a character of two units make 25. A plain cut at 24 would end on the
         // first half of the pair, so unit 23 becomes the terminator and 23 letters remain.
         EXPECT_EQ(VmState.SaveCaption[22], u'x');
         EXPECT_EQ(VmState.SaveCaption[23], 0);
       }},
      {"a scene title cut at 31 units drops half a surrogate pair",
       "scene_title \"" + std::string(30, 'T') + "\xF0\x9F\x98\x80\"\nend", [] {},
       [] {
         ASSERT_EQ(RecordCount(), 1u);
         EXPECT_EQ(RecordText(0), std::u16string(30, u'T'));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(&VmState, 0, sizeof VmState);
    TitleReturnRequest = 0;
    // Several rows compare the full list of records, so what earlier rows recorded has to go
    // first.
    ClearStoryStores();
    Load(c.text);
    c.setup();
    RunSearch(CSearchScript::ReplayToTarget, 99, 0);
    c.check();
  }
}

// The skip to the next choice stops at the menu with the records live play's menu writes as it
// opens, with at most eight items.
TEST_F(LookaheadScriptTest, TheSkipStopsAtAMenuWithTheRecordsItsOpeningWrites) {
  struct Case {
    const char* name;
    std::string text;
    // Written into ChoiceCount before the run. The first row starts at 0 and its choice_add makes
    // it 1. The second adds nothing and begins with 9, one above the limit, which the menu brings
    // down to 8.
    uint8_t stored_count;
    std::array<int, 3> at_choice_new_page_count;
  };
  const Case cases[] = {
      {"an open menu: at a choice, and a new page after it", "choice_add t, \"a\"\nchoice_menu\nt:\nend", 0, {1, 1, 1}},
      {"a damaged count shows eight", "choice_menu\nend", 9, {1, 1, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(&VmState, 0, sizeof VmState);
    TitleReturnRequest = 0;
    Load(c.text);
    // This has to follow the clearing of the state, which would otherwise wipe the prepared count.
    VmState.ChoiceCount = c.stored_count;
    EXPECT_EQ(RunSearch(CSearchScript::SkipAhead), SearchOutcome::Reached);
    EXPECT_EQ((std::array<int, 3>{VmState.AtChoice, VmState.NewPagePending, VmState.ChoiceCount}),
              c.at_choice_new_page_count);
  }
}

}  // namespace
}  // namespace velmora::test
