// Input actions and their bindings, the keyboard and controller devices, and the mouse.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/input_manager.h"
#include "app/window.h"
#include "app_harness.h"
#include "platform/input_fake.h"
#include "platform/key_codes.h"
#include "platform/window_fake.h"
#include "support/log_capture.h"

namespace velmora {
namespace {

// Checks how keys, buttons and mouse messages become actions, mostly on a bare window and input
// manager without the application object. The fakes hold the present state of the devices, window
// messages go straight to WindowProc, and Poll or the mouse's Update then makes one frame of both.
// The order within a test is therefore to change the devices, send the messages, read the frame
// and check it. A press, click or wheel step belongs to a single frame, so most tests read a
// second frame to see it gone.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The controller has to be in place before the first Manager() call, since the manager opens
    // its devices when it is made.
    input_->Joystick = std::make_shared<FakeJoystick>();
    WindowCreateParam p;
    p.Width = 800;
    p.Height = 600;
    ASSERT_EQ(window_.Create(p), 0);
  }
  // Made on the first call, so a test can change or remove devices beforehand. After
  // manager_.reset() the next call builds a new one that remembers no earlier frame.
  CInputManager& Manager() {
    if (!manager_) manager_ = std::make_unique<CInputManager>(&window_, input_.get());
    return *manager_;
  }
  FakeKeyboard& Keys() { return *input_->Keyboard; }
  FakeJoystick& Pad() { return *input_->Joystick; }
  void Send(MsgKind kind, int32_t wheel = 0) {
    WindowMessage m{kind};
    m.WheelDelta = wheel;
    // Delivered at once and not queued, so the hooks have run when Send returns.
    window_.WindowProc(m);
  }

  test::LogCapture log_;
  std::shared_ptr<FakeWindowSystem> windows_ = std::make_shared<FakeWindowSystem>();
  std::shared_ptr<FakeInputSystem> input_ = std::make_shared<FakeInputSystem>();
  CWindow window_{windows_};
  // Declared last and so destroyed first: its mouse leaves the hook list while window_ still
  // exists.
  std::unique_ptr<CInputManager> manager_;
};

TEST_F(InputTest, TheDefaultTableHasAll48BindingsInOrder) {
  struct Row {
    int32_t action;
    char device;  // 'k' keyboard, 'j' controller
    uint8_t code;
  };
  // The order counts as well as the content. Some codes serve two actions: keys 0x01 and 0x52
  // appear under 10 and 22, controller code 6 under 22 and 23.
  const Row expected[] = {
      {1, 'k', 0xC8},  {1, 'k', 0x48},  {1, 'j', 2},     {2, 'k', 0xD0},  {2, 'k', 0x50},  {2, 'j', 3},
      {3, 'k', 0xCB},  {3, 'k', 0x4B},  {3, 'j', 0},     {4, 'k', 0xCD},  {4, 'k', 0x4D},  {4, 'j', 1},
      {9, 'k', 0x1C},  {9, 'k', 0x9C},  {9, 'j', 4},     {10, 'k', 0x01}, {10, 'k', 0x52}, {10, 'j', 5},
      {5, 'k', 0xC9},  {5, 'j', 10},    {6, 'k', 0xD1},  {6, 'j', 11},    {7, 'k', 0xC7},  {8, 'k', 0xCF},
      {23, 'k', 0x1D}, {23, 'k', 0x9D}, {23, 'j', 6},    {16, 'k', 0x40}, {16, 'k', 0x4A}, {16, 'j', 7},
      {15, 'k', 0x3F}, {15, 'k', 0x37}, {15, 'j', 8},    {14, 'k', 0x0E}, {22, 'k', 0x01}, {22, 'k', 0x52},
      {22, 'j', 6},    {11, 'k', 0x39}, {11, 'k', 0x53}, {11, 'j', 9},    {19, 'k', 0x3B}, {18, 'k', 0x3C},
      {13, 'k', 0x3D}, {17, 'k', 0x3E}, {24, 'k', 0x41}, {21, 'k', 0x42}, {20, 'k', 0x43}, {12, 'k', 0x44},
  };
  const auto& b = Manager().Bindings;
  // ASSERT, because the loop runs to b.size() and a longer table would read past the end of
  // expected.
  ASSERT_EQ(b.size(), 48u);
  for (size_t i = 0; i < b.size(); ++i) {
    EXPECT_EQ(b[i].Action, expected[i].action) << "binding " << i;
    EXPECT_EQ(b[i].Code, expected[i].code) << "binding " << i;
    const CInputBase* device = expected[i].device == 'k' ? static_cast<CInputBase*>(&Manager().Keyboard)
                                                          : static_cast<CInputBase*>(&Manager().Joystick);
    EXPECT_EQ(b[i].Device, device) << "binding " << i;
  }
}

TEST_F(InputTest, APressIsPressedInExactlyOneFrameAndDownWhileHeld) {
  CInputManager& m = Manager();
  Keys().Press(kKeyReturn);
  // The first poll sees the key go from up to down, the next two see it down both times, so
  // pressed is true once while down stays true.
  const bool pressed[] = {true, false, false};
  for (bool p : pressed) {
    m.Poll();
    EXPECT_EQ(m.IsPressed(ActionDecide), p);
    EXPECT_TRUE(m.IsDown(ActionDecide));
    EXPECT_FALSE(m.IsReleased(ActionDecide));
  }
  Keys().Release(kKeyReturn);
  m.Poll();
  EXPECT_FALSE(m.IsDown(ActionDecide));
  EXPECT_TRUE(m.IsReleased(ActionDecide));
  // ActionNone stands for any action in IsPressed and IsDown, but not here: Decide was released in
  // this very frame and still does not count.
  EXPECT_FALSE(m.IsReleased(ActionNone)) << "any-action release finds nothing";
  m.Poll();
  EXPECT_FALSE(m.IsReleased(ActionDecide));
}

TEST_F(InputTest, KeysAndButtonsThatServeTwoActions) {
  struct Case {
    const char* what;
    uint8_t key;      // 0: a controller button instead
    uint32_t button;  // controller button index (0 = button 1)
    // Unused places hold 0, which the loop over 1 to 24 does not reach.
    uint8_t actions[3];
  };
  const Case cases[] = {
      {"Escape", kKeyEscape, 0, {ActionCancel, ActionSystemMenu, 0}},
      {"NumPad0", kKeyNumPad0, 0, {ActionCancel, ActionSystemMenu, 0}},
      {"button 3", 0, 2, {ActionSkipHold, ActionSystemMenu, 0}},
      {"right Ctrl", kKeyRightControl, 0, {ActionSkipHold, 0, 0}},
      {"F10", kKeyF10, 0, {ActionReplayVoice, 0, 0}},
      {"button 7", 0, 6, {ActionPageUp, 0, 0}},
  };
  for (const auto& c : cases) {
    // A new manager for each case, so the key held in the case before cannot count as earlier
    // state.
    manager_.reset();
    Keys().ReleaseAll();
    Pad().State = JoystickState{};
    CInputManager& m = Manager();
    if (c.key) Keys().Press(c.key);
    else Pad().Press(c.button);
    m.Poll();
    // All 24 actions are tried, so a key that sets off one action too many fails as well.
    for (uint8_t a = 1; a <= 24; ++a) {
      bool bound = a == c.actions[0] || a == c.actions[1] || a == c.actions[2];
      EXPECT_EQ(m.IsPressed(static_cast<InputAction>(a)), bound) << c.what << " action " << int(a);
    }
    EXPECT_TRUE(m.IsPressed(ActionNone)) << c.what;
    EXPECT_TRUE(m.IsDown(ActionNone)) << c.what;
  }
}

// Alt+Enter switches the screen mode and is never also a Decide, also when Alt is let go before
// Enter; Enter alone afterwards is one again. The keys come as the program meets them: the
// window's message, then the frame's read of the keyboard; a key read with Alt before its message
// comes is held back and its message still switches.
TEST_F(InputTest, EnterWithAltIsNoDecide) {
  // One row is one frame, and the rows build on each other: a key stays down until a later row
  // lets it go, and switches is the running total.
  struct Step {
    const char* what;
    uint8_t key;      // 0: the keyboard stays as it is
    bool down;
    MsgKind message;  // None: the key is read before its message comes
    bool decide_pressed;
    bool decide_down;
    int switches;
  };
  for (uint8_t alt : {kKeyLeftAlt, kKeyRightAlt}) {
    for (uint8_t enter : {kKeyReturn, kKeyNumPadEnter}) {
      // In row six Enter is still held, yet pressing Alt ends the Decide that was down. In row
      // eight the keyboard shows Enter with Alt but no message has come, so there is no Decide and
      // the total stays 1; row nine brings only the message and the total becomes 2.
      const Step steps[] = {
          {"Alt", alt, true, MsgKind::SysKeyDown, false, false, 0},
          {"Enter with Alt", enter, true, MsgKind::SysKeyDown, false, false, 1},
          {"Alt let go first", alt, false, MsgKind::SysKeyUp, false, false, 1},
          {"Enter let go", enter, false, MsgKind::KeyUp, false, false, 1},
          {"Enter alone", enter, true, MsgKind::KeyDown, true, true, 1},
          {"Alt while Enter is held", alt, true, MsgKind::SysKeyDown, false, false, 1},
          {"Enter let go with Alt", enter, false, MsgKind::SysKeyUp, false, false, 1},
          {"Enter with Alt read first", enter, true, MsgKind::None, false, false, 1},
          {"its message", 0, true, MsgKind::SysKeyDown, false, false, 2},
      };
      test::AppHarness h;
      CAppCore& app = h.Start();
      ASSERT_NE(app.Input, nullptr);
      FakeKeyboard& keys = *h.input->Keyboard;
      auto switches = [&] {
        int n = 0;
        // A search limited to position 0 matches only at the start, so calls are counted by name,
        // whatever arguments follow.
        for (const auto& c : h.windows->Calls) n += c.rfind("SetFullscreen", 0) == 0;
        return n;
      };
      for (const Step& s : steps) {
        // With key 0 nothing changes on the keyboard, but the message still has to name a key: the
        // Enter held since the row before.
        const uint8_t key = s.key ? s.key : enter;
        if (s.key && s.down) keys.Press(key);
        else if (s.key) keys.Release(key);
        std::vector<WindowMessage> messages;
        if (s.message != MsgKind::None) messages.push_back({s.message, key});
        EXPECT_TRUE(h.Frame(messages));
        const std::string where = std::string(s.what) + " " + std::to_string(alt) + "+" + std::to_string(enter);
        EXPECT_EQ(app.Input->IsPressed(ActionDecide), s.decide_pressed) << where;
        EXPECT_EQ(app.Input->IsDown(ActionDecide), s.decide_down) << where;
        EXPECT_EQ(switches(), s.switches) << where;
      }
    }
  }
}

TEST_F(InputTest, ControllerStickThresholds) {
  struct Case {
    int32_t x, y;
    bool left, right, up, down;
  };
  // The limit itself is not enough: 500 gives nothing, 501 a direction. The axes are judged
  // separately, so -1000, 1000 is left and down at once.
  const Case cases[] = {
      {0, 0, false, false, false, false},      {-500, 500, false, false, false, false},
      {-501, 0, true, false, false, false},    {501, 0, false, true, false, false},
      {0, -501, false, false, true, false},    {0, 501, false, false, false, true},
      {-1000, 1000, true, false, false, true},
  };
  CInputManager& m = Manager();
  for (const auto& c : cases) {
    Pad().State.X = c.x;
    Pad().State.Y = c.y;
    m.Poll();
    EXPECT_EQ(m.IsDown(ActionLeft), c.left) << c.x << "," << c.y;
    EXPECT_EQ(m.IsDown(ActionRight), c.right) << c.x << "," << c.y;
    EXPECT_EQ(m.IsDown(ActionUp), c.up) << c.x << "," << c.y;
    EXPECT_EQ(m.IsDown(ActionDown), c.down) << c.x << "," << c.y;
  }
}

TEST_F(InputTest, AKeyboardInTheBackgroundDoesNotStopTheMouseAndController) {
  CInputManager& m = Manager();
  Keys().Press(kKeyReturn);
  // The read fails and so does getting the device back, so the keys read as up although Return is
  // held.
  Keys().AcquireResult = InputResult::Failed;
  Keys().ReadResults = {InputResult::InputLost};
  Pad().Press(0);
  windows_->CursorX = 300;
  windows_->CursorY = 200;
  // The result reports the keyboard's failure, but the failure must not cut the poll short.
  EXPECT_EQ(m.Poll(), 1);
  EXPECT_FALSE(m.IsDown(ActionDecide) && m.Keyboard.IsDown(kKeyReturn)) << "keys read up";
  EXPECT_FALSE(m.Keyboard.IsDown(kKeyReturn));
  EXPECT_EQ(m.Mouse.X, 300) << "the mouse is read all the same";
  EXPECT_EQ(m.Mouse.Y, 200);
  EXPECT_TRUE(m.Joystick.IsPressed(JoyButton1)) << "and so is the controller";
}

TEST_F(InputTest, DevicesThatKeepFailingAreRetriedOncePerFrame) {
  CInputManager& m = Manager();
  // The keyboard may have been acquired when the manager was made, so only the difference is
  // checked.
  int32_t acquires = Keys().Acquires;
  Keys().ReadResults = {InputResult::InputLost, InputResult::InputLost};
  // One read is lost, one acquire follows, the second read is lost too, and Update gives up for
  // this frame instead of looping on a dead device.
  EXPECT_EQ(m.Keyboard.Update(), 2);
  EXPECT_EQ(Keys().Reads, 2);
  EXPECT_EQ(Keys().Acquires, acquires + 1);
  Keys().ReadResults = {InputResult::NotAcquired};
  Keys().Press(kKeySpace);
  EXPECT_EQ(m.Keyboard.Update(), 0) << "one acquire and one read recover";
  EXPECT_TRUE(m.Keyboard.IsDown(kKeySpace));

  // Update stops after two reads, so the Ok in third place is not reached and the result is 3.
  Pad().ReadResults = {InputResult::NotAcquired, InputResult::InputLost, InputResult::Ok};
  EXPECT_EQ(m.Joystick.Update(), 3);
  EXPECT_EQ(Pad().Reads, 2);
  Pad().Polled = true;
  m.Joystick.NeedsPoll = 1;
  // The poll comes before the read and has the same limit of two tries; its failure has a result
  // of its own, 2.
  Pad().PollResults = {InputResult::InputLost, InputResult::InputLost};
  EXPECT_EQ(m.Joystick.Update(), 2);
  EXPECT_EQ(Pad().Polls, 2);
  // NoEffect is DirectInput's answer when a device needs no polling. It counts as success and
  // turns NeedsPoll off.
  Pad().PollResults = {InputResult::NoEffect};
  Pad().ReadResults.clear();
  EXPECT_EQ(m.Joystick.Update(), 0);
  EXPECT_EQ(m.Joystick.NeedsPoll, 0) << "a device that needs no polling is not polled again";
}

TEST_F(InputTest, MissingDevicesAnswerFalseAndLogOnlyWhenMade) {
  input_->Joystick = nullptr;
  input_->Keyboard = nullptr;
  CInputManager& m = Manager();
  EXPECT_TRUE(log_.Contains(u"DirectInput >> joystickデバイス作成に失敗"));
  EXPECT_TRUE(log_.Contains(u"DirectInput >> CreateDeviceで失敗"));
  // Emptied after the messages of the construction, so a line written by one of the three polls
  // would show up in the last check.
  log_.Clear();
  windows_->CursorX = 50;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m.Poll(), 1);
  EXPECT_EQ(m.Mouse.X, 50);
  EXPECT_FALSE(m.IsDown(ActionNone));
  EXPECT_TRUE(log_.Lines().empty()) << log_.Dump();
}

// Makes the manager in SetUp, because the mouse gets its messages through the window's hook list
// and would miss those sent before it exists.
class MouseTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    Manager();
  }
  CMouse& Mouse() { return Manager().Mouse; }
  // Reads the mouse alone; the keyboard and controller change only in tests that call Poll.
  void Frame() { Mouse().Update(); }
};

TEST_F(MouseTest, ClicksFromWindowMessages) {
  // ASSERT, because the next two lines index the list. Here the window comes first; with the
  // application object in front the mouse is third.
  ASSERT_EQ(window_.Hooks.size(), 2u) << "the mouse hooks itself after the window";
  EXPECT_EQ(window_.Hooks[0], &window_);
  EXPECT_EQ(window_.Hooks[1], &Mouse());
  manager_.reset();
  EXPECT_EQ(window_.Hooks.size(), 1u) << "and unhooks itself when it goes";
  Manager();

  struct Step {
    MsgKind message;  // None: no message this frame
    bool buttons_now;
    bool left_down, left_clicked;
  };
  const Step steps[] = {
      {MsgKind::LButtonDown, true, true, true},
      {MsgKind::None, true, true, false},  // held
      {MsgKind::LButtonUp, false, false, false},
      {MsgKind::LButtonDblClk, true, true, true},  // the second press of a double click
      {MsgKind::LButtonUp, false, false, false},
  };
  for (const auto& s : steps) {
    if (s.message != MsgKind::None) Send(s.message);
    // Update also looks at the live button state, so it has to match the messages, or a held
    // button could be taken for one let go.
    windows_->ButtonsNow = s.buttons_now ? kMouseLeft : 0;
    Frame();
    EXPECT_EQ(Mouse().LeftDown, s.left_down);
    EXPECT_EQ(Mouse().IsLeftClicked(), s.left_clicked);
  }
  Send(MsgKind::RButtonDown);
  windows_->ButtonsNow = kMouseRight;
  Frame();
  EXPECT_TRUE(Mouse().IsRightClicked());
  // Three messages fall into one frame. A double-click message counts as a press for the left
  // button, as in the fourth step above, but not for the right one, so the frame ends with neither
  // down nor clicked.
  Send(MsgKind::RButtonUp);
  Send(MsgKind::RButtonDblClk);  // a quick second right click is no press
  Send(MsgKind::RButtonUp);
  windows_->ButtonsNow = 0;
  Frame();
  EXPECT_FALSE(Mouse().RightDown);
  EXPECT_FALSE(Mouse().IsRightClicked());
}

TEST_F(MouseTest, AClickWithinOneFrameStillCountsOnce) {
  Send(MsgKind::LButtonDown);
  Send(MsgKind::LButtonUp);
  Send(MsgKind::MButtonDown);
  Send(MsgKind::MButtonUp);
  // The live state shows no button here, so only the messages tell of the clicks. They have to be
  // kept until this Update and be gone after the next.
  Frame();
  EXPECT_TRUE(Mouse().IsLeftClicked());
  EXPECT_TRUE(Mouse().IsMiddleClicked());
  EXPECT_TRUE(Mouse().IsAnyButtonDown());
  Frame();
  EXPECT_FALSE(Mouse().LeftDown);
  EXPECT_FALSE(Mouse().MiddleDown);
}

TEST_F(MouseTest, DoubleClickedOnlyWhileEnabledAndUntilTheButtonIsUp) {
  Mouse().DoubleClickEnabled = 1;
  Send(MsgKind::LButtonDown);
  Send(MsgKind::LButtonUp);
  Send(MsgKind::LButtonDblClk);
  windows_->ButtonsNow = kMouseLeft;
  // Set by the message itself, before an Update. Unlike a click it lasts longer than one frame.
  EXPECT_EQ(Mouse().DoubleClicked, 1);
  Frame();
  EXPECT_EQ(Mouse().DoubleClicked, 1);
  Frame();
  EXPECT_EQ(Mouse().DoubleClicked, 1) << "still held";
  Send(MsgKind::LButtonUp);
  windows_->ButtonsNow = 0;
  Frame();
  EXPECT_EQ(Mouse().DoubleClicked, 0);

  Mouse().DoubleClickEnabled = 0;
  Send(MsgKind::LButtonDblClk);
  windows_->ButtonsNow = kMouseLeft;
  Frame();
  EXPECT_EQ(Mouse().DoubleClicked, 0);
  EXPECT_TRUE(Mouse().IsLeftClicked()) << "only a second press";
}

TEST_F(MouseTest, WheelForOneFrameAndOnlyInsideTheWindow) {
  struct Case {
    int32_t delta;
    bool in_window;
    int32_t wheel;
  };
  // Wheel gives a direction and not a distance: 1 for a positive delta, 2 for a negative one, so
  // -360 gives 2 just as -120 does.
  const Case cases[] = {{120, true, 1}, {-120, true, 2}, {-360, true, 2}, {120, false, 0}, {0, true, 0}};
  for (const auto& c : cases) {
    windows_->CursorInWindow = c.in_window;
    Send(MsgKind::MouseWheel, c.delta);
    Frame();
    EXPECT_EQ(Mouse().Wheel, c.wheel) << c.delta << (c.in_window ? " inside" : " outside");
    Frame();
    EXPECT_EQ(Mouse().Wheel, 0) << "the next frame";
  }
}

TEST_F(MouseTest, AReleaseOutsideTheWindowIsNotLost) {
  Send(MsgKind::LButtonDown);
  Send(MsgKind::RButtonDown);
  windows_->ButtonsNow = kMouseLeft | kMouseRight;
  Frame();
  windows_->CursorInWindow = false;
  windows_->ButtonsNow = kMouseRight;  // left let go outside: no message comes
  // The live state ends the left button's hold. The right button is still pressed there and stays
  // down, though the cursor is outside for it too.
  Frame();
  EXPECT_EQ(Mouse().LeftHeld, 0);
  EXPECT_EQ(Mouse().LeftDown, 0);
  EXPECT_EQ(Mouse().RightDown, 1);
}

// A wait for the player that reads on uses the frame's edges up: the presses read as held, the
// clicks as buttons held and the wheel as still until the next frame, whose edges are its own.
TEST_F(MouseTest, EdgesUsedUpReadAsHeldUntilTheNextFrame) {
  CInputManager& m = Manager();
  Keys().Press(kKeySpace);
  // A frame with space down comes first, so that the next one can hold a release beside its
  // presses.
  m.Poll();
  Keys().Release(kKeySpace);  // released in the frame below
  Keys().Press(kKeyReturn);
  // Two devices press the same action, so using up the keyboard's edge alone would leave Decide
  // pressed.
  Pad().Press(0);  // button 1: decide too
  Send(MsgKind::LButtonDown);
  Send(MsgKind::RButtonDown);
  Send(MsgKind::MouseWheel, -120);
  windows_->ButtonsNow = kMouseLeft | kMouseRight;
  m.Poll();
  // Without these edges the checks after ConsumeEdges would pass for the wrong reason.
  ASSERT_TRUE(m.IsPressed(ActionDecide));
  ASSERT_TRUE(Mouse().IsLeftClicked());
  ASSERT_EQ(Mouse().Wheel, 2);
  m.ConsumeEdges();
  EXPECT_FALSE(m.IsPressed(ActionDecide));
  EXPECT_FALSE(m.IsPressed(ActionNone));
  EXPECT_TRUE(m.IsDown(ActionDecide)) << "what is down stays down";
  EXPECT_TRUE(m.IsReleased(ActionHideWindow)) << "a release is no edge that reads on";
  EXPECT_FALSE(Mouse().IsLeftClicked());
  EXPECT_FALSE(Mouse().IsRightClicked());
  EXPECT_TRUE(Mouse().IsAnyButtonDown());
  EXPECT_EQ(Mouse().Wheel, 0);

  // The next frame: still held, so nothing is pressed; a key new in it is.
  Keys().Press(kKeySpace);
  // Enter and button 1 are down for the second frame, so Decide must not look new. Space goes from
  // up to down in this frame and counts as pressed.
  m.Poll();
  EXPECT_FALSE(m.IsPressed(ActionDecide));
  EXPECT_TRUE(m.IsDown(ActionDecide));
  EXPECT_TRUE(m.IsPressed(ActionHideWindow));
  EXPECT_FALSE(Mouse().IsLeftClicked());
  EXPECT_TRUE(Mouse().LeftDown);
  // Let go and pressed again: pressed and clicked as ever.
  Keys().ReleaseAll();
  Pad().State = JoystickState{};
  Send(MsgKind::LButtonUp);
  windows_->ButtonsNow = 0;
  // A frame with everything up has to come between, or the next Decide would only be a longer
  // hold.
  m.Poll();
  EXPECT_TRUE(m.IsReleased(ActionDecide));
  Keys().Press(kKeyReturn);
  Send(MsgKind::LButtonDown);
  Send(MsgKind::MouseWheel, -120);
  windows_->ButtonsNow = kMouseLeft;
  m.Poll();
  EXPECT_TRUE(m.IsPressed(ActionDecide));
  EXPECT_TRUE(Mouse().IsLeftClicked());
  EXPECT_EQ(Mouse().Wheel, 2);
}

TEST_F(MouseTest, MovedAboveTheThreshold) {
  // A change of 4 on both axes is not enough, while 5 on one axis is: x from 104 to 109, then y
  // from 96 to 101.
  const struct {
    int32_t x, y;
    bool moved;
  } steps[] = {{100, 100, true}, {104, 96, false}, {104, 96, false}, {109, 96, true}, {109, 101, true}};
  for (const auto& s : steps) {
    windows_->CursorX = s.x;
    windows_->CursorY = s.y;
    Frame();
    EXPECT_EQ(Mouse().Moved, s.moved) << s.x << "," << s.y;
  }
}

TEST_F(MouseTest, RectanglesAndGridsAreHalfOpen) {
  struct Case {
    int32_t x, y;
    bool in_rect;
    int32_t cell;
  };
  // Rectangle 100..149 x 200..219; grid of 3 columns x 2 rows, cells 40 x 20 every 50 x 30
  // pixels from (10, 10).
  const Case cases[] = {
      {100, 200, true, -1}, {149, 219, true, -1}, {150, 200, false, -1}, {99, 219, false, -1},
      {10, 10, false, 0},   {49, 29, false, 0},   {50, 10, false, -1},   {60, 10, false, 1},
      {110, 40, false, 5},  {149, 59, false, 5},  {150, 40, false, -1},  {10, 30, false, -1},
  };
  for (const auto& c : cases) {
    // Set directly and without Frame, which would replace them with the cursor's position.
    Mouse().X = c.x;
    Mouse().Y = c.y;
    // The arguments run x, width, y, height, so the first x outside is 100 + 50 = 150 and the
    // first y is 200 + 20 = 220.
    EXPECT_EQ(Mouse().IsInRect(100, 50, 200, 20), c.in_rect) << c.x << "," << c.y;
    // Point 110, 40 has the offsets 100 and 30: column 100 / 50 = 2, row 30 / 30 = 1, cell 1 * 3 +
    // 2 = 5. Point 50, 10 has x offset 40, still in column 0 but past its 40 pixels, so it lies in
    // the gap and gives -1.
    EXPECT_EQ(Mouse().HitGrid(10, 10, 3, 40, 20, 50, 30, 2), c.cell) << c.x << "," << c.y;
  }
  Mouse().X = Mouse().Y = 10;
  // The same point is in cell 0 when there are two rows, so the row count alone makes the
  // difference.
  EXPECT_EQ(Mouse().HitGrid(10, 10, 3, 40, 20, 50, 30, 0), -1) << "no rows";
}

}  // namespace
}  // namespace velmora
