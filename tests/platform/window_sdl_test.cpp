// The SDL window system under the offscreen driver: SDL events pushed into SDL's queue come out
// as our messages, in the order the callers rely on.
#include <SDL.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/key_codes.h"
#include "platform/message_ring.h"
#include "platform/window.h"

namespace velmora {
namespace {

// Checks the window layer from coordinates and queue up to a real SDL window. The fixture makes a
// hidden window and empties its queue; each test then pushes SDL events marked with that window's
// id and compares what PeekMessage hands out. Messages reach a test by two ways: queued ones
// through Drain, and those sent directly to the window procedure through the recorder. Since the
// expected counts are exact, a stray message left from creation would break them.
struct LogicalCase {
  int32_t w, h, wx, wy, lx, ly;
};

TEST(WindowToLogical, ScalesAndCentresThePicture) {
  // The picture is 800 by 600 and takes the smaller of the two scales. For 1920x1080 these are 2.4
  // and 1.8, so it is 1440 wide with bars of (1920 - 1440) / 2 = 240. Window x 0 then gives -240 /
  // 1.8 = -133.3, which rounds down to -134; cutting towards zero would give -133.
  const LogicalCase cases[] = {
      {800, 600, 400, 300, 400, 300},     // unscaled
      {1600, 1200, 800, 600, 400, 300},   // twice the size
      {1920, 1080, 240, 0, 0, 0},         // wide screen: bars left and right of 240 pixels
      {1920, 1080, 1680, 1080, 800, 600},
      {1920, 1080, 0, 0, -134, 0},        // on the bar: left of the picture, rounded down
      {800, 800, 0, 100, 0, 0},           // tall window: bars above and below of 100 pixels
      {800, 800, 799, 699, 799, 599},
      {0, 0, 5, 7, 5, 7},                 // no size yet: unchanged
  };
  for (const auto& c : cases) {
    // Starting from 0 shows that the case without a size copies its coordinates out, as it expects
    // 5 and 7.
    int32_t lx = 0, ly = 0;
    WindowToLogical(c.w, c.h, c.wx, c.wy, &lx, &ly);
    EXPECT_EQ(lx, c.lx) << c.w << "x" << c.h << " at " << c.wx << "," << c.wy;
    EXPECT_EQ(ly, c.ly) << c.w << "x" << c.h << " at " << c.wx << "," << c.wy;
  }
}

TEST(MessageRing, KeepsOrderAcrossGrowthAndInsertion) {
  MessageRing ring;
  for (uint32_t i = 0; i < 50; ++i) ring.Push({MsgKind::KeyDown, i});
  WindowMessage m;
  for (uint32_t i = 0; i < 40; ++i) ASSERT_TRUE(ring.Pop(&m));
  for (uint32_t i = 50; i < 200; ++i) ring.Push({MsgKind::KeyDown, i});  // wraps, then grows
  // The ring now holds 40 to 199, 160 messages. Position 3 counts from the oldest one, so 40, 41
  // and 42 stay ahead of the new message and 43 moves behind it, making 161.
  ring.Insert(3, {MsgKind::Size, 999});
  std::vector<uint32_t> got;
  while (ring.Pop(&m)) got.push_back(m.Param);
  ASSERT_EQ(got.size(), 161u);
  EXPECT_EQ(got[0], 40u);
  EXPECT_EQ(got[3], 999u);
  EXPECT_EQ(got[4], 43u);
  EXPECT_EQ(got.back(), 199u);
}

// Keeps the kinds passed straight to the window procedure. Drain only collects queued messages and
// never dispatches them, so they do not appear here.
class Recorder : public IWindowTarget {
 public:
  intptr_t WindowProc(const WindowMessage& m) override {
    sent.push_back(m.Kind);
    return 0;
  }
  std::vector<MsgKind> sent;
};

class SdlWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    windows_ = CreateSdlWindowSystem();
    WindowDesc desc;
    desc.Title = "Velmora test";
    ASSERT_EQ(windows_->CreateMainWindow(desc, &target_), 0) << SDL_GetError();
    id_ = SDL_GetWindowID(static_cast<SDL_Window*>(windows_->NativeHandle()));
    // Takes away whatever creation left in the queue, so each test can count its messages from
    // zero.
    Drain();
  }

  // Empties the queue into a list, keeping the order in which PeekMessage gives the messages.
  std::vector<WindowMessage> Drain() {
    std::vector<WindowMessage> out;
    WindowMessage m;
    while (windows_->PeekMessage(&m)) out.push_back(m);
    return out;
  }

  // The modifiers travel in the event itself, so a test can hold Alt without any keyboard state
  // behind it.
  void PushKey(uint32_t type, SDL_Scancode sc, uint16_t mod, uint8_t repeat = 0) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    e.key.windowID = id_;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    // SDL_PushEvent gives 1 when the event was queued, 0 when a filter dropped it and a negative
    // number on failure. A failed assertion here leaves only this helper, not the calling test.
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  // The clicks value is SDL's count of presses in quick succession, from which double clicks are
  // told.
  void PushButton(uint32_t type, uint8_t button, uint8_t clicks, int32_t x = 10, int32_t y = 20) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    e.button.windowID = id_;
    e.button.button = button;
    e.button.clicks = clicks;
    e.button.x = x;
    e.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  void PushWindowEvent(uint8_t event) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id_;
    e.window.event = event;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  void PushWheel(int32_t y, uint32_t direction) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = id_;
    e.wheel.y = y;
    e.wheel.direction = direction;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }

  std::shared_ptr<IWindowSystem> windows_;
  Recorder target_;
  uint32_t id_ = 0;
};

TEST_F(SdlWindowTest, CreationAndDestructionAreSentInOrder) {
  EXPECT_TRUE(windows_->HasWindow());
  EXPECT_NE(windows_->NativeHandle(), nullptr);
  EXPECT_EQ(SDL_GetWindowFlags(static_cast<SDL_Window*>(windows_->NativeHandle())) & SDL_WINDOW_SHOWN, 0u)
      << "made hidden";
  // Both closing messages have reached the target by the time this returns, without the queue
  // being read.
  windows_->DestroyMainWindow();
  EXPECT_FALSE(windows_->HasWindow());
  ASSERT_EQ(target_.sent.size(), 3u);
  EXPECT_EQ(target_.sent[0], MsgKind::Create);
  EXPECT_EQ(target_.sent[1], MsgKind::Destroy);
  EXPECT_EQ(target_.sent[2], MsgKind::NcDestroy);
  // A window that is gone reports nothing more.
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_A, 0);
  EXPECT_TRUE(Drain().empty());
}

TEST_F(SdlWindowTest, ShowingActivatesAndPaintsLast) {
  windows_->Show();
  // Pushed after Show, yet it must come out ahead of the repaint that Show caused.
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_A, 0);
  auto got = Drain();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].Kind, MsgKind::ActivateApp);
  EXPECT_EQ(got[0].Param, 1u);
  EXPECT_EQ(got[1].Kind, MsgKind::KeyDown);
  EXPECT_EQ(got[2].Kind, MsgKind::Paint) << "a repaint waits until the queue is empty";
}

// The first four fields go into the SDL event; the last two are the message kind and key code
// expected from it.
struct KeyCase {
  uint32_t type;
  SDL_Scancode sc;
  uint16_t mod;
  uint8_t repeat;
  MsgKind kind;
  uint8_t code;
};

TEST_F(SdlWindowTest, KeysBecomeKeyOrSystemKeyMessages) {
  // Alt, left or right, turns a key into a system key, on release as well as on press. F10 is one
  // even without Alt, while F12 stays a plain key.
  const KeyCase cases[] = {
      {SDL_KEYDOWN, SDL_SCANCODE_RETURN, 0, 0, MsgKind::KeyDown, kKeyReturn},
      {SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT, 0, MsgKind::SysKeyDown, kKeyReturn},
      {SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER, KMOD_RALT, 0, MsgKind::SysKeyDown, kKeyNumPadEnter},
      {SDL_KEYUP, SDL_SCANCODE_RETURN, KMOD_LALT, 0, MsgKind::SysKeyUp, kKeyReturn},
      {SDL_KEYUP, SDL_SCANCODE_RETURN, 0, 0, MsgKind::KeyUp, kKeyReturn},
      {SDL_KEYDOWN, SDL_SCANCODE_F10, 0, 0, MsgKind::SysKeyDown, kKeyF10},
      {SDL_KEYDOWN, SDL_SCANCODE_F12, 0, 1, MsgKind::KeyDown, kKeyF12},
      {SDL_KEYDOWN, SDL_SCANCODE_F4, KMOD_LALT, 0, MsgKind::SysKeyDown, kKeyF4},
      {SDL_KEYDOWN, SDL_SCANCODE_UP, 0, 0, MsgKind::KeyDown, kKeyUp},
      {SDL_KEYDOWN, SDL_SCANCODE_RCTRL, 0, 0, MsgKind::KeyDown, kKeyRightControl},
  };
  // All events are queued before the one Drain, so message i belongs to case i.
  for (const auto& c : cases) PushKey(c.type, c.sc, c.mod, c.repeat);
  auto got = Drain();
  // Must stop the test on a mismatch, because the loop uses the message index to read the cases
  // array.
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].Kind, cases[i].kind) << "case " << i;
    EXPECT_EQ(got[i].Param, cases[i].code) << "case " << i;
    EXPECT_EQ(got[i].Repeat, cases[i].repeat) << "case " << i;
  }
}

TEST_F(SdlWindowTest, ButtonsWheelAndCloseRequests) {
  PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 10, 20);
  PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1);
  PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2);  // second press of a double click
  PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 3);  // a third is a plain press again
  PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 2);
  PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 1);
  PushWheel(1, SDL_MOUSEWHEEL_NORMAL);
  PushWheel(-2, SDL_MOUSEWHEEL_NORMAL);
  PushWheel(1, SDL_MOUSEWHEEL_FLIPPED);
  PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  // A quit event names no window, yet it gives a Close of its own after the one from the window
  // event.
  SDL_Event quit;
  SDL_zero(quit);
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  auto got = Drain();
  const MsgKind kinds[] = {MsgKind::LButtonDown,   MsgKind::LButtonUp,  MsgKind::LButtonDblClk, MsgKind::LButtonDown,
                           MsgKind::RButtonDblClk, MsgKind::MButtonUp,  MsgKind::MouseWheel,    MsgKind::MouseWheel,
                           MsgKind::MouseWheel,    MsgKind::Close,      MsgKind::Close};
  ASSERT_EQ(got.size(), std::size(kinds));
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].Kind, kinds[i]) << "message " << i;
  EXPECT_EQ(got[0].X, 10);
  EXPECT_EQ(got[0].Y, 20);
  // One wheel step counts 120, so -2 steps give -240; the flipped direction negates the value, so
  // 1 gives -120.
  EXPECT_EQ(got[6].WheelDelta, 120);
  EXPECT_EQ(got[7].WheelDelta, -240);
  EXPECT_EQ(got[8].WheelDelta, -120) << "a flipped wheel turns the other way";
}

TEST_F(SdlWindowTest, SizeComesBeforeActivationInOneBatch) {
  // Focus loss is pushed first on purpose: the size message must still overtake it. That can only
  // happen while both are waiting, so the events are pushed together before one Drain.
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
  PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
  PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
  auto got = Drain();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].Kind, MsgKind::Size);
  EXPECT_EQ(got[0].Param, kSizeMinimized);
  EXPECT_EQ(got[1].Kind, MsgKind::ActivateApp);
  EXPECT_EQ(got[1].Param, 0u);
  EXPECT_EQ(got[2].Kind, MsgKind::Paint) << "two exposures make one repaint";

  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
  got = Drain();
  // Exactly two: coming back from minimized asks for no repaint by itself.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Kind, MsgKind::Size);
  EXPECT_EQ(got[0].Param, kSizeRestored);
  EXPECT_EQ(got[1].Kind, MsgKind::ActivateApp);
  EXPECT_EQ(got[1].Param, 1u);
}

TEST_F(SdlWindowTest, ABurstOfEventsArrivesWholeAndInOrder) {
  // Presses and releases alternate, so a single lost or swapped message shows up in the kinds. A
  // lost pair would not, which is why the count is checked first.
  for (int i = 0; i < 1000; ++i) PushKey(i % 2 ? SDL_KEYUP : SDL_KEYDOWN, SDL_SCANCODE_A, 0);
  auto got = Drain();
  ASSERT_EQ(got.size(), 1000u);
  for (size_t i = 0; i < got.size(); ++i)
    ASSERT_EQ(got[i].Kind, i % 2 ? MsgKind::KeyUp : MsgKind::KeyDown) << "message " << i;
}

TEST_F(SdlWindowTest, PostedMessagesComeFirstAndWakeAWaitFromAnotherThread) {
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_A, 0);
  // Posted after the key was pushed, but handed out before it.
  windows_->PostMessage({MsgKind::Close});
  auto got = Drain();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Kind, MsgKind::Close);
  EXPECT_EQ(got[1].Kind, MsgKind::KeyDown);

  // The post may happen before or after the wait begins; the wait must return in both cases.
  std::thread poster([&] { windows_->PostMessage({MsgKind::MovieEvent, 7}); });
  windows_->WaitMessage();  // returns only once something waits
  // Joined before the assertions, since an early return with the thread still joinable would end
  // the program.
  poster.join();
  got = Drain();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].Kind, MsgKind::MovieEvent);
  EXPECT_EQ(got[0].Param, 7u);
}

TEST_F(SdlWindowTest, ABringToFrontRequestShowsTheWindow) {
  std::thread asker([&] { windows_->RequestBringToFront(); });
  asker.join();
  // The window was made hidden, so only the request can have shown it. The flag is read after the
  // wait and the drain, which give this thread the chance to carry the request out.
  windows_->WaitMessage();
  Drain();
  EXPECT_NE(SDL_GetWindowFlags(static_cast<SDL_Window*>(windows_->NativeHandle())) & SDL_WINDOW_SHOWN, 0u);
}

TEST_F(SdlWindowTest, DesktopAndDisplayChanges) {
  EXPECT_EQ(windows_->DesktopBitsPerPixel(), 32u) << "4-byte pixels count as 32 bits";
  ASSERT_FALSE(windows_->Screens().empty());
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_DISPLAYEVENT;
  e.display.event = SDL_DISPLAYEVENT_CONNECTED;
  SDL_PushEvent(&e);
  auto got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Kind, MsgKind::DisplayChange);
  // The message carries the desktop's colour depth, the same number as DesktopBitsPerPixel gave
  // above.
  EXPECT_EQ(got[0].Param, 32u);
}

TEST_F(SdlWindowTest, PositionsRoundTripAndFullScreenSwitches) {
  windows_->SetPosition(120, 80);
  ScreenRect r;
  ASSERT_TRUE(windows_->GetOuterRect(&r));
  EXPECT_EQ(r.Left, 120);
  EXPECT_EQ(r.Top, 80);
  // The right and bottom edges lie one past the last pixel, so plain differences give the size.
  EXPECT_EQ(r.Right - r.Left, kLogicalWidth);
  EXPECT_EQ(r.Bottom - r.Top, kLogicalHeight);
  windows_->Show();
  // A result of 0 means the switch worked; the rectangle in full screen is not looked at.
  EXPECT_EQ(windows_->SetFullscreen(true), 0);
  EXPECT_EQ(windows_->SetFullscreen(false), 0);
}

}  // namespace
}  // namespace velmora
