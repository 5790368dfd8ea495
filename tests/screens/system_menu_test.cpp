// The system menu through the frame harness: opening and closing, the six buttons with their
// questions and results, the grey buttons, keyboard and mouse navigation.
#include "screens/system_menu.h"

#include "screens/screen_harness.h"

namespace velmora::test {
namespace {

// The menu's own fade-in takes frames 1-16; its loop's first pass is frame 17. Each pass sets the
// parts before it reads the input, so what the input of frame f lit shows at frame f + 2.
constexpr uint32_t kFirst = 17;
int32_t ButtonY(int32_t i) { return 140 + 30 * i + 10; }

uint32_t g_rewinds = 0;
bool g_rewind_finds = true;

class SystemMenuTest : public ScreenTest {
 protected:
  // Where the screen goes: fakes that record what it asked for.
  ScreenDestinations to;
  void SetUp() override {
    ScreenTest::SetUp();
    ReplayModeFlag = 0;
    g_rewinds = 0;
    g_rewind_finds = true;
    to = {};
    to.BackToLastChoice = [] {
      ++g_rewinds;
      if (g_rewind_finds) SceneRebuildRequest = 1;
    };
  }
  void AddChoiceRecord() {
    HistoryRecord r{};
    r.Kind = kHistoryChoice;
    r.Height = 40;
    TheHistory.Records.push_back(r);
  }
  void ExpectClosed() {
    for (int i = kSystemMenuButtonFirst; i <= kSystemMenuPanelPart; ++i) EXPECT_EQ(PartsTable[i].used, 0) << i;
    EXPECT_EQ(SystemBarState.HitTestOn, 1);
  }
};

TEST_F(SystemMenuTest, EveryWayOfClosingReturnsMinusOneWithTheLeaveSound) {
  struct Case {
    const char* name;
    std::function<void(ScreenHarness&)> input;
  };
  const Case cases[] = {
      {"cancel key", [](ScreenHarness& h) { h.Press(kFirst + 2, ActionCancel); }},
      {"right click", [](ScreenHarness& h) { h.At(kFirst + 2).right = true; }},
      {"middle click", [](ScreenHarness& h) { h.At(kFirst + 2).middle = true; }},
      {"close button", [](ScreenHarness& h) { h.Click(kFirst + 2, 400, ButtonY(kSystemMenuClose)); }},
      {"close by keys",
       [](ScreenHarness& h) {
         h.Press(kFirst + 1, ActionUp);  // from none to the last button, close
         h.Press(kFirst + 2, ActionDecide);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.input(*h);
    EXPECT_EQ(RunSystemMenu(to), -1);
    // Once on opening, once on leaving.
    EXPECT_EQ(h->Count(4, 10002), 2u);
    EXPECT_EQ(h->frame, kFirst + 2 + 16);
    ExpectClosed();
    TearDown();
  }
}

TEST_F(SystemMenuTest, OpensWithRisingAlphaAndTurnsTheBarsHitTestOff) {
  std::vector<uint8_t> alphas;
  std::vector<uint8_t> hit;
  h->on_frame = [&](uint32_t) {
    alphas.push_back(PartsTable[kSystemMenuPanelPart].A);
    hit.push_back(SystemBarState.HitTestOn);
  };
  h->Press(kFirst, ActionCancel);
  RunSystemMenu(to);
  ASSERT_GE(alphas.size(), 16u);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(alphas[k], 17 * k) << k;
  EXPECT_EQ(hit.front(), 0);
  // The panel from the system sheet.
  EXPECT_EQ(h->Count(4, 10002), 2u);
}

TEST_F(SystemMenuTest, GreyButtonsByStateDoNothing) {
  struct Case {
    const char* name;
    bool replay, choice_in_backlog, at_choice;
    bool prev_on, next_on;
  };
  const Case cases[] = {
      {"replay with a choice", true, true, false, false, false},
      {"at an open choice", false, true, true, true, false},
      {"before the first choice", false, false, false, false, true},
      {"in play after a choice", false, true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    ReplayModeFlag = (c.replay) ? 1 : 0;
    if (c.choice_in_backlog) AddChoiceRecord();
    VmState.AtChoice = c.at_choice ? 1 : 0;
    h->box_answers = {kBoxResultCancel, kBoxResultCancel};
    h->Click(kFirst + 1, 400, ButtonY(kSystemMenuPrevChoice));
    h->Click(kFirst + 3, 400, ButtonY(kSystemMenuNextChoice));
    uint8_t prev_r = 0, next_r = 0;
    h->on_frame = [&](uint32_t f) {
      if (f == kFirst + 1) {
        prev_r = PartsTable[kSystemMenuButtonFirst + 1].R;
        next_r = PartsTable[kSystemMenuButtonFirst + 2].R;
      }
    };
    h->Press(kFirst + 5, ActionCancel);
    EXPECT_EQ(RunSystemMenu(to), -1);
    EXPECT_EQ(prev_r, c.prev_on ? 255 : 160);
    EXPECT_EQ(next_r, c.next_on ? 255 : 160);
    // Only an enabled button asks its question (both declined here).
    EXPECT_EQ(h->asked.size(), size_t(c.prev_on) + size_t(c.next_on));
    TearDown();
  }
}

TEST_F(SystemMenuTest, ConfirmedButtonsLeaveWithTheirResults) {
  AddChoiceRecord();
  struct Case {
    int32_t button;
    int32_t result;
    ConfirmKind question;
  };
  for (const Case c : {Case{kSystemMenuPrevChoice, 1, kConfirmPreviousChoice},
                       Case{kSystemMenuNextChoice, 2, kConfirmNextChoice}, Case{kSystemMenuTitle, 3, kConfirmTitle},
                       Case{kSystemMenuQuit, 4, kConfirmQuit}}) {
    SCOPED_TRACE(c.button);
    SetUp();
    AddChoiceRecord();
    PartsTable[kMessageFramePart].used = 1;
    h->Click(kFirst + 1, 400, ButtonY(c.button));
    EXPECT_EQ(RunSystemMenu(to), c.result);
    ExpectClosed();
    ASSERT_EQ(h->asked.size(), 1u);
    EXPECT_EQ(h->asked[0], kConfirmTexts[c.question]);
    switch (c.button) {
      case kSystemMenuPrevChoice:
        EXPECT_EQ(g_rewinds, 1u);
        break;
      case kSystemMenuNextChoice:
        EXPECT_EQ(ReadStageSnapshot(VmState).FrameShown, 1);
        break;
      case kSystemMenuTitle:
        EXPECT_EQ(TitleReturnRequest, 1);
        ASSERT_EQ(h->fades.size(), 1u);
        EXPECT_EQ(h->fades[0], (std::vector<int32_t>{0, 255, 30}));
        break;
      default:
        EXPECT_EQ(h->system_voices, std::vector<int32_t>{9});
        EXPECT_EQ(h->config.WindowX, 120);
        EXPECT_EQ(h->config.WindowY, 80);
        EXPECT_EQ(h->closes, 1u);
        break;
    }
    TearDown();
  }
}

TEST_F(SystemMenuTest, DeclinedOrFruitlessChoicesKeepTheMenuOpen) {
  AddChoiceRecord();
  h->box_answers = {kBoxResultCancel, kBoxResultOk, kBoxResultCancel, kBoxResultCancel};
  g_rewind_finds = false;
  h->Click(kFirst + 1, 400, ButtonY(kSystemMenuPrevChoice));  // declined
  h->Click(kFirst + 2, 400, ButtonY(kSystemMenuPrevChoice));  // confirmed, nothing found
  h->Click(kFirst + 3, 400, ButtonY(kSystemMenuTitle));       // declined
  h->Click(kFirst + 4, 400, ButtonY(kSystemMenuQuit));        // declined
  h->Press(kFirst + 6, ActionCancel);
  EXPECT_EQ(RunSystemMenu(to), -1);
  EXPECT_EQ(h->asked.size(), 4u);
  EXPECT_EQ(g_rewinds, 1u);
  EXPECT_EQ(TitleReturnRequest, 0);
  EXPECT_EQ(h->closes, 0u);
  EXPECT_TRUE(h->fades.empty());
}

TEST_F(SystemMenuTest, QuitStoresAClampedWindowPositionOrZeros) {
  struct Case {
    bool readable;
    int32_t x, y;
    int32_t want_x, want_y;
  };
  for (const Case c : {Case{true, -30, 50, 0, 50}, Case{false, 200, 200, 0, 0}}) {
    SetUp();
    h->window_readable = c.readable;
    h->window_x = c.x;
    h->window_y = c.y;
    h->config.WindowX = h->config.WindowY = 77;
    h->Click(kFirst + 1, 400, ButtonY(kSystemMenuQuit));
    EXPECT_EQ(RunSystemMenu(to), 4);
    EXPECT_EQ(h->config.WindowX, c.want_x);
    EXPECT_EQ(h->config.WindowY, c.want_y);
    TearDown();
  }
}

TEST_F(SystemMenuTest, KeysMoveTheHighlightWithWrapsAndTheCursorSound) {
  // Down from none is the first; up from the first wraps to the last; down from the last wraps.
  h->Press(kFirst + 1, ActionDown);
  h->Press(kFirst + 2, ActionUp);
  h->Press(kFirst + 3, ActionDown);
  h->Press(kFirst + 4, ActionDown);
  std::vector<int16_t> lit;
  h->on_frame = [&](uint32_t f) {
    if (f < kFirst + 3 || f > kFirst + 6) return;
    for (int i = 0; i < kSystemMenuButtons; ++i)
      if (PartsTable[kSystemMenuButtonFirst + i].srcX == 342) lit.push_back(static_cast<int16_t>(i));
  };
  h->Press(kFirst + 6, ActionCancel);
  EXPECT_EQ(RunSystemMenu(to), -1);
  EXPECT_EQ(lit, (std::vector<int16_t>{0, 5, 0, 1}));
  EXPECT_EQ(h->Count(4, 10003), 4u);
  // The menu never hides the cursor for the keyboard.
  EXPECT_TRUE(h->cursor_shown);
}

// After the keys lit a button, a click that comes with the pointer's move acts on the button it
// lands on, in its own frame.
TEST_F(SystemMenuTest, AClickThatComesWithTheMoveActsWhereItLands) {
  h->end_at = kFirst + 100;
  h->Press(kFirst + 1, ActionDown);  // the first button lit
  h->Press(kFirst + 2, ActionDown);  // the second
  h->Click(kFirst + 4, 400, ButtonY(kSystemMenuClose));
  EXPECT_EQ(RunSystemMenu(to), -1);
  EXPECT_EQ(h->frame, kFirst + 4 + 16);
  ExpectClosed();
}

TEST_F(SystemMenuTest, MouseHoverLightsButtonsAndPlaysTheCursorSoundOnAChange) {
  h->Move(kFirst + 1, 400, ButtonY(0));
  h->Move(kFirst + 2, 401, ButtonY(0));  // same button: no sound
  h->Move(kFirst + 3, 400, ButtonY(3));
  h->Move(kFirst + 4, 100, 100);  // off the menu: nothing lit
  h->At(kFirst + 6).right = true;
  std::vector<int> lit_at;
  h->on_frame = [&](uint32_t f) {
    if (f < kFirst + 3 || f > kFirst + 6) return;
    int lit = -1;
    for (int i = 0; i < kSystemMenuButtons; ++i)
      if (PartsTable[kSystemMenuButtonFirst + i].srcX == 342) lit = i;
    lit_at.push_back(lit);
  };
  EXPECT_EQ(RunSystemMenu(to), -1);
  EXPECT_EQ(lit_at, (std::vector<int>{0, 0, 3, -1}));
  EXPECT_EQ(h->Count(4, 10003), 2u);
}

TEST_F(SystemMenuTest, OptionsStayOpenAndATitleReturnFromThemClosesTheMenu) {
  static uint32_t option_runs;
  option_runs = 0;
  to.OptionScreen = [](int32_t from_game) {
    EXPECT_EQ(from_game, 1);
    // The menu's parts are gone while the option screen runs.
    EXPECT_EQ(PartsTable[kSystemMenuPanelPart].used, 0);
    if (++option_runs == 2) TitleReturnRequest = 1;
  };
  h->Click(kFirst + 1, 400, ButtonY(0));
  h->Click(kFirst + 3, 400, ButtonY(0));
  uint8_t redrawn = 0;
  h->on_frame = [&](uint32_t f) {
    if (f == kFirst + 3) redrawn = PartsTable[kSystemMenuPanelPart].A;
  };
  // The highlighted position is the result when a title return ends the menu.
  EXPECT_EQ(RunSystemMenu(to), 0);
  EXPECT_EQ(option_runs, 2u);
  EXPECT_EQ(redrawn, 255);
  EXPECT_EQ(h->frame, kFirst + 4 + 16);
}

TEST_F(SystemMenuTest, TheEndOfTheProgramFadesOutAndClears) {
  h->end_at = 5;
  EXPECT_EQ(RunSystemMenu(to), -1);
  ExpectClosed();
}

}  // namespace
}  // namespace velmora::test
