// Keyboard and game controller: a small interface over the desktop's input devices, with a real
// implementation over SDL2 (input_sdl.cpp) and doubles for tests (input_fake.h).
//
// Both devices are foreground devices: while the game window does not have the focus they
// report the input lost, and acquiring them fails, so the game reads every key up.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/key_codes.h"

namespace velmora {

enum class InputResult : int32_t {
  Ok = 0,
  InputLost = 1,    // the device was taken away (focus lost, unplugged); acquire again
  NotAcquired = 2,  // the device has not been acquired
  NoEffect = 3,     // polling was not needed after all
  Failed = 4,       // anything else
};

class IKeyboardDevice {
 public:
  virtual ~IKeyboardDevice() = default;
  // Ok, or Failed while the game window is not in front.
  virtual InputResult Acquire() = 0;
  // Fills 256 bytes indexed by scan code (key_codes.h), bit 7 set for a key that is down or was
  // pressed since the previous read (a tap between two reads is not lost).
  virtual InputResult Read(uint8_t state[kKeyCount]) = 0;
};

constexpr uint32_t kJoystickButtons = 12;
constexpr int32_t kJoystickAxisMin = -1000;
constexpr int32_t kJoystickAxisMax = 1000;

struct JoystickState {
  int32_t X = 0;  // -1000 (left) .. 1000 (right)
  int32_t Y = 0;  // -1000 (up) .. 1000 (down)
  uint8_t Buttons[kJoystickButtons] = {};  // bit 7: down, or pressed since the previous read
};

class IJoystickDevice {
 public:
  virtual ~IJoystickDevice() = default;
  // The device must be polled before each read.
  virtual bool NeedsPoll() const = 0;
  virtual InputResult Acquire() = 0;
  // Ok, InputLost, NoEffect (no polling needed) or Failed.
  virtual InputResult Poll() = 0;
  // Ok, InputLost, NotAcquired or Failed.
  virtual InputResult Read(JoystickState* out) = 0;
};

class IInputSystem {
 public:
  virtual ~IInputSystem() = default;
  // 0 ready, 1 the input service cannot start.
  virtual int32_t Open() = 0;
  // Null when the keyboard cannot be opened.
  virtual std::shared_ptr<IKeyboardDevice> CreateKeyboard() = 0;
  // The first attached game controller; null when none is attached or it cannot be opened.
  virtual std::shared_ptr<IJoystickDevice> CreateFirstJoystick() = 0;
};

// The real devices over SDL2: the keyboard state of SDL's video events, the first joystick.
std::shared_ptr<IInputSystem> CreateSdlInputSystem();

// SDL's joystick axis value (-32768..32767) scaled to -1000..1000.
int32_t ScaleJoystickAxis(int32_t sdl_value);

}  // namespace velmora
