// Input devices and action bindings.
#include "app/input_manager.h"

#include <cstring>

#include "base/log.h"
#include "platform/key_codes.h"

namespace velmora {

// Turns device state into answers about game actions. On each Poll the keyboard and the controller
// flip to their other 256-byte buffer and read into it, so the buffer left behind holds the
// previous frame; a code is pressed when bit 7 is set now and was clear before. The manager's
// queries walk the binding table and ask each matching binding's device. ConsumeEdges works on the
// state the last Poll left, so it belongs after Poll and lasts until the next one.
void CInputBase::ZeroCurrent() { std::memset(Buffers[Current], 0, sizeof Buffers[Current]); }

void CInputBase::ConsumePresses() {
  // The previous buffer is the one the next Update reads into, so the next frame's edges are
  // untouched.
  uint8_t* previous = Buffers[Current ^ 1];
  // Bit 7 is only ever added: a code at 0x80 now and 0 before ends as 0x80 in both buffers, so
  // IsPressed turns false while IsDown stays true. A code that is up now adds nothing, which keeps
  // its release edge.
  for (size_t code = 0; code < sizeof Buffers[Current]; ++code) previous[code] |= Buffers[Current][code] & 0x80;
}

CInputKeyboard::CInputKeyboard(IInputSystem* system) {
  if (!system) return;
  Device = system->CreateKeyboard();
  if (!Device) {
    Log(u"DirectInput >> CreateDeviceで失敗");
    return;
  }
  Device->Acquire();
}

int32_t CInputKeyboard::Update() {
  if (!Device) return 1;
  // Flipped before the read, whatever its outcome. If the read fails and the buffer is zeroed, a
  // key held last frame reads as released once, and a second failure in a row gives no further
  // edge.
  Current ^= 1;
  InputResult r = Device->Read(Cur());
  if (r == InputResult::InputLost || r == InputResult::NotAcquired) {
    // Acquired again once, then read once: a device that keeps reporting the loss after a
    // successful acquire reads as all keys up for this frame instead of looping.
    if (Device->Acquire() != InputResult::Ok) {
      ZeroCurrent();
      return 2;
    }
    r = Device->Read(Cur());
  }
  if (r != InputResult::Ok) {
    ZeroCurrent();
    return 2;
  }
  HideEnterWithAlt();
  return 0;
}

bool CInputKeyboard::PressEnterWithAlt(uint32_t code) {
  // Marking the key here hides it from the next Update on, even if the device state never shows
  // Alt down.
  if (code == kKeyReturn) alt_enter_.HeldBack[0] = 1;
  if (code == kKeyNumPadEnter) alt_enter_.HeldBack[1] = 1;
  const bool starts = !alt_enter_.Switched;
  alt_enter_.Switched = 1;
  return starts;
}

void CInputKeyboard::ReleaseEnter() { alt_enter_.Switched = 0; }

// Runs after each good read. With Alt and Return down, held becomes 1 and Return is cleared; if
// Alt is let go first, held stays 1 and Return still reads up. Only a read with Return up resets
// held, so the next press counts again.
void CInputKeyboard::HideEnterWithAlt() {
  uint8_t* b = Cur();
  const bool alt = ((b[kKeyLeftAlt] | b[kKeyRightAlt]) & 0x80) != 0;
  const uint8_t keys[2] = {kKeyReturn, kKeyNumPadEnter};
  for (int i = 0; i < 2; ++i) {
    uint8_t& held = alt_enter_.HeldBack[i];
    if ((b[keys[i]] & 0x80) == 0) held = 0;
    else if (alt) held = 1;
    if (held) b[keys[i]] = 0;
  }
}

CInputJoystick::CInputJoystick(IInputSystem* system) {
  if (!system) return;
  Device = system->CreateFirstJoystick();
  if (!Device) {
    Log(u"DirectInput >> joystickデバイス作成に失敗");
    return;
  }
  NeedsPoll = Device->NeedsPoll() ? 1 : 0;
  Device->Acquire();
}

int32_t CInputJoystick::Update() {
  if (!Device) return 1;
  Current ^= 1;
  bool reacquired = false;  // one acquire per frame, never a loop
  for (;;) {
    if (NeedsPoll) {
      InputResult p = Device->Poll();
      if (p == InputResult::InputLost) {
        if (!reacquired && Device->Acquire() == InputResult::Ok) {
          reacquired = true;
          // Starts over from the poll, because the reacquired device has to be polled again before
          // its state is read.
          continue;
        }
        ZeroCurrent();
        return 2;
      }
      if (p == InputResult::NoEffect) {
        // The device has no use for polling, so this frame goes straight on to Read and later
        // frames skip Poll.
        NeedsPoll = 0;
      } else if (p != InputResult::Ok) {
        ZeroCurrent();
        return 2;
      }
    }
    InputResult r = Device->Read(&State);
    if (r == InputResult::InputLost || r == InputResult::NotAcquired) {
      if (!reacquired && Device->Acquire() == InputResult::Ok) {
        reacquired = true;
        continue;
      }
      ZeroCurrent();
      return 3;
    }
    if (r != InputResult::Ok) {
      ZeroCurrent();
      return 2;
    }
    uint8_t* b = Cur();
    std::memset(b, 0, 256);
    // The stick becomes four pseudo-keys with a dead zone: X at -500 or 500 still counts as
    // centred, -501 sets JoyLeft and 501 sets JoyRight.
    b[JoyLeft] = State.X < -500 ? 0x80 : 0;
    b[JoyRight] = State.X > 500 ? 0x80 : 0;
    b[JoyUp] = State.Y < -500 ? 0x80 : 0;
    b[JoyDown] = State.Y > 500 ? 0x80 : 0;
    // Button bytes are copied as they come, index i to code 4 + i, so the binding on code 6 reads
    // Buttons[2]. The queries look only at bit 7.
    for (uint32_t i = 0; i < kJoystickButtons; ++i) b[JoyButton1 + i] = State.Buttons[i];
    return 0;
  }
}

CInputManager::CInputManager(CWindow* window, IInputSystem* system)
    : Keyboard(system), Joystick(system), Mouse(window) {
  SetDefaultBindings();
}

void CInputManager::SetDefaultBindings() {
  CInputBase* k = &Keyboard;
  CInputBase* j = &Joystick;
  // One code may serve several actions: Escape reports both ActionCancel and ActionSystemMenu, and
  // controller code 6 both ActionSkipHold and ActionSystemMenu. The device pointers refer to this
  // manager's own members, so a copied table would still point here.
  Bindings = {
      {ActionUp, k, kKeyUp},           {ActionUp, k, kKeyNumPad8},        {ActionUp, j, JoyUp},
      {ActionDown, k, kKeyDown},       {ActionDown, k, kKeyNumPad2},      {ActionDown, j, JoyDown},
      {ActionLeft, k, kKeyLeft},       {ActionLeft, k, kKeyNumPad4},      {ActionLeft, j, JoyLeft},
      {ActionRight, k, kKeyRight},     {ActionRight, k, kKeyNumPad6},     {ActionRight, j, JoyRight},
      {ActionDecide, k, kKeyReturn},   {ActionDecide, k, kKeyNumPadEnter}, {ActionDecide, j, 4},
      {ActionCancel, k, kKeyEscape},   {ActionCancel, k, kKeyNumPad0},    {ActionCancel, j, 5},
      {ActionPageUp, k, kKeyPageUp},   {ActionPageUp, j, 10},
      {ActionPageDown, k, kKeyPageDown}, {ActionPageDown, j, 11},
      {ActionHome, k, kKeyHome},
      {ActionEnd, k, kKeyEnd},
      {ActionSkipHold, k, kKeyLeftControl}, {ActionSkipHold, k, kKeyRightControl}, {ActionSkipHold, j, 6},
      {ActionSkip, k, kKeyF6},         {ActionSkip, k, kKeySubtract},     {ActionSkip, j, 7},
      {ActionAuto, k, kKeyF5},         {ActionAuto, k, kKeyMultiply},     {ActionAuto, j, 8},
      {ActionBacklog, k, kKeyBackspace},
      {ActionSystemMenu, k, kKeyEscape}, {ActionSystemMenu, k, kKeyNumPad0}, {ActionSystemMenu, j, 6},
      {ActionHideWindow, k, kKeySpace}, {ActionHideWindow, k, kKeyDecimal}, {ActionHideWindow, j, 9},
      {ActionQuickLoad, k, kKeyF1},
      {ActionQuickSave, k, kKeyF2},
      {ActionPrevChoice, k, kKeyF3},
      {ActionNextChoice, k, kKeyF4},
      {ActionTitle, k, kKeyF7},
      {ActionLoad, k, kKeyF8},
      {ActionSave, k, kKeyF9},
      {ActionReplayVoice, k, kKeyF10},
  };
}

int32_t CInputManager::Poll() {
  int32_t keyboard = Keyboard.Update();
  // The mouse and the controller are read also when the keyboard could not be (as while the
  // window is in the background), so their this-frame and previous-frame states stay in step.
  Mouse.Update();
  Joystick.Update();
  // Only the keyboard decides the result; a missing or failing controller is not reported.
  return keyboard == 0 ? 0 : 1;
}

void CInputManager::ConsumeEdges() {
  Keyboard.ConsumePresses();
  Joystick.ConsumePresses();
  Mouse.ConsumeClicks();
}

// ActionNone matches every binding, so it asks whether any bound code is down. Keys without a
// binding and the mouse buttons go unnoticed.
bool CInputManager::IsDown(InputAction action) const {
  for (const InputBinding& b : Bindings)
    if ((b.Action == action || action == ActionNone) && b.Device->IsDown(b.Code)) return true;
  return false;
}

// Each binding is judged alone: with Up held, pressing the keypad's 8 reports ActionUp as pressed
// again.
bool CInputManager::IsPressed(InputAction action) const {
  for (const InputBinding& b : Bindings)
    if ((b.Action == action || action == ActionNone) && b.Device->IsPressed(b.Code)) return true;
  return false;
}

// Judged per binding too, so letting go of one key reports a release even while another key keeps
// the action down.
bool CInputManager::IsReleased(InputAction action) const {
  if (action == ActionNone) return false;
  for (const InputBinding& b : Bindings)
    if (b.Action == action && b.Device->IsReleased(b.Code)) return true;
  return false;
}

}  // namespace velmora
