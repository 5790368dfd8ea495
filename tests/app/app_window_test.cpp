// The window's hook chain and the application's reactions: close requests, Alt+Enter, F10, F12,
// activation, repaint, display changes, the blocking pump and the cursor.
#include <gtest/gtest.h>

#include "app_harness.h"
#include "platform/key_codes.h"

namespace velmora {
namespace {

using test::AppHarness;

// Registered by address, so a test that puts a local one into the chain has to take it out before
// returning. The fixed result decides what happens next: 0 passes the message on, anything else
// ends the chain.
class RecordingHook : public IWinMsgHook {
 public:
  explicit RecordingHook(intptr_t result) : result_(result) {}
  intptr_t OnMessage(const WindowMessage& m) override {
    seen.push_back(m.Kind);
    return result_;
  }
  std::vector<MsgKind> seen;

 private:
  intptr_t result_;
};

TEST(AppHooks, HooksRunInOrderUntilOneHandlesTheMessage) {
  AppHarness h;
  CAppCore& app = h.Start();
  RecordingHook passes(0), handles(5), never(0);
  RegisterMsgHook(&passes);
  RegisterMsgHook(&handles);
  RegisterMsgHook(&never);
  // `passes` answers 0, so the chain goes on to `handles`, whose 5 becomes the result of
  // WindowProc and keeps the message from `never`.
  EXPECT_EQ(app.Window.WindowProc({MsgKind::User, 1}), 5);
  EXPECT_EQ(passes.seen.size(), 1u);
  EXPECT_EQ(handles.seen.size(), 1u);
  EXPECT_TRUE(never.seen.empty());
  // F10 is handled by the application itself, first in the chain: nothing after it sees it.
  EXPECT_EQ(app.Window.WindowProc({MsgKind::SysKeyDown, kKeyF10}), 1);
  EXPECT_EQ(passes.seen.size(), 1u);
  UnregisterMsgHook(&handles);
  // With `handles` gone the two remaining hooks both answer 0. The message runs off the end of the
  // chain, `never` gets its first one, and WindowProc returns 0.
  EXPECT_EQ(app.Window.WindowProc({MsgKind::User, 2}), 0);
  EXPECT_EQ(never.seen.size(), 1u);
  UnregisterMsgHook(&passes);
  UnregisterMsgHook(&never);
}

TEST(AppClose, AskedAndDeclinedTheGameGoesOn) {
  AppHarness h;
  CAppCore& app = h.Start();
  h.parts->Quit = false;
  // Both routes to the question are tried on one running game, so the second round also shows that
  // a refusal leaves nothing behind that blocks the next request.
  for (MsgKind k : {MsgKind::Close, MsgKind::KeyDown}) {
    WindowMessage m{k, k == MsgKind::KeyDown ? kKeyF12 : 0u};
    EXPECT_TRUE(h.Frame({m}));
    EXPECT_TRUE(h.Frame());  // F12 posts the request: it is served by the next pump
  }
  EXPECT_EQ(h.parts->Confirms, 2);
  EXPECT_EQ(h.parts->Farewells, 2) << "the farewell voice plays before the question";
  EXPECT_TRUE(h.windows->Alive);
  // A refused request has to clear this again.
  EXPECT_EQ(app.Closing, 0);
  EXPECT_TRUE(h.Frame());
}

TEST(AppClose, AcceptedTheWindowGoesAndEveryFrameStepReportsTheEnd) {
  AppHarness h;
  CAppCore& app = h.Start();
  // Partly off the left edge: the saved X is raised from -20 to 0, while Y is in range and is kept
  // as 50.
  h.windows->SetPosition(-20, 50);
  uint32_t frames = AppFrameCounter;
  EXPECT_FALSE(h.Frame({{MsgKind::Close}}));
  EXPECT_FALSE(h.windows->Alive);
  EXPECT_EQ(app.Destroyed, 1);
  // The end is a lasting state: each further call reports it again, so an outer loop that looks
  // late still stops.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(app.Update());
  EXPECT_EQ(AppFrameCounter, frames) << "no frame runs after the end";
  EXPECT_EQ(app.Config->WindowX, 0) << "raised to 0";
  EXPECT_EQ(app.Config->WindowY, 50);
  EXPECT_EQ(app.Config->Fullscreen, 0);
  EXPECT_TRUE(h.windows->Called("SetTextInput 1")) << "the input method is back with the window gone";
}

TEST(AppClose, QuittingFromFullScreenKeepsTheWindowedPosition) {
  AppHarness h;
  CAppCore& app = h.Start();
  // Has to come before the switch, which moves the window to the screen's corner. The position
  // saved on quitting is this one, not the 0 of the full-screen rectangle.
  h.windows->SetPosition(300, 200);
  app.ToFullscreen();
  EXPECT_EQ(h.windows->Rect.Left, 0);
  EXPECT_FALSE(h.Frame({{MsgKind::Close}}));
  EXPECT_EQ(app.Config->Fullscreen, 1);
  EXPECT_EQ(app.Config->WindowX, 300);
  EXPECT_EQ(app.Config->WindowY, 200);
}

TEST(AppClose, AMenuQuitAsksNothing) {
  AppHarness h;
  CAppCore& app = h.Start();
  // Called directly, without a Close message: the farewell voice and the question belong to the
  // message's path, so neither counter moves.
  app.Close();
  EXPECT_EQ(h.parts->Confirms, 0);
  EXPECT_EQ(h.parts->Farewells, 0);
  EXPECT_FALSE(h.windows->Alive);
  EXPECT_FALSE(app.Update());
}

TEST(AppClose, ASecondRequestWhileTheQuestionIsOpenIsIgnored) {
  AppHarness h;
  CAppCore& app = h.Start();
  // The question runs frames of its own; the player presses F12 and the close box meanwhile.
  h.parts->WhileConfirming = [&] {
    h.windows->Queue({MsgKind::KeyDown, kKeyF12});
    h.windows->Queue({MsgKind::Close});
    // Two frames are needed: the F12 message only posts a close request, which the second pump
    // then meets with the question still open. Both frames must report that the game goes on.
    EXPECT_TRUE(app.Update());
    EXPECT_TRUE(app.Update());
  };
  h.parts->Quit = false;
  EXPECT_TRUE(h.Frame({{MsgKind::Close}}));
  // Three requests came in, the first Close, F12 and the close box, but one question was asked.
  EXPECT_EQ(h.parts->Confirms, 1);
  EXPECT_TRUE(h.windows->Alive);
  // Cleared so that the second question is answered without running nested frames and queuing
  // further requests.
  h.parts->WhileConfirming = nullptr;
  h.parts->Quit = true;
  EXPECT_FALSE(h.Frame({{MsgKind::Close}})) << "asked again once the first question is answered";
  EXPECT_EQ(h.parts->Confirms, 2);
}

TEST(AppModes, AltEnterSwitchesOncePerPress) {
  AppHarness h;
  CAppCore& app = h.Start();
  h.windows->SetPosition(300, 200);
  // Counts the recorded calls whose text begins with SetFullscreen. rfind with position 0 can
  // match only at the start, and the comparison adds 1 or 0. Switches in both directions count.
  auto switches = [&] {
    int n = 0;
    for (const auto& c : h.windows->Calls) n += c.rfind("SetFullscreen", 0) == 0;
    return n;
  };
  // `switches` is the running total after the step, not the step's own share, and `windowed` is 0
  // in full screen. The last field of the auto-repeat message is its Repeat flag.
  const struct {
    WindowMessage message;
    uint8_t windowed;
    int switches;
  } steps[] = {
      {{MsgKind::SysKeyDown, kKeyReturn}, 0, 1},
      {{MsgKind::SysKeyDown, kKeyReturn, 0, 0, 0, 1}, 0, 1},  // held: auto-repeat
      {{MsgKind::SysKeyUp, kKeyReturn}, 0, 1},
      {{MsgKind::SysKeyDown, kKeyNumPadEnter}, 1, 2},  // again: back to the window
      {{MsgKind::KeyUp, kKeyNumPadEnter}, 1, 2},       // Alt let go first: Enter comes up plain
      {{MsgKind::SysKeyDown, kKeyReturn}, 0, 3},
  };
  // The steps share one application, so each depends on the key state the one before left. If the
  // plain KeyUp in the fifth step did not count as a release, the last press would look held and
  // the total would stay at 2 instead of reaching 3.
  for (const auto& s : steps) {
    // The keyboard holds the key down as the message says, but shows no Alt: the message's
    // switch is still no Decide.
    const bool down = s.message.Kind == MsgKind::SysKeyDown;
    if (down) h.input->Keyboard->Press(static_cast<uint8_t>(s.message.Param));
    else h.input->Keyboard->Release(static_cast<uint8_t>(s.message.Param));
    EXPECT_TRUE(h.Frame({s.message}));
    EXPECT_EQ(app.Windowed, s.windowed);
    EXPECT_EQ(switches(), s.switches);
    ASSERT_NE(app.Input, nullptr);
    EXPECT_FALSE(app.Input->IsDown(ActionDecide)) << "step " << switches();
  }
  EXPECT_EQ(app.Config->Fullscreen, 1);
  // The harness clock is read on both sides of the call, so the difference is exactly the time
  // ToWindowed lets pass.
  uint32_t before = h.clock->NowMs();
  app.ToWindowed();
  EXPECT_EQ(h.clock->NowMs() - before, 200u) << "the display settles before the device is restored";
  // The position set before the first switch has survived all of them: 300 + 800 = 1100 and 200 +
  // 600 = 800.
  EXPECT_EQ(h.windows->Rect, (ScreenRect{300, 200, 1100, 800})) << "back where it was";
  EXPECT_EQ(h.windows->ExStyle & kExStyleTopmost, 0u);
  // Compared with the whole mask because the caption style is more than one bit; a non-zero test
  // would pass with only part of it set.
  EXPECT_EQ(h.windows->Style & kStyleCaption, kStyleCaption);
  EXPECT_EQ(app.Config->Fullscreen, 0);
}

// With the input manager gone (deleted at the end) a held Alt+Enter still switches once.
TEST(AppModes, WithoutInputAHeldAltEnterSwitchesOnce) {
  AppHarness h;
  CAppCore& app = h.Start();
  app.Finalize();
  ASSERT_EQ(app.Input, nullptr);
  const struct {
    WindowMessage message;
    uint8_t windowed;
  } steps[] = {
      {{MsgKind::SysKeyDown, kKeyReturn}, 0},
      {{MsgKind::SysKeyDown, kKeyReturn, 0, 0, 0, 1}, 0},  // held: auto-repeat
      {{MsgKind::SysKeyUp, kKeyReturn}, 0},
      {{MsgKind::SysKeyDown, kKeyNumPadEnter}, 1},
  };
  for (const auto& s : steps) {
    // Sent straight to the window procedure, as no frame runs after Finalize. With no keyboard
    // state to ask, the messages alone have to tell a held key from a new press.
    app.Window.WindowProc(s.message);
    EXPECT_EQ(app.Windowed, s.windowed) << "after " << int(s.message.Kind) << " repeat " << int(s.message.Repeat);
  }
}

TEST(AppModes, AFailedSwitchChangesNothing) {
  // Each case makes one step of the switch fail: the display's own change, or the search for a
  // mode, where a non-zero result means none was found.
  const struct {
    const char* name;
    bool fail_display;
    int32_t find_mode;
  } cases[] = {{"display refuses", true, 0}, {"no 800 x 600 mode", false, 1}};
  for (const auto& c : cases) {
    AppHarness h;
    CAppCore& app = h.Start();
    h.windows->FailFullscreen = c.fail_display;
    h.devices->FindModeResult = c.find_mode;
    app.ToFullscreen();
    EXPECT_EQ(app.Windowed, 1) << c.name;
    EXPECT_EQ(app.ModeSwitching, 0) << c.name;
    EXPECT_EQ(app.Config->Fullscreen, 0) << c.name;
  }
  AppHarness h;
  CAppCore& app = h.Start();
  // Raised by hand to stand for a switch under way. The key press is dropped, yet the frame itself
  // still runs.
  app.ModeSwitching = 1;
  EXPECT_TRUE(h.Frame({{MsgKind::SysKeyDown, kKeyReturn}}));
  EXPECT_EQ(app.Windowed, 1) << "no switch while one is in progress";
}

TEST(AppModes, ALostDeviceAfterASwitchIsLeftToTheRenderer) {
  AppHarness h;
  CAppCore& app = h.Start();
  // Makes the restore after the switch fail. The loss is noted once on the device, and the switch
  // is kept, not undone.
  h.devices->RestoreResult = 1;
  int renders = h.parts->Renders;
  app.ToFullscreen();
  EXPECT_EQ(h.devices->Count("SetDeviceLost"), 1);
  EXPECT_EQ(app.Windowed, 0);
  EXPECT_EQ(h.parts->Renders, renders + 1) << "the switch draws the frame";
}

TEST(AppModes, MinimisingFullScreenReturnsToTheWindow) {
  AppHarness h;
  CAppCore& app = h.Start();
  app.ToFullscreen();
  h.windows->Queue({MsgKind::Size, kSizeMinimized});
  h.windows->Queue({MsgKind::ActivateApp, 0});
  // Supplies the restore if the pump comes to wait while minimised; nothing else in the queue
  // would end such a wait. The whole trip, from minimising to the return, happens within the
  // single Update below.
  h.windows->OnWait = [&] { h.windows->Queue({MsgKind::Size, kSizeRestored}); };
  h.windows->Queue({MsgKind::ActivateApp, 1});
  EXPECT_TRUE(app.Update());
  EXPECT_EQ(app.Windowed, 1);
}

TEST(AppActivation, BackgroundSilencesSoundUnlessItMayPlayOn) {
  for (uint8_t sound_in_background : {0, 1}) {
    AppHarness h;
    CAppCore& app = h.Start();
    SystemData.SoundInBackground = sound_in_background;
    // Keeps the pump from standing still while inactive, so each Frame call returns and only the
    // sound setting makes a difference.
    SystemData.RunInBackground = 1;
    h.parts->Events.clear();
    EXPECT_TRUE(h.Frame({{MsgKind::ActivateApp, 0}}));
    EXPECT_TRUE(h.Frame({{MsgKind::ActivateApp, 1}}));
    EXPECT_TRUE(h.Frame({{MsgKind::Size, kSizeRestored}}));
    std::vector<std::string> expected;
    // One entry for each message in turn: leaving silences, coming back restores the volumes, and
    // so does the restored size. With sound allowed in the background nothing was silenced, so the
    // list stays empty.
    if (!sound_in_background) expected = {"silence", "restore volumes", "restore volumes"};
    EXPECT_EQ(h.parts->Events, expected) << "sound in background " << int(sound_in_background);
    // A window parked off screen does not get its sound back on activation.
    h.parts->Events.clear();
    h.windows->SetPosition(-32000, -32000);
    EXPECT_TRUE(h.Frame({{MsgKind::ActivateApp, 1}}));
    EXPECT_TRUE(h.parts->Events.empty());
    (void)app;
  }
}

TEST(AppPump, StandsStillInTheBackgroundOrMinimised) {
  const struct {
    const char* name;
    uint8_t run_in_background;
    std::vector<WindowMessage> messages;
    int32_t waits;
  } cases[] = {
      {"active", 0, {}, 0},
      {"inactive", 0, {{MsgKind::ActivateApp, 0}}, 1},
      {"inactive, runs in background", 1, {{MsgKind::ActivateApp, 0}}, 0},
      {"minimised, runs in background", 1, {{MsgKind::Size, kSizeMinimized}}, 1},
  };
  for (const auto& c : cases) {
    AppHarness h;
    CAppCore& app = h.Start();
    SystemData.RunInBackground = c.run_in_background;
    int ticks = h.parts->Ticks;
    // While the pump waits no frame runs; the player's return ends the wait.
    h.windows->OnWait = [&] {
      EXPECT_EQ(h.parts->Ticks, ticks) << c.name;
      h.windows->Queue({MsgKind::Size, kSizeRestored});
      h.windows->Queue({MsgKind::ActivateApp, 1});
    };
    EXPECT_TRUE(h.Frame(c.messages)) << c.name;
    // RunInBackground spares an inactive window the wait but not a minimised one, hence 0 in the
    // third case and 1 in the fourth.
    EXPECT_EQ(h.windows->Waits, c.waits) << c.name;
    EXPECT_EQ(h.windows->StuckWaits, 0) << c.name;
    // However long the wait, the call ends with exactly one frame.
    EXPECT_EQ(h.parts->Ticks, ticks + 1) << c.name;
    (void)app;
  }
}

TEST(AppFrame, OneFrameRunsEachStepAndKeepsSixtyAFrames) {
  AppHarness h;
  CAppCore& app = h.Start();
  h.input->Keyboard->Press(kKeyReturn);
  uint32_t start = h.clock->NowMs();
  uint32_t frames = AppFrameCounter;
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(app.Update());
  EXPECT_EQ(AppFrameCounter - frames, 60u);
  EXPECT_EQ(h.parts->Renders, 60);
  EXPECT_EQ(h.parts->Ticks, 60);
  EXPECT_EQ(h.parts->SoundUpdates, 60);
  EXPECT_TRUE(app.Input->IsDown(ActionDecide)) << "input is polled";
  uint32_t spent = h.clock->NowMs() - start;
  // A frame at 60 a second is 16.67 ms, not a whole number, so the remainder must be carried over.
  // Steps of 16 ms would give 960 in all and steps of 17 ms 1020, both outside these bounds.
  EXPECT_GE(spent, 999u);
  EXPECT_LE(spent, 1001u);
  // A playing full-screen movie draws itself.
  h.parts->Movie = true;
  ASSERT_TRUE(app.Update());
  EXPECT_EQ(h.parts->Renders, 60);
  // The movie suppresses only the drawing: Renders stays at 60 while the game's tick goes on to
  // 61.
  EXPECT_EQ(h.parts->Ticks, 61);
}

TEST(AppFrame, MouseActivityShowsAHiddenCursor) {
  AppHarness h;
  CAppCore& app = h.Start();
  app.Window.HideCursor();
  EXPECT_FALSE(h.windows->CursorVisible);
  EXPECT_TRUE(app.Update());
  EXPECT_EQ(app.Window.CursorShown, 0) << "nothing happened";
  EXPECT_TRUE(h.Frame({{MsgKind::RButtonDown}}));
  EXPECT_EQ(app.Window.CursorShown, 1);
  EXPECT_TRUE(h.windows->CursorVisible);
  app.Window.HideCursor();
  // Only the position changes and no mouse message is queued, so the frame has to find the move by
  // comparing positions.
  h.windows->CursorX = 200;
  EXPECT_TRUE(app.Update());
  EXPECT_EQ(app.Window.CursorShown, 1) << "a move shows it too";
}

TEST(AppRepaint, RepaintsRestoreTheDeviceAndRedrawUnlessBlocked) {
  // After the normal case, each row sets a single blocker. `redraws` is also the expected number
  // of device restores, since a blocked repaint must do neither.
  const struct {
    const char* name;
    bool movie;
    uint8_t bad_depth;
    uint8_t switching;
    int32_t redraws;
  } cases[] = {{"normal", false, 0, 0, 1}, {"movie", true, 0, 0, 0}, {"bad depth", false, 1, 0, 0},
               {"switching", false, 0, 1, 0}};
  for (const auto& c : cases) {
    AppHarness h;
    CAppCore& app = h.Start();
    h.parts->Movie = c.movie;
    app.BadDisplayDepth = c.bad_depth;
    app.ModeSwitching = c.switching;
    int restores = h.devices->Count("RestoreDevice");
    // Sent without running a frame, so no regular rendering mixes with what the repaint does.
    app.Window.WindowProc({MsgKind::Paint});
    EXPECT_EQ(h.parts->Redraws, c.redraws) << c.name;
    EXPECT_EQ(h.devices->Count("RestoreDevice") - restores, c.redraws) << c.name;
  }
}

TEST(AppDisplay, AnUnsupportedDepthMinimisesAndASupportedOneRestoresCentred) {
  AppHarness h;
  CAppCore& app = h.Start();
  SystemData.RunInBackground = 1;
  // Brings the supported depth while the pump waits. Without it the single Frame call below, which
  // spans the error box, the minimised wait and the return, would have nothing to end it.
  h.windows->OnWait = [&] { h.windows->Queue({MsgKind::DisplayChange, 32}); };
  EXPECT_TRUE(h.Frame({{MsgKind::DisplayChange, 24, 1920, 1080}}));
  ASSERT_EQ(h.boxes->Shown.size(), 1u);
  EXPECT_EQ(h.boxes->Shown[0].Caption, u"画面モード");
  EXPECT_EQ(h.boxes->Shown[0].Text, kDisplayModeText);
  EXPECT_EQ(h.boxes->Shown[0].Type, kBoxOk | kBoxIconError);
  EXPECT_TRUE(h.boxes->Shown[0].HadOwner);
  EXPECT_GE(h.windows->Waits, 1) << "the game waits minimised";
  EXPECT_EQ(app.BadDisplayDepth, 0) << "until a supported depth comes back";
  EXPECT_FALSE(h.windows->Minimized);
  // On the 1920 x 1080 screen an 800 x 600 window starts at (1920 - 800) / 2 = 560 and (1080 -
  // 600) / 2 = 240.
  EXPECT_EQ(h.windows->Rect, (ScreenRect{560, 240, 1360, 840})) << "centred on the screen";
}

TEST(AppDisplay, AChangeInFullScreenReturnsToTheWindow) {
  AppHarness h;
  CAppCore& app = h.Start();
  app.ToFullscreen();
  // A depth of 32 is supported, so no error box appears, but the change alone is enough to leave
  // full screen.
  EXPECT_TRUE(h.Frame({{MsgKind::DisplayChange, 32}}));
  EXPECT_EQ(app.Windowed, 1);
  EXPECT_TRUE(h.boxes->Shown.empty());
}

}  // namespace
}  // namespace velmora
