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
#include "lookahead/opcode_scene_writer.h"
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

// A random scene of valid statements. Timed effects that outlast their statement are given the
// wait that a script gives them (a finite quake a long wait, a path its own wait or a long one).
class SceneWriter {
 public:
  // `story`: the story writer's commands go in beside the statements (the seeds found before it
  // are written without).
  explicit SceneWriter(uint32_t seed, bool story = true) : rng_(seed), story_(seed), with_story_(story) {}

  std::string Write() {
    out_.str("");
    story_.Reset();
    out_ << "bg_show " << Picture() << "\n";
    const int statements = 5 + Below(6);
    bool called = false;
    for (int i = 0; i < statements; ++i) {
      if (!called && Below(12) == 0) {
        out_ << "call sub\n";
        called = true;
        continue;
      }
      Statement();
    }
    out_ << "end\n";
    // The routine the scene may call; run only through the call.
    out_ << "sub:\n";
    for (int i = 0; i < 1 + Below(3); ++i) Statement();
    out_ << "return\n";
    return out_.str();
  }
  const std::map<int, int>& MenuSizes() const { return story_.MenuSizes(); }

 private:
  int Below(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  int Picture() { return 10 + Below(6); }
  int Slot() { return 1 + Below(3); }
  const char* Pick(std::initializer_list<const char*> names) {
    return names.begin()[Below(static_cast<int>(names.size()))];
  }
  std::string Shake() { return std::to_string(1 + Below(6)); }

  void Statement() {
    if (with_story_) story_.MaybeWrite(out_);
    switch (Below(27)) {
      case 0: out_ << Pick({"bg_show ", "bg_show_keep_chara ", "event_cg_show "}) << Picture() << "\n"; break;
      case 1:
      case 2: out_ << Pick({"chara_show_center ", "chara_show_left ", "chara_show_right "}) << Picture() << "\n"; break;
      case 3:
        out_ << Pick({"chara_show_center_at ", "chara_show_left_at ", "chara_show_right_at "}) << Picture() << ", "
             << (Below(200) - 100) << ", " << Below(30) << "\n";
        break;
      case 4: out_ << Pick({"chara_hide_center", "chara_hide_left", "chara_hide_right", "chara_hide_all"}) << "\n"; break;
      case 5: {
        auto v = [&] { return std::to_string(Below(3) == 0 ? -1 : Below(3) == 0 ? 0 : Picture()); };
        out_ << "chara_show_three " << v() << ", " << v() << ", " << v() << Pick({"", "", ", fx(200)"}) << "\n";
        break;
      }
      case 6:
        switch (Below(4)) {
          case 0: out_ << "chara_change " << Below(4) << ", " << Picture() << "\n"; break;
          case 1: out_ << "chara_exit " << Slot() << "\n"; break;
          case 2: out_ << "chara_swap " << Slot() << ", " << Slot() << "\n"; break;
          default: out_ << "chara_slide " << Slot() << ", " << Picture() << ", " << Slot() << ", " << Picture() << "\n";
        }
        break;
      case 7: out_ << Pick({"filter_none", "filter_gray", "filter_sepia", "filter_negative"}) << "\n"; break;
      case 8:
        switch (Below(4)) {
          case 0: out_ << "overlay_show " << Picture() << ", " << Below(300) << "\n"; break;
          case 1: out_ << "overlay_show_at " << Picture() << ", " << Below(256) << ", " << Below(50) << ", 7\n"; break;
          case 2: out_ << "overlay_hide\n"; break;
          default: out_ << "bg_overlay_show " << Picture() << ", " << Picture() << ", " << Below(256) << "\n";
        }
        break;
      case 9:
        // Endless quakes, and their stops with and without a count.
        switch (Below(4)) {
          case 0: out_ << "quake_screen fx(" << Pick({"220", "222", "223"}) << "), -1, " << Shake() << "\n"; break;
          case 1: out_ << "quake_screen fx(221), -1, 100\n"; break;
          case 2: out_ << "quake_screen fx(2)\n"; break;
          default: out_ << "quake_screen fx(2), " << Below(3) << "\n";
        }
        break;
      case 10:
        switch (Below(3)) {
          case 0:
            out_ << Pick({"quake_bg", "quake_center", "quake_left", "quake_right"}) << " fx("
                 << Pick({"220", "222", "223"}) << "), -1, " << Shake() << "\n";
            break;
          case 1: out_ << Pick({"quake_bg", "quake_center", "quake_left", "quake_right"}) << " fx(2)\n"; break;
          default:
            // A finite quake and the time it takes.
            out_ << "quake_screen fx(" << Pick({"220", "222"}) << "), " << 1 + Below(2) << ", 3\nwait 500\n";
        }
        break;
      case 11: {
        const int slot = Slot();
        out_ << "motion_path " << slot << ", 50";
        for (int i = 0; i < 1 + Below(3); ++i) out_ << ", " << Below(200) << ", " << Below(40);
        out_ << "\n" << (Below(2) ? "motion_wait " + std::to_string(slot) : std::string("wait 300")) << "\n";
        break;
      }
      case 12: {
        // Masks in and out of 1-99, and the wipe.
        static constexpr int kMasks[] = {0, 30, 30, 100, 150, -3};
        out_ << Pick({"mask_trans_0 ", "mask_trans_1 "}) << 1 + Below(2) << ", " << kMasks[Below(6)] << "\n";
        break;
      }
      case 13: out_ << "screen_wipe " << Below(2) << ", 0\n"; break;
      case 14:
        switch (Below(4)) {
          case 0: out_ << "layer_alpha_fade " << Below(5) << ", " << Below(256) << "\n"; break;
          case 1: out_ << "layer_alpha_fade " << Below(5) << ", " << Below(256) << ", 300, -1, " << 1 + Below(2) << "\n"; break;
          case 2: out_ << "layer_alpha_wait " << Below(5) << "\n"; break;
          default: out_ << "layer_tint_fade " << Below(5) << ", " << Below(256) << ", " << Below(256) << ", -1\n";
        }
        break;
      case 15:
        if (Below(2)) out_ << "layer_alpha_default " << Below(4) << ", " << Below(256) << "\n";
        else out_ << "layer_tint_default " << Below(5) << ", " << Below(256) << ", 20, " << Below(300) - 20 << "\n";
        break;
      case 16:
      {
        // Each with the wait a script gives it.
        const int layer = Below(5);
        switch (Below(3)) {
          case 0: out_ << "layer_move " << layer << ", " << Below(100) << ", " << Below(50) << ", 100\nlayer_move_wait "; break;
          case 1:
            out_ << "layer_zoom " << layer << ", " << 50 + Below(100) << ", " << 50 + Below(100) << ", 100\nlayer_zoom_wait ";
            break;
          default: out_ << "layer_rotate " << layer << ", 0, " << Below(400) << ", 100\nlayer_rotate_wait ";
        }
        out_ << layer << "\n";
        break;
      }
      case 17:
      case 18: {
        const int kind = 1 + Below(3);
        if (Below(2)) out_ << "particle" << kind << "_start " << Below(10) << ", " << Below(5) << "\n";
        else out_ << "particle" << kind << "_stop " << Pick({"", "0", "1", "1", "4"}) << "\n";
        break;
      }
      case 19:
        switch (Below(7)) {
          case 0: out_ << "bgm_play " << 1 + Below(5) << "\n"; break;
          case 1: out_ << "se_a_play " << 1 + Below(5) << Pick({"", ", mode(0)", ", mode(1)", ", mode(3)"}) << "\n"; break;
          case 2: out_ << "se_b_play_vol " << 1 + Below(5) << ", " << Below(100) << ", mode(" << Below(3) << ")\n"; break;
          case 3: out_ << Pick({"se_a_play_repeat ", "se_b_play_repeat "}) << 1 + Below(5) << ", 2, " << Below(100) << "\n"; break;
          case 4: out_ << Pick({"se_a_play_repeat_fade ", "se_b_play_repeat_fade "}) << 1 + Below(5) << ", 2, 300\n"; break;
          case 5: out_ << Pick({"se_a_stop_fade", "se_b_stop_fade"}) << Pick({"", " 0", " 500"}) << "\n"; break;
          default: out_ << Pick({"bgm_stop", "se_a_stop", "se_b_stop"}) << "\n";
        }
        break;
      case 20:
        out_ << Pick({"set L", "add L", "mul L"}) << 1 + Below(3) << ", " << Below(9) << "\n";
        break;
      case 21:
        out_ << "if L" << 1 + Below(3) << " == " << Below(4) << "\n";
        Statement();
        if (Below(2)) {
          out_ << "else\n";
          Statement();
        }
        out_ << "endif\n";
        break;
      case 22: out_ << "wait " << 17 * (1 + Below(6)) << "\n"; break;
      // The player's waits: a message read on, and a click.
      case 23: out_ << "msg #" << ++message_ << " \"m\"\n"; break;
      case 24: out_ << "wait_click\n"; break;
      // Choice items by label, by value and both; the ninth and later are dropped.
      case 25:
        switch (Below(3)) {
          case 0: out_ << "choice_add sub, \"c" << Below(9) << "\"\n"; break;
          case 1: out_ << "choice_add " << Below(9) << ", \"a long item text of more than nineteen\"\n"; break;
          default: out_ << "choice_add L" << 1 + Below(3) << ", \"v\", sub\n";
        }
        break;
      default: out_ << "screen_clear" << (Below(2) ? " fx(201)" : "") << "\n";
    }
  }

  std::mt19937 rng_;
  StoryWriter story_;
  bool with_story_;
  std::ostringstream out_;
  int message_ = 0;
};

// The player of live play, over the program's own message display, choice menu and scene
// titles: at a message or a click wait it reads until the stage's timed effects have run out
// (half a second at least, five seconds at most) and then clicks on (every tenth frame until the
// wait has ended); at a menu it takes an item drawn from the scene's seed and the
// menu's place in play, by mouse (a click on its row, the down arrow clicked first for a row
// scrolled into view) or by keys (down, once for each row, then decide). Every live run of a
// scene takes the same items.
class Player {
 public:
  // `busy`: a timed effect of the stage still runs.
  void Start(MessageHarness& h, const std::vector<uint8_t>& code, uint32_t seed, bool (*busy)() = nullptr) {
    h_ = &h;
    busy_ = busy;
    code_ = &code;
    seed_ = seed;
    menus_ = 0;
    Idle();
  }
  // A statement at `pc` starts.
  void Statement(uint32_t pc) {
    since_ = 0;
    plan_.clear();
    kind_ = Kind::None;
    const std::vector<uint8_t>& code = *code_;
    if (pc + 4 > code.size()) return;
    if (code[pc] == MessageBlockHead) {
      kind_ = Kind::Read;
    } else if (code[pc] == InstructionCell) {
      const uint8_t op = code[pc + 1];
      if (op == 29 || op == 109) kind_ = Kind::Read;
      if (op == 42) kind_ = Kind::Menu;
    }
  }
  // Between statements (and while live play settles) the player does nothing.
  void Idle() {
    kind_ = Kind::None;
    plan_.clear();
  }
  void OnFrame(uint32_t f) {
    ++since_;
    if (kind_ == Kind::Read) {
      const bool read = since_ >= kReadFrames || (since_ >= kGlanceFrames && busy_ && !busy_());
      if (read && since_ % 10 == 0) h_->input[f].left = true;
      return;
    }
    if (kind_ != Kind::Menu) return;
    const bool open = VmState.AtChoice == 1 && PartsTable[kChoiceBoxFirst].used;
    if (!open) return;
    // The menu slides in for 17 frames, reading no input.
    if (plan_.empty() && since_ >= 30) Plan();
    const auto step = plan_.find(since_);
    if (step != plan_.end()) h_->input[f] = step->second;
  }

 private:
  enum class Kind { None, Read, Menu };
  static constexpr uint32_t kReadFrames = 300, kGlanceFrames = 30;
  // The menu's rows on screen, and its down arrow.
  static constexpr int32_t kRowY = 102, kRowStep = 58, kRowX = 400, kArrowY = 335;

  void Plan() {
    const uint32_t count = std::min<uint32_t>(VmState.ChoiceCount, kMaxChoices);
    uint32_t mix = seed_ * 2654435761u + ++menus_ * 40503u;
    mix ^= mix >> 13;
    mix *= 0x5bd1e995u;
    mix ^= mix >> 15;
    const uint32_t item = mix % std::max<uint32_t>(count, 1);
    const bool keys = (mix >> 8) & 1;
    uint32_t at = since_ + 1;
    if (keys) {
      // Past the first press, the held arrow's repeat lets 10 frames go by.
      for (uint32_t i = 0; i <= item; ++i, at += 15) plan_[at].pressed.insert(ActionDown);
      plan_[at].pressed.insert(ActionDecide);
      return;
    }
    const uint32_t row = std::min<uint32_t>(item, kChoiceRows - 1);
    for (uint32_t i = row; i < item; ++i, at += 15) {
      MsgInput& click = plan_[at];
      click.left = true;
      click.x = kRowX;
      click.y = kArrowY;
    }
    MsgInput& click = plan_[at];
    click.left = true;
    click.x = kRowX;
    click.y = static_cast<int32_t>(kRowY + kRowStep * row + kRowStep / 2);
  }

  MessageHarness* h_ = nullptr;
  bool (*busy_)() = nullptr;
  const std::vector<uint8_t>* code_ = nullptr;
  uint32_t seed_ = 0, menus_ = 0, since_ = 0;
  Kind kind_ = Kind::None;
  std::map<uint32_t, MsgInput> plan_;
};

class StatementDifferentialTest : public ThreeWayTest {
 protected:
  // Live play runs the program's own message display, choice menus, scene titles and captions,
  // over the stage's frame and a text manager on a fake font.
  void SetUp() override {
    ThreeWayTest::SetUp();
    if (HasFatalFailure()) return;
    ResetMessagePlayState();
    SetSystemBarCursor(nullptr);
    play = std::make_unique<MessageHarness>();
    play->render = [] {
      ++VmFrameCounter;
      RenderFrame();
    };
    play->on_frame = [this](uint32_t f) { player.OnFrame(f); };
    player.Start(*play, code, 0);
    SetScriptHost(play.get());
    SetMessageHost(play.get());
    SetConfirmHost(play.get());
    PartsServices services = GetPartsServices();
    services.frameStep = std::shared_ptr<IFrameStep>(play.get(), [](IFrameStep*) {});
    services.input = std::shared_ptr<IPartsInput>(play.get(), [](IPartsInput*) {});
    InstallPartsServices(services);
    InstallMessageCommands();
    InstallChoiceCommands();
    InstallSceneCommands();
    // Background movies show their stills (the movie player is not installed); the zero movie's
    // picture is there.
    InstallStageMovieCommands();
    SystemData.BackgroundMovies = 0;
    WritePicture(kBgMovieZeroPicture);
  }
  void TearDown() override {
    SetMessageHost(nullptr);
    SetConfirmHost(nullptr);
    SetHistoryMeasure(nullptr);
    SetScriptBlockHandlers({});
    SetScriptResetHooks({});
    ThreeWayTest::TearDown();
    play.reset();
  }
  // A fresh fixture for a run of `text`, whose player takes the items of `scene_seed`.
  void Begin(const std::string& text) {
    Fresh();
    Load(text);
    player.Start(*play, code, scene_seed, &Busy);
  }
  // One live statement, the player told of it.
  uint8_t LiveStatement(uint8_t& after_name) {
    player.Statement(NextStatement());
    const uint8_t more = ScriptRunStatement(after_name);
    player.Idle();
    return more;
  }
  Stage RunLiveTo(uint32_t target) {
    uint8_t after_name = 0;
    for (int i = 0; i < 200 && NextStatement() != target && TitleReturnRequest == 0; ++i)
      EXPECT_NE(LiveStatement(after_name), 0);
    EXPECT_EQ(NextStatement(), target);
    return Shown();
  }

  std::unique_ptr<MessageHarness> play;
  Player player;
  uint32_t scene_seed = 0;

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
    for (int i = 0; i < 400 && TitleReturnRequest == 0; ++i) {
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
    if (TheSceneList.Count() == 0) return RunAhead(start, target, random);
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

  // The page the window shows and the rebuild reads.
  static std::u16string Units(const char16_t* text, size_t units) { return std::u16string(text, BoundedLength(text, units)); }
  // `menu`: the place is a menu statement.
  static void ExpectSamePage(const VmStateBlock& live, const VmStateBlock& other, bool menu) {
    EXPECT_EQ(Utf16ToUtf8(Units(other.MessageText, 128)), Utf16ToUtf8(Units(live.MessageText, 128))) << "the page text";
    EXPECT_EQ(Utf16ToUtf8(Units(other.SpeakerName, 16)), Utf16ToUtf8(Units(live.SpeakerName, 16))) << "the name";
    EXPECT_EQ(other.TextState, live.TextState) << "the text state";
    EXPECT_EQ(other.NewPagePending, live.NewPagePending) << "the new-page flag";
    // Live play's flag tells how the page on screen was begun; a replay's stop tells the rebuild
    // whether the place continues the page, which no statement boundary does. Before a menu the
    // replay keeps the flag its run left for the menu that opens there (not yet compared).
    if (!menu) {
      EXPECT_EQ(other.MessageContinued, 0) << "the continuation flag at a stop";
    }
    EXPECT_EQ(other.NvlMode, live.NvlMode);
    EXPECT_EQ(other.NvlCenter, live.NvlCenter);
    EXPECT_EQ(other.PageVoiceCount, live.PageVoiceCount) << "the page's voices";
    for (int i = 0; i < live.PageVoiceCount && i < 8; ++i) EXPECT_EQ(other.PageVoices[i], live.PageVoices[i]) << "page voice " << i;
  }
  VmStateBlock replayed_from{};
  bool from_snapshot = false;

  // A snapshot records an idle layer's effect word as its part holds it (the transition that
  // ended there), and such a part draws as a plain one does; the look-ahead's own records are
  // plain. A replay from the snapshot carries that word on to a layer that live play shows idle:
  // it is read as plain there. So with a finished rotation's angle a turn or more above 0-359.
  void CarriedEffectsPlain(VmStateBlock& ahead, const Stage& live) const {
    if (!from_snapshot) return;
    StageSnapshot a = ReadStageSnapshot(ahead);
    const StageSnapshot from = ReadStageSnapshot(replayed_from);
    for (int i = 0; i < kStageLayerCount; ++i)
      if (a.Layers[i].used && !live.layers[static_cast<size_t>(i)].busy && a.Layers[i].effect == from.Layers[i].effect)
        a.Layers[i].effect = EffectPlain;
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
    // What live play holds beside the state: the full-screen page request and the snapshots.
    // (The request to continue the page and the backlog records are not compared yet: after a
    // replay from a snapshot both still differ from live play; see the story writer.)
    const uint8_t livePageStart = NvlPageStart;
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
    }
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
    CarriedEffectsPlain(ahead, live);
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

  static bool Busy() {
    for (int index : {OverlayPicturePart, 1759, 1763, 1767, BackgroundPart, RulePicturePart, ScreenCoverPart})
    {
      const PartRecord& p = PartsTable[static_cast<size_t>(index)];
      if (p.used && (p.busy || p.zoomActive || p.rotateActive || p.moveActive)) return true;
    }
    const VmStateBlock& s = VmState;
    if (s.QuakeScreen.State == 0xFF || (s.QuakeScreen.State == 1 && s.QuakeScreen.Count != 0xFFFF)) return true;
    for (int l = 0; l < 4; ++l)
      if (s.QuakeLayers.State[l] == 0xFF || (s.QuakeLayers.State[l] == 1 && s.QuakeLayers.Count[l] != 0xFFFF))
        return true;
    for (int l = 0; l < kStageLayerCount; ++l) {
      if (s.AlphaFades.Step[l] != 0 && s.AlphaFades.Repeat[l] < 0x8000) return true;
      if ((s.TintFades.Step[l][0] | s.TintFades.Step[l][1] | s.TintFades.Step[l][2]) != 0 && s.TintFades.Repeat[l] < 0x8000)
        return true;
    }
    return (s.MotionPaths.PointsLeft[0] | s.MotionPaths.PointsLeft[1] | s.MotionPaths.PointsLeft[2]) != 0 ||
           (s.Particles.Kind != 0 && s.Particles.DrainRequest != 0);
  }
  void Settle() {
    for (int frame = 0; frame < 600 && Busy(); ++frame)
      if (!ScriptHost().FrameStep()) break;
  }
  // A quake told to stop ends in the first frame after the rebuild.
  static void EndStoppedQuakes(VmStateBlock& s) {
    if (s.QuakeScreen.State == 0xFF) s.QuakeScreen.State = 0, s.QuakeScreen.Kind = s.QuakeScreen.Count = s.QuakeScreen.Amplitude = 0;
    for (int l = 0; l < 4; ++l)
      if (s.QuakeLayers.State[l] == 0xFF)
        s.QuakeLayers.State[l] = 0, s.QuakeLayers.Kind[l] = s.QuakeLayers.Count[l] = s.QuakeLayers.Amplitude[l] = 0;
  }


 public:
  // The menus of the scenes that follow take the items of `seed`.
  void TakeItemsOf(uint32_t seed) { scene_seed = seed; }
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
  static int Failures() {
    return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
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

// The seeds that have ever disagreed, each line the seed and then what it found; '#' starts a
// comment line.
struct FoundSeed {
  uint32_t seed;
  std::string finding;
};
std::vector<FoundSeed> ReadFoundSeeds(const char* file, std::string& error) {
  const std::filesystem::path path = SourceDir() / "tests/lookahead" / file;
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path.string();
    return {};
  }
  std::vector<FoundSeed> seeds;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    unsigned long long seed = 0;
    std::string finding;
    if (!(fields >> seed) || seed > UINT32_MAX || !std::getline(fields >> std::ws, finding) || finding.empty()) {
      error = path.string() + ":" + std::to_string(number) + ": want a seed and what it found, got \"" + line + "\"";
      return {};
    }
    seeds.push_back({static_cast<uint32_t>(seed), finding});
  }
  if (seeds.empty()) error = path.string() + " lists no seeds";
  return seeds;
}

std::string SelfPath() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("velmora_lookahead_statement_differential_tests") : self.string();
}

// A disagreeing seed, printed for the scripts to find and for the reader to replay.
void ReportSeed(uint32_t seed, const std::string& text, const std::string& finding = "",
                const char* test = kRandomTest) {
  std::fprintf(stderr, "differential: seed %u disagrees%s%s\n  replay: VELMORA_DIFFERENTIAL_SEED=%u %s --gtest_filter=%s\n%s\n",
               seed, finding.empty() ? "" : "; it once found: ", finding.c_str(), seed, SelfPath().c_str(),
               test, text.c_str());
}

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

// VELMORA_DIFFERENTIAL_SHARD=I/N: the I-th of N slices of seeds 1 to count, in first and last (left
// as they are without it). False, with a failure, when the variable is malformed.
bool ShardOf(uint32_t count, uint32_t& first, uint32_t& last) {
  const char* shard = std::getenv("VELMORA_DIFFERENTIAL_SHARD");
  if (!shard) return true;
  unsigned index = 0, slices = 0;
  char slash = 0;
  std::istringstream in(shard);
  if (!(in >> index >> slash >> slices) || slash != '/' || slices == 0 || index >= slices) {
    ADD_FAILURE() << "VELMORA_DIFFERENTIAL_SHARD wants I/N with I below N, got " << shard;
    return false;
  }
  first = 1 + static_cast<uint32_t>(uint64_t{count} * index / slices);
  last = static_cast<uint32_t>(uint64_t{count} * (index + 1) / slices);
  return true;
}

// Random scenes of one writer: the first seeds of its fixed list, or VELMORA_DIFFERENTIAL_SHARD=I/N,
// the I-th of N slices of the fixed list (stopping at the first disagreement), or
// VELMORA_DIFFERENTIAL_SEED one seed, VELMORA_DIFFERENTIAL_SCENE one scene file, or
// VELMORA_DIFFERENTIAL_SECONDS fresh seeds for that many seconds (exploration only:
// scripts/explore.sh; every disagreement is reported).
template <class Writer>
void RunRandomScenes(StatementDifferentialTest& test, const char* name, uint32_t fixedCount, uint32_t sanitizerCount,
                     bool (StatementDifferentialTest::*compare)(const std::string&)) {
  auto run = [&](uint32_t seed) {
    const std::string text = Writer(seed).Write();
    SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + text);
    // VELMORA_DIFFERENTIAL_PRINT shows each scene before it runs (a scene that crashes the run).
    if (std::getenv("VELMORA_DIFFERENTIAL_PRINT")) std::fprintf(stderr, "differential: seed %u\n%s", seed, text.c_str());
    test.TakeItemsOf(seed);
    if ((test.*compare)(text)) return true;
    ReportSeed(seed, text, "", name);
    return false;
  };
  // A scene written to a file (a failing seed's scene cut down by hand) runs alone.
  if (const char* path = std::getenv("VELMORA_DIFFERENTIAL_SCENE")) {
    std::ifstream in(path);
    ASSERT_TRUE(in) << "cannot read " << path;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(text);
    (test.*compare)(text);
    return;
  }
  if (const char* one = std::getenv("VELMORA_DIFFERENTIAL_SEED")) {
    run(static_cast<uint32_t>(std::strtoul(one, nullptr, 10)));
    return;
  }
  if (const char* budget = std::getenv("VELMORA_DIFFERENTIAL_SECONDS")) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::strtol(budget, nullptr, 10));
    std::random_device device;
    uint32_t runs = 0, found = 0;
    while (std::chrono::steady_clock::now() < end) {
      ++runs;
      if (!run(device())) ++found;
    }
    std::fprintf(stderr, "differential: %u fresh seeds run, %u disagreed\n", runs, found);
    return;
  }
  uint32_t first = 1, last = sanitizerCount;
  if (!ShardOf(fixedCount, first, last)) return;
  // VELMORA_DIFFERENTIAL_ALL runs on past a disagreement, to list every seed that disagrees.
  const bool all = std::getenv("VELMORA_DIFFERENTIAL_ALL") != nullptr;
  uint32_t disagreed = 0;
  for (uint32_t seed = first; seed <= last; ++seed)
    if (!run(seed) && (++disagreed, !all)) return;
  std::fprintf(stderr, "differential: seeds %u to %u run, %u disagreed\n", first, last, disagreed);
}

TEST_F(StatementDifferentialTest, RandomScenesAgreeAtEveryStatement) {
  RunRandomScenes<SceneWriter>(*this, kRandomTest, kFixedSeedCount, kSanitizerSeedCount,
                               &StatementDifferentialTest::CompareEverywhere);
}

// The scenes written over the opcode table.
TEST_F(StatementDifferentialTest, OpcodeScenesAgreeAtEveryStatement) {
  RunRandomScenes<OpcodeSceneWriter>(*this, kOpcodeTest, kOpcodeSeedCount, kSanitizerSeedCount,
                                     &StatementDifferentialTest::CompareEverywhere);
}

// Every seed that has ever disagreed, each run again and reported with what it once found: the
// seeds of the first writer in differential_seeds.txt, those of the opcode table's writer in
// differential_opcode_seeds.txt. The gate runs them whole on the optimised build, sliced like the
// fixed lists (scripts/differential.sh); the sanitizer build runs the first few.
template <class Writer>
void RunFoundSeeds(StatementDifferentialTest& test, const char* file, const char* name) {
  std::string error;
  const std::vector<FoundSeed> seeds = ReadFoundSeeds(file, error);
  ASSERT_TRUE(error.empty()) << error;
  const uint32_t count = static_cast<uint32_t>(seeds.size());
  uint32_t first = 1, last = std::min(count, kSanitizerFoundSeedCount);
  if (!ShardOf(count, first, last)) return;
  for (uint32_t i = first; i <= last; ++i) {
    const FoundSeed& found = seeds[i - 1];
    const std::string text = Writer(found.seed, false).Write();
    SCOPED_TRACE("seed " + std::to_string(found.seed) + " (" + found.finding + ")\n" + text);
    test.TakeItemsOf(found.seed);
    if (!test.CompareEverywhere(text)) ReportSeed(found.seed, text, found.finding, name);
  }
  std::fprintf(stderr, "differential: seeds %u to %u of the %u in %s that once disagreed\n", first, last, count, file);
}
TEST_F(StatementDifferentialTest, SeedsThatOnceDisagreedAgree) {
  RunFoundSeeds<SceneWriter>(*this, "differential_seeds.txt", kRandomTest);
}
TEST_F(StatementDifferentialTest, OpcodeSeedsThatOnceDisagreedAgree) {
  RunFoundSeeds<OpcodeSceneWriter>(*this, "differential_opcode_seeds.txt", kOpcodeTest);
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
