// Live play in the differential tests: the player, who reads and clicks through the program's
// own message display, choice menus and scene titles; the fixture that plays a scene so, over the
// stage's frame and a text manager on a fake font; the page comparison; and the runners of the
// fixed and found seeds.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "graphics/renderer_frame.h"
#include "lookahead/search_script.h"
#include "lookahead/three_way_fixture.h"
#include "main/program.h"
#include "messages/choice_menu.h"
#include "messages/message_harness.h"
#include "messages/scene_marker.h"
#include "screens/system_bar.h"
#include "script/cells.h"
#include "script/main_loop.h"
#include "script/script_host.h"
#include "stage/stage_movie.h"
#include "support/test_paths.h"

namespace velmora::test {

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
    asked_ = false;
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
  // Asked once a statement's wait for the player has come, before the player acts on it: at a
  // message or click wait in the first frame it would read on in with the glyphs standing, at a
  // menu once its items take input. True: the hook has given that frame's input itself, and the
  // player acts from the next frame on.
  std::function<bool(uint32_t frame)> at_read, at_menu;
  bool rest_at_menus = false;
  // Between statements (and while live play settles) the player does nothing.
  void Idle() {
    kind_ = Kind::None;
    plan_.clear();
  }
  void OnFrame(uint32_t f) {
    ++since_;
    if (kind_ == Kind::Read) {
      const bool read = since_ >= kReadFrames || (since_ >= kGlanceFrames && busy_ && !busy_());
      if (read && !asked_ && at_read && TextAppearingFlag == 0) {
        asked_ = true;
        if (at_read(f)) return;
      }
      if (read && since_ % 10 == 0) h_->input[f].left = true;
      return;
    }
    if (kind_ != Kind::Menu) return;
    const bool open = VmState.AtChoice == 1 && PartsTable[kChoiceBoxFirst].used;
    if (!open) return;
    // The menu slides in for 17 frames, reading no input. With `rest_at_menus` the player also
    // looks at the menu until the stage's timed effects have run out (five seconds at most).
    const bool rested = !rest_at_menus || since_ >= kReadFrames || !busy_ || !busy_();
    if (plan_.empty() && since_ >= 30 && rested) {
      if (!asked_ && at_menu) {
        asked_ = true;
        if (at_menu(f)) return;
      }
      Plan();
    }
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
  bool asked_ = false;
  std::map<uint32_t, MsgInput> plan_;
};

// Live play of a scene: the program's own message display, choice menus, scene titles and
// captions, played by the player.
class LivePlayTest : public ThreeWayTest {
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
    // The main loop's hooks (the stage rebuild, the skip to the next choice, the title return) and
    // the look-ahead's screen chore, as the program binds them.
    InstallStoryLoopBindings();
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
    SetMainLoopHooks({});
    SetLookaheadHooks({});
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
  // One pass of the main loop's story: what a return asked for, then a live statement (the player
  // told of it) with the skip it asked for. 0 when play went back to the title or no statement
  // was left.
  uint8_t LiveStatement(uint8_t& after_name) {
    if (ScriptStoryReturns() == StoryStep::BackAtTitle) return 0;
    player.Statement(NextStatement());
    const uint8_t more = ScriptStoryStatement(after_name);
    player.Idle();
    return more;
  }
  // The most statements one live run of a scene plays: the boundaries are found and each is
  // reached within the same number.
  static constexpr int kLiveStatementLimit = 400;
  Stage RunLiveTo(uint32_t target) {
    uint8_t after_name = 0;
    for (int i = 0; i < kLiveStatementLimit && NextStatement() != target && TitleReturnRequest == 0; ++i)
      EXPECT_NE(LiveStatement(after_name), 0);
    EXPECT_EQ(NextStatement(), target);
    return Shown();
  }

  std::unique_ptr<MessageHarness> play;
  Player player;
  uint32_t scene_seed = 0;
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
    // replay keeps the flag its run left, which the look-ahead clears at the end of every text and
    // at nvl_on and nvl_off where live play leaves it: not compared, as the rebuild of an open
    // menu never reads it.
    if (!menu) {
      EXPECT_EQ(other.MessageContinued, 0) << "the continuation flag at a stop";
    }
    EXPECT_EQ(other.NvlMode, live.NvlMode);
    EXPECT_EQ(other.NvlCenter, live.NvlCenter);
    EXPECT_EQ(other.PageVoiceCount, live.PageVoiceCount) << "the page's voices";
    for (int i = 0; i < live.PageVoiceCount && i < 8; ++i) EXPECT_EQ(other.PageVoices[i], live.PageVoices[i]) << "page voice " << i;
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

 public:
  // The menus of the scenes that follow take the items of `seed`.
  void TakeItemsOf(uint32_t seed) { scene_seed = seed; }
  static int Failures() {
    return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
  }
};


// The seeds that have ever disagreed, each line the seed and then what it found; '#' starts a
// comment line.
// The seeds after a line "[story]" were found with the story writer's commands and are written
// with them; those before it, found before the story writer, without.
struct FoundSeed {
  uint32_t seed;
  std::string finding;
  bool story = false;
  bool pages = false;
};
inline std::vector<FoundSeed> ReadFoundSeeds(const char* file, std::string& error) {
  const std::filesystem::path path = SourceDir() / "tests/lookahead" / file;
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path.string();
    return {};
  }
  std::vector<FoundSeed> seeds;
  std::string line;
  bool story = false, pages = false;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    if (line == "[story]") {
      story = true;
      continue;
    }
    if (line == "[pages]") {
      pages = true;
      continue;
    }
    std::istringstream fields(line);
    unsigned long long seed = 0;
    std::string finding;
    if (!(fields >> seed) || seed > UINT32_MAX || !std::getline(fields >> std::ws, finding) || finding.empty()) {
      error = path.string() + ":" + std::to_string(number) + ": want a seed and what it found, got \"" + line + "\"";
      return {};
    }
    seeds.push_back({static_cast<uint32_t>(seed), finding, story, story && pages});
  }
  if (seeds.empty()) error = path.string() + " lists no seeds";
  return seeds;
}

inline std::string SelfPath() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("the differential test") : self.string();
}

// A disagreeing seed, printed for the scripts to find and for the reader to replay.
inline void ReportSeed(uint32_t seed, const std::string& text, const std::string& finding, const char* test) {
  std::fprintf(stderr, "differential: seed %u disagrees%s%s\n  replay: VELMORA_DIFFERENTIAL_SEED=%u %s --gtest_filter=%s\n%s\n",
               seed, finding.empty() ? "" : "; it once found: ", finding.c_str(), seed, SelfPath().c_str(),
               test, text.c_str());
}

// VELMORA_DIFFERENTIAL_SHARD=I/N: the I-th of N slices of seeds 1 to count, in first and last (left
// as they are without it). False, with a failure, when the variable is malformed.
inline bool ShardOf(uint32_t count, uint32_t& first, uint32_t& last) {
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
// `left_out`: seeds of the fixed list that are not run there (each with why; VELMORA_DIFFERENTIAL_SEED
// still runs one).
template <class Writer, class Test>
void RunRandomScenes(std::type_identity_t<Test>& test, const char* name, uint32_t fixedCount, uint32_t sanitizerCount,
                     bool (Test::*compare)(const std::string&),
                     const std::map<uint32_t, const char*>* left_out = nullptr) {
  auto run = [&](uint32_t seed, bool pages) {
    const std::string text = Writer(seed, true, pages).Write();
    SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + text);
    // VELMORA_DIFFERENTIAL_PRINT shows each scene before it runs (a scene that crashes the run).
    if (std::getenv("VELMORA_DIFFERENTIAL_PRINT")) std::fprintf(stderr, "differential: seed %u\n%s", seed, text.c_str());
    test.TakeItemsOf(seed);
    if ((test.*compare)(text)) return true;
    ReportSeed(seed, text, "", name);
    return false;
  };
  // A seed of the fixed list (or one asked for) plays the scene it wrote before the full-screen
  // pages took their later forms, and, when those forms change it, the scene written with them.
  auto runBoth = [&](uint32_t seed) {
    const bool before = run(seed, false);
    if (Writer(seed, true, false).Write() == Writer(seed).Write()) return before;
    return run(seed, true) && before;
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
    runBoth(static_cast<uint32_t>(std::strtoul(one, nullptr, 10)));
    return;
  }
  if (const char* budget = std::getenv("VELMORA_DIFFERENTIAL_SECONDS")) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::strtol(budget, nullptr, 10));
    std::random_device device;
    uint32_t runs = 0, found = 0;
    while (std::chrono::steady_clock::now() < end) {
      ++runs;
      if (!run(device(), true)) ++found;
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
    if ((!left_out || !left_out->count(seed)) && !runBoth(seed) && (++disagreed, !all)) return;
  std::fprintf(stderr, "differential: seeds %u to %u run, %u disagreed\n", first, last, disagreed);
}

// Every seed that has ever disagreed, each run again and reported with what it once found: the
// seeds of the first writer in differential_seeds.txt, those of the opcode table's writer in
// differential_opcode_seeds.txt. The gate runs them whole on the optimised build, sliced like the
// fixed lists (scripts/differential.sh); the sanitizer build runs the first few.
template <class Writer, class Test>
void RunFoundSeeds(std::type_identity_t<Test>& test, const char* file, const char* name, uint32_t sanitizerCount,
                   bool (Test::*compare)(const std::string&)) {
  std::string error;
  const std::vector<FoundSeed> seeds = ReadFoundSeeds(file, error);
  ASSERT_TRUE(error.empty()) << error;
  const uint32_t count = static_cast<uint32_t>(seeds.size());
  uint32_t first = 1, last = std::min(count, sanitizerCount);
  if (!ShardOf(count, first, last)) return;
  for (uint32_t i = first; i <= last; ++i) {
    const FoundSeed& found = seeds[i - 1];
    const std::string text = Writer(found.seed, found.story, found.pages).Write();
    SCOPED_TRACE("seed " + std::to_string(found.seed) + " (" + found.finding + ")\n" + text);
    test.TakeItemsOf(found.seed);
    if (!(test.*compare)(text)) ReportSeed(found.seed, text, found.finding, name);
  }
  std::fprintf(stderr, "differential: seeds %u to %u of the %u in %s that once disagreed\n", first, last, count, file);
}

}  // namespace velmora::test
