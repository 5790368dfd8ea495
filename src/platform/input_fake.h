// Input devices for tests: the test sets keys, axes, buttons and the results of the next reads.
#pragma once
#include <cstring>
#include <deque>
#include <memory>

#include "platform/input.h"

namespace velmora {

// Plays back input that a test has scripted. The test writes the key, axis and button states and
// queues results, while the code under test calls the interfaces. A read takes the next queued
// result, or Ok when there is none, and copies the state out just for Ok. The call counters also
// rise for calls that fail, and the input system hands out the same device objects that the test
// holds.
class FakeKeyboard : public IKeyboardDevice {
 public:
  uint8_t Keys[kKeyCount] = {};
  InputResult AcquireResult = InputResult::Ok;
  // Results of the next reads, in order; Ok when empty. A read that fails writes nothing.
  std::deque<InputResult> ReadResults;
  int32_t Reads = 0;
  int32_t Acquires = 0;

  // The key stays down over any number of reads until Release.
  void Press(uint8_t code) { Keys[code] = 0x80; }
  void Release(uint8_t code) { Keys[code] = 0; }
  void ReleaseAll() { std::memset(Keys, 0, sizeof Keys); }

  InputResult Acquire() override {
    ++Acquires;
    return AcquireResult;
  }
  InputResult Read(uint8_t state[kKeyCount]) override {
    ++Reads;
    InputResult r = InputResult::Ok;
    if (!ReadResults.empty()) {
      r = ReadResults.front();
      ReadResults.pop_front();
    }
    if (r == InputResult::Ok) std::memcpy(state, Keys, kKeyCount);
    return r;
  }
};

class FakeJoystick : public IJoystickDevice {
 public:
  JoystickState State;
  // The answer of NeedsPoll; Read does not check whether Poll was called.
  bool Polled = false;
  InputResult AcquireResult = InputResult::Ok;
  std::deque<InputResult> PollResults;
  std::deque<InputResult> ReadResults;
  int32_t Polls = 0;
  int32_t Reads = 0;
  int32_t Acquires = 0;

  // `button` must be below kJoystickButtons.
  void Press(uint32_t button) { State.Buttons[button] = 0x80; }
  void Release(uint32_t button) { State.Buttons[button] = 0; }

  bool NeedsPoll() const override { return Polled; }
  InputResult Acquire() override {
    ++Acquires;
    return AcquireResult;
  }
  InputResult Poll() override {
    ++Polls;
    if (PollResults.empty()) return InputResult::Ok;
    InputResult r = PollResults.front();
    PollResults.pop_front();
    return r;
  }
  InputResult Read(JoystickState* out) override {
    ++Reads;
    InputResult r = InputResult::Ok;
    if (!ReadResults.empty()) {
      r = ReadResults.front();
      ReadResults.pop_front();
    }
    // On a failed read `*out` keeps what the caller had in it.
    if (r == InputResult::Ok) *out = State;
    return r;
  }
};

class FakeInputSystem : public IInputSystem {
 public:
  int32_t OpenResult = 0;
  std::shared_ptr<FakeKeyboard> Keyboard = std::make_shared<FakeKeyboard>();  // null: cannot open
  std::shared_ptr<FakeJoystick> Joystick;                                     // null: none attached

  int32_t Open() override { return OpenResult; }
  // Repeated calls return the same keyboard, so keys set before or after this call both reach the
  // caller.
  std::shared_ptr<IKeyboardDevice> CreateKeyboard() override { return Keyboard; }
  std::shared_ptr<IJoystickDevice> CreateFirstJoystick() override { return Joystick; }
};

}  // namespace velmora
