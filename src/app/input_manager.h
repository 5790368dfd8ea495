// Input actions and their bindings: game code asks whether an action is down, was just pressed
// or was just released, and the input manager answers from the keyboard and the first game
// controller (both read once a frame) through the table of bindings.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "app/mouse.h"
#include "platform/input.h"

namespace velmora {

class CWindow;

enum InputAction : uint8_t {
  ActionNone = 0,  // in a query: any binding (down and pressed only)
  ActionUp = 1,
  ActionDown = 2,
  ActionLeft = 3,
  ActionRight = 4,
  ActionPageUp = 5,
  ActionPageDown = 6,
  ActionHome = 7,
  ActionEnd = 8,
  ActionDecide = 9,
  ActionCancel = 10,
  ActionHideWindow = 11,
  ActionReplayVoice = 12,
  ActionPrevChoice = 13,
  ActionBacklog = 14,
  ActionAuto = 15,
  ActionSkip = 16,
  ActionNextChoice = 17,
  ActionQuickSave = 18,
  ActionQuickLoad = 19,
  ActionSave = 20,
  ActionLoad = 21,
  ActionSystemMenu = 22,
  ActionSkipHold = 23,
  ActionTitle = 24,
};

// Pseudo-key codes of the controller's state buffer.
enum JoystickCode : uint8_t {
  JoyLeft = 0,   // X below -500
  JoyRight = 1,  // X above 500
  JoyUp = 2,     // Y below -500
  JoyDown = 3,   // Y above 500
  JoyButton1 = 4,  // 4..15: buttons 1..12
};

// A device with this frame's and the previous frame's state (bit 7 of a byte: that code is down).
class CInputBase {
 public:
  virtual ~CInputBase() = default;
  // Reads the device into the current buffer; 0 read, else a failure (the buffer is then zero).
  virtual int32_t Update() = 0;
  virtual bool IsDown(uint8_t code) const { return (Buffers[Current][code] & 0x80) != 0; }
  virtual bool IsPressed(uint8_t code) const {
    return (Buffers[Current][code] & 0x80) && !(Buffers[Current ^ 1][code] & 0x80);
  }
  virtual bool IsReleased(uint8_t code) const {
    return !(Buffers[Current][code] & 0x80) && (Buffers[Current ^ 1][code] & 0x80);
  }
  // The codes pressed in this frame read as held from the previous one (down, not pressed), until
  // the next Update; releases are kept.
  void ConsumePresses();

  uint8_t Buffers[2][256] = {};
  uint32_t Current = 0;  // the other buffer is the previous frame's

 protected:
  uint8_t* Cur() { return Buffers[Current]; }
  void ZeroCurrent();
};

class CInputKeyboard : public CInputBase {
 public:
  // Without an input system there is no keyboard (every key reads up).
  explicit CInputKeyboard(IInputSystem* system);
  // 0 read; 1 no device; 2 the device could not be read (normal while the window is in the
  // background: the keys then read up).
  int32_t Update() override;
  std::shared_ptr<IKeyboardDevice> Device;
  // The window's Alt+Enter message (Return or the keypad's Enter, Alt held): the key is held back,
  // and the answer is true when this press starts a screen-mode switch. One switch per press:
  // auto-repeat, or the other Enter pressed meanwhile, starts none until an Enter's release
  // message ends the press.
  bool PressEnterWithAlt(uint32_t code);
  // The window's release message of Return or the keypad's Enter, with or without Alt still held.
  void ReleaseEnter();

 private:
  // Alt+Enter as the keyboard holds it. An Enter met with Alt, by the window's message or by the
  // key state (the keyboard's own Alt state may not show an Alt that came with the key's
  // message), reads as up until the key state shows it let go, so the switch is never also a
  // Decide. The switch made for the press ends only with a release message: a key read with Alt
  // before its message comes does not keep that message from switching.
  struct AltEnterLatch {
    uint8_t HeldBack[2] = {};  // Return, the keypad's Enter
    uint8_t Switched = 0;
  };
  AltEnterLatch alt_enter_;
  void HideEnterWithAlt();
};

class CInputJoystick : public CInputBase {
 public:
  explicit CInputJoystick(IInputSystem* system);
  // 0 read; 1 no device; 2 polling or reading failed; 3 the device could not be acquired.
  int32_t Update() override;
  std::shared_ptr<IJoystickDevice> Device;
  JoystickState State;
  uint8_t NeedsPoll = 0;
};

struct InputBinding {
  int32_t Action;
  CInputBase* Device;
  uint8_t Code;
};

class CInputManager {
 public:
  // The mouse hooks into `window`'s messages; the devices come from `system` (none without).
  CInputManager(CWindow* window, IInputSystem* system);
  ~CInputManager() = default;
  CInputManager(const CInputManager&) = delete;
  CInputManager& operator=(const CInputManager&) = delete;

  // Once a frame: the keyboard, the mouse and the controller. 0, or 1 when the keyboard could not
  // be read (the mouse and the controller are read all the same).
  int32_t Poll();
  bool IsDown(InputAction action) const;
  bool IsPressed(InputAction action) const;
  // Action 0 finds nothing.
  bool IsReleased(InputAction action) const;
  // This frame's edges used up until the next Poll: no action reads pressed, no mouse button
  // clicked and the wheel still; keys and buttons held stay down. A wait for the player calls it
  // (through the script host) when a click or key press reads on.
  void ConsumeEdges();

  CInputKeyboard Keyboard;
  CInputJoystick Joystick;
  CMouse Mouse;
  std::vector<InputBinding> Bindings;

  // The 48 default bindings, in their order.
  void SetDefaultBindings();
};

}  // namespace velmora
