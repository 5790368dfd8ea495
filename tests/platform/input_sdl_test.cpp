// The SDL keyboard and joystick under the offscreen driver (which has no focus to lose): taps
// between two reads are not lost, and a virtual joystick reads with scaled axes.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/input.h"
#include "platform/window.h"

namespace velmora {
namespace {

// These tests drive SDL input without hardware: key events are pushed into SDL's queue and a
// virtual joystick is set by hand, then both are read back through the input system. A device must
// be acquired before it can be read. The axis scaling is checked first by itself, and the joystick
// test relies on the same mapping.
TEST(ScaleJoystickAxis, MapsTheFullRangeOntoThousandths) {
  const struct {
    int32_t in, out;
  } cases[] = {{0, 0}, {32767, 1000}, {-32767, -1000}, {-32768, -1000}, {16384, 500}, {-16384, -500}, {33, 1}};
  // 16384 * 1000 / 32767 is just over 500 and 33 gives just over 1, so the fraction is dropped;
  // -32768 still ends at -1000.
  for (const auto& c : cases) EXPECT_EQ(ScaleJoystickAxis(c.in), c.out) << c.in;
}

class SdlInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    windows_ = CreateSdlWindowSystem();
    // A failed assertion in SetUp keeps the test body from running, so no test uses input without
    // video.
    ASSERT_EQ(windows_->DesktopBitsPerPixel(), 32u) << "video starts";
    input_ = CreateSdlInputSystem();
    ASSERT_EQ(input_->Open(), 0);
  }
  void PushKey(uint32_t type, SDL_Scancode sc) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    e.key.keysym.scancode = sc;
    // Pushing an event does not change SDL's own key state array, so the keyboard can learn of the
    // tap only from the event.
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  std::shared_ptr<IWindowSystem> windows_;
  std::shared_ptr<IInputSystem> input_;
};

TEST_F(SdlInputTest, AKeyTappedBetweenTwoReadsReadsDownOnce) {
  auto keyboard = input_->CreateKeyboard();
  ASSERT_NE(keyboard, nullptr);
  uint8_t state[kKeyCount];
  EXPECT_EQ(keyboard->Read(state), InputResult::NotAcquired) << "not acquired yet";
  ASSERT_EQ(keyboard->Acquire(), InputResult::Ok);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
  PushKey(SDL_KEYUP, SDL_SCANCODE_RETURN);
  SDL_PumpEvents();
  ASSERT_EQ(keyboard->Read(state), InputResult::Ok);
  EXPECT_EQ(state[kKeyReturn], 0x80);
  EXPECT_EQ(state[kKeySpace], 0);
  ASSERT_EQ(keyboard->Read(state), InputResult::Ok);
  EXPECT_EQ(state[kKeyReturn], 0) << "the tap counts once";
  // The event queue belongs to the whole process; emptying it keeps these keys from reaching a
  // later test.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

TEST_F(SdlInputTest, TheFirstJoystickReadsAxesAndButtons) {
  int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 12, 0);
  if (index < 0) GTEST_SKIP() << "no virtual joysticks in this SDL: " << SDL_GetError();
  auto joystick = input_->CreateFirstJoystick();
  ASSERT_NE(joystick, nullptr);
  SDL_Joystick* j = SDL_JoystickFromPlayerIndex(-1);
  // SDL finds a joystick by instance only once it is open, so this lookup follows
  // CreateFirstJoystick.
  if (!j) j = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
  ASSERT_NE(j, nullptr);
  ASSERT_EQ(joystick->Acquire(), InputResult::Ok);
  SDL_JoystickSetVirtualAxis(j, 0, -32768);
  SDL_JoystickSetVirtualAxis(j, 1, 16384);
  SDL_JoystickSetVirtualButton(j, 2, SDL_PRESSED);
  // Virtual values reach the joystick state on an update, so it has to come between setting and
  // reading them.
  SDL_JoystickUpdate();
  JoystickState s;
  ASSERT_EQ(joystick->Read(&s), InputResult::Ok);
  EXPECT_EQ(s.X, -1000);
  EXPECT_EQ(s.Y, 500);
  EXPECT_EQ(s.Buttons[2], 0x80);
  EXPECT_EQ(s.Buttons[0], 0);
  joystick.reset();
  SDL_JoystickDetachVirtual(index);
}

}  // namespace
}  // namespace velmora
