// Returns from real play: the story played with the program's own message display, choice menus
// and scene titles, clicked through as a player clicks, and in the middle of it a jump back from
// the backlog, a skip to the next choice, or a real save and its load. What the player gets back
// is what the window shows once play goes on, and the state it goes on from.
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/timer.h"
#include "asm/assembler.h"
#include "files/async_file.h"
#include "files/paths.h"
#include "graphics/parts_links.h"
#include "graphics/particles.h"
#include "graphics/renderer_frame.h"
#include "lookahead/rewinds.h"
#include "lookahead/search_script.h"
#include "main/program.h"
#include "messages/choice_menu.h"
#include "messages/message_harness.h"
#include "messages/message_rebuild.h"
#include "messages/scene_marker.h"
#include "platform/registry.h"
#include "platform/system_fake.h"
#include "saves/save_slots.h"
#include "script/cells.h"
#include "script/main_loop.h"
#include "stage/stage_commands.h"
#include "stage/stage_layers.h"
#include "stage/stage_particles.h"
#include "stage/stage_rebuild.h"
#include "stage/stage_screen.h"
#include "stage/stage_snapshot_layout.h"
#include "story/scene_list.h"
#include "story/stage_snapshot.h"
#include "support/case_names.h"
#include "support/temp_dir.h"

namespace velmora::test {
namespace {

// What a return is asked for, during the wait of the message whose page text ends with `at` (or,
// with `at` empty, at the open menu).
enum class Return {
  JumpBack,   // the backlog's jump to the last record whose text is `to`
  SaveLoad,   // a save during the message `to`, loaded during `at`
  NextChoice,  // the skip to the next choice
  LastChoice   // back to the last choice taken
};

// Whether rain, snow or petals were falling in a frame of play after the return.
bool g_weatherAfterReturn = false;

// The stage layers (overlay, character slots 1-3, background) and the characters' picture
// numbers in the frame that asked for the return: what the player saw when reading on.
struct StageSeen {
  std::array<PartRecord, kStageLayerCount> layers{};
  std::array<uint32_t, 4> numbers{};
};
StageSeen g_stageAtAsk;
// The paths' locals (15 to 20) in that frame.
std::array<int32_t, 6> g_pathLocalsAtAsk{};

StageSeen SeeStage() {
  StageSeen s;
  for (int i = 0; i < kStageLayerCount; ++i) s.layers[static_cast<size_t>(i)] = PartsTable[static_cast<size_t>(kStageLayerParts[i])];
  for (int slot = 1; slot <= 3; ++slot) s.numbers[static_cast<size_t>(slot)] = VmState.VisualImageNumbers[slot];
  return s;
}

// Play after the return shows the stage as the player saw it before asking (nothing between the
// two lines changes it).
void ExpectStageAsAtTheAsk() {
  const StageSeen now = SeeStage();
  for (size_t i = 0; i < now.layers.size(); ++i) {
    SCOPED_TRACE("layer part " + std::to_string(kStageLayerParts[i]));
    const PartRecord &a = now.layers[i], &b = g_stageAtAsk.layers[i];
    EXPECT_EQ(a.used, b.used);
    if (!a.used || !b.used) continue;
    EXPECT_EQ((std::array<int, 8>{a.A, a.R, a.G, a.B, a.x, a.y, a.width, a.height}),
              (std::array<int, 8>{b.A, b.R, b.G, b.B, b.x, b.y, b.width, b.height}));
    EXPECT_EQ((std::array<float, 2>{a.scaleX, a.scaleY}), (std::array<float, 2>{b.scaleX, b.scaleY})) << "the scale";
    EXPECT_EQ(a.angle % 360, b.angle % 360) << "the angle";
  }
  EXPECT_EQ(now.numbers, g_stageAtAsk.numbers) << "the characters' pictures";
}

std::array<int32_t, 6> PathLocals() {
  std::array<int32_t, 6> l{};
  for (size_t i = 0; i < l.size(); ++i) l[i] = VmState.Locals[15 + i];
  return l;
}

// Play after the return holds the points the paths had reached when the player asked.
void ExpectPathLocalsAsAtTheAsk() { EXPECT_EQ(PathLocals(), g_pathLocalsAtAsk) << "locals 15 to 20"; }

// A slot's path locals (slot 1: 15 and 16, slot 2: 17 and 18, slot 3: 19 and 20).
void ExpectPathLocals(int32_t x, int32_t y, int32_t slot = 1) {
  const int32_t first = 13 + 2 * slot;
  EXPECT_EQ((std::array<int32_t, 2>{VmState.Locals[first], VmState.Locals[first + 1]}), (std::array<int32_t, 2>{x, y}));
}

// The backlog as the player reads it: each record's name (when it has one), "|", its text.
void ExpectBacklog(const std::vector<std::string>& want) {
  std::vector<std::string> have;
  for (const HistoryRecord& r : TheHistory.Records) {
    const std::string name = r.HasName ? Utf16ToUtf8(std::u16string(r.Name, BoundedLength(r.Name, kHistoryNameUnits))) : "";
    have.push_back(name + "|" + Utf16ToUtf8(std::u16string(r.Text, BoundedLength(r.Text, kHistoryTextUnits))));
  }
  EXPECT_EQ(have, want) << "the backlog";
}

struct ReturnCase {
  const char* name;
  std::string story;  // script 1
  Return kind;
  const char* at;
  const char* to;
  // The page the window shows once the first message after the return has run (with `menu`: the
  // page and the items it shows at the menu).
  std::u16string shown;
  // More that must hold once play has gone on to that message (or the menu).
  std::function<void()> check;
  // Play goes on to the menu the return comes back to, and the player, who reads on from no wait
  // after the return, looks at it as it opens.
  bool menu = false;
  // The player asks while the stage still moves (the stage cases otherwise ask once it rests).
  bool asks_early = false;
  // With `at` empty: the menu whose opening the player asks at, counted from the first.
  int nth_menu = 1;
};

class RewindPlayTest : public MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    InstallChoiceCommands();
    InstallSceneCommands();
    SetStageRebuildHooks({RebuildMessageWindow});
    InstallParticleCommands();
    g_weatherAfterReturn = false;
    g_stageAtAsk = {};
    g_pathLocalsAtAsk = {};
    TheSceneList.Clear();
    // The main loop's hooks (the stage rebuild, the skip to the next choice, the title return) and
    // the look-ahead's screen chore, as the program binds them.
    InstallStoryLoopBindings();
    SystemData.SkipReadOnly = 0;
    ResetScriptRandom();
    SetBaseDirectory(Utf8ToUtf16(dir_.str()));
    SetRegistryStore(std::make_shared<CMemoryRegistryStore>());
    SetProgramFolder(Utf8ToUtf16(dir_.str()));
    ReadDirectorySettings();
    clock_ = std::make_shared<FakeClock>(5000);
    CTimer::SetClock(clock_);
    h->on_frame = [this](uint32_t f) { OnFrame(f); };
    h->on_backlog = [this] { Jump(); };
    h->on_back_to_choice = [this] {
      busy_ = true;
      EXPECT_EQ(BackToLastChoice(), 0);
      busy_ = false;
      asked_ = returned_ = true;
    };
    h->on_quick_load = [this] {
      busy_ = true;
      h->quick_load_result = LoadGame(SavePath());
      busy_ = false;
      asked_ = returned_ = true;
    };
  }
  void TearDown() override {
    for (CAsyncFile& w : SaveWriterPool) w.Join();
    CTimer::SetClock(nullptr);
    SetMainLoopHooks({});
    SetLookaheadHooks({});
    SetStageRebuildHooks({});
    FreeParticleGeometry();
    ResetParticleLinks();
    TheSceneList.Clear();
    MessageTest::TearDown();
  }

  static std::u16string SavePath() { return GetSaveFilePath(1); }

  void Story(const std::string& text) {
    auto r = assembler::AssembleText(".script 1\n" + text + "\nend\n", 1);
    ASSERT_TRUE(r.Ok) << r.ErrorText() << "\n" << text;
    std::filesystem::create_directories(dir_.path() / "TAK");
    std::ofstream out(dir_.path() / "TAK" / "TAK00001.BIN", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(r.Scripts[0].Bytes.data()),
              static_cast<std::streamsize>(r.Scripts[0].Bytes.size()));
    out.close();
    ASSERT_EQ(LoadScriptFile(1), 0);
    VmState.ScriptNo = 1;
    VmState.Pc = 0;
  }

  // The page's text ends with `text`, and its glyphs stand (the message waits for the player).
  bool AtMessage(const std::u16string& text) const {
    const std::u16string page = Page();
    return !text.empty() && TextAppearingFlag == 0 && page.size() >= text.size() &&
           page.compare(page.size() - text.size(), text.size(), text) == 0 && VmState.AtChoice == 0;
  }
  bool AtMenu() const { return VmState.AtChoice == 1 && PartsTable[kChoiceBoxFirst].used; }

  // The player: a click on the first menu row every frame (it reads the messages on and takes
  // the first item), except in a frame that asks for the case's return.
  void OnFrame(uint32_t f) {
    ++VmFrameCounter;
    if (rebuilt_ && ParticlesRunning()) g_weatherAfterReturn = true;
    if (busy_) return;
    const bool atMenu = AtMenu();
    if (atMenu && !wasAtMenu_) ++menusOpened_;
    wasAtMenu_ = atMenu;
    if (case_->menu && rebuilt_) {
      if (AtMenu()) {
        // What the menu shows as it opens; play ends there (the frame step reports the end).
        shown_ = Glyphs();
        menuSeen_ = true;
        h->end_at = f;
      }
      return;
    }
    MsgInput& in = h->input[f];
    in.x = 400;
    in.y = 130;
    const ReturnCase& k = *case_;
    if (k.kind == Return::SaveLoad && !saved_ && AtMessage(Utf8ToUtf16(k.to))) {
      busy_ = true;
      h->CaptureStageSnapshot();
      ASSERT_EQ(SaveGame(SavePath()), 0);
      busy_ = false;
      saved_ = true;
      return;  // no click in this frame
    }
    const bool ask = !asked_ && (k.kind != Return::SaveLoad || saved_) &&
                     (*k.at ? AtMessage(Utf8ToUtf16(k.at)) : atMenu && menusOpened_ == k.nth_menu);
    if (ask && readsOnAtRest_ && !StageAtRest()) return;  // reads while the stage moves on
    if (ask) {
      g_stageAtAsk = SeeStage();
      g_pathLocalsAtAsk = PathLocals();
      in.pressed.insert(k.kind == Return::JumpBack     ? ActionBacklog
                        : k.kind == Return::SaveLoad   ? ActionQuickLoad
                        : k.kind == Return::LastChoice ? ActionPrevChoice
                                                       : ActionNextChoice);
      return;
    }
    in.left = true;
  }
  // The backlog screen's jump (it sets the rebuild request that ends the wait).
  void Jump() {
    for (size_t i = TheHistory.Records.size(); i-- > 0;) {
      const HistoryRecord& r = TheHistory.Records[i];
      if (std::u16string(r.Text, BoundedLength(r.Text, kHistoryTextUnits)) == Utf8ToUtf16(case_->to)) {
        busy_ = true;
        EXPECT_EQ(JumpBackToRecord(static_cast<int32_t>(i)), 0);
        busy_ = false;
        asked_ = returned_ = true;
        return;
      }
    }
    ADD_FAILURE() << "no record " << case_->to;
  }

  // The main loop's own story passes: the rebuild a return asks for (or the return to the
  // title), then a statement and the skip to the next choice it asks for. Ends when the first
  // message after the return has run (its page is kept), or at the menu a skip reaches (at its
  // rebuild, or once play has opened it).
  void Play(const ReturnCase& k) {
    case_ = &k;
    uint8_t after_name = 0;
    for (int i = 0; i < 400; ++i) {
      const bool rebuild = SceneRebuildRequest == 1;
      if (ScriptStoryReturns() == StoryStep::BackAtTitle) break;
      if (rebuild) {
        rebuilt_ = true;
        // A wait before the menu would wait for good: the frames run out.
        if (k.menu) h->end_at = h->frame + 600;
        if (k.kind == Return::NextChoice && !k.menu) return;
      }
      if (VmState.Pc >= ScriptCodeSize) break;
      const uint32_t at = VmState.Pc;
      ScriptStoryStatement(after_name);
      if (menuSeen_) return;
      // The pass ran the skip the statement asked for: it asks for the rebuild (or the title).
      if (k.kind == Return::NextChoice && !rebuilt_ && (SceneRebuildRequest == 1 || TitleReturnRequest == 1))
        asked_ = true;
      uint32_t pc = at;
      while (pc + 4 <= ScriptCodeSize && !IsStatementKind(ScriptCode[pc])) pc += 4;
      if (!k.menu && rebuilt_ && !SceneRebuildRequest && pc + 4 <= ScriptCodeSize &&
          ScriptCode[pc] == MessageBlockHead) {
        shown_ = Glyphs();
        return;
      }
    }
    ADD_FAILURE() << "play did not come back to a message after the return";
  }

  void PlayCase(const ReturnCase& k) {
    if (k.asks_early) readsOnAtRest_ = false;
    Story(k.story);
    Play(k);
    EXPECT_TRUE(asked_) << "the return was never asked";
    EXPECT_TRUE(rebuilt_);
    if (k.menu) {
      EXPECT_TRUE(menuSeen_) << "play opened no menu after the return before a wait";
    }
    if (k.kind != Return::NextChoice || k.menu) {
      EXPECT_EQ(Utf16ToUtf8(shown_), Utf16ToUtf8(k.shown));
    }
    if (k.check) k.check();
  }

  // The stage layers' parts run no effect and no animation.
  static bool StageAtRest() {
    for (int index : kStageLayerParts) {
      const PartRecord& p = PartsTable[static_cast<size_t>(index)];
      if (p.used && (p.busy || p.zoomActive || p.rotateActive || p.moveActive)) return false;
    }
    return true;
  }

  TempDir dir_;
  // The player asks for the return only once the stage has come to rest (has read the line on).
  bool readsOnAtRest_ = false;
  std::shared_ptr<FakeClock> clock_;
  const ReturnCase* case_ = nullptr;
  bool busy_ = false, saved_ = false, asked_ = false, returned_ = false, rebuilt_ = false, menuSeen_ = false;
  bool wasAtMenu_ = false;
  int menusOpened_ = 0;
  std::u16string shown_;
};

// A page whose statements before its scene title change a local: a return past the title must not
// run them again (live play added 6 to local 2 once, took no branch on 12 and wrote each line once).
constexpr const char* kTitleInsidePage =
    "nvl_on\nmsg #1 \"full one\"\nnvl_wait_click\nadd L2, 6\nmsg #2 \"full two\"\nscene_title \"C\"\nnvl_off\n"
    "if L2 == 12\nchara_show_left 11\nendif\nmsg #3 \"x\"\nmsg #4 \"y\"";
void PageCommandsRanOnce() {
  EXPECT_EQ(VmState.Locals[2], 6);
  EXPECT_EQ(VmState.VisualImageNumbers[2], 0u) << "no character: live play took no branch";
  ExpectBacklog({"|full one", "|full two", "|C", "|x"});
}

// Two full-screen pages, the second begun by nvl_on while the mode is on, a local changed between
// them.
constexpr const char* kSecondPageByNvlOn =
    "scene_title \"C\"\nnvl_on\nmsg #1 \"one\"\nnvl_wait_click\nadd L2, 6\nnvl_on\nmsg #2 \"two\"\nnvl_wait_click\nnvl_off\n"
    "msg #3 \"w\"";
void SecondPageOnly() {
  EXPECT_EQ(VmState.Locals[2], 6);
  ExpectBacklog({"|C", "|one", "|two"});
}

constexpr const char* kTitleOpensPage =
    "nvl_on\nscene_title \"T\"\nmsg #1 \"full one\"\nmsg #2 \"full two\"\nnvl_wait_click\nnvl_off\nmsg #3 \"w\"\n"
    "msg #4 \"v\"";
void FirstLineStartsThePage() {
  ExpectBacklog({"|T", "|full one"});
  ASSERT_EQ(TheHistory.Records.size(), 2u);
  EXPECT_EQ(TheHistory.Records[1].Kind, kHistoryNvlPage) << "the page's first line";
}

// Two menus on one full-screen page, a line before each and one after the second: each item
// taken starts the page again (its statement is where a return resumes).
constexpr const char* kTwoMenusOnAPage =
    "scene_title \"T\"\nmsg #1 \"a\"\nnvl_on\nmsg #2 \"full one\"\nchoice_add c, \"c\"\nchoice_menu\nc:\n"
    "msg #3 \"full two\"\nchoice_add d, \"d\"\nchoice_menu \"Q\"\nd:\nmsg #4 \"full three\"\nnvl_wait_click\nnvl_off\n"
    "msg #5 \"w\"\nmsg #6 \"v\"";
void AtTheFirstMenu() {
  EXPECT_EQ(VmState.ChoiceCount, 1);
  EXPECT_EQ(std::u16string(VmState.ChoiceText[0]), u"c");
  ExpectBacklog({"|T", "|a", "|full one"});
}
// The menu of a page that a title opens, come back to with the title's snapshot taken once.
void AtTheMenuOfAPageOpenedByATitle() {
  EXPECT_EQ(VmState.ChoiceCount, 1);
  EXPECT_EQ(TheSceneList.Count(), 1) << "the title's snapshot, once";
  ExpectBacklog({"|a", "|P", "|full one"});
}
void AtTheSecondMenu() {
  EXPECT_EQ(VmState.ChoiceCount, 1);
  EXPECT_EQ(std::u16string(VmState.ChoiceText[0]), u"d");
  ExpectBacklog({"|T", "|a", "|full one", "|≪選択肢≫||c", "|full two"});
}

// A page with a scene title between its two lines, each read at the page's click wait.
const char* const kTitleInsideAPage =
    "scene_title \"T\"\nmsg #1 \"a\"\nnvl_on\nmsg #2 \"full one\"\nnvl_wait_click\nscene_title \"U\"\n"
    "msg #3 \"full two\"\nnvl_wait_click\nnvl_off\nmsg #4 \"w\"";
// The page's first line stands at its top and its backdrop is up; the title's snapshot was taken
// once.
void ThePageAboveTheTitleStands() {
  EXPECT_EQ(PartsTable[MessageGlyphPool].y, 66) << "the page's first line";
  EXPECT_EQ(PartsTable[kNvlBackdropPart].used, 1) << "the page's backdrop";
  EXPECT_EQ(TheSceneList.Count(), 2) << "the two titles' snapshots";
}

const ReturnCase kReturnCases[] = {
    {"a page continued before a scene title is not continued by a jump to the line after it",
     "msg #1 \"x\"\ntext_continue\nmsg #2 \"y\"\nscene_title \"T\"\nmsg #3 \"z\"\nmsg #4 \"w\"", Return::JumpBack, "w",
     "z", u"z", nullptr},
    {"nor by a load of a save made there",
     "msg #1 \"x\"\ntext_continue\nmsg #2 \"y\"\nscene_title \"T\"\nmsg #3 \"z\"\nmsg #4 \"w\"", Return::SaveLoad, "w",
     "z", u"z", nullptr},
    {"nor after a choice",
     "msg #1 \"x\"\ntext_continue\nmsg #2 \"y\"\nchoice_add c, \"c\"\nchoice_menu\nc:\nmsg #3 \"z\"\nmsg #4 \"w\"",
     Return::JumpBack, "w", "z", u"z", nullptr},
    {"a load draws what live play drew after the snapshot",
     "random L2, 30000\nscene_title \"A\"\nrandom L1, 30000\nif L1 < 15000\nchara_show_left 11\nelse\n"
     "chara_show_right 12\nendif\nmsg #1 \"m\"\nmsg #2 \"n\"",
     Return::SaveLoad, "n", "m", u"m",
     [] {
       EXPECT_EQ(VmState.VisualImageNumbers[3], 12u) << "the right character, as live play showed";
       EXPECT_EQ(VmState.VisualImageNumbers[2], 0u);
     }},
    {"a continuation asked before an open menu is not carried by a jump back from the menu",
     "scene_title \"T\"\nmsg #1 \"a\"\nmsg #2 \"b\"\ntext_continue\nchoice_add c, \"c\"\nchoice_menu\nc:\nmsg #3 \"d\"",
     Return::JumpBack, "", "b", u"b", nullptr},
    // A continuation asked before a menu's item taken or a scene title continues the page after
    // it; a return to a line after it continues it again. The continued line is a record of its
    // own after the choice's or the title's line.
    {"a continuation pending across a scene title continues the page after a jump back past it",
     "msg #1 \"d\"\ntext_continue\nscene_title \"T\"\nmsg #2 \"after\"\nmsg #3 \"w\"", Return::JumpBack, "w",
     "after", u"dafter", [] { ExpectBacklog({"|d", "|T", "|after"}); }},
    {"and after a load of a save made past it",
     "msg #1 \"d\"\ntext_continue\nscene_title \"T\"\nmsg #2 \"after\"\nmsg #3 \"w\"", Return::SaveLoad, "w",
     "after", u"dafter", [] { ExpectBacklog({"|d", "|T", "|after"}); }},
    {"a continuation pending across a menu's item taken continues the page after a jump back past it",
     "msg #1 \"d\"\ntext_continue\nchoice_add c, \"c\"\nchoice_menu\nc:\nmsg #2 \"after\"\nmsg #3 \"w\"",
     Return::JumpBack, "w", "after", u"dafter", [] { ExpectBacklog({"|d", "|≪選択肢≫||c", "|after"}); }},
    {"and after a load of a save made past the menu",
     "msg #1 \"d\"\ntext_continue\nchoice_add c, \"c\"\nchoice_menu\nc:\nmsg #2 \"after\"\nmsg #3 \"w\"",
     Return::SaveLoad, "w", "after", u"dafter", [] { ExpectBacklog({"|d", "|≪選択肢≫||c", "|after"}); }},
    // A name waiting for its message when the player leaves (a name before a menu) is not the
    // name of a line the replay makes again.
    {"a name waiting at an open menu is not given to the lines a jump back from the menu makes again",
     "scene_title \"T\"\nmsg #1 \"a\"\nmsg #2 \"b\"\nname \"NN\"\nchoice_add c, \"c\"\nchoice_menu\nc:\nmsg #3 \"d\"",
     Return::JumpBack, "", "a", u"a", [] { ExpectBacklog({"|T", "|a"}); }},
    {"nor to the lines a load from the menu makes again",
     "scene_title \"T\"\nmsg #1 \"a\"\nmsg #2 \"b\"\nname \"NN\"\nchoice_add c, \"c\"\nchoice_menu\nc:\nmsg #3 \"d\"",
     Return::SaveLoad, "", "a", u"a", [] { ExpectBacklog({"|T", "|a"}); }},
    {"a name waiting at a scene title is given to the title's line again by a jump back past it",
     "msg #1 \"x\"\nname \"NN\"\nwait 17\nscene_title \"T\"\nmsg #2 \"a\"\nmsg #3 \"b\"", Return::JumpBack, "b",
     "a", u"N　Na", [] { ExpectBacklog({"|x", "T|T", "|a"}); }},
    {"a skip to the next choice passes a menu without items",
     "msg #1 \"a\"\nmsg #2 \"b\"\nchoice_menu\nmsg #3 \"c\"\nchoice_add d, \"d\"\nchoice_menu\nd:\nmsg #4 \"d\"",
     Return::NextChoice, "b", "", u"",
     [] {
       EXPECT_EQ(VmState.AtChoice, 1);
       EXPECT_EQ(VmState.ChoiceCount, 1);
       EXPECT_EQ(std::u16string(VmState.ChoiceText[0]), u"d");
     }},
    {"a replay past a menu without items leaves no choice open",
     "scene_title \"T\"\nmsg #1 \"a\"\nchoice_menu\nmsg #2 \"b\"\nmsg #3 \"c\"", Return::JumpBack, "c", "b", u"b",
     [] { EXPECT_EQ(VmState.AtChoice, 0); }},
    {"a save after such a replay loads at its line",
     "scene_title \"T\"\nmsg #1 \"a\"\nchoice_menu\nmsg #2 \"b\"\nmsg #3 \"c\"\nchoice_add e, \"e\"\nchoice_menu\ne:",
     Return::SaveLoad, "c", "b", u"b", [] { EXPECT_EQ(VmState.AtChoice, 0); }},
    {"the first window line after full-screen text comes back on an empty page",
     "scene_title \"T\"\nnvl_on\nmsg #1 \"full one\"\nmsg #2 \"full two\"\nnvl_wait_click\nnvl_off\nmsg #3 \"w\"\n"
     "msg #4 \"v\"",
     Return::JumpBack, "v", "w", u"w", nullptr},
    {"and after a load",
     "scene_title \"T\"\nnvl_on\nmsg #1 \"full one\"\nmsg #2 \"full two\"\nnvl_wait_click\nnvl_off\nmsg #3 \"w\"\n"
     "msg #4 \"v\"",
     Return::SaveLoad, "v", "w", u"w", nullptr},
    // A drain asked for before a plain wait has ended by the time the player reads the next line
    // (however long it ran: that hangs on the particles' places), and a return there shows none.
    {"rain drained during a plain wait is not falling after a jump back to the next line",
     "scene_title \"T\"\nparticle1_start 5\nmsg #1 \"a\"\nparticle1_stop 1\nwait 17\nmsg #2 \"b\"\nmsg #3 \"c\"",
     Return::JumpBack, "c", "b", u"b", [] { EXPECT_FALSE(g_weatherAfterReturn) << "rain after the return"; }},
    {"nor snow after a load of a save made there",
     "scene_title \"T\"\nparticle2_start 5\nmsg #1 \"a\"\nparticle2_stop 1\nwait 17\nmsg #2 \"b\"\nmsg #3 \"c\"",
     Return::SaveLoad, "c", "b", u"b", [] { EXPECT_FALSE(g_weatherAfterReturn) << "snow after the load"; }},
    // A path writes each point it reaches into its slot's locals (slot 1: 15 and 16), and a
    // script may read them: a return gives back where the path stood when the player read on.
    {"a path's locals come back at its end point after a jump back to the line after it",
     "scene_title \"T\"\nchara_show_center 11\nmotion_path 1, 17, 5, 6, 7, 8\nmsg #1 \"a\"\nmsg #2 \"b\"",
     Return::JumpBack, "b", "a", u"a", [] { ExpectPathLocals(7, 8); }},
    {"a quake started and stopped before a frame has passed leaves the path to run on",
     "scene_title \"T\"\nchara_show_center 11\nchara_show_right 12\nmotion_path 1, 17, 5, 6, 7, 8\n"
     "quake_right fx(220), -1, 4\nquake_right fx(2)\nmsg #1 \"a\"\nmsg #2 \"b\"",
     Return::JumpBack, "b", "a", u"a", [] { ExpectPathLocals(7, 8); }},
    {"a quake that runs into a frame ends the path with its locals at the last point reached",
     "scene_title \"T\"\nchara_show_center 11\nmotion_path 1, 17, 5, 6, 7, 8\nwait 17\n"
     "quake_screen fx(220), -1, 4\nmsg #1 \"a\"\nmsg #2 \"b\"",
     Return::JumpBack, "b", "a", u"a", [] { ExpectPathLocals(5, 6); }},
    // A hide's fade-out frees the slot in its last frame (an opaque picture: the fixture's layer
    // alphas start at 0): a path started before then runs on the fading picture.
    {"a path started while its slot's picture fades out runs on that picture to its end",
     "scene_title \"T\"\nbg_show 13\nlayer_alpha_default 3, 255\nchara_show_right 11\nchara_hide_right fx(200)\n"
     "motion_path 3, 50, 7, 3, 51, 28\nmotion_wait 3\nmsg #1 \"a\"\nmsg #2 \"b\"",
     Return::JumpBack, "b", "a", u"a", [] { ExpectPathLocals(51, 28, 3); }},
    {"a path that outlasts its picture's fade-out stops at the last point reached before it",
     "scene_title \"T\"\nbg_show 13\nlayer_alpha_default 3, 255\nchara_show_right 11\n"
     "chara_show_three 13, -1, -1, fx(200), 900\nmotion_path 3, 700, 1, 2, 3, 4\nmotion_wait 3\n"
     "msg #1 \"a\"\nmsg #2 \"b\"",
     Return::JumpBack, "b", "a", u"a", [] { ExpectPathLocals(1, 2, 3); }},
    // A name given to a continued line of full-screen text marks the backlog record under
    // construction as named, and nothing completes it before the page's wait: a jump back from
    // there must not give that mark to the scene title's record that the replay adds again.
    {"a jump back from a full-screen page with a continued name leaves the title's record unnamed",
     "scene_title \"T\"\nnvl_on\nmsg #1 \"a\"\ntext_continue\nname \"N0\"\nmsg #2 \"b\"\nchoice_add c, \"c\"\nchoice_menu\nc:\n"
     "nvl_off\nmsg #3 \"w\"",
     Return::JumpBack, "", "ab", u"a",
     [] {
       ASSERT_GE(TheHistory.Records.size(), 1u);
       EXPECT_EQ(TheHistory.Records[0].Kind, kHistorySceneTitle);
       EXPECT_EQ(TheHistory.Records[0].HasName, 0) << "the title's record";
     }},
    // A page's statements before a scene title ran once when the title's snapshot was taken.
    {"a jump back past a scene title inside a full-screen page runs the page's commands once",
     kTitleInsidePage,
     Return::JumpBack, "y", "x", u"x",
     PageCommandsRanOnce},
    {"and a load of a save made past the page's title",
     kTitleInsidePage,
     Return::SaveLoad, "y", "x", u"x",
     PageCommandsRanOnce},
    // A page goes on after its title: a load of a save made there resumes at the title, not at
    // the page's start (which would add 6 again and take a second snapshot at the title).
    {"a load of a save made in the page after the title resumes at the title",
     "nvl_on\nadd L2, 6\nscene_title \"C\"\nmsg #1 \"full one\"\nnvl_wait_click\nnvl_off\nmsg #2 \"x\"\n"
     "msg #3 \"y\"",
     Return::SaveLoad, "x", "full one", u"full one",
     [] {
       EXPECT_EQ(VmState.Locals[2], 6);
       EXPECT_EQ(TheSceneList.Count(), 1) << "the title's snapshot, once";
       ExpectBacklog({"|C", "|full one"});
     }},
    // nvl_on while full-screen text is on begins a page of its own: a save made on it and a
    // jump back to its line come back to that page, not to the one before (whose commands after
    // its wait would run again: 6 added twice).
    {"a load of a save made on a page begun by nvl_on in full-screen text comes back to that page",
     kSecondPageByNvlOn, Return::SaveLoad, "w", "two", u"two", SecondPageOnly},
    {"and a jump back to that page's line",
     kSecondPageByNvlOn, Return::JumpBack, "w", "two", u"two", SecondPageOnly},
    // A title right after nvl_on (or nvl_newpage) comes before the page's first message, which
    // the backlog records as the page's start; a return to that line starts the page again there
    // (the page-start request of the place left, none after nvl_off, is not the line's).
    {"a jump back to a full-screen page whose title opens it records its first line as the page's start",
     kTitleOpensPage, Return::JumpBack, "v", "full one", u"full one", FirstLineStartsThePage},
    {"and a load of a save made there", kTitleOpensPage, Return::SaveLoad, "v", "full one", u"full one",
     FirstLineStartsThePage},
    // A line continued first on the page an item began goes on at the page's start; after a return
    // there the rebuilt page stands empty, and the line goes there again, not where the window's
    // text ended.
    {"a jump back to a line continued at an item's target in full-screen text lays it out at the page's start",
     "scene_title \"T\"\nmsg #1 \"a\"\nnvl_on\nmsg #2 \"full one\"\nchoice_add c, \"c\"\nchoice_menu\nc:\n"
     "text_continue\nmsg #3 \"full two\"\nnvl_wait_click\nnvl_off\nmsg #4 \"w\"\nmsg #5 \"v\"",
     Return::JumpBack, "v", "full two", u"full two",
     [] {
       EXPECT_EQ((std::array<int32_t, 2>{PartsTable[MessageGlyphPool].x, PartsTable[MessageGlyphPool].y}),
                 (std::array<int32_t, 2>{48, 66}));
     }},
    {"a skip to the next choice passes a path's end",
     "msg #1 \"a\"\nchara_show_center 11\nmotion_path 1, 17, 5, 6, 7, 8\nmsg #2 \"b\"\nchoice_add c, \"c\"\n"
     "choice_menu\nc:\nmsg #3 \"d\"",
     Return::NextChoice, "a", "", u"",
     [] {
       EXPECT_EQ(VmState.AtChoice, 1);
       ExpectPathLocals(7, 8);
     }},
    // A menu open in full-screen text: a skip comes to it with the page as the player would have
    // read it there, its commands and its items once, and no wait of the page on the way.
    {"a skip to a menu open in full-screen text shows the page and its items once",
     "msg #1 \"a\"\nnvl_on\nmsg #2 \"full one\"\nchoice_add x, \"i0\"\nchoice_menu\nx:\nmsg #3 \"b\"",
     Return::NextChoice, "a", "", u"full onei0",
     [] {
       EXPECT_EQ(VmState.ChoiceCount, 1);
       ExpectBacklog({"|a", "|full one"});
     },
     true},
    {"and past the page's click wait, a newline and a continued line",
     "msg #1 \"a\"\nnvl_on\nmsg #2 \"full one\"\nnvl_newline 2\nmsg #3 \"full two\"\ntext_continue\nmsg #4 \"+\"\n"
     "nvl_wait_click\nchoice_add x, \"i0\"\nchoice_menu\nx:\nmsg #5 \"b\"",
     Return::NextChoice, "a", "", u"full onefull two+i0",
     [] {
       EXPECT_EQ(VmState.ChoiceCount, 1);
       ExpectBacklog({"|a", "|full one", "|full two+"});
     },
     true},
    // A choice's record in full-screen text is at its page's start.
    {"a jump back to a choice taken in full-screen text comes to its menu over the page",
     "scene_title \"T\"\nmsg #1 \"a\"\nnvl_on\nmsg #2 \"full one\"\nnvl_wait_click\nchoice_add c, \"c\"\nchoice_menu\nc:\n"
     "nvl_off\nmsg #3 \"b\"\nmsg #4 \"w\"",
     Return::JumpBack, "w", "≪選択肢≫||c", u"full onec",
     [] {
       EXPECT_EQ(VmState.ChoiceCount, 1);
       ExpectBacklog({"|T", "|a", "|full one"});
     },
     true},
    // The line after a menu's item begins a new page on the page's first line, with a newline
    // before it or not: the page a jump back to the next choice taken there shows too.
    {"a jump back to the second choice taken in a full-screen page shows its line on the page's first line",
     "scene_title \"T\"\nnvl_on\nmsg #1 \"full one\"\nchoice_add c, \"c\"\nchoice_menu\nc:\nnvl_newline\n"
     "msg #2 \"full two\"\nchoice_add d, \"d\"\nchoice_menu\nd:\nnvl_off\nmsg #3 \"b\"\nmsg #4 \"w\"",
     Return::JumpBack, "w", "≪選択肢≫||d", u"full twod",
     [] {
       EXPECT_EQ(VmState.ChoiceCount, 1);
       EXPECT_EQ(PartsTable[MessageGlyphPool].y, 66) << "the page's first line";
     },
     true},
    {"a jump back to the first choice of a page with two comes to the first menu over its line",
     kTwoMenusOnAPage, Return::JumpBack, "v", "≪選択肢≫||c", u"full onec", AtTheFirstMenu, true},
    {"and to the second choice, to the second menu over the line after the first",
     kTwoMenusOnAPage, Return::JumpBack, "v", "≪選択肢≫||d", u"full twod", AtTheSecondMenu, true},
    {"a jump back from the second menu of a page to the line between the two",
     kTwoMenusOnAPage, Return::JumpBack, "", "full two", u"full two",
     [] { ExpectBacklog({"|T", "|a", "|full one", "|≪選択肢≫||c", "|full two"}); }, false, false, 2},
    {"a jump back from the page's wait after its second menu to the line after it",
     kTwoMenusOnAPage, Return::JumpBack, "full three", "full three", u"full three",
     [] { ExpectBacklog({"|T", "|a", "|full one", "|≪選択肢≫||c", "|full two", "|≪選択肢≫||d", "|full three"}); }},
    {"back to the last choice from the second menu of a page comes to the first",
     kTwoMenusOnAPage, Return::LastChoice, "", "", u"full onec", AtTheFirstMenu, true, false, 2},
    {"and from the page's wait after the second menu, to the second",
     kTwoMenusOnAPage, Return::LastChoice, "full three", "", u"full twod", AtTheSecondMenu, true},
    // A continuation carried across an item taken is ended by the nvl_on at its target: the menu
    // of the page begun there comes back with no continuation asked, so the line after its item
    // begins the page again, as in play.
    {"back to the last choice on a page begun past a continued item asks no continuation there",
     "scene_title \"T\"\nmsg #1 \"d\"\ntext_continue\nchoice_add c, \"c\"\nchoice_menu\nc:\nnvl_on\n"
     "msg #2 \"full one\"\nchoice_add e, \"e\"\nchoice_menu\ne:\nmsg #3 \"full two\"\nnvl_wait_click\nnvl_off\n"
     "msg #4 \"w\"",
     Return::LastChoice, "w", "", u"full two",
     [] { ExpectBacklog({"|T", "|d", "|≪選択肢≫||c", "|full one", "|≪選択肢≫||e", "|full two"}); }},
    {"a load of a save made on a page after its second menu comes back to the line after it",
     kTwoMenusOnAPage, Return::SaveLoad, "w", "full three", u"full three",
     [] { ExpectBacklog({"|T", "|a", "|full one", "|≪選択肢≫||c", "|full two", "|≪選択肢≫||d", "|full three"}); }},
    {"a skip to the next choice from the line before a page with two menus stops at the first",
     kTwoMenusOnAPage, Return::NextChoice, "a", "", u"full onec", AtTheFirstMenu, true},
    {"a skip past an empty menu of a page stops at the page's second menu with both lines",
     "scene_title \"T\"\nmsg #1 \"a\"\nnvl_on\nmsg #2 \"full one\"\nchoice_menu\nmsg #3 \"full two\"\n"
     "choice_add d, \"d\"\nchoice_menu\nd:\nnvl_off\nmsg #4 \"w\"",
     Return::NextChoice, "a", "", u"full onefull twod",
     [] {
       EXPECT_EQ(VmState.ChoiceCount, 1);
       ExpectBacklog({"|T", "|a", "|full one", "|full two"});
     },
     true},
    // A title right after nvl_on: the page's start is the title's snapshot.
    {"a skip to the next choice from before a page opened by a title stops at the page's menu",
     "msg #1 \"a\"\nnvl_on\nscene_title \"P\"\nmsg #2 \"full one\"\nchoice_add c, \"c\"\nchoice_menu\nc:\nnvl_off\n"
     "msg #3 \"w\"",
     Return::NextChoice, "a", "", u"full onec",
     AtTheMenuOfAPageOpenedByATitle,
     true},
    {"a jump back to the choice of a page opened by a title comes to its menu over the page",
     "msg #1 \"a\"\nnvl_on\nscene_title \"P\"\nmsg #2 \"full one\"\nchoice_add c, \"c\"\nchoice_menu\nc:\nnvl_off\n"
     "msg #3 \"w\"\nmsg #4 \"v\"",
     Return::JumpBack, "v", "≪選択肢≫||c", u"full onec",
     AtTheMenuOfAPageOpenedByATitle,
     true},
    {"back to the last choice, on a new page opened by a title, comes to its menu with the title's snapshot once",
     "msg #1 \"a\"\nnvl_on\nmsg #2 \"full one\"\nnvl_wait_click\nnvl_newpage\nscene_title \"P\"\nmsg #3 \"full two\"\n"
     "choice_add c, \"c\"\nchoice_menu\nc:\nmsg #4 \"after\"\nnvl_wait_click\nnvl_off\nmsg #5 \"w\"",
     Return::LastChoice, "w", "", u"full twoc",
     [] {
       EXPECT_EQ(VmState.ChoiceCount, 1);
       EXPECT_EQ(TheSceneList.Count(), 1) << "the title's snapshot, once";
       ExpectBacklog({"|a", "|full one", "|P", "|full two"});
     },
     true},
    {"a save caption right after nvl_on is the caption a load of a save made on the page keeps",
     "scene_title \"T\"\nmsg #1 \"a\"\nnvl_on\nsave_caption_set \"pc\"\nmsg #2 \"full one\"\nnvl_wait_click\nnvl_off\n"
     "msg #3 \"w\"",
     Return::SaveLoad, "w", "full one", u"full one",
     [] { EXPECT_EQ(std::u16string(VmState.SaveCaption), u"pc"); }},
    {"and from its new page, with a local changed and a scene title taken before the menu",
     "msg #1 \"a\"\nnvl_on\nmsg #2 \"full one\"\nnvl_wait_click\nnvl_newpage\nadd L2, 6\nmsg #3 \"full two\"\n"
     "scene_title \"C\"\nmsg #4 \"full three\"\nchoice_add x, \"i0\"\nchoice_add y, \"i1\"\nchoice_menu\nx:\ny:\n"
     "msg #5 \"b\"",
     Return::NextChoice, "a", "", u"full twofull threei0i1",
     [] {
       EXPECT_EQ(VmState.Locals[2], 6);
       EXPECT_EQ(VmState.ChoiceCount, 2);
       EXPECT_EQ(TheSceneList.Count(), 1) << "the title's snapshot, once";
       ExpectBacklog({"|a", "|full one", "|full two", "|C", "|full three"});
     },
     true},
    // A scene title inside a full-screen page is where play resumes on that page from there on:
    // the page's lines above it come back from the title's snapshot, not from running them again.
    {"a jump back to a line after a scene title inside a full-screen page shows the lines above the title",
     kTitleInsideAPage, Return::JumpBack, "w", "full two", u"full onefull two", ThePageAboveTheTitleStands},
    {"back to the last choice of a page past its scene title comes to the menu over the whole page",
     "scene_title \"T\"\nmsg #1 \"a\"\nnvl_on\nmsg #2 \"full one\"\nnvl_wait_click\nscene_title \"U\"\n"
     "msg #3 \"full two\"\nchoice_add c, \"c\"\nchoice_menu\nc:\nmsg #4 \"after\"\nnvl_wait_click\nnvl_off\nmsg #5 \"w\"",
     Return::LastChoice, "w", "", u"full onefull twoc",
     [] {
       EXPECT_EQ(VmState.ChoiceCount, 1);
       ThePageAboveTheTitleStands();
     },
     true},
};

void PrintTo(const ReturnCase& c, std::ostream* os) { *os << c.name; }

class RewindPlayCases : public RewindPlayTest, public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(RewindPlayCases, PlayComesBackToWhatThePlayerSaw) { PlayCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Cases, RewindPlayCases, ::testing::ValuesIn(kReturnCases),
                         CaseName());

// The stage's own commands live and its frame in every frame step (transitions, slides and
// glides step and end as in the game, and so do quakes, paths and layer fades; the pictures are
// not loaded, their parts are set up), for the returns past a scene title taken while they still
// ran.
class RewindPlayStageCases : public RewindPlayCases {
 protected:
  void SetUp() override {
    RewindPlayCases::SetUp();
    InstallStageCommands();
    InstallStagePictureCommands();
    readsOnAtRest_ = true;
    // The layers' default tints opaque white, as a new game has them.
    std::memset(VmState.LayerTints, 255, sizeof VmState.LayerTints);
    LinkPartsToPlayState();
    services_ = GetPartsServices();
    h->render = [] { RenderFrame(); };
    PartsServices services = services_;
    services.frameStep = std::shared_ptr<IFrameStep>(h.get(), [](IFrameStep*) {});
    services.input = std::shared_ptr<IPartsInput>(h.get(), [](IPartsInput*) {});
    // The stage's updaters in every frame, as the program binds them: quakes, paths, layer fades.
    ResetStageRunState();
    services.stage = std::make_shared<CStageFrameHooks>();
    InstallPartsServices(services);
  }
  void TearDown() override {
    InstallPartsServices(services_);
    ResetPartsLinks();
    RewindPlayCases::TearDown();
  }
  PartsServices services_;
};

constexpr const char* kFlashStoppedAtTitle =
    "chara_show_center 11\nquake_screen fx(221), -1, 100\nwait 17\nquake_screen fx(2)\nscene_title \"T\"\n"
    "motion_path 1, 17, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, "
    "14, 14, 15, 15, 16, 16, 17, 17, 18, 18, 19, 19, 20, 20\nscreen_wipe 1, 0, 100\n"
    "quake_screen fx(220), -1, 4\nwait 17\nmsg #1 \"a\"\nmsg #2 \"b\"";

// After a skip to the menu past a title: the centre slot records picture 13 on a free part whose
// colour, in the title's snapshot and in the state the skip stopped in, is `colour` (A, R, G, B).
void ExpectFreeCentreSlotKept(const std::array<int, 4>& colour) {
  EXPECT_EQ(VmState.AtChoice, 1);
  EXPECT_EQ(VmState.VisualImageNumbers[1], 13u);
  ASSERT_GE(TheSceneList.Count(), 1);
  const std::array<const VmStateBlock*, 2> kept = {&TheSceneList.Entries[0], &VmState};
  for (const VmStateBlock* s : kept) {
    SCOPED_TRACE(s == &VmState ? "the state the skip stops in" : "the title's snapshot");
    const LayerRecord r = GetLayerRecord(*s, 1);
    EXPECT_EQ(r.used, 0) << "no part set up";
    EXPECT_EQ((std::array<int, 4>{r.A, r.R, r.G, r.B}), colour);
  }
}

// A finite quake still running at a title is over before a character's exit after it has faded
// the picture out: the rest positions that a show gave the slot while it ran stay in the records
// as live play left them, and a replay from the title's snapshot must end the quake by then too
// (the quake's whole length bounds the time it has left).
std::string QuakeOverDuringAnExit(const char* quake) {
  return std::string("bg_show 15\n") + quake +
         "\nwait 34\nscene_title \"T\"\nchara_show_left_wide_at 12, -9, -66, 0\nchara_exit 2\n"
         "msg #1 \"a\"\nmsg #2 \"b\"";
}
// The rest of slot 2's picture part in the screen quake's or the layer quake's records, and that
// quake idle.
void ExpectLeftRestKept(bool screen) {
  const int16_t* x = screen ? VmState.QuakeScreen.BaseX : VmState.QuakeLayers.BaseX;
  const int16_t* y = screen ? VmState.QuakeScreen.BaseY : VmState.QuakeLayers.BaseY;
  EXPECT_EQ(screen ? VmState.QuakeScreen.State : VmState.QuakeLayers.State[2], 0) << "the quake is over";
  EXPECT_EQ((std::array<int16_t, 2>{x[7], y[7]}), (std::array<int16_t, 2>{-9, -66})) << "the left picture's rest";
}

// After a skip to the menu past a title: character slot `slot` is empty and its record, in the
// title's snapshot and in the state the skip stopped in, is all zero.
void ExpectSlotClearedWhole(int slot) {
  EXPECT_EQ(VmState.AtChoice, 1);
  EXPECT_EQ(VmState.VisualImageNumbers[slot], 0u);
  ASSERT_GE(TheSceneList.Count(), 1);
  const std::array<const VmStateBlock*, 2> kept = {&TheSceneList.Entries[0], &VmState};
  for (const VmStateBlock* s : kept) {
    SCOPED_TRACE(s == &VmState ? "the state the skip stops in" : "the title's snapshot");
    const LayerRecord r = GetLayerRecord(*s, slot);
    const LayerRecord none{};
    EXPECT_EQ(std::memcmp(&r, &none, sizeof r), 0) << "used " << int{r.used} << ", alpha " << int{r.A};
  }
}

// A scene title comes without waiting for the stage: its snapshot is taken while the pictures a
// slide brings in still fade in, while characters glide to a new layout, or while a hidden
// character still fades out. By the time the player reads on they have finished, and a return
// past the title shows them so.
const ReturnCase kStageReturnCases[] = {
    {"a title taken while a slide's pictures fade in shows them risen after a jump back past it",
     "bg_show 15\nchara_slide 3, 10, 2, 12\n"
     "scene_title \"T\"\nfilter_none\nmsg #1 \"a\"\nmsg #2 \"b\"",
     Return::JumpBack, "b", "a", u"a", ExpectStageAsAtTheAsk},
    {"and after a load of a save made past it",
     "bg_show 15\nchara_slide 3, 10, 2, 12\n"
     "scene_title \"T\"\nfilter_none\nmsg #1 \"a\"\nmsg #2 \"b\"",
     Return::SaveLoad, "b", "a", u"a", ExpectStageAsAtTheAsk},
    {"a title taken while characters glide to a new layout shows them at their places",
     "chara_show_center 11\nwait 17\n"
     "chara_change 2, 12\nscene_title \"T\"\nmsg #1 \"a\"\nmsg #2 \"b\"",
     Return::JumpBack, "b", "a", u"a", ExpectStageAsAtTheAsk},
    // A flash told to stop just before a title leaves its white frame in the title's snapshot; the
    // next frame ends the flash and clears part 1719, so a wipe after the title finds it free. A
    // replay from the snapshot must too, or its wipe lasts a frame longer and the path that a
    // quake then cuts short stops a point further on.
    {"a flash told to stop at a title has left part 1719 to the wipe after it, in a jump back",
     kFlashStoppedAtTitle, Return::JumpBack, "b", "a", u"a", ExpectPathLocalsAsAtTheAsk},
    {"a title taken while a character fades out leaves the slot empty after a jump back past it",
     "chara_show_left 11\nchara_hide_left fx(200)\nscene_title \"T\"\nmsg #1 \"a\"\nmsg #2 \"b\"",
     Return::JumpBack, "b", "a", u"a", ExpectStageAsAtTheAsk},
    // A picture set up on a part whose zoom or move still runs (a title comes without waiting for
    // them) goes on with it to its end; a return past the title shows the picture there too.
    {"a zoom running at a title goes on over the background shown after it, after a jump back past it",
     "bg_show 11\nlayer_zoom 0, 164, 67, 800\nscene_title \"T\"\nbg_show 15\nmsg #1 \"a\"\nmsg #2 \"b\"",
     Return::JumpBack, "b", "a", u"a", ExpectStageAsAtTheAsk},
    {"and after a load of a save made past the zoomed title",
     "bg_show 11\nlayer_zoom 0, 164, 67, 800\nscene_title \"T\"\nbg_show 15\nmsg #1 \"a\"\nmsg #2 \"b\"",
     Return::SaveLoad, "b", "a", u"a", ExpectStageAsAtTheAsk},
    {"a move running at a title goes on with the character shown after it, after a load past it",
     "chara_show_left 11\nlayer_move 2, 40, 10, 800\nscene_title \"T\"\nchara_show_left 12\nmsg #1 \"a\"\n"
     "msg #2 \"b\"",
     Return::SaveLoad, "b", "a", u"a", ExpectStageAsAtTheAsk},
    // The group commands first wait until every character's picture is idle: a character still
    // fading out is gone when the command is done, and a path given to its slot then finds
    // nothing to move (its locals stay).
    {"a path given after a swap to a slot whose picture faded out during it runs nowhere, after a jump back",
     "bg_show 13\nchara_show_center 11\nwait 17\nscene_title \"T\"\nchara_show_three -1, -1, -1, fx(200)\n"
     "chara_swap 3, 3\nmotion_path 1, 50, 54, 26\nmsg #1 \"a\"\nmsg #2 \"b\"",
     Return::JumpBack, "b", "a", u"a", ExpectPathLocalsAsAtTheAsk},
    // A wipe from the right or the bottom opens the new picture's window from that edge: it places
    // the part on its axis in every frame and at the picture's own place in the last, so a path
    // on the slot that reaches its last point by then keeps only its end across that axis. (Both
    // have run out before the first line: a click on a line ends a wipe at once.)
    {"a path done before the bottom wipe of its picture leaves it at the wipe's height after a jump back",
     "scene_title \"T\"\nchara_show_left_narrow_at 15, 144, -134, 0, fx(206), 800\nmotion_path 2, 17, 22, 1\n"
     "wait 1000\nmsg #1 \"a\"\nmsg #2 \"b\"",
     Return::JumpBack, "b", "a", u"a", ExpectStageAsAtTheAsk},
    {"a bottom wipe started while a shorter path runs leaves the picture at the wipe's height after a jump back",
     "scene_title \"T\"\nchara_show_left 14\nmotion_path 2, 100, 5, 6, 7, 8\n"
     "chara_show_left_narrow_at 15, 30, 40, 0, fx(206), 800\nwait 1000\nmsg #1 \"a\"\nmsg #2 \"b\"",
     Return::JumpBack, "b", "a", u"a", ExpectStageAsAtTheAsk},
    {"a path done before the right wipe of its picture leaves it at the wipe's x after a load",
     "scene_title \"T\"\nchara_show_right_at 15, 30, 40, fx(204), 800\nmotion_path 3, 100, 5, 6, 7, 8\n"
     "wait 1000\nmsg #1 \"a\"\nmsg #2 \"b\"",
     Return::SaveLoad, "b", "a", u"a", ExpectStageAsAtTheAsk},
    {"a quake that cuts a path short under a bottom wipe leaves the picture at the wipe's height after a jump back",
     "scene_title \"T\"\nchara_show_left 14\nmotion_path 2, 500, 5, 6, 7, 8\n"
     "chara_show_left_narrow_at 15, 30, 40, 0, fx(206), 800\nquake_left fx(220), -1, 4\nwait 1000\n"
     "quake_left fx(2)\nwait 17\nmsg #1 \"a\"\nmsg #2 \"b\"",
     Return::JumpBack, "b", "a", u"a", ExpectStageAsAtTheAsk},
    {"a move that ends under the bottom wipe of the picture set up over it leaves the wipe's height after a load",
     "scene_title \"T\"\nchara_show_left 14\nlayer_move 2, 70, 80, 300\n"
     "chara_show_left_narrow_at 15, 30, 40, 0, fx(206), 800\nwait 1000\nmsg #1 \"a\"\nmsg #2 \"b\"",
     Return::SaveLoad, "b", "a", u"a", ExpectStageAsAtTheAsk},
    {"a path that outlasts the bottom wipe of its picture ends at its end point after a jump back",
     "scene_title \"T\"\nchara_show_center_at 15, 30, 40, fx(206), 300\nmotion_path 1, 350, 5, 6\n"
     "wait 1000\nmsg #1 \"a\"\nmsg #2 \"b\"",
     Return::JumpBack, "b", "a", u"a", ExpectStageAsAtTheAsk},
    // A path runs on over whatever picture its slot is given, wherever the command puts it: one
    // that a title's snapshot carries is still running as far as a replay from it knows.
    {"a path running at a title goes on with the picture shown after it at its own place, after a load",
     "chara_show_center 12\nmotion_path 1, 300, 158, 39\nscene_title \"T\"\n"
     "chara_show_center_wide_at 11, -107, 146, 0\nwait 1000\nmsg #1 \"a\"\nmsg #2 \"b\"",
     Return::SaveLoad, "b", "a", u"a", ExpectStageAsAtTheAsk},
    {"and from the place given to the picture already there",
     "chara_show_center 12\nmotion_path 1, 300, 158, 39\nscene_title \"T\"\n"
     "chara_show_center_at 12, -107, 146\nwait 1000\nmsg #1 \"a\"\nmsg #2 \"b\"",
     Return::SaveLoad, "b", "a", u"a", ExpectStageAsAtTheAsk},
    // A shake holds the script for its swings: a move that runs out meanwhile is over by the time
    // the next background comes, which stands at its own place.
    {"a move that runs out during screen_shake does not carry on to the background after it, after a load",
     "scene_title \"T\"\nbg_show 15\nlayer_move 0, -98, -105, 100\nscreen_shake fx(220), 1, 1\n"
     "bg_show_keep_chara 14\nmsg #1 \"a\"\nmsg #2 \"b\"",
     Return::SaveLoad, "b", "a", u"a", ExpectStageAsAtTheAsk},
    {"and during a blocking shake of the background",
     "scene_title \"T\"\nbg_show 15\nlayer_move 0, -98, -105, 100\nshake_bg fx(222), 1\n"
     "bg_show_keep_chara 14\nmsg #1 \"a\"\nmsg #2 \"b\"",
     Return::SaveLoad, "b", "a", u"a", ExpectStageAsAtTheAsk},
    {"and during a flash",
     "scene_title \"T\"\nbg_show 15\nlayer_move 0, -98, -105, 100\nscreen_shake fx(221), 1, 50\n"
     "bg_show_keep_chara 14\nmsg #1 \"a\"\nmsg #2 \"b\"",
     Return::SaveLoad, "b", "a", u"a", ExpectStageAsAtTheAsk},
    // A finite flash running at a title has run out by the time the player reads on: a shake
    // after the line starts, as it cannot while a flash runs.
    {"a flash running at a title is over once the player reads on, and a shake after it runs, after a load",
     "quake_screen\nscene_title \"T\"\nmsg #1 \"a\"\nquake_screen fx(220), -1, 4\nmsg #2 \"b\"\nmsg #3 \"c\"",
     Return::SaveLoad, "c", "b", u"b",
     [] {
       EXPECT_EQ((std::array<int, 2>{VmState.QuakeScreen.State, VmState.QuakeScreen.Kind}), (std::array<int, 2>{1, 220}));
     }},
    {"a zoom running when the player skips to the next choice goes on over the background the skip shows",
     "bg_show 11\nlayer_zoom 0, 164, 67, 3000\nmsg #1 \"a\"\nbg_show 15\nchoice_add c, \"c\"\nchoice_menu\nc:\n"
     "msg #2 \"d\"",
     Return::NextChoice, "a", "", u"",
     [] {
       EXPECT_EQ(VmState.AtChoice, 1);
       const PartRecord& bg = PartsTable[BackgroundPart];
       EXPECT_EQ((std::array<float, 2>{bg.scaleX, bg.scaleY}), (std::array<float, 2>{164.0f, 67.0f}));
     },
     /*menu=*/false, /*asks_early=*/true},
    // A kept show sets no part up, yet shown at once it writes its layer's tint over the slot's
    // parts, a free one too, where a fade's setters leave a free part alone: the skip's snapshot
    // at a title after it, and the state it stops in, keep on the empty slot's record the colour
    // live play's capture of the free part finds.
    {"a kept show at once on an empty slot leaves the layer's tint in what a skip past a title keeps",
     "layer_alpha_default 1, 160\nmsg #1 \"a\"\nchara_show_center_wide 13, 1\nscene_title \"T\"\n"
     "choice_add c, \"c\"\nchoice_menu\nc:\nmsg #2 \"d\"",
     Return::NextChoice, "a", "", u"", [] { ExpectFreeCentreSlotKept({160, 255, 255, 255}); },
     /*menu=*/false, /*asks_early=*/true},
    {"a kept show fading in on an empty slot leaves the free part's colour as it stood",
     "layer_alpha_default 1, 160\nmsg #1 \"a\"\nchara_show_center_wide 13, 1, fx(200)\nscene_title \"T\"\n"
     "choice_add c, \"c\"\nchoice_menu\nc:\nmsg #2 \"d\"",
     Return::NextChoice, "a", "", u"", [] { ExpectFreeCentreSlotKept({0, 0, 0, 0}); },
     /*menu=*/false, /*asks_early=*/true},
    {"a layer quake running at a title and over during an exit keeps the rest a show gave, after a jump back",
     QuakeOverDuringAnExit("quake_left"), Return::JumpBack, "b", "a", u"a", [] { ExpectLeftRestKept(false); }},
    {"a screen quake running at a title and over during an exit keeps the rest a show gave, after a jump back",
     QuakeOverDuringAnExit("quake_screen fx(222), 2"), Return::JumpBack, "b", "a", u"a",
     [] { ExpectLeftRestKept(true); }},
    // An alpha fade at once on an empty slot writes its alpha over the free part; an exit or a
    // swap of the slot zeroes its parts whether it shows a picture or not, so a skip past a title
    // after it keeps the slot's record empty.
    {"an exit of an empty slot takes a fade's alpha off its free part in what a skip past a title keeps",
     "msg #1 \"a\"\nlayer_alpha_fade 2, 32, 0, 0, 0\nchara_exit 2\nscene_title \"T\"\n"
     "choice_add c, \"c\"\nchoice_menu\nc:\nmsg #2 \"d\"",
     Return::NextChoice, "a", "", u"", [] { ExpectSlotClearedWhole(2); },
     /*menu=*/false, /*asks_early=*/true},
    {"a swap of empty slots takes a fade's alpha off their free parts in what a skip past a title keeps",
     "msg #1 \"a\"\nlayer_alpha_fade 1, 32, 0, 0, 0\nlayer_alpha_fade 3, 90, 0, 0, 0\nchara_swap 1, 3\n"
     "scene_title \"T\"\nchoice_add c, \"c\"\nchoice_menu\nc:\nmsg #2 \"d\"",
     Return::NextChoice, "a", "", u"",
     [] {
       ExpectSlotClearedWhole(1);
       ExpectSlotClearedWhole(3);
     },
     /*menu=*/false, /*asks_early=*/true},
    // A flash takes no rest positions when it starts; its updater takes them in the frames it
    // runs. One told to stop before a frame has passed leaves the rests as they were (here never
    // taken), in the snapshot a skip takes at a title after it as in live play's.
    {"a flash stopped before its first frame takes no rests into what a skip past a title keeps",
     "chara_show_center_at 15, -85, -55\nmsg #1 \"a\"\nquake_screen\nquake_screen fx(2)\nmsg #2 \"d\"\n"
     "scene_title \"T\"\nchoice_add c, \"c\"\nchoice_menu\nc:\nmsg #3 \"e\"",
     Return::NextChoice, "a", "", u"",
     [] {
       EXPECT_EQ(VmState.AtChoice, 1);
       ASSERT_GE(TheSceneList.Count(), 1);
       const QuakeScreenState& q = TheSceneList.Entries[0].QuakeScreen;
       EXPECT_EQ((std::array<int16_t, 2>{q.BaseX[3], q.BaseY[3]}), (std::array<int16_t, 2>{0, 0}))
           << "the centre picture's rest";
     },
     /*menu=*/false, /*asks_early=*/true},
    {"a flash still running at a title has its rests taken by the snapshot a skip takes there",
     "chara_show_center_at 15, -85, -55\nmsg #1 \"a\"\nquake_screen\nscene_title \"T\"\nchoice_add c, \"c\"\n"
     "choice_menu\nc:\nmsg #3 \"e\"",
     Return::NextChoice, "a", "", u"",
     [] {
       EXPECT_EQ(VmState.AtChoice, 1);
       ASSERT_GE(TheSceneList.Count(), 1);
       const QuakeScreenState& q = TheSceneList.Entries[0].QuakeScreen;
       EXPECT_EQ((std::array<int16_t, 2>{q.BaseX[3], q.BaseY[3]}), (std::array<int16_t, 2>{-85, -55}))
           << "the centre picture's rest";
     },
     /*menu=*/false, /*asks_early=*/true},
    // A hide's wipe, as its fade, frees the slot only in its last frame: a path on the picture
    // runs meanwhile and writes the points it reaches into the slot's locals.
    {"a path under the wipe that hides its picture leaves its end point in the slot's locals after a jump back",
     "scene_title \"T\"\nchara_show_right 12\nmotion_path 3, 100, 122, 14, 97, 38\n"
     "chara_hide_right_alt fx(205), 800\nmsg #1 \"a\"\nmsg #2 \"b\"",
     Return::JumpBack, "b", "a", u"a",
     [] {
       ExpectPathLocals(97, 38, 3);
       ExpectPathLocalsAsAtTheAsk();
       ExpectStageAsAtTheAsk();
     }},
    // A show waits for the wipe that brought the slot's last picture in, from any edge: a path
    // that ends meanwhile does not carry on to the new picture, which stands at its own place.
    {"a path that ends under a top wipe does not carry on to the picture shown after it, after a load",
     "scene_title \"T\"\nchara_show_right_at 15, 80, -6, fx(205), 100\nmotion_path 3, 100, 93, 28\n"
     "chara_show_right 14\nmsg #1 \"a\"\nmsg #2 \"b\"",
     Return::SaveLoad, "b", "a", u"a", ExpectStageAsAtTheAsk},
    // A new background takes the characters away only once its transition has run: a path runs
    // on for the transition's frames and writes its points into the slot's locals.
    {"a path under the blinds of a new background reaches its end point in the slot's locals after a jump back",
     "scene_title \"T\"\nchara_show_left 10\nmotion_path 2, 300, 59, 22\nbg_show 11, fx(233), 800\n"
     "msg #1 \"a\"\nmsg #2 \"b\"",
     Return::JumpBack, "b", "a", u"a",
     [] {
       ExpectPathLocals(59, 22, 2);
       ExpectPathLocalsAsAtTheAsk();
     }},
    {"and under a curtain",
     "scene_title \"T\"\nchara_show_left 10\nmotion_path 2, 300, 59, 22\nbg_show 11, fx(207), 800\n"
     "msg #1 \"a\"\nmsg #2 \"b\"",
     Return::JumpBack, "b", "a", u"a", [] { ExpectPathLocals(59, 22, 2); }},
};

TEST_P(RewindPlayStageCases, PlayComesBackToTheStageThePlayerSaw) { PlayCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Cases, RewindPlayStageCases, ::testing::ValuesIn(kStageReturnCases), CaseName());

}  // namespace
}  // namespace velmora::test
