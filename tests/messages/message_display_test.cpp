// The message display and the message-window commands, frame by frame through the harness:
// read and unread text, skipping, hiding the window, automatic reading after the voice, names,
// continued pages, the voice queue, full-screen text and the read marks.
#include "messages/message_harness.h"

#include <array>

#include "base/ustring.h"
#include "graphics/fades_screen.h"
#include "graphics/particles.h"
#include "graphics/parts_links.h"
#include "graphics/parts_setters.h"
#include "messages/message_commands.h"
#include "support/log_capture.h"

namespace velmora::test {
namespace {

constexpr char kTwoMessages[] = R"(
  msg "はじめの文"
  msg "つぎの文"
)";

class MessageDisplayTest : public MessageTest {};

// Read text appears at once only with the setting on; unread text always glyph by glyph.
TEST_F(MessageDisplayTest, ReadTextIsShownAtOnce) {
  struct Case {
    bool read;
    uint8_t at_once;
    bool instant;
  } cases[] = {{true, 1, true}, {true, 0, false}, {false, 1, false}, {false, 0, false}};
  for (const Case& c : cases) {
    SetUp();
    Load(R"(msg "あいうえお")");
    SystemData.ShowReadTextAtOnce = c.at_once;
    if (c.read) SetReadMark(SystemData, 0);
    h->Click(30);
    Run(1);
    EXPECT_EQ(Glyphs(), u"あいうえお");
    EXPECT_EQ(h->max_glyph_delay == 0, c.instant) << c.read << int(c.at_once) << " max " << h->max_glyph_delay;
    TearDown();
  }
}

TEST_F(MessageDisplayTest, ClickAdvancesAndMarksTheMessageRead) {
  Load(kTwoMessages);
  h->Click(40);
  Run(1);
  EXPECT_EQ(h->frame, 41u);  // the click frame, then one frame before finishing
  EXPECT_TRUE(TestReadMark(SystemData, 0));
  EXPECT_FALSE(TestReadMark(SystemData, 1));
  EXPECT_EQ(VmState.NewPagePending, 1);
  ASSERT_EQ(TheHistory.Records.size(), 1u);
  EXPECT_EQ(std::u16string(TheHistory.Records[0].Text, 5), u"はじめの文");
  // The next message starts a new page: the old glyphs go.
  h->Press(60, 9);
  Run(1);
  EXPECT_EQ(Glyphs(), u"つぎの文");
  EXPECT_EQ(Page(), u"つぎの文");
  EXPECT_TRUE(TestReadMark(SystemData, 1));
}

// A click, decide or down key while the text still appears shows it whole at once, and only that:
// the wait reads on at the next one.
TEST_F(MessageDisplayTest, TheClickThatCompletesTheTextDoesNotReadOn) {
  struct Case {
    const char* what;
    std::function<void(MessageHarness&)> during;  // at frame 5, the 17 glyphs still appearing
  } cases[] = {
      {"left click", [](MessageHarness& m) { m.Click(5); }},
      {"decide key", [](MessageHarness& m) { m.Press(5, 9); }},
      {"down key", [](MessageHarness& m) { m.Press(5, 2); }},
  };
  for (const Case& c : cases) {
    SetUp();
    h->glyphs_hurry = true;
    Load("msg \"ながいながいぶんしょうがつづきます\"\nmsg \"つぎの文\"\n");
    c.during(*h);
    h->Click(40);
    uint32_t appearing_at_6 = 2;
    h->on_frame = [&](uint32_t f) {
      if (f == 6) appearing_at_6 = TextAppearingFlag;
    };
    Run(1);
    EXPECT_EQ(h->frame, 41u) << c.what;
    EXPECT_EQ(Glyphs(), u"ながいながいぶんしょうがつづきます") << c.what;
    EXPECT_EQ(appearing_at_6, 0u) << c.what;  // whole from frame 5 on
    TearDown();
  }
}

// A wait that ends by the program's end, a title request or a load does not mark the message;
// the text-no-wait flag ends it after its glyphs and still marks it. A particle drain still
// running ends with the mark, when the player reads on, and not otherwise: a load's state keeps
// its own.
TEST_F(MessageDisplayTest, ReadMarkOnlyWhenTheWaitEndsByThePlayer) {
  struct Case {
    const char* what;
    int how;  // 0 program end, 1 title request, 2 quick load, 3 text_no_wait, 4 a click, 5 full screen
    bool marked;
  } cases[] = {{"program end", 0, false}, {"title request", 1, false}, {"quick load", 2, false},
               {"no wait", 3, true},      {"a click", 4, true},        {"full-screen text", 5, true}};
  for (const Case& c : cases) {
    SetUp();
    GetParticleLinks().State = &VmState.Particles;
    VmState.Particles.Kind = 2;
    VmState.Particles.DrainRequest = 1;
    Load(c.how == 3   ? "text_no_wait\nmsg \"すぐ終わる\""
         : c.how == 5 ? "nvl_on\nmsg \"待つ文\""
                      : "msg \"待つ文\"");
    if (c.how == 0) h->end_at = 30;
    if (c.how == 1) h->Press(30, 24);
    if (c.how == 2) {
      h->quick_load_result = 0;
      h->Press(30, 19);
    }
    if (c.how == 4) h->Click(30);
    Run(c.how == 3 || c.how == 5 ? 2 : 1);
    EXPECT_EQ(TestReadMark(SystemData, 0), c.marked) << c.what;
    EXPECT_EQ((std::array<int, 2>{VmState.Particles.Kind, VmState.Particles.DrainRequest}),
              (c.marked ? std::array<int, 2>{0, 0} : std::array<int, 2>{2, 1}))
        << c.what;
    ResetParticleLinks();
    if (c.how == 3) {
      EXPECT_LT(h->frame, 20u) << "no wait after the glyphs";
    }
    if (c.how == 2) {
      EXPECT_EQ(SceneRebuildRequest.load(), 1);
    }
    TearDown();
  }
}

// The full-screen click wait ends a particle drain when the player reads on, not when the program
// ends during it.
TEST_F(MessageDisplayTest, AFullScreenClickWaitEndsADrainWhenThePlayerReadsOn) {
  for (bool click : {true, false}) {
    SetUp();
    GetParticleLinks().State = &VmState.Particles;
    Load("nvl_on\nnvl_wait_click");
    Run(1);
    VmState.Particles.Kind = 3;
    VmState.Particles.DrainRequest = 1;
    if (click) h->Click(h->frame + 20);
    else h->end_at = h->frame + 20;
    Run(1);
    EXPECT_EQ((std::array<int, 2>{VmState.Particles.Kind, VmState.Particles.DrainRequest}),
              (click ? std::array<int, 2>{0, 0} : std::array<int, 2>{3, 1}))
        << (click ? "a click" : "the program's end");
    ResetParticleLinks();
    TearDown();
  }
}

TEST_F(MessageDisplayTest, SkipModePassesReadTextAndStopsAtUnreadText) {
  Load(kTwoMessages);
  SetReadMark(SystemData, 0);
  SystemData.SkipReadOnly = 1;
  SetSkipMode(true);
  VmState.QueuedVoiceCount = 1;
  VmState.QueuedVoices[0] = 5;
  const uint32_t skipped_frames = RunOne();
  EXPECT_EQ(skipped_frames, 1u);
  EXPECT_TRUE(h->played.empty());  // a skipped message plays no voice
  EXPECT_EQ(SkipMode.load(), 1);
  EXPECT_EQ(VmState.QueuedVoiceCount, 0);
  // The unread one switches skip mode off, plays its voice and waits for the player.
  VmState.QueuedVoiceCount = 1;
  VmState.QueuedVoices[0] = 6;
  h->Click(h->frame + 50);
  const uint32_t waited = RunOne();
  EXPECT_EQ(SkipMode.load(), 0);
  EXPECT_EQ(SystemBarState.SkipOn, 0);
  EXPECT_GE(waited, 50u);
  ASSERT_EQ(h->played.size(), 1u);
  EXPECT_EQ(h->played[0], std::vector<uint16_t>{6});
}

TEST_F(MessageDisplayTest, WhatHeldSkipAndSkipModePass) {
  struct Case {
    bool read;
    bool skip_mode;
    uint8_t read_only;
    bool skipped;
  } cases[] = {
      {true, false, 1, true},   // held skip, read
      {false, false, 1, true},  // held skip passes unread text: only skip mode stops there
      {false, true, 1, false},  // skip mode stops at unread text
      {false, true, 0, true},   // unless only read text is to be skipped
  };
  for (const Case& c : cases) {
    SetUp();
    Load(R"(msg "文")");
    if (c.read) SetReadMark(SystemData, 0);
    SystemData.SkipReadOnly = c.read_only;
    if (c.skip_mode) SetSkipMode(true);
    else h->held.push_back({23, 0, 1000});
    h->Click(500);
    const uint32_t frames = RunOne();
    EXPECT_EQ(frames == 1, c.skipped) << c.read << c.skip_mode << int(c.read_only) << " frames " << frames;
    TearDown();
  }
}

// The held skip's own press may land in the first frame of a message it skips (on a slow machine a
// frame is long, so it often does): that press starts the skip and must not block it for the
// messages after. Any other key pressed there stops the skip until the skip key is pressed anew.
TEST_F(MessageDisplayTest, TheHeldSkipsOwnPressNeverBlocksItAnyOtherKeyDoes) {
  struct Case {
    const char* scene;
    uint8_t pressed;  // pressed in the first frame, beside the held skip
    bool skips_all;
  } cases[] = {
      {"msg \"一\"\nmsg \"二\"\nmsg \"三\"", ActionSkipHold, true},
      {"msg \"一\"\nmsg \"二\"\nmsg \"三\"", ActionHideWindow, false},
      {"nvl_on\nnvl_wait_click\nnvl_wait_click\nnvl_wait_click", ActionSkipHold, true},
      {"nvl_on\nnvl_wait_click\nnvl_wait_click\nnvl_wait_click", ActionDecide, false},
  };
  for (const Case& c : cases) {
    SetUp();
    Load(c.scene);
    SetReadMark(SystemData, 0);
    SetReadMark(SystemData, 1);
    SetReadMark(SystemData, 2);
    h->held.push_back({ActionSkipHold, 1, 1000000});
    h->Press(1, c.pressed);
    h->end_at = 300;
    const bool nvl = std::string(c.scene).rfind("nvl_on", 0) == 0;
    Run(nvl ? 4 : 3);
    EXPECT_EQ(h->frame <= 6, c.skips_all) << c.scene << " with action " << int(c.pressed) << ": " << h->frame
                                          << " frames";
    TearDown();
  }
}

TEST_F(MessageDisplayTest, RightClickHidesTheWindowAndTheNextClickOnlyShowsIt) {
  Load(R"(msg "隠せる文")");
  SystemData.TextSpeed = 0;
  h->At(20).right = true;
  h->Click(30);
  h->Click(40);
  bool hidden = false, shown = false;
  h->on_frame = [&](uint32_t f) {
    if (f == 25)
      hidden = MessageWindowShown == 0 && PartsTable[kMessageBoxPart].used == 0 &&
               PartsTable[MessageGlyphPool].used == 0 && SystemBarState.Visible == 0 &&
               PartsTable[kSystemBarFirst + 3].used == 0;
    if (f == 35) shown = MessageWindowShown == 1 && PartsTable[kMessageBoxPart].used == 1;
  };
  Run(1);
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(shown);
  EXPECT_EQ(h->frame, 41u) << "the click at 30 only shows the window; the click at 40 advances";
  EXPECT_TRUE(TestReadMark(SystemData, 0));
}

TEST_F(MessageDisplayTest, AutoModeAdvancesAfterTheVoiceEndsPlusTheDelay) {
  struct Case {
    uint32_t voice_frames;
    uint8_t auto_wait;
  } cases[] = {{100, 0}, {100, 30}, {10, 60}};
  for (const Case& c : cases) {
    SetUp();
    Load("voice_queue 7\nmsg \"ab\"");
    SystemData.AutoWait = c.auto_wait;
    SystemData.TextSpeed = 0;
    h->voice_frames[7] = c.voice_frames;
    SetAutoMode(true);
    Run(2);
    // The voice starts in frame 1 and is silent from frame 1 + its length; the countdown of
    // AutoWait + 90 frames runs only while no voice plays.
    const uint32_t silent = 1 + c.voice_frames;
    const uint32_t expected = silent + c.auto_wait + 90;
    EXPECT_GE(h->frame, expected) << c.voice_frames << " " << int(c.auto_wait);
    EXPECT_LE(h->frame, expected + 2) << c.voice_frames << " " << int(c.auto_wait);
    EXPECT_TRUE(TestReadMark(SystemData, 0));
    TearDown();
  }
}

TEST_F(MessageDisplayTest, NamesGetTheirPlateAndTwoCharacterNamesASpace) {
  struct Case {
    std::u16string name;
    std::u16string shown;  // empty: no plate, nothing recorded
  } cases[] = {
      {u"ミナ", u"ミ\u3000ナ"},
      {u"カエデ", u"カエデ"},
      {u"\u3000", u""},
      {u"\U0001F338花", u"\U0001F338\u3000花"},
      {u"とても長い名前をもつ登場人物さんです", u"とても長い名前をもつ登場人物さ"},  // 15 units kept
  };
  for (const Case& c : cases) {
    SetUp();
    Load("name \"" + Utf16ToUtf8(c.name) + "\"\nmsg \"せりふ\"");
    h->Click(200);
    Run(2);
    EXPECT_EQ(Speaker(), c.shown) << Utf16ToUtf8(c.name);
    EXPECT_EQ(PartsTable[kNamePlatePart].used, c.shown.empty() ? 0 : 1) << Utf16ToUtf8(c.name);
    ASSERT_EQ(TheHistory.Records.size(), 1u);
    EXPECT_EQ(TheHistory.Records[0].HasName, c.shown.empty() ? 0 : 1);
    EXPECT_EQ(VmState.SpeakerName[15], 0);
    TearDown();
  }
}

TEST_F(MessageDisplayTest, ContinuedMessagesGrowThePageAndItsBacklogRecord) {
  Load(R"(
    name "カエデ"
    voice_queue 6
    msg "この文は、"
    text_continue
    voice_queue 7
    msg "続きます。"
  )");
  h->Click(100);
  h->Click(300);
  Run(6);
  EXPECT_EQ(Page(), u"この文は、続きます。");
  EXPECT_EQ(Glyphs(), u"カエデこの文は、続きます。");
  ASSERT_EQ(TheHistory.Records.size(), 1u);
  const HistoryRecord& r = TheHistory.Records[0];
  EXPECT_EQ(std::u16string(r.Text, BoundedLength(r.Text, 128)), u"この文は、続きます。");
  EXPECT_EQ(r.VoiceCount, 2);
  EXPECT_EQ(r.Voices[1], 7);
  // The page voices: the first message's at 0; the count is raised before the continuation's
  // voice is stored, so it lands at 2 (the rebuild replays count + 1 entries, 0 plays nothing).
  EXPECT_EQ(VmState.PageVoices[0], 6);
  EXPECT_EQ(VmState.PageVoices[1], 0);
  EXPECT_EQ(VmState.PageVoices[2], 7);
  EXPECT_EQ(VmState.PageVoiceCount, 2);
  EXPECT_EQ(VmState.MessageContinued, 1);
  // The second part starts where the first ended, on the same line.
  EXPECT_EQ(PartsTable[MessageGlyphPool + MessageGlyphFirst].y, PartsTable[MessageGlyphPool + MessageGlyphFirst - 1].y);
}

// The window's text cleared while a continuation waits: the continued line starts at the
// window's first place, not after the text that went.
TEST_F(MessageDisplayTest, ALineContinuedAfterTheTextWasClearedStartsAtTheWindowsFirstPlace) {
  Load(R"(
    msg "ddd"
    text_continue
    text_clear
    msg "c"
  )");
  h->Click(100);
  h->Click(300);
  Run(4);
  EXPECT_EQ(Page(), u"c");
  ASSERT_EQ(VmState.MessageGlyphCount, 1);
  EXPECT_EQ(PartsTable[MessageGlyphPool].x, 74);
  EXPECT_EQ(PartsTable[MessageGlyphPool].y, 444);
}

TEST_F(MessageDisplayTest, PageTextIsCutTo127Units) {
  std::u16string units(100, u'あ');
  Load("msg \"" + Utf16ToUtf8(units) + "\"\ntext_continue\nmsg \"" + Utf16ToUtf8(units) + "\"");
  h->Click(500);
  h->Click(1500);
  Run(3);
  EXPECT_EQ(Page().size(), 127u);
  EXPECT_EQ(VmState.MessageText[127], 0);
}

TEST_F(MessageDisplayTest, VoiceQueueHoldsEightAndRefusesANinth) {
  std::string script;
  for (int v = 1; v <= 9; ++v) script += "voice_queue " + std::to_string(v) + "\n";
  script += "msg \"九つ\"";
  Load(script);
  LogCapture log;
  h->Click(300);
  Run(10);
  EXPECT_TRUE(log.Contains(u"voice_queue >> ")) << log.Dump();
  ASSERT_EQ(h->played.size(), 1u);
  EXPECT_EQ(h->played[0], (std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(VmState.QueuedVoiceCount, 0);  // reset once the message is read
  EXPECT_EQ(TheHistory.Records[0].VoiceCount, 8);
  EXPECT_EQ(TheHistory.Records[0].VoicesTogether, 1);
}

TEST_F(MessageDisplayTest, ButtonBarClicksBecomeTheirActions) {
  Load(R"(msg "ボタン")");
  SetSystemBarCursor([](int32_t* x, int32_t* y) {
    *x = 300;  // button 3: automatic mode
    *y = 580;
    return true;
  });
  h->Click(20, 300, 580);
  h->voice_frames.clear();
  Run(1);
  EXPECT_EQ(AutoMode.load(), 1);
  EXPECT_EQ(SystemBarState.AutoOn, 1);
  SetSystemBarCursor(nullptr);
}

// The bar's automatic-mode button also works while the script waits between messages (a timed
// wait here; the stage's waits step frames the same way): the click toggles the mode once, and
// the next message reads on by itself or waits accordingly.
TEST_F(MessageDisplayTest, TheAutoButtonWorksDuringATimedWait) {
  static int32_t cursor_x = 300;
  struct Case {
    const char* name;
    bool auto_before;
    int32_t x, y;
    bool auto_after;
  } cases[] = {
      {"AUTO clicked while on", true, 300, 580, false},
      {"AUTO clicked while off", false, 300, 580, true},
      {"the text clicked", true, 400, 300, true},
      {"SKIP clicked", true, 200, 580, true},
  };
  for (const Case& c : cases) {
    SetUp();
    Load(R"(
      msg "はじめの文"
      wait 2000
      msg "つぎの文"
    )");
    cursor_x = c.x;
    SetSystemBarCursor([](int32_t* x, int32_t* y) {
      *x = cursor_x;
      *y = 580;
      return true;
    });
    if (c.y != 580) SetSystemBarCursor(nullptr);
    SetAutoMode(c.auto_before);
    if (!c.auto_before) h->Press(40, ActionDecide);
    Run(1);
    const uint32_t waited_from = h->frame;
    h->Click(waited_from + 30, c.x, c.y);
    Run(1);
    EXPECT_EQ(h->frame, waited_from + 120) << c.name;
    EXPECT_EQ(AutoMode.load(), c.auto_after ? 1 : 0) << c.name;
    EXPECT_EQ(SystemBarState.AutoOn, c.auto_after ? 1 : 0) << c.name;
    // The second message: read on by automatic mode, or still waiting when the program ends.
    h->end_at = h->frame + 400;
    Run(1);
    EXPECT_EQ(TestReadMark(SystemData, 1), c.auto_after) << c.name;
    SetSystemBarCursor(nullptr);
    TearDown();
  }
}

TEST_F(MessageDisplayTest, HotKeysOpenTheScreensAndAskFirst) {
  Load(kTwoMessages);
  h->Press(10, 14);  // backlog
  h->Press(20, 22);  // system menu
  h->Press(30, 24);  // title: asked, declined
  h->box_answers = {kBoxResultCancel};
  h->Click(40);
  Run(1);
  EXPECT_EQ(h->backlogs, 1u);
  EXPECT_EQ(h->menus, 1u);
  ASSERT_EQ(h->asked.size(), 1u);
  EXPECT_EQ(h->asked[0], u"タイトルに戻ります。よろしいですか？");
  EXPECT_EQ(TitleReturnRequest.load(), 0);
  // Accepted: the title request ends the wait without the read mark, after a fade to black.
  h->Press(60, 24);
  Run(1);
  EXPECT_EQ(TitleReturnRequest.load(), 1);
  EXPECT_FALSE(TestReadMark(SystemData, 1));
  ASSERT_FALSE(h->fades.empty());
  EXPECT_EQ(h->fades.back(), (std::vector<int32_t>{0, 255, 30}));
}

// A jump back from the backlog or a quick load replaces the state during the wait: the message's
// end leaves the new state's page as it is, so the rebuilt page (its name plate) is not cleared
// by the next message.
// The story's hot keys in the click wait: each acts once, the load wins over the save, a load
// that took place asks for the rebuild, the jump to the next choice ends the wait, and during a
// scene replay none of them acts.
TEST_F(MessageDisplayTest, TheStoryHotKeysOfTheClickWait) {
  struct Case {
    const char* what;
    std::vector<InputAction> keys;  // pressed together in frame 10
    bool replay;
    int32_t quick_load, screen;     // what the quick load and the save and load screen answer
    std::vector<int32_t> screens;   // the save and load screens opened
    uint32_t back_to_choice;
    uint8_t rebuild, skip_to_choice;
  } cases[] = {
      {"quick load that loaded", {ActionQuickLoad}, false, 0, -1, {}, 0, 1, 0},
      {"quick load that did not", {ActionQuickLoad}, false, 1, -1, {}, 0, 0, 0},
      {"previous choice", {ActionPrevChoice}, false, 1, -1, {}, 1, 0, 0},
      {"save screen, saved", {ActionSave}, false, 1, 0, {0}, 0, 1, 0},
      {"load screen, gone back", {ActionLoad}, false, 1, -1, {1}, 0, 0, 0},
      {"save and load together", {ActionSave, ActionLoad}, false, 1, -1, {1}, 0, 0, 0},
      {"quick load before the save screen", {ActionSave, ActionQuickLoad}, false, 1, -1, {}, 0, 0, 0},
      {"next choice", {ActionNextChoice}, false, 1, -1, {}, 0, 0, 1},
      {"quick load in a replay", {ActionQuickLoad}, true, 0, -1, {}, 0, 0, 0},
      {"save screen in a replay", {ActionSave}, true, 1, 0, {}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Load(kTwoMessages);
    VmState.ReplayMode = c.replay ? 1 : 0;
    h->quick_load_result = c.quick_load;
    h->save_load_result = c.screen;
    for (InputAction k : c.keys) h->Press(10, k);
    h->end_at = 40;
    Run(1);
    EXPECT_EQ(h->save_load_screens, c.screens);
    EXPECT_EQ(h->back_to_choice, c.back_to_choice);
    EXPECT_EQ(SceneRebuildRequest.load(), c.rebuild);
    EXPECT_EQ(SkipToChoiceRequest.load(), c.skip_to_choice);
    TearDown();
  }
}

TEST_F(MessageDisplayTest, AStateReplacedDuringTheWaitKeepsItsPage) {
  struct Case {
    const char* what;
    uint8_t action;
    bool backlog;
  };
  const Case cases[] = {{"backlog jump", 14, true}, {"quick load", 19, false}};
  for (const Case& c : cases) {
    SetUp();
    Load(kTwoMessages);
    auto replace = [] {
      VmState.NewPagePending = 0;
      VmState.TextState = 1;
      VmState.SpeakerName[0] = u'カ';
      SceneRebuildRequest = 1;
    };
    if (c.backlog) h->on_backlog = replace;
    else h->on_quick_load = replace, h->quick_load_result = 0;
    h->Press(10, c.action);
    Run(1);
    EXPECT_EQ(SceneRebuildRequest.load(), 1) << c.what;
    EXPECT_EQ(VmState.NewPagePending, 0) << c.what;
    EXPECT_EQ(VmState.SpeakerName[0], u'カ') << c.what;
    TearDown();
  }
}

// A jump back from the backlog or the system menu's previous choice leaves the screen empty for
// the rebuild: the wait shows neither the message window nor the button bar over it again.
TEST_F(MessageDisplayTest, ARewindFromAScreenLeavesTheScreenEmpty) {
  struct Case {
    const char* what;
    uint8_t action;
  };
  const Case cases[] = {{"backlog jump", 14}, {"previous choice in the system menu", 22}};
  for (const Case& c : cases) {
    SetUp();
    Load(kTwoMessages);
    bool rewound = false;
    uint32_t frames_after = 0, bar_frames = 0, window_frames = 0;
    auto rewind = [&] {
      MessageHarness::LeaveAsARewind();
      rewound = true;
    };
    if (c.action == 14) h->on_backlog = rewind;
    else h->on_menu = rewind;
    h->on_frame = [&](uint32_t) {
      if (!rewound) return;
      ++frames_after;
      if (MessageHarness::BarDrawn()) ++bar_frames;
      if (PartsTable[kMessageBoxPart].used || PartsTable[kNamePlatePart].used) ++window_frames;
    };
    h->Press(10, c.action);
    Run(1);
    ASSERT_TRUE(rewound) << c.what;
    EXPECT_GT(frames_after, 0u) << c.what;
    EXPECT_EQ(bar_frames, 0u) << c.what;
    EXPECT_EQ(window_frames, 0u) << c.what;
    EXPECT_EQ(SceneRebuildRequest.load(), 1) << c.what;
    TearDown();
  }
}

TEST_F(MessageDisplayTest, SystemMenuJumpToTheNextChoiceMarksAndRequests) {
  Load(R"(msg "選択肢の前")");
  h->menu_result = 2;
  h->Press(10, 22);
  Run(1);
  EXPECT_EQ(SkipToChoiceRequest.load(), 1);
  EXPECT_TRUE(TestReadMark(SystemData, 0));
}

TEST_F(MessageDisplayTest, WindowCommands) {
  Load(R"(
    msg "一"
    msgwin_show 2
    msg "二"
  )");
  h->Click(50);
  Run(2);
  EXPECT_EQ(MessageWindowShown.load(), 0);
  EXPECT_EQ(PartsTable[kMessageBoxPart].used, 0);
  EXPECT_EQ(SystemBarState.Visible, 0);
  // The next message shows the window again.
  h->Click(150);
  Run(1);
  EXPECT_EQ(MessageWindowShown.load(), 1);
  EXPECT_EQ(PartsTable[kMessageBoxPart].used, 1);
  EXPECT_EQ(SystemBarState.Visible, 1);
}

TEST_F(MessageDisplayTest, SkipAutoCancelAlwaysWaitsFiveFrames) {
  for (bool modes : {false, true}) {
    SetUp();
    Load("skip_auto_cancel");
    if (modes) {
      SetSkipMode(true);
      SetAutoMode(true);
    }
    Run(1);
    EXPECT_EQ(h->frame, 5u);
    EXPECT_EQ(SkipMode.load() | AutoMode.load(), 0);
    EXPECT_EQ(SystemBarState.SkipOn | SystemBarState.AutoOn, 0);
    TearDown();
  }
}

TEST_F(MessageDisplayTest, FullScreenTextPages) {
  Load(R"(
    nvl_on
    msg "一行目"
    nvl_newline 2
    msg "二行目"
    nvl_wait_click
    nvl_newpage
    msg "次のページ"
    nvl_wait_click
    nvl_off
    nvl_off
    nvl_newline
  )");
  SystemData.TextSpeed = 0;
  Run(1);
  EXPECT_EQ(VmState.NvlMode, 1);
  Run(1);
  const int32_t first_y = PartsTable[MessageGlyphPool].y;
  EXPECT_EQ(first_y, 66);
  const int32_t after_first = TextLayoutState.NvlTextHeight;
  Run(1);
  EXPECT_EQ(TextLayoutState.NvlTextHeight, after_first + 72);  // two lines of 24 + 12
  Run(1);
  EXPECT_EQ(PartsTable[MessageGlyphPool + 3].y, 66 + after_first + 72);
  EXPECT_EQ(PartsTable[kNvlBackdropPart].used, 1);
  // The click wait waits for the click.
  h->Click(h->frame + 30);
  const uint32_t waited = RunOne();
  EXPECT_GE(waited, 30u);
  ASSERT_EQ(TheHistory.Records.size(), 2u);
  EXPECT_EQ(TheHistory.Records[0].Kind, kHistoryNvlPage);
  EXPECT_EQ(TheHistory.Records[1].Kind, kHistoryNvl);
  Run(1);  // new page
  EXPECT_EQ(VmState.MessageGlyphCount, 0);
  EXPECT_EQ(VmState.RestartPc, VmState.Pc);
  Run(1);
  EXPECT_EQ(PartsTable[MessageGlyphPool].y, 66);
  EXPECT_EQ(TheHistory.Records[2].Kind, kHistoryNvlPage);
  h->Press(h->frame + 5, 9);
  Run(1);
  Run(2);  // nvl_off twice: the second does nothing
  EXPECT_EQ(VmState.NvlMode, 0);
  EXPECT_EQ(PartsTable[kNvlBackdropPart].used, 0);
  const int32_t height = TextLayoutState.NvlTextHeight;
  Run(1);  // nvl_newline outside the mode does nothing
  EXPECT_EQ(TextLayoutState.NvlTextHeight, height);
}

// Backlog heights are measured in the state the text was laid out in: a full-screen line that
// passes the full-screen margin, a message that starts with an escape name, and a quote after a

// A rebuild leaves the screen black for the next window message. One that restarts at the
// `nvl_on` that leaves window text (the first page's restart point) meets no window message
// before the page's wait: the screen comes in from black there, once. Where the mode was on, the
// main loop faded the rebuilt page in already; without a rebuild nothing fades.
TEST_F(MessageDisplayTest, AFirstFullScreenPageRebuiltAtItsStartComesInFromBlack) {
  struct Case {
    const char* what;
    uint8_t restored, mode_on;
    size_t fades;
  } cases[] = {{"rebuilt, from window text", 1, 0, 1},
               {"rebuilt, the mode on already", 1, 1, 0},
               {"played on", 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    SystemData.TextSpeed = 0;
    Load("nvl_on\nmsg \"一行目\"\nnvl_wait_click");
    VmState.NvlMode = c.mode_on;
    JustRestored = c.restored;
    if (c.restored) SetBlackFader(255);
    Run(2);
    EXPECT_EQ(h->fades.size(), c.fades);
    if (c.fades == 1) {
      EXPECT_EQ(h->fades[0], (std::vector<int32_t>{255, 0, 30}));
    }
    if (!c.mode_on) {
      EXPECT_EQ(PartsTable[ScreenFaderPart].used, 0) << "the page is not left under the fader";
    }
    EXPECT_EQ(JustRestored.load(), 0);
  }
}
// name each take the line the layout gave them (a line is 24 + 12; a record adds 16).
TEST_F(MessageDisplayTest, BacklogHeightsFollowTheLayoutsState) {
  const std::string a25 = Utf16ToUtf8(std::u16string(25, u'あ'));
  const std::string a27 = Utf16ToUtf8(std::u16string(27, u'あ'));
  const std::string a53 = Utf16ToUtf8(std::u16string(53, u'あ'));
  struct Case {
    const char* what;
    std::string script;
    int32_t height;
  } cases[] = {
      {"full-screen line of 27", "nvl_on\nmsg \"" + a27 + "\"", 72 + 16},
      {"escape name first", "msg \"\\\\1" + a25 + "\"", 72 + 16},
      {"quote after a name", "name \"カエデ\"\nmsg \"「" + a53 + "\"", 36 + 108 + 16},
  };
  for (const Case& c : cases) {
    SetUp();
    SystemData.TextSpeed = 0;
    std::memcpy(VmState.EscapeName1, u"アイウ", 3 * sizeof(char16_t));
    Load(c.script);
    h->Click(20);
    Run(3);
    ASSERT_EQ(TheHistory.Records.size(), 1u) << c.what;
    EXPECT_EQ(TheHistory.Records[0].Height, c.height) << c.what;
    EXPECT_EQ(TheHistory.CanvasHeight, static_cast<uint32_t>(c.height)) << c.what;
    TearDown();
  }
}

// The full-screen backdrop becomes its fill only after an effect still running on it has ended:
// the fill setter waits frame by frame; an idle backdrop costs no frame.
TEST_F(MessageDisplayTest, FullScreenBackdropWaitsWhileItsPartIsBusy) {
  // The setters' frame step is the harness's.
  struct HarnessFrames final : IFrameStep {
    explicit HarnessFrames(MessageHarness* harness) : h(harness) {}
    bool Update() override { return h->FrameStep(); }
    MessageHarness* h;
  };
  struct Case {
    const char* what;
    uint32_t busy_frames;
  } cases[] = {{"idle", 0}, {"busy for 12 frames", 12}, {"busy for 1 frame", 1}};
  uint32_t idle_frames = 0;
  for (const Case& c : cases) {
    SetUp();
    PartsServices services;
    services.frameStep = std::make_shared<HarnessFrames>(h.get());
    InstallPartsServices(services);
    SystemData.TextSpeed = 0;
    SystemData.WindowOpacity = 0x1C0;  // only the low byte counts
    Load("nvl_on\nmsg \"一つめ\"\nmsg \"二つめ\"");
    Run(2);
    ASSERT_EQ(PartsTable[kNvlBackdropPart].effect, EffectFill) << c.what;
    // An effect of its own runs on the backdrop (kind 8 keeps the part) until `end`.
    PartRecord& b = PartsTable[kNvlBackdropPart];
    b.effect = EffectCoverFade;
    b.busy = c.busy_frames > 0 ? 1 : 0;
    const uint32_t end = h->frame + c.busy_frames;
    bool filled_while_busy = false;
    h->on_frame = [&](uint32_t f) {
      PartRecord& p = PartsTable[kNvlBackdropPart];
      if (p.busy != 0 && p.effect == EffectFill) filled_while_busy = true;
      if (f >= end) p.busy = 0;
    };
    const uint32_t frames = RunOne();
    h->on_frame = nullptr;
    if (c.busy_frames == 0) idle_frames = frames;
    EXPECT_EQ(frames, idle_frames + c.busy_frames) << c.what;
    EXPECT_FALSE(filled_while_busy) << c.what;
    const PartRecord& p = PartsTable[kNvlBackdropPart];
    EXPECT_EQ(p.used, 1) << c.what;
    EXPECT_EQ(p.effect, EffectFill) << c.what;
    EXPECT_EQ(p.busy, 0) << c.what;
    EXPECT_EQ((std::vector<int>{p.x, p.y, p.width, p.height, p.pivotX, p.pivotY}),
              (std::vector<int>{0, 0, 800, 600, 400, 300}))
        << c.what;
    EXPECT_EQ((std::vector<int>{p.A, p.R, p.G, p.B}), (std::vector<int>{0xC0, 0, 0, 0})) << c.what;
    EXPECT_EQ(p.scaleX, 100.0f) << c.what;
    EXPECT_EQ(Glyphs(), u"一つめ二つめ") << c.what;
    InstallPartsServices({});
    TearDown();
  }
}

}  // namespace
}  // namespace velmora::test
