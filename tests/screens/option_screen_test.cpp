// The option screen and its pages through the frame harness: voices on opening and page
// switches, the initialise button, what leaving restores, the frame's hit test, slider drags and
// knobs, switches, the menu character, keyboard moves and the music volume during a drag.
#include "screens/option_screen.h"

#include "screens/option_pages.h"
#include "screens/screen_harness.h"
#include "sound/voices.h"

namespace velmora::test {
namespace {

// Records each call in plain members and touches nothing real, so a test can compare exactly what
// the screen asked for and in what order. SetUp assigns a fresh one, which empties every record.
class FakeOptionServices final : public IOptionServices {
 public:
  void ToFullscreen() override { ++fullscreens; }
  void ToWindowed() override { ++windowed; }
  // Notes the volume together with the frame it was sent in, since the drag test checks both.
  // `frame` must be set before the first call, as it is read here without a check.
  bool ApplyMusicVolume() override {
    applied.push_back(SystemData.BgmVolume);
    applied_frames.push_back(*frame);
    return !fading;
  }
  void PlayVoice(int32_t slot, int32_t number) override { voices.push_back({slot, number}); }
  int32_t ChooseFontFace(int32_t current) override {
    asked_with = current;
    return answer;
  }
  void RebuildBackground() override { ++rebuilds; }

  const uint32_t* frame = nullptr;
  int32_t fullscreens = 0, windowed = 0, rebuilds = 0;
  bool fading = false;
  std::vector<uint16_t> applied;
  std::vector<uint32_t> applied_frames;
  std::vector<std::pair<int32_t, int32_t>> voices;
  // -1 answers as a cancelled font choice. `asked_with` starts at -2, which is neither that nor a
  // face index, so a chooser that was never called shows up.
  int32_t answer = -1;
  int32_t asked_with = -2;
};

// Keeps the global screen state and service pointer from leaking between tests. Table tests call
// SetUp and TearDown again inside their loops, so every case starts with empty records and a new
// `OptionScreen`.
class OptionScreenTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    o = FakeOptionServices();
    // Has to follow the assignment above, which sets the pointer back to null, and the base SetUp,
    // as `h` is used here.
    o.frame = &h->frame;
    SetOptionServices(&o);
    SetOptionScreenHooks({});
    OptionScreen = {};
  }
  void TearDown() override {
    // The pointer leads to a member of this fixture, so it is taken back before the fixture goes
    // away.
    SetOptionServices(nullptr);
    OptionScreen = {};
    ScreenTest::TearDown();
  }
  // The parts as frame `f`'s pass drew them (seen at the start of the next frame).
  void CaptureAfter(uint32_t f) {
    // Uses the harness's one `on_frame` hook, so a test that calls this cannot also set its own.
    // If the run ends before frame f + 1, `shot` stays all zero.
    h->on_frame = [this, f](uint32_t now) {
      if (now == f + 1) shot = PartsTable;
    };
  }
  // The page `page` shown alone, its input read each frame step.
  void RunPage(COptionPageBase& page, uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i) {
      // The step comes first so that Input sees the new frame's clicks and keys, and Draw comes
      // last so that the parts show what that input changed.
      h->FrameStep();
      page.Input();
      page.Draw();
    }
  }
  FakeOptionServices o;
  PartsTableArray shot{};
};

// The middle of tab `i`: the tabs are 140 wide and start at x = 320, so tab 2 gives 320 + 280 + 70
// = 670.
int32_t TabX(int32_t i) { return 320 + 140 * i + 70; }

// Each case opens the screen, clicks tab 2 in frame 2 and ends at frame 4. The full list of voices
// is compared, so an extra or misordered one fails as well.
TEST_F(OptionScreenTest, VoicesOnOpeningAndOnPageSwitches) {
  struct Case {
    const char* name;
    int32_t from_game;
    uint8_t character;
    std::vector<std::pair<int32_t, int32_t>> voices;
  };
  const Case cases[] = {
      {"from the title: only the page voice", 0, 0, {{-1, SystemVoice(8, 0)}}},
      {"from the game: the screen's voice first", 1, 2, {{-1, SystemVoice(5, 2)}, {-1, SystemVoice(8, 2)}}},
      {"character 6 says nothing", 1, 6, {}},
      {"character 7 says nothing", 0, 7, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    SystemData.SystemVoiceCharacter = c.character;
    h->Click(2, TabX(2), 40);
    h->end_at = 4;
    RunOptionScreen(c.from_game);
    EXPECT_EQ(o.voices, c.voices);
    EXPECT_EQ(OptionScreen.PageIndex, 2);
    if (c.from_game) {
      EXPECT_EQ(h->voice_stops, 1u);
      // Stopped on opening, and again on leaving as nothing loops.
      EXPECT_EQ(h->stopped, (std::vector<int32_t>{2, 3, 2, 3}));
    }
    TearDown();
  }
}

// Clicks tab 1 twice and then tab 0. Opening and the two real switches make three picture loads;
// the repeated click adds neither a fourth load nor a third voice. Opening from the title is
// silent, hence two voices.
TEST_F(OptionScreenTest, PagesLoadTheirPicturesAndAReselectionDoesNothing) {
  h->Click(2, TabX(1), 40);
  h->Click(3, TabX(1), 40);
  h->Click(4, TabX(0), 40);
  h->end_at = 5;
  RunOptionScreen(0);
  EXPECT_EQ(h->pictures, (std::vector<std::pair<int32_t, int32_t>>{{15, 30002}, {15, 30003}, {15, 30002}}));
  EXPECT_EQ(o.voices.size(), 2u);
  EXPECT_TRUE(h->Released(15));
}

// Pairs the last pixel inside an area with the first one outside: x = 459 is still tab 0 and 460
// is tab 1, while y = 73 hits and 74 misses. Items 0-2 are the tabs, 3-5 the bottom buttons, 6 the
// initialise button, and -1 means nothing.
TEST_F(OptionScreenTest, FrameHitTest) {
  const struct {
    int32_t x, y, item;
  } cases[] = {
      {320, 24, 0},  {459, 73, 0},  {460, 24, 1},  {739, 73, 2},  {740, 24, -1}, {319, 24, -1}, {320, 74, -1},
      {216, 540, 3}, {400, 599, 4}, {767, 540, 5}, {768, 540, -1}, {16, 560, 6}, {103, 585, 6}, {104, 560, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(OptionFrameItemAt(c.x, c.y), c.item) << c.x << "," << c.y;
}

// No `end_at` is set, so the run ends only because the back button leaves the screen. The capture
// shows frame 1's drawing, before that click is handled.
TEST_F(OptionScreenTest, FrameShowsTheHoveredItemAndLeavesOnItsButtons) {
  h->Move(1, 50, 570);
  CaptureAfter(1);
  h->Click(2, 650, 560);  // back
  RunOptionScreen(0);
  EXPECT_EQ(shot[kOptionResetPart].srcY, 792);  // initialise hovered
  EXPECT_EQ(shot[kOptionButtonFirst].srcY, 732);
  EXPECT_EQ(shot[kOptionButtonFirst + 2].srcX, 368);
  // One cursor sound for reaching the initialise button in frame 1 and one for reaching the back
  // button in frame 2.
  EXPECT_EQ(h->Count(kScreenSeChannel, kSeCursor), 2u);
  EXPECT_EQ(shot[kOptionTabFirst + 1].x, 460);
  EXPECT_EQ(shot[kOptionBackgroundPart].slot, 15);
  EXPECT_EQ(h->Count(kScreenSeChannel, kSeLeave), 1u);
  EXPECT_LT(h->frame, 5u);
}

TEST_F(OptionScreenTest, TitleAndQuitAskFirst) {
  // Answers are used in order: the cancel keeps the screen open, so the second click can ask again
  // and be confirmed.
  h->box_answers = {kBoxResultCancel, kBoxResultOk};
  h->Click(2, 300, 560);
  h->Click(3, 300, 560);
  RunOptionScreen(1);
  EXPECT_EQ(TitleReturnRequest.load(), 1);
  EXPECT_EQ(h->asked.size(), 2u);
  // This flag is global and is put back by hand, so the raised request does not reach the second
  // half or later tests.
  TitleReturnRequest = 0;

  SetUp();
  h->Click(2, 480, 560);
  RunOptionScreen(1);
  EXPECT_EQ(h->closes, 1u);
  EXPECT_EQ(h->config.WindowX, 120);
  EXPECT_EQ(o.voices.back(), (std::pair<int32_t, int32_t>{-1, SystemVoice(9, 0)}));
}

TEST_F(OptionScreenTest, InitialiseRestoresTheDefaultsAndTheMusicVolumeAfterConfirmation) {
  CTextManager* tm = h->Text();
  // Every setting checked below is first moved off its default; otherwise a restore that did
  // nothing would pass.
  SystemData.BoldText = 1;
  tm->RecreateFont(600);
  SystemData.TextStyle = 0;
  SystemData.BgmVolume = 90;
  SystemData.Confirm[3] = 0;
  SystemData.SystemVoiceCharacter = 4;
  SystemData.CharacterVoiceVolume[2] = 10;
  SystemData.Reserved2253[1] = 0;
  SystemData.ReadBits[5] = 0x20;
  SystemData.LastSaveSlot = 7;
  const char16_t face[] = u"FakeMincho";
  // `std::end` takes in the closing zero, so 11 units are copied for the 10 letters and the stored
  // name ends where it should.
  std::copy(std::begin(face), std::end(face), SystemData.FontFace);
  h->config.Fullscreen = 1;
  h->box_answers = {kBoxResultCancel, kBoxResultOk};
  h->Click(2, 50, 570);  // declined: nothing changes
  h->Click(3, 50, 570);
  h->end_at = 4;
  // The hook runs before frame 3's click is handled, so a volume of 90 here shows that the
  // declined question in frame 2 restored nothing.
  h->on_frame = [&](uint32_t f) {
    if (f == 3) {
      EXPECT_EQ(SystemData.BgmVolume, 90);
    }
  };
  RunOptionScreen(0);
  EXPECT_EQ(o.windowed, 1);
  EXPECT_EQ(h->config.Fullscreen, 0);
  EXPECT_EQ(CheckedFontFace(SystemData), u"SimHei");
  EXPECT_EQ(tm->Font().Weight(), 400);
  EXPECT_EQ(tm->FontSize(), 24);
  EXPECT_EQ(tm->TextStyle(), 2);
  EXPECT_EQ(SystemData.BoldText, 0);
  EXPECT_EQ(SystemData.TextStyle, 2);
  EXPECT_EQ(SystemData.Confirm[3], 1);
  EXPECT_EQ(SystemData.SystemVoiceCharacter, 0);
  EXPECT_EQ(SystemData.CharacterVoiceVolume[2], 100);
  EXPECT_EQ(SystemData.Reserved2253[1], 1);
  // The music that plays is told the restored volume.
  ASSERT_FALSE(o.applied.empty());
  // Looks at the last call only: what counts is the volume the music ends up with, however often
  // it was told.
  EXPECT_EQ(o.applied.back(), 50);
  // What the button keeps.
  EXPECT_EQ(SystemData.ReadBits[5], 0x20);
  EXPECT_EQ(SystemData.LastSaveSlot, 7);
}

TEST_F(OptionScreenTest, LeavingRestoresTheSceneWithTheWindowOpacity) {
  struct Case {
    uint8_t nvl;
    uint16_t opacity;
    int part;
    uint8_t alpha;
  };
  // Only the low byte of the opacity becomes the alpha: 300 - 256 = 44, while 180 fits and stays
  // 180. `nvl` decides whether the backdrop or the message box and name plate are checked for it.
  for (const Case& c : {Case{0, 300, kMessageBoxPart, 44}, Case{0, 180, kNamePlatePart, 180}, Case{1, 300, kNvlBackdropPart, 44}}) {
    SetUp();
    VmState.NvlMode = c.nvl;
    SetPart(kMessageBoxPart, 10, 10, 0, 0, 9, 0, 0);
    SetPart(kNamePlatePart, 10, 10, 0, 0, 9, 0, 0);
    SetPart(kNvlBackdropPart, 10, 10, 0, 0, 9, 0, 0);
    SetPart(kSystemBarFirst, 10, 10, 0, 0, 9, 0, 0);
    SystemBarState.Visible = 1;
    SystemData.WindowOpacity = c.opacity;
    // Checks in frame 1 that the scene's parts and system bar are really hidden; without this, the
    // checks after the run would pass even if the screen had never put them away.
    h->on_frame = [](uint32_t f) {
      if (f == 1) {
        EXPECT_EQ(SystemBarState.Visible, 0);
        EXPECT_EQ(PartsTable[kMessageBoxPart].used, 0);
      }
    };
    h->end_at = 2;
    RunOptionScreen(1);
    EXPECT_EQ(PartsTable[static_cast<size_t>(c.part)].A, c.alpha);
    if (c.nvl) {
      EXPECT_EQ(PartsTable[kNvlBackdropPart].R, 0);
    }
    EXPECT_EQ(PartsTable[kMessageBoxPart].used, 1);
    EXPECT_EQ(SystemBarState.Visible, 1);
    EXPECT_EQ(PartsTable[kSystemBarFirst].used, 1);
    TearDown();
  }
}

TEST_F(OptionScreenTest, LeavingRebuildsAChangedMovieBackgroundAndRestartsLoopedEffects) {
  bool restored = false;
  SetOptionScreenHooks({});
  // The hook captures nothing and reaches the local `restored` through this static pointer. It
  // must not run once the test has ended; the next SetUp replaces the hooks.
  static bool* flag;
  flag = &restored;
  SetOptionScreenHooks({[] { *flag = true; }});
  VmState.VisualImageNumbers[4] = 0x80010000u | 201;
  VmState.SeALoop = 1;
  VmState.SeANo = 7;
  VmState.SceneSeAVolume = 50;
  SystemData.SeVolume = 80;
  // The setting has to change while the screen is open, as the rebuild depends on a difference
  // between opening and leaving.
  h->on_frame = [](uint32_t f) {
    if (f == 1) SystemData.BackgroundMovies = 0;
  };
  h->end_at = 2;
  RunOptionScreen(1);
  EXPECT_EQ(o.rebuilds, 1);
  EXPECT_TRUE(restored);
  // The effect's own volume is scaled by the setting: 50 x 80 / 100 = 40.
  EXPECT_EQ(h->sounds.back(), (SoundCall{2, 7, 40, -1}));
  // Channels 2 and 3 are both stopped on opening, but only 3 on leaving, because the looping
  // effect has taken channel 2 again.
  EXPECT_EQ(h->stopped, (std::vector<int32_t>{2, 3, 3}));

  SetUp();  // unchanged, or no background: nothing rebuilt
  VmState.VisualImageNumbers[4] = 0;
  h->on_frame = [](uint32_t f) {
    if (f == 1) SystemData.BackgroundMovies = 0;
  };
  h->end_at = 2;
  RunOptionScreen(0);
  EXPECT_EQ(o.rebuilds, 0);
  EXPECT_TRUE(h->sounds.empty());
}

// Pages.

TEST_F(OptionScreenTest, SlidersFollowTheDragAndKnobsSitAtTheirValues) {
  struct Case {
    int32_t page, item, to_x;
    // A function rather than a value, because the setting must be read after the page has changed
    // it.
    std::function<int32_t()> value;
    int32_t expected;
  };
  // The cursor's track starts at x = 457 and is 192 wide, so 457 + 96 is its middle and gives 50
  // of 100. Text speed runs backwards: the far left gives 5000 and the far right 0. Positions
  // beyond either end are held to the end value.
  const Case cases[] = {
      {0, 6, 0, [] { return int32_t{SystemData.TextSpeed}; }, 5000},
      {0, 6, 700, [] { return int32_t{SystemData.TextSpeed}; }, 0},
      {0, 7, 457 + 96, [] { return int32_t{SystemData.AutoWait}; }, 90},
      {0, 14, 700, [] { return int32_t{SystemData.WindowOpacity}; }, 255},
      {2, 1, 457 + 96, [] { return int32_t{SystemData.SeVolume}; }, 50},
      {2, 8, 700, [] { return int32_t{SystemData.CharacterVoiceVolume[1]}; }, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    SetUp();
    // The default is already 100, the value the last case expects, so it is lowered first to make
    // the drag show.
    SystemData.CharacterVoiceVolume[1] = 0;
    auto page = MakeOptionPage(c.page, &OptionScreen);
    const OptionRect& r = *OptionItemRect(c.page, c.item);
    h->Click(1, r.X + 5, r.Y + 5);
    // The button is up again by the fourth frame, so the run also covers the release and
    // `Dragging` must be back at 0.
    h->left_held = {{1, 3}};
    h->Move(2, c.to_x, r.Y + 40);  // the drag keeps its item wherever the cursor goes
    RunPage(*page, 4);
    EXPECT_EQ(c.value(), c.expected);
    EXPECT_EQ(page->Dragging, 0);
    TearDown();
  }
  SetUp();
  COptionPage1 page1(&OptionScreen);
  page1.Draw();
  // A knob's left edge is at 451 for the lowest position. Speed 1000 of 5000, counted backwards,
  // gives 192 - 38 = 154; opacity 180 gives 180 x 192 / 255 = 135, rounded down.
  EXPECT_EQ(PartsTable[kOptionItemFirst + 6].x, 451 + 154);  // text speed 1000
  EXPECT_EQ(PartsTable[kOptionItemFirst + 14].x, 451 + 135);  // opacity 180
  EXPECT_EQ(PartsTable[kOptionItemFirst + 14].srcX, 98);
  SystemData.WindowOpacity = 300;  // only the low byte: 44
  SystemData.TextSpeed = 60000;    // out of range from a file: the knob stays on the track
  page1.Draw();
  EXPECT_EQ(PartsTable[kOptionItemFirst + 14].x, 451 + 44 * 192 / 255);
  EXPECT_EQ(PartsTable[kOptionItemFirst + 6].x, 451);
  EXPECT_EQ(PartsTable[kOptionBackgroundPart].used, 1);
  // The face name is laid out beside the font button.
  EXPECT_GT(VmState.MessageGlyphCount, 0);
}

TEST_F(OptionScreenTest, ClicksChangeWhatTheyName) {
  struct Case {
    int32_t page, item;
    std::function<int32_t()> value;
    int32_t before, after;
  };
  // `before` is the value a fresh SetUp leaves, so the table also pins those defaults. Item 1
  // picks text style 0 outright; it does not step on from the current style.
  const Case cases[] = {
      {0, 1, [] { return int32_t{SystemData.TextStyle}; }, 2, 0},
      {0, 5, [] { return int32_t{SystemData.TextGradient}; }, 0, 1},
      {0, 9, [] { return int32_t{SystemData.SkipReadOnly}; }, 1, 0},
      {0, 11, [] { return int32_t{SystemData.ShowReadTextAtOnce}; }, 1, 0},
      {0, 13, [] { return int32_t{SystemData.StopAutoAtChoice}; }, 1, 0},
      {1, 3, [] { return int32_t{SystemData.EffectsOn}; }, 1, 0},
      {1, 4, [] { return int32_t{SystemData.ShowBgmTitle}; }, 0, 1},
      {1, 7, [] { return int32_t{SystemData.SoundInBackground}; }, 0, 1},
      {1, 15, [] { return int32_t{SystemData.Confirm[7]}; }, 1, 0},
      {2, 10, [] { return int32_t{SystemData.CharacterVoiceOn[2]}; }, 1, 0},
      {2, 25, [] { return int32_t{SystemData.DuckSe}; }, 1, 0},
      {2, 26, [] { return int32_t{SystemData.KeepVoiceAfterMessage}; }, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.page << "/" << c.item);
    SetUp();
    auto page = MakeOptionPage(c.page, &OptionScreen);
    EXPECT_EQ(c.value(), c.before);
    const OptionRect& r = *OptionItemRect(c.page, c.item);
    h->Click(1, r.X + 1, r.Y + 1);
    // One step brings up frame 1, where the click waits. Input is then called directly so that its
    // result can be checked: 1 means it took the click.
    h->FrameStep();
    EXPECT_EQ(page->Input(), 1);
    EXPECT_EQ(c.value(), c.after);
    TearDown();
  }
}

TEST_F(OptionScreenTest, BoldAndStyleReachTheTextManagerAndFullScreenTheWindow) {
  CTextManager* tm = h->Text();
  COptionPage1 p1(&OptionScreen);
  p1.Activate(4);
  EXPECT_EQ(tm->Font().Weight(), 600);
  p1.Activate(2);
  EXPECT_EQ(tm->TextStyle(), 1);
  COptionPage2 p2(&OptionScreen);
  p2.Activate(0);
  // A second activation while already in full screen must not reach the window again, hence the
  // single call counted below.
  p2.Activate(0);
  EXPECT_EQ(o.fullscreens, 1);
  EXPECT_EQ(h->config.Fullscreen, 1);
  p2.Draw();
  EXPECT_EQ(PartsTable[kOptionItemFirst + 0].srcY, 600);
  EXPECT_EQ(PartsTable[kOptionItemFirst + 1].srcY, 618);
  p2.Activate(1);
  EXPECT_EQ(o.windowed, 1);
  EXPECT_EQ(h->config.Fullscreen, 0);
}

TEST_F(OptionScreenTest, FontChoiceChangesTheFaceOnlyForAnotherShortName) {
  CTextManager* tm = h->Text();
  COptionPage1 page(&OptionScreen);
  // The stored default "SimHei" is not installed: the font in use is its stand-in.
  const int32_t stand_in = tm->FaceIndex();
  ASSERT_EQ(GetFontFaceName(stand_in), u"FakeGothic");
  const int32_t other = FindFontFace(u"FakeMincho");
  ASSERT_GE(other, 0);
  struct Step {
    int32_t answer;
    std::u16string_view stored;
    int32_t face;
  };
  // The steps build on each other, so their order matters: each starts with the name and face the
  // one before it left.
  const Step steps[] = {
      {-1, u"SimHei", stand_in},             // cancelled
      {stand_in, u"FakeGothic", stand_in},  // the face in use, chosen by name: its name is stored
      {stand_in, u"FakeGothic", stand_in},  // the same again: nothing changes
      {other, u"FakeMincho", other},
      {-1, u"FakeMincho", other},
  };
  for (const Step& s : steps) {
    // Read before Activate, which may change the face; the chooser must be offered the face in use
    // at that moment.
    const int32_t asked = tm->FaceIndex();
    o.answer = s.answer;
    page.Activate(0);
    EXPECT_EQ(o.asked_with, asked);
    EXPECT_EQ(CheckedFontFace(SystemData), s.stored) << "answer " << s.answer;
    EXPECT_EQ(tm->FaceIndex(), s.face) << "answer " << s.answer;
  }
  EXPECT_EQ(SystemData.FontFace[10], 0);
}

TEST_F(OptionScreenTest, TheFontFieldShowsTheChosenStandInFace) {
  CTextManager* tm = h->Text();
  COptionPage1 page(&OptionScreen);
  // The field's glyphs as one pass lays them out from an empty message pool.
  auto field = [&page] {
    // Resetting the count alone would leave old glyph parts marked as used, and the loop below
    // could then read letters from an earlier pass.
    for (int i = kMessageGlyphPoolFirst; i <= kMessageGlyphPoolLast; ++i) ClearPart(i);
    VmState.MessageGlyphCount = 0;
    page.Draw();
    std::u16string text;
    for (uint32_t i = 0; i < VmState.MessageGlyphCount; ++i) {
      const PartRecord& p = PartsTable[static_cast<size_t>(kMessageGlyphPoolFirst) + i];
      if (p.used) text += static_cast<char16_t>(p.glyphChar);
    }
    return text;
  };
  EXPECT_EQ(field(), u"SimHei");
  // Chooses the face that is already in use. The font stays the same, but the stored name changes,
  // and the field must follow the name.
  o.answer = tm->FaceIndex();
  page.Activate(0);
  EXPECT_EQ(field(), u"FakeGothic");
}

TEST_F(OptionScreenTest, AFaceNameLongerThanTheSettingIsNotTaken) {
  FakeFontConfig config;
  // The long name has 38 units, against the 31 the setting can hold. It is offered as an installed
  // face, and the assertion below confirms it is found, so only its length can be the reason for
  // refusing it.
  config.Faces = {u"FakeGothic", u"AVeryLongFaceNameThatIsMoreThan31Units"};
  FakeText text(config);
  auto tm = text.MakeManager();
  COptionPage1 page(&OptionScreen);
  o.answer = FindFontFace(u"AVeryLongFaceNameThatIsMoreThan31Units");
  ASSERT_GE(o.answer, 0);
  page.Activate(0);
  EXPECT_EQ(CheckedFontFace(SystemData), u"SimHei");
}

TEST_F(OptionScreenTest, MenuCharacterButtons) {
  COptionPage3 page(&OptionScreen);
  // From item 3 on, page 3 has three items per character: menu button, voice switch and volume
  // slider. Character 2 therefore has items 9, 10 and 11.
  page.Activate(3 + 3 * 2);
  EXPECT_EQ(SystemData.SystemVoiceCharacter, 2);
  EXPECT_EQ(o.voices.back(), (std::pair<int32_t, int32_t>{-1, 30016 + 200}));
  page.Draw();
  EXPECT_EQ(PartsTable[kOptionItemFirst + 9].srcY, 636);
  page.Activate(3 + 3 * 2);  // again: no menu voice
  // Pressing the chosen character's button again turns the menu voice off, stored as 7, and plays
  // nothing, so the voice count stays at 1.
  EXPECT_EQ(SystemData.SystemVoiceCharacter, 7);
  EXPECT_EQ(o.voices.size(), 1u);
  page.Draw();
  EXPECT_EQ(PartsTable[kOptionItemFirst + 9].srcY, 654);
  // 21 = 3 + 3 x 6, the place of a menu button for character 6. It is neither drawn nor hit by the
  // cursor.
  EXPECT_EQ(PartsTable[kOptionItemFirst + 21].used, 0);  // the hole
  EXPECT_EQ(OptionItemAt(2, 130, 390), -1);
}

TEST_F(OptionScreenTest, KeyboardMovesStepOverTheHoleAndWaitSixFrames) {
  OptionScreen.KeyboardMode = 1;
  COptionPage3 page(&OptionScreen);
  // Starts just before item 21, which has no button, so one move down must land on 22.
  page.Hovered = 20;
  h->held = {{ActionDown, 1, 1}};
  RunPage(page, 1);
  EXPECT_EQ(page.Hovered, 22);
  EXPECT_EQ(OptionScreen.RepeatDelay, 6);
  h->held = {{ActionUp, 2, 100000}};
  RunPage(page, 7);  // six frames of delay, then one move
  EXPECT_EQ(page.Hovered, 20);
  // Twenty moves at seven frames each take 140 frames, so 200 are enough to reach item 0 and to
  // show that the cursor stops there without wrapping.
  RunPage(page, 200);
  EXPECT_EQ(page.Hovered, 0);

  COptionPage1 p1(&OptionScreen);
  // The delay is kept in the shared screen state and not in the page, so what the first page left
  // would hold up this one.
  OptionScreen.RepeatDelay = 0;
  h->held = {{ActionDown, 0, 100000}};
  RunPage(p1, 200);
  EXPECT_EQ(p1.Hovered, 14);
  h->held.clear();
  h->Press(h->frame + 1, ActionDecide);  // on the opacity slider: nothing to activate, still taken
  h->FrameStep();
  EXPECT_EQ(p1.Input(), 1);
}

TEST_F(OptionScreenTest, DraggedMusicVolumeReachesThePlayingMusicWithinFiveFrames) {
  COptionPage3 page(&OptionScreen);
  const OptionRect& r = *OptionItemRect(2, 0);
  h->Click(1, r.X + 2, r.Y + 2);
  // The button is held well past the 12 frames run below, so the volume has to reach the music
  // during the drag and not through its release.
  h->left_held = {{1, 30}};
  h->Move(2, 457 + 154, r.Y + 2);  // 154 x 100 / 192 = 80
  RunPage(page, 12);
  EXPECT_EQ(SystemData.BgmVolume, 80);
  ASSERT_FALSE(o.applied.empty());
  // The first value sent is already 80: the one set by the press at the slider's left end was
  // replaced before it went out.
  EXPECT_EQ(o.applied.front(), 80);
  EXPECT_LE(o.applied_frames.front(), 2u + 5u);
  EXPECT_EQ(o.applied.size(), 1u);  // applied once, not every fifth frame again
}

TEST_F(OptionScreenTest, VoiceSliderReleasePlaysTheSampleOnTheDraggedSlot) {
  SystemData.SystemVoiceCharacter = 1;
  COptionPage3 page(&OptionScreen);
  const OptionRect& r = *OptionItemRect(2, 5 + 3 * 4);  // character 4's slider
  h->Click(1, r.X + 2, r.Y + 2);
  h->left_held = {{1, 3}};
  h->Move(2, 500, r.Y + 2);
  // The release falls in the fourth frame; the fifth shows that the sample is not played again.
  RunPage(page, 5);
  // The slot is that of the dragged character, 4, while the added 100 goes with menu character 1.
  EXPECT_EQ(o.voices, (std::vector<std::pair<int32_t, int32_t>>{{4, 30017 + 100}}));
  EXPECT_EQ(h->voice_stops, 1u);
  EXPECT_EQ(page.VoiceSliderChanged, 0);
  EXPECT_EQ(page.DraggedCharacter, -1);
}

}  // namespace
}  // namespace velmora::test
