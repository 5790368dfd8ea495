// Live play against the look-ahead at every statement boundary of a scene, not only at its end:
// for each statement k that live play reaches, the scene is run live to k and replayed by the
// look-ahead to k, both states are rebuilt, and the records the rebuild reads and the parts and
// pictures it makes must agree. The scenes are written by hand and drawn at random over the
// stage, flow, variable, particle and sound commands; a random scene that disagrees prints its
// seed and its text, and becomes a hand-written case.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <random>
#include <sstream>

#include "graphics/particles.h"
#include "lookahead/live_play.h"
#include "lookahead/opcode_scene_writer.h"
#include "lookahead/scene_writer.h"
#include "lookahead/three_way_fixture.h"
#include "graphics/renderer_frame.h"
#include "messages/choice_menu.h"
#include "messages/message_harness.h"
#include "lookahead/rewinds.h"
#include "messages/scene_marker.h"
#include "stage/stage_movie.h"
#include "screens/system_bar.h"
#include "script/operands.h"
#include "script/script_host.h"
#include "support/test_paths.h"

namespace velmora::test {
namespace {

class StatementDifferentialTest : public LivePlayTest {
 protected:
  // The statements that live play reaches, in order, each once, where play can be put back.
  // Every run of a scene starts the script's generator from the same state, so that `random`
  // takes the same branches in the pass that finds the boundaries and in each comparison.
  static constexpr uint32_t kSceneRandomSeed = 1;
  std::vector<uint32_t> Boundaries(const std::string& text) {
    Begin(text);
    ResetScriptRandom(kSceneRandomSeed);
    std::vector<uint32_t> seen;
    uint8_t after_name = 0;
    std::vector<uint32_t> passed;
    for (int i = 0; i < kLiveStatementLimit && TitleReturnRequest == 0; ++i) {
      const uint32_t at = NextStatement();
      // Only a place a load or a replay can stop at: a statement that becomes the restart point
      // (not the message of a name, nor a statement of a full-screen page).
      const bool restart = !VmState.NvlMode && after_name == 0;
      if (std::find(passed.begin(), passed.end(), at) == passed.end()) {
        passed.push_back(at);
        if (restart) seen.push_back(at);
      }
      if (LiveStatement(after_name) == 0) break;
    }
    return seen;
  }

  // The look-ahead to `target` as a load or a jump back runs it: through the program's own replay
  // from the last snapshot live play took (a menu's item taken, a scene title), with the generator
  // and globals live play had there; before the first snapshot, from the start of the scene.
  VmStateBlock Ahead(const VmStateBlock& start, uint32_t target, uint32_t random) {
    from_snapshot = false;
    if (TheSceneList.Count() == 0) {
      // The replay makes every record of the scene again.
      TheHistory.Clear();
      PendingHistoryRecord = HistoryRecord{};
      return RunAhead(start, target, random);
    }
    VmStateBlock live;
    std::memcpy(&live, &VmState, sizeof live);
    std::memcpy(&replayed_from, &TheSceneList.Entries.back(), sizeof replayed_from);
    from_snapshot = true;
    EXPECT_EQ(ReplayFromSnapshot(TheSceneList.Count() - 1, 1, target), 0) << "the replay from the last snapshot";
    EXPECT_EQ(VmState.RestartPc, target);
    VmStateBlock out;
    std::memcpy(&out, &VmState, sizeof out);
    std::memcpy(&VmState, &live, sizeof VmState);
    SceneRebuildRequest = 0;
    return out;
  }

  VmStateBlock replayed_from{};
  bool from_snapshot = false;

  // The backlog after the replay against live play's: a replay from a snapshot keeps the records
  // made before it and makes the later ones again (before the first snapshot it makes them all),
  // and the player sees each as live play made it: its kind, text, name and voices, and the
  // snapshot and statement a jump back to it replays to.
  static void ExpectSameBacklog(const std::vector<HistoryRecord>& live, const HistoryRecord& livePending) {
    SCOPED_TRACE("the backlog");
    // The name that waits for the target's message.
    EXPECT_EQ(PendingHistoryRecord.HasName, livePending.HasName) << "the name waiting for its message";
    EXPECT_EQ(Utf16ToUtf8(Units(PendingHistoryRecord.Name, kHistoryNameUnits)),
              Utf16ToUtf8(Units(livePending.Name, kHistoryNameUnits)))
        << "the name waiting for its message";
    const std::vector<HistoryRecord>& ahead = TheHistory.Records;
    EXPECT_EQ(ahead.size(), live.size()) << "backlog records";
    for (size_t i = 0; i < live.size() && i < ahead.size(); ++i) {
      const HistoryRecord &a = ahead[i], &l = live[i];
      SCOPED_TRACE("record " + std::to_string(i) + " \"" + Utf16ToUtf8(Units(l.Text, kHistoryTextUnits)) + "\"");
      EXPECT_EQ(a.Kind, l.Kind) << "its kind";
      EXPECT_EQ(Utf16ToUtf8(Units(a.Text, kHistoryTextUnits)), Utf16ToUtf8(Units(l.Text, kHistoryTextUnits)));
      EXPECT_EQ(a.HasName, l.HasName) << "the name";
      EXPECT_EQ(Utf16ToUtf8(Units(a.Name, kHistoryNameUnits)), Utf16ToUtf8(Units(l.Name, kHistoryNameUnits)))
          << "the name";
      EXPECT_EQ(a.VoiceCount, l.VoiceCount) << "the voices";
      EXPECT_EQ(a.VoicesTogether, l.VoicesTogether) << "the voices";
      for (size_t v = 0; v < kHistoryVoices; ++v) EXPECT_EQ(a.Voices[v], l.Voices[v]) << "voice " << v;
      EXPECT_EQ(a.SceneIndex, l.SceneIndex) << "the snapshot a jump back replays from";
      EXPECT_EQ(a.ScriptNo, l.ScriptNo) << "the script a jump back replays to";
      EXPECT_EQ(a.Position, l.Position) << "the statement a jump back replays to";
    }
  }

  // A snapshot records a finished rotation's angle as its part holds it, a turn or more above
  // 0-359, and such a part draws as one within the turn does; the look-ahead's own records keep
  // the angle within the turn. A replay from the snapshot carries that angle on to a layer that
  // live play shows idle: it is read within the turn there. (An idle layer's effect word, the
  // transition that ended there, is the same on both sides and compared as it is.)
  void CarriedAnglesWithinATurn(VmStateBlock& ahead, const Stage& live) const {
    if (!from_snapshot) return;
    StageSnapshot a = ReadStageSnapshot(ahead);
    const StageSnapshot from = ReadStageSnapshot(replayed_from);
    for (int i = 0; i < kStageLayerCount; ++i)
      if (a.Layers[i].used && !live.layers[static_cast<size_t>(i)].busy && a.Layers[i].angle == from.Layers[i].angle)
        a.Layers[i].angle = static_cast<uint16_t>(a.Layers[i].angle % 360);
    WriteStageSnapshot(ahead, a);
  }

  // Live to `target` and the look-ahead to `target`, each rebuilt: the same records and parts.
  void CompareAt(const std::string& text, uint32_t target) {
    SCOPED_TRACE("statement at " + std::to_string(target));
    Begin(text);
    WriteBytes(folder->dir.path() / "TAK/TAK00001.BIN", code);
    VmStateBlock start;
    std::memcpy(&start, &VmState, sizeof start);
    ResetScriptRandom(kSceneRandomSeed);
    const uint32_t random = ScriptRandomState();
    RunLiveTo(target);
    // Live play comes to rest before anything is saved (a message wait): the transitions,
    // finite quakes and fades and the paths that the statement began run out.
    Settle();
    const Stage live = Shown();
    // What live play holds beside the state: the one-time requests, the backlog and the snapshots.
    const uint8_t livePageStart = NvlPageStart, liveContinue = TextContinueOnce;
    const std::vector<HistoryRecord> liveRecords = TheHistory.Records;
    const HistoryRecord livePending = PendingHistoryRecord;
    const std::vector<VmStateBlock> liveScenes = TheSceneList.Entries;
    const std::vector<std::optional<SnapshotContext>> liveContexts = TheSceneList.Contexts;
    TextContinueOnce = 0;
    NvlPageStart = 0;
    VmStateBlock ahead = Ahead(start, target, random);
    {
      SCOPED_TRACE("the page and the requests");
      const bool menu = target + 4 <= code.size() && code[target] == InstructionCell && code[target + 1] == 42;
      ExpectSamePage(live.state, ahead, menu);
      EXPECT_EQ(NvlPageStart, livePageStart) << "the request to start a full-screen page";
      EXPECT_EQ(TextContinueOnce, liveContinue) << "the request to continue the page";
    }
    ExpectSameBacklog(liveRecords, livePending);
    if (from_snapshot) {
      SCOPED_TRACE("the snapshots after the replay");
      ASSERT_EQ(TheSceneList.Count(), static_cast<int32_t>(liveScenes.size()));
      for (size_t i = 0; i < liveScenes.size(); ++i) {
        EXPECT_EQ(std::memcmp(&TheSceneList.Entries[i], &liveScenes[i], sizeof liveScenes[i]), 0) << "snapshot " << i;
        const SnapshotContext* a = TheSceneList.ContextAt(i);
        const bool known = i < liveContexts.size() && liveContexts[i].has_value();
        ASSERT_EQ(a != nullptr, known) << "the context of snapshot " << i;
        if (a) {
          EXPECT_EQ(a->RandomState, liveContexts[i]->RandomState) << "snapshot " << i;
          EXPECT_EQ(std::memcmp(a->Globals, liveContexts[i]->Globals, sizeof a->Globals), 0) << "snapshot " << i;
        }
      }
    }
    CarriedAnglesWithinATurn(ahead, live);
    // The choice items gathered so far.
    EXPECT_EQ(ahead.ChoiceCount, live.state.ChoiceCount);
    for (int i = 0; i < live.state.ChoiceCount && i < ahead.ChoiceCount; ++i) {
      EXPECT_EQ(ahead.ChoiceTarget[i], live.state.ChoiceTarget[i]) << "choice " << i;
      EXPECT_EQ(std::u16string(ahead.ChoiceText[i]), std::u16string(live.state.ChoiceText[i])) << "choice " << i;
    }
    // Every local, the points a path has reached (15-20) included.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(ahead.Locals[i], live.state.Locals[i]) << "local " << i;
    // A path still open on either side ends at its end point in the rebuild; its record is
    // compared there.
    const VmStateBlock liveEnded = WithPathsEnded(live.state), aheadEnded = WithPathsEnded(ahead);
    const Stage liveRebuilt = WreckAndRebuild([&] { std::memcpy(&VmState, &liveEnded, sizeof VmState); });
    const Stage aheadRebuilt = WreckAndRebuild([&] { std::memcpy(&VmState, &aheadEnded, sizeof VmState); });
    Stage liveSeen = liveRebuilt;
    VmStateBlock aheadSeen;
    std::memcpy(&aheadSeen, &aheadRebuilt.state, sizeof aheadSeen);
    EndStoppedQuakes(liveSeen.state);
    EndStoppedQuakes(aheadSeen);
    ExpectSameRecords(liveSeen, aheadSeen, Effects::Finished);
    ExpectSameLayerParts(liveRebuilt, aheadRebuilt, Effects::Finished);
  }

  // A quake told to stop ends in the first frame after the rebuild.
  static void EndStoppedQuakes(VmStateBlock& s) {
    if (s.QuakeScreen.State == 0xFF) s.QuakeScreen.State = 0, s.QuakeScreen.Kind = s.QuakeScreen.Count = s.QuakeScreen.Amplitude = 0;
    for (int l = 0; l < 4; ++l)
      if (s.QuakeLayers.State[l] == 0xFF)
        s.QuakeLayers.State[l] = 0, s.QuakeLayers.Kind[l] = s.QuakeLayers.Count[l] = s.QuakeLayers.Amplitude[l] = 0;
  }


 public:
  // Every boundary of `text`; true when all agreed. Failures are counted for this scene alone, so
  // that one test runs on past a disagreeing scene.
  bool CompareEverywhere(const std::string& text) {
    const int before = Failures();
    const std::vector<uint32_t> at = Boundaries(text);
    EXPECT_GT(at.size(), 1u);
    for (size_t i = 0; i < at.size(); ++i) {
      SCOPED_TRACE("boundary " + std::to_string(i) + " of " + std::to_string(at.size()) + " that live play reaches");
      CompareAt(text, at[i]);
      if (Failures() != before) return false;
    }
    return Failures() == before;
  }
};

TEST_F(StatementDifferentialTest, HandWrittenScenesAgreeAtEveryStatement) {
  const char* scenes[] = {
      "bg_show 10\nchara_show_center 11\nfilter_sepia\nchara_show_left 12\nfilter_none\noverlay_show 13, 90\n"
      "quake_screen fx(220), -1, 4\nchara_show_three 12, 13, 14\nquake_screen fx(2)\nwait 100\n"
      "quake_left fx(222), -1, 3\nquake_left fx(2)\nwait 50\nmotion_path 2, 50, 10, 20, 30, 40\n"
      "wait 1000\nchara_hide_left\nwait 100\nchara_show_left 15\nend",
      "bg_show 10\nmask_trans_0 1, 150\nmask_trans_0 1, 30\nmask_trans_1 2, -3\nmask_trans_0 2\n"
      "screen_wipe 1, 0\nbg_show 11\nscreen_wipe 0, 0\nparticle1_start 3\nparticle1_stop 1\n"
      "particle2_start 4\nparticle1_stop 0\nparticle2_start 4\nparticle2_stop 7\nend",
      "bg_show 10\nchara_show_center 11\nlayer_alpha_fade 1, 100, 500, -1, 2\nset L1, 2\ncall sub\n"
      "if L1 == 3\n chara_show_right 12\nelse\n chara_show_left 13\nendif\nbgm_play 3\nse_a_play 4, mode(1)\nend\n"
      "sub:\nadd L1, 1\noverlay_show 14\nreturn",
      // A cell that cannot start a value ends the point list (the points after it are not the
      // path's); the points reached are in the slot's locals.
      "bg_show 10\nchara_show_center 11\nchara_show_left 12\nmotion_path 1, 50, 10, 20, cell(0xA3, 0, 0), 30, 40\n"
      "motion_path 2, 100, 1, 2, 3, 4, 5, 6\nwait 200\nif L15 == 10\nset L1, L18\nendif\nmotion_wait 2\nend",
      // The click that reads on is not seen again by the waits that follow in its frame: the paths
      // and the move run to their ends, and the locals hold the end points.
      "bg_show 10\nchara_show_center 11\nchara_show_left 12\nwait_click\nmotion_path 1, 50, 10, 20, 30, 40\n"
      "motion_wait 1\nwait_click\nlayer_move 2, 40, 5, 100\nlayer_move_wait 2\nmsg #1 \"m\"\n"
      "motion_path 2, 50, 7, 8\nmotion_wait 2\nend",
  };
  for (const char* scene : scenes) {
    SCOPED_TRACE(scene);
    CompareEverywhere(scene);
  }
}

// The fixed random scenes: seeds 1 to kFixedSeedCount. The gate runs them on an optimised build,
// in slices side by side (scripts/differential.sh); the sanitizer build runs the first few. The
// lists are sized so that the whole test command fits a 2-processor machine; the coverage checks
// below hold on them, and breadth is exploration's (scripts/explore.sh).
constexpr uint32_t kFixedSeedCount = 2000;
constexpr uint32_t kSanitizerSeedCount = 8;
constexpr uint32_t kSanitizerFoundSeedCount = 4;
constexpr const char* kRandomTest = "StatementDifferentialTest.RandomScenesAgreeAtEveryStatement";
// The fixed scenes written over the opcode table: seeds 1 to kOpcodeSeedCount.
constexpr uint32_t kOpcodeSeedCount = 600;
constexpr const char* kOpcodeTest = "StatementDifferentialTest.OpcodeScenesAgreeAtEveryStatement";
// The commands of a scene, each once: the first word of each line, labels left out.
std::vector<std::string> Commands(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string word;
    if (!(fields >> word) || word.back() == ':') continue;
    if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
  }
  return words;
}

// The menus of a writer's fixed scenes: in how many scenes a menu of each number of new items
// stands, and a menu inside the called routine and inside a condition.
struct MenuCoverage {
  std::map<int, int> sizes;
  int in_call = 0, in_condition = 0;
  void Count(const std::string& text, const std::map<int, int>& written) {
    for (const auto& [items, menus] : written)
      if (menus > 0) ++sizes[items];
    bool routine = false, call = false, condition = false;
    int depth = 0;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string word;
      if (!(fields >> word)) continue;
      if (word == "sub:") routine = true;
      if (word == "if") ++depth;
      if (word == "endif") --depth;
      if (word == "choice_menu") {
        call = call || routine;
        condition = condition || depth > 0;
      }
    }
    in_call += call;
    in_condition += condition;
  }
  void Expect(int scenes) const {
    for (int items : {0, 1, 8, 9}) {
      const auto it = sizes.find(items);
      EXPECT_GE(it == sizes.end() ? 0 : it->second, scenes) << "menus of " << items << " new items";
    }
    EXPECT_GE(in_call, scenes) << "menus inside the called routine";
    EXPECT_GE(in_condition, scenes) << "menus inside a condition";
  }
};

TEST_F(StatementDifferentialTest, RandomScenesAgreeAtEveryStatement) {
  RunRandomScenes<SceneWriter, StatementDifferentialTest>(*this, kRandomTest, kFixedSeedCount, kSanitizerSeedCount,
                                                          &StatementDifferentialTest::CompareEverywhere);
}

// The scenes written over the opcode table.
TEST_F(StatementDifferentialTest, OpcodeScenesAgreeAtEveryStatement) {
  RunRandomScenes<OpcodeSceneWriter, StatementDifferentialTest>(*this, kOpcodeTest, kOpcodeSeedCount,
                                                                kSanitizerSeedCount,
                                                                &StatementDifferentialTest::CompareEverywhere);
}

TEST_F(StatementDifferentialTest, SeedsThatOnceDisagreedAgree) {
  RunFoundSeeds<SceneWriter, StatementDifferentialTest>(*this, "differential_seeds.txt", kRandomTest,
                                                        kSanitizerFoundSeedCount,
                                                        &StatementDifferentialTest::CompareEverywhere);
}
TEST_F(StatementDifferentialTest, OpcodeSeedsThatOnceDisagreedAgree) {
  RunFoundSeeds<OpcodeSceneWriter, StatementDifferentialTest>(*this, "differential_opcode_seeds.txt", kOpcodeTest,
                                                              kSanitizerFoundSeedCount,
                                                              &StatementDifferentialTest::CompareEverywhere);
}

// The fixed list is wide enough that every command the writer writes is in many of its scenes.
TEST(StatementDifferentialSeeds, FixedSeedsWriteEveryCommandInManyScenes) {
  std::map<std::string, int> scenes;
  MenuCoverage menus;
  for (uint32_t seed = 1; seed <= kFixedSeedCount; ++seed) {
    SceneWriter writer(seed);
    const std::string text = writer.Write();
    for (const std::string& word : Commands(text)) ++scenes[word];
    menus.Count(text, writer.MenuSizes());
  }
  menus.Expect(20);
  // Far more scenes, written only, for the commands the writer can write at all.
  for (uint32_t seed = kFixedSeedCount + 1; seed <= 5 * kFixedSeedCount; ++seed)
    for (const std::string& word : Commands(SceneWriter(seed).Write())) scenes.emplace(word, 0);
  EXPECT_GT(scenes.size(), 75u);
  auto rarest = scenes.begin();
  for (auto it = scenes.begin(); it != scenes.end(); ++it) {
    EXPECT_GE(it->second, 20) << it->first << " is in " << it->second << " fixed scenes";
    if (it->second < rarest->second) rarest = it;
  }
  std::fprintf(stderr, "%zu commands; the rarest, %s, in %d of %u fixed scenes\n", scenes.size(), rarest->first.c_str(),
               rarest->second, kFixedSeedCount);
}

// The opcode table decides what the opcode scenes must hold: every command that the look-ahead
// handles (less those its structure writes, each named) is in many fixed scenes, and in every
// form of its operands, from none of the optional groups to all; the story commands among them,
// and menus of every size in every place.
TEST(StatementDifferentialSeeds, OpcodeScenesHoldEveryHandledCommandInEveryForm) {
  std::map<uint32_t, int> scenes;
  std::map<std::pair<uint32_t, int>, int> forms;
  std::map<std::string, int> structure;
  MenuCoverage menus;
  for (uint32_t seed = 1; seed <= kOpcodeSeedCount; ++seed) {
    OpcodeSceneWriter writer(seed);
    const std::string text = writer.Write();
    std::set<uint32_t> in;
    for (const auto& [op, form] : writer.Forms()) {
      in.insert(op);
      ++forms[{op, form}];
    }
    for (uint32_t op : in) ++scenes[op];
    for (const std::string& word : Commands(text)) ++structure[word];
    menus.Count(text, writer.MenuSizes());
  }
  menus.Expect(10);
  int handled = 0;
  for (uint32_t op = 0; op < kOpcodeCount; ++op) {
    if (!LookaheadHandles(op)) continue;
    ++handled;
    const std::string name = OpcodeInfos[op].Mnemonic;
    if (WrittenByTheStructure(name)) continue;
    EXPECT_GE(scenes[op], 20) << name << " is in " << scenes[op] << " fixed opcode scenes";
    const int depth = OptionalDepth(OpcodeInfos[op].Operands);
    for (int form = 0; form <= depth; ++form)
      EXPECT_GE((forms[{op, form}]), 3) << name << " with " << form << " of its " << depth << " optional groups";
  }
  for (const char* word : {"if", "else", "endif", "call", "return", "end"})
    EXPECT_GE(structure[word], 20) << word;
  EXPECT_GT(handled, 100);
}

}  // namespace
}  // namespace velmora::test
