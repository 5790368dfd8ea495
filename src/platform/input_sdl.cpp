// Keyboard and first joystick over SDL2. Key and button presses are also latched from the event
// stream, so a key that goes down and up between two reads still reads down once.
#include <SDL.h>

#include <cstring>

#include "platform/input.h"
#include "platform/sdl_scancodes.h"

namespace velmora {

// Turns SDL's keyboard and joystick state into the bytes and axis range of the input interfaces.
// Open has to start the SDL subsystems before the input system will create a device. Each device
// registers an event watch that latches presses, and its Read merges the latch with SDL's current
// state and then clears it. Losing the focus, or the joystick being unplugged, drops both the
// latch and the acquisition, so Acquire must succeed again before reads do.
int32_t ScaleJoystickAxis(int32_t v) {
  // The division truncates toward zero: 16384 gives 500, and -32768 gives -1000 without needing
  // the limits below.
  int32_t scaled = v * 1000 / 32767;
  if (scaled < kJoystickAxisMin) scaled = kJoystickAxisMin;
  if (scaled > kJoystickAxisMax) scaled = kJoystickAxisMax;
  return scaled;
}

namespace {

// Foreground devices read only while the game window has the keyboard focus. Drivers without a
// window manager hand out no focus, so there the devices always count as in front.
bool InForeground() {
  const char* driver = SDL_GetCurrentVideoDriver();
  // No driver means that SDL's video is not running, so no window can be in front.
  if (!driver) return false;
  if (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) return true;
  return SDL_GetKeyboardFocus() != nullptr;
}

class SdlKeyboard final : public IKeyboardDevice {
 public:
  // SDL keeps the raw `this`, so the destructor must remove the watch with the same function and
  // pointer.
  SdlKeyboard() { SDL_AddEventWatch(&SdlKeyboard::Watch, this); }
  ~SdlKeyboard() override { SDL_DelEventWatch(&SdlKeyboard::Watch, this); }

  InputResult Acquire() override {
    if (!InForeground()) return InputResult::Failed;
    acquired_ = true;
    return InputResult::Ok;
  }

  InputResult Read(uint8_t state[kKeyCount]) override {
    if (!InForeground()) {
      acquired_ = false;
      // Presses latched before the loss are dropped, so they do not show up once the keyboard is
      // acquired again.
      std::memset(latch_, 0, sizeof latch_);
      return InputResult::InputLost;
    }
    if (!acquired_) return InputResult::NotAcquired;
    int count = 0;
    // SDL updates this array while events are pumped and Read does not pump, so the program's
    // event loop has to keep running.
    const Uint8* keys = SDL_GetKeyboardState(&count);
    std::memset(state, 0, kKeyCount);
    for (int sc = 0; sc < count; ++sc) {
      if (!keys[sc]) continue;
      uint8_t code = ScanCodeFromSdl(sc);
      // Code 0 means that the key has no counterpart in key_codes.h.
      if (code) state[code] = 0x80;
    }
    for (uint32_t i = 0; i < kKeyCount; ++i)
      if (latch_[i]) state[i] = 0x80;
    std::memset(latch_, 0, sizeof latch_);
    return InputResult::Ok;
  }

 private:
  static int Watch(void* self, SDL_Event* e) {
    // Auto-repeat events are not new presses; a held key already reads down from SDL's array.
    if (e->type == SDL_KEYDOWN && !e->key.repeat) {
      uint8_t code = ScanCodeFromSdl(e->key.keysym.scancode);
      if (code) static_cast<SdlKeyboard*>(self)->latch_[code] = 1;
    }
    // SDL ignores what an event watch returns.
    return 0;
  }

  bool acquired_ = false;
  uint8_t latch_[kKeyCount] = {};
};

class SdlJoystick final : public IJoystickDevice {
 public:
  // Takes over the open joystick. Button events carry its instance id, which is how Watch tells it
  // from other controllers.
  explicit SdlJoystick(SDL_Joystick* joystick) : joystick_(joystick), id_(SDL_JoystickInstanceID(joystick)) {
    SDL_AddEventWatch(&SdlJoystick::Watch, this);
  }
  ~SdlJoystick() override {
    SDL_DelEventWatch(&SdlJoystick::Watch, this);
    SDL_JoystickClose(joystick_);
  }

  bool NeedsPoll() const override { return false; }

  InputResult Acquire() override {
    if (!InForeground() || !SDL_JoystickGetAttached(joystick_)) return InputResult::Failed;
    acquired_ = true;
    return InputResult::Ok;
  }

  InputResult Poll() override { return InputResult::NoEffect; }

  InputResult Read(JoystickState* out) override {
    if (!InForeground() || !SDL_JoystickGetAttached(joystick_)) {
      acquired_ = false;
      std::memset(latch_, 0, sizeof latch_);
      return InputResult::InputLost;
    }
    if (!acquired_) return InputResult::NotAcquired;
    // Refreshes the joystick state here, which is why Poll has nothing to do.
    SDL_JoystickUpdate();
    *out = JoystickState{};
    // An axis that the device lacks stays at 0, the centre.
    if (SDL_JoystickNumAxes(joystick_) > 0) out->X = ScaleJoystickAxis(SDL_JoystickGetAxis(joystick_, 0));
    if (SDL_JoystickNumAxes(joystick_) > 1) out->Y = ScaleJoystickAxis(SDL_JoystickGetAxis(joystick_, 1));
    int buttons = SDL_JoystickNumButtons(joystick_);
    for (uint32_t b = 0; b < kJoystickButtons; ++b) {
      // Buttons beyond the device's own count read as up.
      bool down = static_cast<int>(b) < buttons && SDL_JoystickGetButton(joystick_, static_cast<int>(b));
      out->Buttons[b] = (down || latch_[b]) ? 0x80 : 0;
    }
    std::memset(latch_, 0, sizeof latch_);
    return InputResult::Ok;
  }

 private:
  static int Watch(void* p, SDL_Event* e) {
    auto* self = static_cast<SdlJoystick*>(p);
    if (e->type == SDL_JOYBUTTONDOWN && e->jbutton.which == self->id_ && e->jbutton.button < kJoystickButtons)
      self->latch_[e->jbutton.button] = 1;
    return 0;
  }

  SDL_Joystick* joystick_;
  SDL_JoystickID id_;
  bool acquired_ = false;
  uint8_t latch_[kJoystickButtons] = {};
};

class SdlInputSystem final : public IInputSystem {
 public:
  // SDL counts its subsystem starts, so just those that succeeded in Open are given back.
  ~SdlInputSystem() override {
    if (joystick_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    if (events_) SDL_QuitSubSystem(SDL_INIT_EVENTS);
  }

  int32_t Open() override {
    // A repeated call succeeds without starting the subsystems again, which keeps the counts even
    // with the destructor.
    if (events_) return 0;
    // Must be set before SDL starts; otherwise SDL turns interrupt and terminate signals into quit
    // events.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) return 1;
    events_ = true;
    // Without the joystick subsystem the game simply has no controller.
    joystick_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    return 0;
  }

  std::shared_ptr<IKeyboardDevice> CreateKeyboard() override {
    if (!events_) return nullptr;
    return std::make_shared<SdlKeyboard>();
  }

  std::shared_ptr<IJoystickDevice> CreateFirstJoystick() override {
    if (!joystick_) return nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      // A controller that does not open is passed over for the next one.
      if (SDL_Joystick* j = SDL_JoystickOpen(i)) return std::make_shared<SdlJoystick>(j);
    }
    return nullptr;
  }

 private:
  bool events_ = false;
  bool joystick_ = false;
};

}  // namespace

std::shared_ptr<IInputSystem> CreateSdlInputSystem() { return std::make_shared<SdlInputSystem>(); }

}  // namespace velmora
