// The application object: start-up checks and devices, the owned objects, the frame step, the
// window's first message hook (activation, repaint, close request, Alt+Enter, F10, F12, display
// changes), the switch between window and full screen, and the shutdown.
#pragma once
#include <cstdint>
#include <string>

#include "app/app_parts.h"
#include "app/msg_hook.h"
#include "app/window.h"

namespace velmora {

class CInputManager;
class CFrameTimer;
struct Config;

// The window title, also the name by which a second start finds the first.
extern const char16_t* const WindowTitle;
// Frames stepped since start-up.
extern uint32_t AppFrameCounter;

// The start-up failure texts.
extern const char16_t* const kStartupErrorCaption;      // "エラー"
extern const char16_t* const kStartupTextOs;            // code 1
extern const char16_t* const kStartupTextCdRom;         // code 2
extern const char16_t* const kStartupTextDepth;         // code 3
extern const char16_t* const kStartupTextDirect3D;      // code 6
extern const char16_t* const kStartupTextDirectSound;   // code 7
extern const char16_t* const kStartupTextDirectInput;   // code 8
extern const char16_t* const kStartupTextTextureSize;   // code 9
extern const char16_t* const kStartupTextFormats;       // code 10
extern const char16_t* const kDisplayModeCaption;       // "画面モード"
extern const char16_t* const kDisplayModeText;

class CAppCore final : public IWinMsgHook {
 public:
  // Captures the working directory as the start-up folder every relative path resolves against.
  explicit CAppCore(AppEnvironment env);
  // Closes a window that still exists through the close path (no question asked).
  ~CAppCore();
  CAppCore(const CAppCore&) = delete;
  CAppCore& operator=(const CAppCore&) = delete;

  // 0 normal end, 1 failed start-up.
  int32_t Run();
  // 0, or the code of the first failed step: 1 system version, 2 started from a CD or DVD,
  // 3 desktop depth, 4 window, 6 drawing device, 7 sound declined, 8 input or no memory,
  // 9 texture size, 10 texture formats.
  int32_t Initialize();
  // Writes config.dat, deletes the owned objects in their creation order, releases the devices
  // once each, waits for the background save writers, and restores the screen saver and the
  // display mode. Safe to call more than once.
  void Finalize();
  // The menus' quit (they have asked already): closes the window without asking.
  void Close();

  // One frame; false when the program is ending (and on every call after that).
  bool Update();
  // false when the window has been destroyed or the quit message arrived.
  bool PumpMessages();

  intptr_t OnMessage(const WindowMessage& message) override;
  void ToWindowed();
  void ToFullscreen();

  // A message box owned by the main window (none before it exists). Returns the button.
  int32_t ShowMessageBox(const std::u16string& caption, const std::u16string& text, uint32_t type);

  CWindow Window;
  uint8_t Closing = 0;
  uint8_t Destroyed = 0;
  uint8_t ScreenSaverWasOn = 0;
  uint8_t Windowed = 1;
  uint8_t ModeSwitching = 0;
  uint8_t BadDisplayDepth = 0;
  // A close question is open: a further close request is ignored until it is answered.
  uint8_t CloseConfirming = 0;
  CSoundManager* SoundManager = nullptr;
  CInputManager* Input = nullptr;
  velmora::Config* Config = nullptr;
  CVisualSlots* VisualSlots = nullptr;
  CTextManager* TextManager = nullptr;
  CMovie* Movie = nullptr;
  CFrameTimer* FrameTimer = nullptr;

  AppEnvironment& Environment() { return env_; }
  IAppParts& Parts() { return *parts_; }

 private:
  // Alt+Enter: the keyboard holds the key back and tells whether this press switches the mode.
  void OnAltEnter(const WindowMessage& message);
  intptr_t OnCloseRequest();
  // The quit is decided: the window position kept, the window destroyed (the run then ends).
  void AcceptClose();
  void OnDisplayChange(const WindowMessage& message);
  void DeleteOwnedObjects();
  int32_t StartupBox(int32_t code, const char16_t* text, uint32_t type, bool owned);
  // The steps of Initialize; each answers 0 or the code Initialize returns.
  int32_t CheckSystem();
  void TurnScreenSaverOff();
  int32_t CreateHiddenWindow();
  int32_t InitializeDevices();
  int32_t CheckDeviceCapabilities();
  int32_t CreateOwnedObjects();
  void PlaceAndShowWindow();
  bool MoviePlaying();

  AppEnvironment env_;
  std::shared_ptr<IAppParts> parts_;
  bool direct3d_made_ = false;
  bool direct_sound_made_ = false;
  bool direct_input_made_ = false;
};

// The application object of the run; null before and after it.
extern CAppCore* TheApp;

// The frame step through TheApp (false without one).
bool UpdateFrame();
// A message box owned by TheApp's window (or none); without TheApp, SDL's box without owner.
int32_t ShowMessageBox(const std::u16string& caption, const std::u16string& text, uint32_t type);

}  // namespace velmora
