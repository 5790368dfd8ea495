// Every kind of return from live play on the random scenes. Each scene is played live with the
// program's own message display, choice menus and scene titles, and in the middle of it the player
// returns as the program lets a player return: a jump back through the backlog screen to each
// message record it offers (from the last message, and from each menu to the last record before
// it), back to the last choice, a skip to the next choice asked during a message, and a save
// through the save screen during each message, loaded in a fresh state through the load screen as
// the title opens it. Play then goes on through the main loop's own story passes, and at the
// place's wait for the player (the message read again, or the menu) what the window shows must be
// what live play showed there: the page, the one-time requests, the glyphs, the name plate and the
// window, the choices, the locals (the branches a `random` took), the backlog and the name waiting
// for its message, the snapshots and the stage. A scene that disagrees prints its seed and its
// text.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lookahead/live_play.h"
#include "lookahead/opcode_scene_writer.h"
#include "lookahead/rewinds.h"
#include "lookahead/scene_writer.h"
#include "messages/message_rebuild.h"
#include "saves/save_slots.h"
#include "screens/backlog_screen.h"
#include "screens/save_load_screen.h"
#include "screens/screen_host.h"
#include "screens/screen_services.h"
#include "stage/stage_quakes.h"
#include "stage/stage_snapshot_layout.h"
#include "story/history.h"
#include "story/scene_list.h"

namespace velmora::test {
namespace {

// What the player saw at a wait: the state and the stage as a save takes them, the parts of the
// message window, and the story's stores.
struct Seen {
  Stage stage;
  uint32_t restart = 0;
  // The screen fader over everything: its alpha, or -1 when it is not up.
  int32_t fader = -1;
  // Each used glyph of the message pool in order: its character, place, size and alpha.
  std::vector<std::array<int32_t, 6>> glyphs;
  // The window's parts (less the animated icons): index, used, place, size, picture and source.
  std::vector<std::array<int32_t, 9>> window;
  std::vector<HistoryRecord> records;
  std::vector<VmStateBlock> scenes;
  // The first of `scenes` that play took after the last rebuild of the stage (none: the size).
  size_t scenes_rebuilt_from = SIZE_MAX;
  std::vector<int64_t> contexts;
  SystemDataBlock system;
  // The one-time requests: to continue the page with the next name or message, to start a
  // full-screen page with the next full-screen message; and the name waiting for its message.
  uint8_t continue_once = 0, page_start = 0;
  uint8_t pending_named = 0;
  std::u16string pending_name;
};

// A wait of live play: a message's (or a click's) or a menu's, in the order play reached them.
struct Wait {
  bool menu = false;
  bool message = false;  // a message block's wait, or a full-screen page's
  bool page = false;     // a full-screen page's (nvl_wait_click)
  Seen seen;
  int slot = 0;  // the save made during it (0: none)
};

// The offset of the first byte in which two records differ.
template <class Record>
size_t FirstDifference(const Record& a, const Record& b) {
  const auto* x = reinterpret_cast<const uint8_t*>(&a);
  const auto* y = reinterpret_cast<const uint8_t*>(&b);
  size_t i = 0;
  while (i < sizeof a && x[i] == y[i]) ++i;
  return i;
}

// Whether a snapshot's part 1719 stands where a flash's cycle has it: a flash runs (or is told to
// stop) over no recorded cover, and the part is empty or the flash's white frame.
bool RulePartInAFlashCycle(const VmStateBlock& s) {
  if (s.QuakeScreen.State == 0 || s.QuakeScreen.Kind != EffectKindShakeFlash || s.VisualImageNumbers[kRuleSlot] != 0)
    return false;
  PartRecord p;
  std::memcpy(&p, s.Snapshot + kStageRulePartAt, sizeof p);
  const PartRecord none{};
  if (std::memcmp(&p, &none, sizeof p) == 0) return true;
  return p.used == 1 && p.effect == EffectFill && p.x == 0 && p.y == 0 && p.width == 800 && p.height == 600 &&
         p.A == 255 && p.R == 255 && p.G == 255 && p.B == 255;
}

// An endless fade's cycle in two snapshots, left out of their comparison: on a stage layer where
// both run the same endless fade (alpha, or tint), the leg it is on and where in the leg it
// stands, and the layer record's alpha (or red, green and blue) that it writes.
void LeaveEndlessFadeCyclesOut(VmStateBlock& a, VmStateBlock& b) {
  for (int layer = 0; layer < kStageLayerCount; ++layer) {
    LayerRecord ra = GetLayerRecord(a, layer), rb = GetLayerRecord(b, layer);
    LayerAlphaFadeState& fa = a.AlphaFades;
    LayerAlphaFadeState& fb = b.AlphaFades;
    auto endlessAlpha = [layer](const LayerAlphaFadeState& f) { return f.Step[layer] != 0 && f.Repeat[layer] >= 0x8000; };
    if (endlessAlpha(fa) && endlessAlpha(fb) && fa.Mode[layer] == fb.Mode[layer] && fa.Final[layer] == fb.Final[layer]) {
      for (LayerAlphaFadeState* f : {&fa, &fb}) {
        f->Step[layer] = static_cast<int16_t>(std::abs(f->Step[layer]));
        f->Target[layer] = f->Current[layer] = f->Turn[layer] = 0;
      }
      ra.A = rb.A = 0;
    }
    LayerTintFadeState& ta = a.TintFades;
    LayerTintFadeState& tb = b.TintFades;
    auto endlessTint = [layer](const LayerTintFadeState& f) {
      return (f.Step[layer][0] | f.Step[layer][1] | f.Step[layer][2]) != 0 && f.Repeat[layer] >= 0x8000;
    };
    if (endlessTint(ta) && endlessTint(tb) && ta.Mode[layer] == tb.Mode[layer] &&
        std::memcmp(ta.Final[layer], tb.Final[layer], sizeof ta.Final[layer]) == 0) {
      for (LayerTintFadeState* f : {&ta, &tb})
        for (int k = 0; k < 3; ++k) {
          f->Step[layer][k] = static_cast<int16_t>(std::abs(f->Step[layer][k]));
          f->Target[layer][k] = f->Current[layer][k] = f->Turn[layer][k] = 0;
        }
      ra.R = ra.G = ra.B = rb.R = rb.G = rb.B = 0;
    }
    PutLayerRecord(a, layer, ra);
    PutLayerRecord(b, layer, rb);
  }
}

// The layers' angles within one turn in a snapshot. A rotation from a greater angle to a smaller
// one ends its live part a turn above 0-359 (a rotation from 270 to 45 ends at 405), and live
// play's snapshot keeps the part's angle; the look-ahead writes the end angle within the turn. The
// two draw alike, and a rotation that starts from where the picture stands takes the angle within
// the turn, so nothing tells them apart.
void AnglesWithinATurn(VmStateBlock& s) {
  for (int layer = 0; layer < kStageLayerCount; ++layer) {
    LayerRecord r = GetLayerRecord(s, layer);
    r.angle = static_cast<uint16_t>(r.angle % 360);
    PutLayerRecord(s, layer, r);
  }
}

// Finite quakes that run in `live` and are over in `back`: the quake's record in `live` becomes
// `back`'s, and a flash's white frame or empty part 1719 becomes `back`'s part.
void TakeFiniteQuakesAsOver(VmStateBlock& live, const VmStateBlock& back) {
  auto over = [](uint8_t liveState, uint16_t liveCount, uint8_t backState) {
    return liveState == 1 && liveCount != kQuakeEndless && backState == 0;
  };
  if (over(live.QuakeScreen.State, live.QuakeScreen.Count, back.QuakeScreen.State)) {
    if (RulePartInAFlashCycle(live)) std::memcpy(live.Snapshot + kStageRulePartAt, back.Snapshot + kStageRulePartAt, sizeof(PartRecord));
    live.QuakeScreen = back.QuakeScreen;
  }
  QuakeLayerState& q = live.QuakeLayers;
  const QuakeLayerState& b = back.QuakeLayers;
  for (int layer = 0; layer < 4; ++layer) {
    if (!over(q.State[layer], q.Count[layer], b.State[layer])) continue;
    q.State[layer] = b.State[layer];
    q.Kind[layer] = b.Kind[layer];
    q.Count[layer] = b.Count[layer];
    q.Amplitude[layer] = b.Amplitude[layer];
    for (int k = 0; layer >= 1 && k < 4; ++k) {
      const int e = 4 * (layer - 1) + k;
      q.BaseX[e] = b.BaseX[e];
      q.BaseY[e] = b.BaseY[e];
    }
  }
}

std::string Text(const char16_t* text, size_t units) { return Utf16ToUtf8(std::u16string(text, BoundedLength(text, units))); }

// A backlog record as a failure shows it.
std::string Describe(const HistoryRecord& r) {
  return "\"" + Text(r.Text, kHistoryTextUnits) + "\" (kind " + std::to_string(int{r.Kind}) + ", name " +
         std::to_string(int{r.HasName}) + " \"" + Text(r.Name, kHistoryNameUnits) + "\", snapshot " +
         std::to_string(r.SceneIndex) + ", at " + std::to_string(r.Position) + ")";
}

// What a run does at its waits.
// (JumpBack, BackToChoice and NextChoice are asked at a message's wait, JumpBackFromMenu at a
// menu's.)
enum class Ask { Nothing, SaveEach, JumpBack, BackToChoice, NextChoice, JumpBackFromMenu };

constexpr const char* kRandomTest = "ReturnDifferentialTest.RandomScenesComeBackToWhatThePlayerSaw";
constexpr const char* kOpcodeTest = "ReturnDifferentialTest.OpcodeScenesComeBackToWhatThePlayerSaw";

class ReturnDifferentialTest : public LivePlayTest {
 protected:
  void SetUp() override {
    LivePlayTest::SetUp();
    if (HasFatalFailure() || !play) return;
    // As the program binds them: the rebuild draws the message window again; the wait's keys open
    // the backlog screen and the save screen, and return to the last choice; the screens read the
    // cursor, the clicks and the text manager through their host.
    SetStageRebuildHooks({RebuildMessageWindow});
    SetScreenHost(&screen_host_);
    // The screens' services over the application (its pictures and fades; no sound, window or
    // mouse here), and the sheets the backlog and save screens load.
    InstallAppScreenServices();
    for (int32_t sheet : {kSystemSheet, kBacklogSheet, kSaveSheetLoadMode, kSaveSheetSaveMode})
      WritePicture(static_cast<uint32_t>(sheet));
    play->on_frame = [this](uint32_t f) {
      if (in_screen_ == InScreen::Backlog) BacklogPlayer(f);
      else if (in_screen_ == InScreen::Save) SaveScreenPlayer(f);
      // While the skip to the next choice runs, the player does nothing.
      else if (!SkipToChoiceRequest) player.OnFrame(f);
    };
    play->on_backlog = [this] { Backlog(); };
    play->on_back_to_choice = [] { BackToLastChoice(); };
    play->on_save_load_screen = [this](int32_t load) { return SaveScreen(load); };
  }
  void TearDown() override {
    SetScreenHost(nullptr);
    SetScreenServices(nullptr);
    SetStageRebuildHooks({});
    LivePlayTest::TearDown();
  }

  // What the window shows now.
  Seen Look() {
    Seen s;
    VmStateBlock keep;
    std::memcpy(&keep, &VmState, sizeof keep);
    s.stage = Shown();
    std::memcpy(&VmState, &keep, sizeof VmState);
    // An idle layer draws as a plain one whatever effect word its part and its record keep from
    // the transition that ended there, and a finished rotation a turn or more above 0-359 as its
    // angle less the turns: on both sides alike, only a running effect is compared as it is.
    StageSnapshot snap = ReadStageSnapshot(s.stage.state);
    for (size_t i = 0; i < s.stage.layers.size(); ++i) {
      PartRecord& part = s.stage.layers[i];
      if (part.used && !part.busy) {
        part.effect = EffectPlain;
        part.angle = static_cast<uint16_t>(part.angle % 360);
      }
      LayerRecord& layer = snap.Layers[i];
      if (layer.used && !part.busy) {
        layer.effect = EffectPlain;
        layer.angle = static_cast<uint16_t>(layer.angle % 360);
      }
    }
    WriteStageSnapshot(s.stage.state, snap);
    s.restart = VmState.RestartPc;
    const PartRecord& fader = PartsTable[ScreenFaderPart];
    if (fader.used) s.fader = fader.A;
    for (int i = kMessageGlyphPoolFirst; i <= kMessageGlyphPoolLast; ++i) {
      const PartRecord& p = PartsTable[static_cast<size_t>(i)];
      if (p.used) s.glyphs.push_back({p.glyphChar, p.x, p.y, p.width, p.height, p.A});
    }
    for (int i = kModeIconPart; i <= kNvlBackdropPart; ++i) {
      // The icons and the menu's scroll arrows blink with the frame count.
      if (i == kModeIconPart || i == kClickIconPart || i == kNvlSkipIconPart || i == kChoiceArrowUpPart ||
          i == kChoiceArrowDownPart)
        continue;
      const PartRecord& p = PartsTable[static_cast<size_t>(i)];
      s.window.push_back({i, p.used, p.used ? p.x : 0, p.used ? p.y : 0, p.used ? p.width : 0, p.used ? p.height : 0,
                          p.used ? p.slot : 0, p.used ? p.srcX : 0, p.used ? p.srcY : 0});
    }
    s.records = TheHistory.Records;
    s.scenes = TheSceneList.Entries;
    s.scenes_rebuilt_from = std::min(rebuilt_at_, s.scenes.size());
    for (const auto& c : TheSceneList.Contexts) s.contexts.push_back(c ? int64_t{c->RandomState} : -1);
    std::memcpy(&s.system, &SystemData, sizeof s.system);
    s.continue_once = TextContinueOnce;
    s.page_start = NvlPageStart;
    s.pending_named = PendingHistoryRecord.HasName;
    s.pending_name = Units(PendingHistoryRecord.Name, kHistoryNameUnits);
    return s;
  }

  // What the player gets back against what live play showed at that place. `system`: the system
  // data too (a skip passes statements new to play; a jump back or a load leaves the system data
  // as play left it, so there it is not the one live play had at the place).
  static void ExpectSameView(const Seen& live, const Seen& back, bool system) {
    const VmStateBlock& l = live.stage.state;
    const VmStateBlock& b = back.stage.state;
    EXPECT_EQ(back.restart, live.restart) << "the place play came back to";
    const bool empty_page = l.MessageText[0] == 0 && b.MessageText[0] == 0;
    const bool no_name = l.SpeakerName[0] == 0 && b.SpeakerName[0] == 0;
    {
      SCOPED_TRACE("the page");
      ExpectSamePage(l, b, true);
      // The differences the design keeps, each written here once:
      // - At a menu that a skip or a return to the choice comes back to, the continuation flag is
      //   the look-ahead's: it clears the flag at the end of every message it passes and at the
      //   full-screen mode's on and off, where live play keeps the last message's until the next
      //   message; the rebuild never reads it at an open menu (nor does the menu).
      if (!(b.AtChoice == 1 && l.AtChoice == 1)) {
        EXPECT_EQ(b.MessageContinued, l.MessageContinued) << "the continuation flag";
      }
      EXPECT_EQ(b.MessageGlyphCount, l.MessageGlyphCount) << "the page's glyphs";
    }
    {
      SCOPED_TRACE("the one-time requests");
      EXPECT_EQ(back.continue_once, live.continue_once) << "the request to continue the page";
      EXPECT_EQ(back.page_start, live.page_start) << "the request to start a full-screen page";
      EXPECT_EQ(back.pending_named, live.pending_named) << "the name waiting for its message";
      EXPECT_EQ(Utf16ToUtf8(back.pending_name), Utf16ToUtf8(live.pending_name)) << "the name waiting for its message";
    }
    EXPECT_EQ(back.fader, live.fader) << "the screen fader (255: the screen is black)";
    EXPECT_EQ(back.glyphs, live.glyphs) << "the glyphs shown";
    for (size_t i = 0; i < live.window.size() && i < back.window.size(); ++i) {
      std::array<int32_t, 9> want = live.window[i];
      const int32_t part = want[0];
      // - The rebuild of window text always draws the message box; live play draws it with the
      //   first message of a page, so a menu opened on a page that has shown nothing (at the
      //   story's start, after full-screen text) has the box only after a return.
      if (part == kMessageBoxPart && want[1] == 0 && empty_page && no_name) want = back.window[i];
      // - The rebuild draws the name plate for a recorded name only. A name given to a continued
      //   line is not recorded (the page keeps its first speaker), and when a command stands
      //   between that name and its message the message is the place play resumes at: live play
      //   showed the plate of the name given there, a return resumes past it.
      if (part == kNamePlatePart && want[1] == 1 && back.window[i][1] == 0 && no_name && l.MessageContinued == 1)
        want = back.window[i];
      EXPECT_EQ(back.window[i], want) << "window part " << part;
    }
    EXPECT_EQ(b.AtChoice, l.AtChoice) << "the open menu";
    EXPECT_EQ(b.ChoiceCount, l.ChoiceCount) << "the choices";
    for (int i = 0; i < l.ChoiceCount && i < b.ChoiceCount && i < static_cast<int>(kMaxChoices); ++i) {
      EXPECT_EQ(b.ChoiceTarget[i], l.ChoiceTarget[i]) << "choice " << i;
      EXPECT_EQ(std::u16string(b.ChoiceText[i]), std::u16string(l.ChoiceText[i])) << "choice " << i;
    }
    for (int i = 0; i < 256; ++i) EXPECT_EQ(b.Locals[i], l.Locals[i]) << "local " << i;
    {
      SCOPED_TRACE("the backlog");
      // No fatal failures here: the scenes after a disagreeing one run on in a fresh fixture.
      EXPECT_EQ(back.records.size(), live.records.size());
      for (size_t i = 0; i < live.records.size() && i < back.records.size(); ++i)
        EXPECT_EQ(std::memcmp(&back.records[i], &live.records[i], sizeof live.records[i]), 0)
            << "record " << i << " from byte " << FirstDifference(back.records[i], live.records[i]) << ": "
            << Describe(back.records[i]) << ", live play " << Describe(live.records[i]);
    }
    {
      SCOPED_TRACE("the snapshots");
      EXPECT_EQ(back.scenes.size(), live.scenes.size());
      for (size_t i = 0; i < live.scenes.size() && i < back.scenes.size(); ++i) {
        // - A snapshot that a skip took at a scene title holds the look-ahead's counts of the
        //   glyph and tile parts, which it lays out none of, and its weather's drawing marks, which
        //   only a drawn frame sets: a rebuild from a snapshot zeroes the counts and lays the page
        //   out again, and every frame sets the marks anew before it draws. Its continuation
        //   flag is the look-ahead's too (see the page above), and a replay from the snapshot
        //   clears it at its stop; the bits of the requests it keeps are compared.
        VmStateBlock a, w;
        std::memcpy(&a, &back.scenes[i], sizeof a);
        std::memcpy(&w, &live.scenes[i], sizeof w);
        a.MessageGlyphCount = w.MessageGlyphCount = 0;
        a.TileCount = w.TileCount = 0;
        a.Particles.BackPart = w.Particles.BackPart = 0;
        a.Particles.FrontPart = w.Particles.FrontPart = 0;
        a.MessageContinued &= kSnapshotContinuesPage | kSnapshotStartsPage;
        w.MessageContinued &= kSnapshotContinuesPage | kSnapshotStartsPage;
        // - The play time is the player's clock, not the story's: a save adds the time played to
        //   the state, so a snapshot that play after a load takes again holds the slot's time
        //   where live play's held the time before that save.
        a.PlayTime = w.PlayTime = 0;
        // - A title that a skip passes while a flash runs: live play's snapshot holds part 1719 as
        //   the flash's cycle stood in that frame, white or empty, which hangs on how long the
        //   player read before it; the look-ahead counts no frames of a flash and holds the part
        //   as the flash leaves it, empty. The rebuild draws no such part again (the flash starts
        //   its cycle anew), so the part is compared only where it is something else.
        if (RulePartInAFlashCycle(a) && RulePartInAFlashCycle(w)) {
          std::memset(a.Snapshot + kStageRulePartAt, 0, sizeof(PartRecord));
          std::memset(w.Snapshot + kStageRulePartAt, 0, sizeof(PartRecord));
        }
        // - An endless fade's cycle at a title after a return: the frames from the return's place
        //   to the title are not live play's (a text read before comes at once, the rebuild's own
        //   frames stand still, and a skip's wait for the player counts no frames of it where
        //   live play's fade went on while the player read), so the fade stands elsewhere in its
        //   cycle; it goes on from the values saved at the return's place, which the view there
        //   compares.
        LeaveEndlessFadeCyclesOut(a, w);
        // - A finished rotation's angle is compared within the turn (AnglesWithinATurn).
        AnglesWithinATurn(a);
        AnglesWithinATurn(w);
        // - A title that play after a return comes to before its first wait: the rebuild has
        //   ended every finite quake at the return's place, where live play, which passed that
        //   place without a wait for the player (a full-screen message does not wait), had it
        //   shake on through the title. Live play's quake is taken as over there, its record as
        //   the return's (the rests of a quake that is over are read by nothing).
        if (i >= back.scenes_rebuilt_from) TakeFiniteQuakesAsOver(w, a);
        EXPECT_EQ(std::memcmp(&a, &w, sizeof a), 0) << "snapshot " << i << " from byte " << FirstDifference(a, w);
      }
      EXPECT_EQ(back.contexts, live.contexts) << "the snapshots' generator states";
    }
    if (system) {
      SCOPED_TRACE("the system data");
      EXPECT_EQ(std::memcmp(back.system.Globals, live.system.Globals, sizeof live.system.Globals), 0) << "the globals";
      EXPECT_EQ(std::memcmp(back.system.ReadBits, live.system.ReadBits, sizeof live.system.ReadBits), 0) << "the read marks";
      EXPECT_EQ(std::memcmp(back.system.ChoiceBits, live.system.ChoiceBits, sizeof live.system.ChoiceBits), 0)
          << "the choices taken";
      EXPECT_EQ(std::memcmp(back.system.CgSeenBits, live.system.CgSeenBits, sizeof live.system.CgSeenBits), 0)
          << "the gallery";
    }
    SCOPED_TRACE("the stage");
    ExpectSameRecords(live.stage, b, Effects::Finished);
    ExpectSameLayerParts(live.stage, back.stage, Effects::Finished);
  }

  // The backlog screen, as the program opens it from a wait: the player chooses the record asked
  // for and jumps back to it (BacklogPlayer).
  void Backlog() {
    screen_opened_ = play->frame;
    in_screen_ = InScreen::Backlog;
    RunBacklogScreen(TheHistory);
    in_screen_ = InScreen::None;
    jump_to_ = -1;
  }
  // The player in the backlog, the pointer in the corner away from the records: the keys select
  // the first record and each next one up to the record asked for (a press every other frame, so
  // that each acts at once), and the end key jumps back (the confirmation is answered yes). With
  // no record asked for, cancel leaves.
  void BacklogPlayer(uint32_t f) {
    const uint32_t since = f - screen_opened_;
    MsgInput& in = play->input[f];
    in.x = in.y = 0;
    if (since % 2 != 0) return;
    const uint32_t press = since / 2;
    if (jump_to_ < 0) {
      if (press == 1) in.pressed.insert(ActionCancel);
    } else if (press >= 1 && press <= static_cast<uint32_t>(jump_to_) + 1) {
      in.pressed.insert(ActionDown);
    } else if (press == static_cast<uint32_t>(jump_to_) + 2) {
      in.pressed.insert(ActionEnd);
    }
  }
  // The save screen, as the program opens it from a wait: the player saves in the slot asked for
  // and goes back to play (SaveScreenPlayer).
  int32_t SaveScreen(int32_t load) {
    screen_opened_ = play->frame;
    in_screen_ = InScreen::Save;
    const int32_t result = OpenSaveLoadScreen(load);
    in_screen_ = InScreen::None;
    save_slot_ = 0;
    return result;
  }
  // The load screen as the title opens it: the player loads the slot asked for (SaveScreenPlayer).
  // Its answer: 0 or more when the slot was loaded.
  int32_t LoadScreen(int slot) {
    save_slot_ = slot;
    screen_opened_ = play->frame;
    in_screen_ = InScreen::Save;
    const int32_t result = ProgramScreenDestinations().SaveLoadScreen(1, 0);
    in_screen_ = InScreen::None;
    save_slot_ = 0;
    return result;
  }
  // The player in the save (or load) screen, by mouse: a click on the tab of the page of the slot
  // asked for, one on the slot (the question answered yes), and a right click back to play (a
  // load has left the screen by then).
  void SaveScreenPlayer(uint32_t f) {
    // The screen reads nothing while it fades in (or out): the player waits for it.
    if (PartsTable[ScreenFaderPart].used) {
      screen_opened_ = f;
      return;
    }
    const uint32_t since = f - screen_opened_;
    MsgInput& in = play->input[f];
    const int32_t index = save_slot_ - 1;
    if (since == 2 && index >= 0) {
      const int32_t tab = index / 10;
      in.left = true;
      in.x = 468 + 52 * (tab % 5) + 26;
      in.y = 6 + 36 * (tab / 5) + 18;
    } else if (since == 4 && index >= 0) {
      const int32_t slot = index % 10;
      in.left = true;
      in.x = 20 + 390 * (slot / 5) + 185;
      in.y = 86 + 88 * (slot % 5) + 44;
    } else if (since == 6) {
      in.right = true;
    }
  }

  // A fresh start on `text`: the script in its file (the rewinds and loads read it again) and
  // the generator from the state every run starts it from.
  void Start(const std::string& text) {
    Begin(text);
    rebuilt_at_ = SIZE_MAX;
    // What a menu showed is taken once the stage has come to rest, as at a message: a return
    // there ends every finite effect.
    player.rest_at_menus = true;
    // The pointer shown, as a run starts (a screen's keys hide it), so that a scene plays alike
    // alone and after others.
    play->cursor_shown = true;
    WriteBytes(folder->dir.path() / "TAK/TAK00001.BIN", code);
    ResetScriptRandom(1);
  }

  // Play through the main loop's own story passes: the rebuild a return asks for or the return to
  // the title, then a statement and the skip to the next choice it asks for. Ends at the scene's
  // end, at the title, when a hook has ended play (`Stop`), or after 600 statements (`cut_`: a
  // scene whose items lead back into it plays on without end).
  void PlayOn() {
    uint8_t after_name = 0;
    bool renewed = false;
    cut_ = false;
    for (int i = 0; !stopped_; ++i) {
      // The return gets the whole budget to come back to its wait: a scene that loops (an item
      // whose target is the scene's start) comes to its last wait near the budget's end.
      if (SceneRebuildRequest == 1 && !renewed) {
        renewed = true;
        i = 0;
      }
      if (SceneRebuildRequest == 1) rebuilt_at_ = TheSceneList.Entries.size();
      if (ScriptStoryReturns() == StoryStep::BackAtTitle) {
        cut_ = false;
        break;
      }
      if (i >= 600) {
        cut_ = true;
        break;
      }
      const uint32_t at = NextStatement();
      if (at + 4 > ScriptCodeSize) {
        cut_ = false;
        break;
      }
      statement_ = at;
      passed_.push_back({at, waits_, TheHistory.Records.size()});
      player.Statement(at);
      const uint8_t more = ScriptStoryStatement(after_name);
      player.Idle();
      if (more == 0 && SceneRebuildRequest == 0) {
        cut_ = false;
        break;
      }
    }
    if (stopped_) cut_ = false;
  }
  // Ends play from inside a wait: the frame step reports the end.
  void Stop() {
    stopped_ = true;
    play->end_at = play->frame;
  }

  // One live run of the scene. At each wait the player reaches, what it shows is kept; `ask` says
  // what the player does there besides reading on, at the `nth` wait of its kind. After a return,
  // the first wait of play is `back`, and play ends there.
  std::vector<Wait> Run(const std::string& text, Ask ask, int nth, std::optional<Seen>& back) {
    Start(text);
    std::vector<Wait> waits;
    passed_.clear();
    waits_ = 0;
    stopped_ = false;
    jump_to_ = -1;
    save_slot_ = 0;
    bool returned = false;
    int messages = 0, menus = 0;
    auto asked = [&](uint32_t f, bool menu) {
      if (returned) {
        back = Look();
        Stop();
        return true;
      }
      Wait w;
      w.menu = menu;
      w.page = !menu && ScriptCode[statement_] == InstructionCell && ScriptCode[statement_ + 1] == 109;
      w.message = !menu && (w.page || ScriptCode[statement_] == MessageBlockHead);
      w.seen = Look();
      const int n = w.message ? messages++ : -1;
      const int k = w.menu ? menus++ : -1;
      bool pressed = false;
      if (w.menu && ask == Ask::JumpBackFromMenu && k == nth) {
        play->input[f].pressed.insert(ActionBacklog);
        jump_to_ = jump_record_;
        pressed = returned = true;
      }
      // (The save slots are the hundred of the save screen's ten pages: a scene that loops saves
      // during its first hundred messages.)
      const bool save = ask == Ask::SaveEach && n < kSaveSlotsPerPage * kSaveAutoPage;
      if (w.message && (save || n == nth) && !(ask == Ask::NextChoice && w.page)) {
        InputAction key = ActionNone;
        switch (ask) {
          case Ask::SaveEach:
            save_slot_ = w.slot = n + 1;
            key = ActionSave;
            break;
          case Ask::JumpBack:
            key = ActionBacklog;
            jump_to_ = jump_record_;
            break;
          case Ask::BackToChoice: key = ActionPrevChoice; break;
          case Ask::NextChoice: key = ActionNextChoice; break;
          case Ask::Nothing:
          case Ask::JumpBackFromMenu: break;
        }
        if (key != ActionNone) {
          play->input[f].pressed.insert(key);
          pressed = true;
          returned = ask != Ask::SaveEach;
        }
      }
      waits.push_back(std::move(w));
      waits_ = waits.size();
      return pressed;
    };
    player.at_read = [&](uint32_t f) { return asked(f, false); };
    player.at_menu = [&](uint32_t f) { return asked(f, true); };
    PlayOn();
    player.at_read = nullptr;
    player.at_menu = nullptr;
    EXPECT_EQ(returned && ask != Ask::NextChoice && !back.has_value(), false) << "play never came back to a wait";
    return waits;
  }

  // A statement play ran, with the number of waits reached and of backlog records made
  // before it.
  struct Pass {
    uint32_t pc;
    size_t waits;
    size_t records;
  };

  // The first wait live play reached after it last ran the statement at `place` before its wait
  // `before` (before the return): the wait a return to that place comes back to. In full-screen
  // text the place is the page's start, so a return during a later wait of the page reads the
  // page again from its first.
  // `records`: when play passed the place more than once (an item's target earlier in the
  // scene), the last pass made before the record after it was begun: with at most that many
  // backlog records, or one more where the place stands inside the record (a continued line's);
  // the backlog only grows in live play, and a place in full-screen text is its page's start,
  // which may stand before the record's earlier lines of the page.
  static const Wait* LiveWaitAfter(const std::vector<Wait>& waits, const std::vector<Pass>& passed, uint32_t place,
                                   size_t before, std::optional<size_t> records = std::nullopt) {
    const Wait* found = nullptr;
    bool matched = false;
    for (const Pass& pass : passed)
      if (pass.pc == place && pass.waits <= before && pass.waits < waits.size()) {
        const bool match = records && pass.records <= *records + 1;
        if (!found || !records || match || !matched) found = &waits[pass.waits];
        matched = matched || match;
      }
    return found;
  }

  // The screens' host over the harness, as the program binds it over the application's mouse,
  // window and text manager: the harness's cursor, clicks and text manager.
  class ScreenHostOverHarness final : public IScreenHost {
   public:
    explicit ScreenHostOverHarness(ReturnDifferentialTest& t) : t_(t) {}
    void Cursor(int32_t* x, int32_t* y) override { t_.play->Cursor(x, y); }
    bool MouseMoved() override { return false; }
    bool IsRightClicked() override { return t_.play->IsRightClicked(); }
    bool IsMiddleClicked() override { return t_.play->IsMiddleClicked(); }
    bool CursorShown() override { return t_.play->cursor_shown; }
    void SetCursorShown(bool shown) override { t_.play->cursor_shown = shown; }
    CTextManager* Text() override { return t_.play->Text(); }

   private:
    ReturnDifferentialTest& t_;
  };
  ScreenHostOverHarness screen_host_{*this};
  // The screen open over play, since that frame.
  enum class InScreen { None, Backlog, Save };
  InScreen in_screen_ = InScreen::None;
  uint32_t screen_opened_ = 0;
  int32_t jump_to_ = -1, jump_record_ = -1;
  int save_slot_ = 0;
  bool stopped_ = false;
  bool cut_ = false;  // play ended at the statement budget, not at the scene's end
  size_t rebuilt_at_ = SIZE_MAX;  // the snapshots there were at the last rebuild of the stage
  uint32_t statement_ = 0;
  // The statements play ran.
  std::vector<Pass> passed_;
  size_t waits_ = 0;

 public:
  // The returns compared: loads, jumps back, returns to the last choice, skips.
  std::array<int, 4> compared{};
  void PrintCompared() const {
    std::fprintf(stderr, "differential: returns compared: %d loads, %d jumps back, %d back to the last choice, %d skips\n",
                 compared[0], compared[1], compared[2], compared[3]);
  }
  // A jump back to backlog record `r` asked at the `nth` wait `ask` names, compared with the wait
  // live play reached after the record's place; false when play or live play came to none.
  bool JumpBackAgrees(const std::string& text, Ask ask, int nth, size_t r, const HistoryRecord& record) {
    jump_record_ = static_cast<int32_t>(r);
    std::optional<Seen> back;
    const std::vector<Wait> waits = Run(text, ask, nth, back);
    if (!back) {
      ADD_FAILURE() << "play never came back to a wait after the jump";
      return false;
    }
    const Wait* at = LiveWaitAfter(waits, passed_, record.Position, waits.size(), r);
    if (!at) {
      ADD_FAILURE() << "live play read no message at the record's place " << record.Position;
      return false;
    }
    ExpectSameView(at->seen, *back, false);
    ++compared[1];
    return true;
  }

  // Every return of `written` (a scene title first, so that every record of the scene has a
  // snapshot to be reached again from); true when all agreed.
  bool ReturnsAgree(const std::string& written) {
    const std::string text = "scene_title \"S\"\n" + written;
    const int before = Failures();
    std::optional<Seen> none;
    const std::vector<Wait> live = Run(text, Ask::Nothing, -1, none);
    // A scene that loops has no end to play: a skip after its last wait may find a menu that
    // live play would have opened past the budget.
    const bool live_cut = cut_;
    std::vector<size_t> messages;  // the message waits, as indices into `live`
    for (size_t i = 0; i < live.size(); ++i)
      if (live[i].message) messages.push_back(i);
    if (messages.empty()) return Failures() == before;

    {
      SCOPED_TRACE("a save during each message, loaded in a fresh state");
      const std::vector<Wait> saved = Run(text, Ask::SaveEach, -1, none);
      const std::vector<Pass> passed = passed_;
      SystemDataBlock system;
      std::memcpy(&system, &SystemData, sizeof system);
      for (size_t k = 0; k < saved.size(); ++k) {
        const Wait& w = saved[k];
        if (w.slot == 0) continue;
        SCOPED_TRACE("the save during message " + std::to_string(w.slot - 1) + " (\"" +
                     Text(w.seen.stage.state.MessageText, 128) + "\")");
        Start(text);
        std::memcpy(&SystemData, &system, sizeof SystemData);
        std::optional<Seen> back;
        stopped_ = false;
        player.at_read = [&](uint32_t) {
          back = Look();
          Stop();
          return true;
        };
        player.at_menu = player.at_read;
        if (LoadScreen(w.slot) < 0) {
          ADD_FAILURE() << "the load of slot " << w.slot << " failed";
          return false;
        }
        // As the title has it when a slot was loaded.
        RequestSceneRebuild();
        PlayOn();
        player.at_read = player.at_menu = nullptr;
        if (!back) {
          ADD_FAILURE() << "play never came to a wait after the load";
          return false;
        }
        const Wait* at = LiveWaitAfter(saved, passed, w.seen.restart, k);
        if (!at) {
          ADD_FAILURE() << "live play passed no statement at the save's place " << w.seen.restart;
          return false;
        }
        ExpectSameView(at->seen, *back, false);
        ++compared[0];
        if (Failures() != before) return false;
      }
    }

    // From the last message wait, a jump to each message record the backlog offers there.
    const int last = static_cast<int>(messages.size()) - 1;
    const std::vector<HistoryRecord> offered = live[messages.back()].seen.records;
    for (size_t r = 0; r < offered.size(); ++r) {
      const HistoryRecord& record = offered[r];
      if (record.Kind == kHistorySceneTitle || (record.Kind & kHistoryChoice) || record.SceneIndex < 0) continue;
      SCOPED_TRACE("a jump back to record " + std::to_string(r) + " (\"" + Text(record.Text, kHistoryTextUnits) + "\")");
      if (!JumpBackAgrees(text, Ask::JumpBack, last, r, record) || Failures() != before) return false;
    }

    // From each menu the first time it opens, a jump to the last message record the backlog
    // offers there: the requests and the name the menu waits with are not the ones of the place
    // play goes back to.
    int menu = 0;
    std::set<uint32_t> menus_left;
    for (size_t i = 0; i < live.size(); ++i) {
      if (!live[i].menu) continue;
      const int nth = menu++;
      if (!menus_left.insert(live[i].seen.restart).second) continue;
      const std::vector<HistoryRecord>& there = live[i].seen.records;
      int32_t r = static_cast<int32_t>(there.size()) - 1;
      while (r >= 0 && (there[static_cast<size_t>(r)].Kind == kHistorySceneTitle ||
                        (there[static_cast<size_t>(r)].Kind & kHistoryChoice) || there[static_cast<size_t>(r)].SceneIndex < 0))
        --r;
      if (r < 0) continue;
      const HistoryRecord& record = there[static_cast<size_t>(r)];
      SCOPED_TRACE("a jump back from menu " + std::to_string(nth) + " to record " + std::to_string(r) + " (\"" +
                   Text(record.Text, kHistoryTextUnits) + "\")");
      if (!JumpBackAgrees(text, Ask::JumpBackFromMenu, nth, static_cast<size_t>(r), record) || Failures() != before)
        return false;
    }

    // From the first message after each menu taken, back to that choice; from each message, a skip
    // to the next menu live play opened after it.
    for (size_t m = 0; m < messages.size(); ++m) {
      const size_t i = messages[m];
      const bool after_menu = i > 0 && live[i - 1].menu;
      if (after_menu) {
        SCOPED_TRACE("back to the last choice from message " + std::to_string(m));
        std::optional<Seen> back;
        const std::vector<Wait> waits = Run(text, Ask::BackToChoice, static_cast<int>(m), back);
        if (!back) {
          ADD_FAILURE() << "play never came back to a wait after the return to the last choice";
          return false;
        }
        ExpectSameView(live[i - 1].seen, *back, false);
        ++compared[2];
        if (Failures() != before) return false;
      }
      // (Full-screen text offers no skip to the next choice.)
      if (live[i].page) continue;
      SCOPED_TRACE("a skip to the next choice from message " + std::to_string(m));
      const Wait* next = nullptr;
      for (size_t j = i + 1; j < live.size() && !next; ++j)
        if (live[j].menu) next = &live[j];
      std::optional<Seen> back;
      Run(text, Ask::NextChoice, static_cast<int>(m), back);
      if (!next) {
        // (A menu past the statements live play was given is not one it never opened.)
        EXPECT_FALSE(back.has_value() && back->stage.state.AtChoice == 1 && !live_cut)
            << "the skip stopped at a menu that live play never opened";
      } else if (!back) {
        ADD_FAILURE() << "the skip came to no wait; live play opened a menu";
      } else {
        ExpectSameView(next->seen, *back, true);
      }
      ++compared[3];
      if (Failures() != before) return false;
    }
    return Failures() == before;
  }
};

// The fixed scenes of each writer, sized so that the whole test command fits a 2-processor
// machine; the sanitizer build runs the first few.
constexpr uint32_t kFixedSeedCount = 200;
constexpr uint32_t kOpcodeSeedCount = 100;
constexpr uint32_t kSanitizerSeedCount = 3;
// Of the seeds that once disagreed, the sanitizer build runs the first few.
constexpr uint32_t kSanitizerFoundSeedCount = 2;

// Seeds of the fixed lists that disagree for a cause still open, left out of them until it is
// mended (each replays with VELMORA_DIFFERENTIAL_SEED).
const std::map<uint32_t, const char*> kOpenRandomSeeds = {};
const std::map<uint32_t, const char*> kOpenOpcodeSeeds = {};

TEST_F(ReturnDifferentialTest, RandomScenesComeBackToWhatThePlayerSaw) {
  RunRandomScenes<SceneWriter, ReturnDifferentialTest>(*this, kRandomTest, kFixedSeedCount, kSanitizerSeedCount,
                                                       &ReturnDifferentialTest::ReturnsAgree, &kOpenRandomSeeds);
  PrintCompared();
}

TEST_F(ReturnDifferentialTest, OpcodeScenesComeBackToWhatThePlayerSaw) {
  RunRandomScenes<OpcodeSceneWriter, ReturnDifferentialTest>(*this, kOpcodeTest, kOpcodeSeedCount, kSanitizerSeedCount,
                                                             &ReturnDifferentialTest::ReturnsAgree, &kOpenOpcodeSeeds);
  PrintCompared();
}

// Every seed that has ever disagreed: fresh seeds found by exploration, listed with what they found.
TEST_F(ReturnDifferentialTest, SeedsThatOnceDisagreedComeBack) {
  RunFoundSeeds<SceneWriter, ReturnDifferentialTest>(*this, "return_seeds.txt", kRandomTest, kSanitizerFoundSeedCount,
                                                     &ReturnDifferentialTest::ReturnsAgree);
  PrintCompared();
}
TEST_F(ReturnDifferentialTest, OpcodeSeedsThatOnceDisagreedComeBack) {
  RunFoundSeeds<OpcodeSceneWriter, ReturnDifferentialTest>(*this, "return_opcode_seeds.txt", kOpcodeTest,
                                                           kSanitizerFoundSeedCount,
                                                           &ReturnDifferentialTest::ReturnsAgree);
  PrintCompared();
}

}  // namespace
}  // namespace velmora::test
