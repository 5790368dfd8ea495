// The application object.
#include "app/app_core.h"

#include <unistd.h>

#include <algorithm>
#include <new>

#include "app/direct_input.h"
#include "app/frame_timer.h"
#include "app/ime_window.h"
#include "app/input_manager.h"
#include "base/log.h"
#include "app/timer.h"
#include "base/ustring.h"
#include "files/async_file.h"
#include "files/paths.h"
#include "platform/key_codes.h"
#include "savedata/config.h"
#include "savedata/system_data.h"

namespace velmora {

const char16_t* const WindowTitle = u"Velmora";
uint32_t AppFrameCounter = 0;
CAppCore* TheApp = nullptr;

const char16_t* const kStartupErrorCaption = u"エラー";
const char16_t* const kStartupTextOs = u"Windows 2000/XP/Vista 以外のＯＳには対応していません。";
const char16_t* const kStartupTextCdRom = u"CD-ROMドライブからの起動はできません。";
const char16_t* const kStartupTextDepth =
    u"現在の画面モードでは本ソフトを起動できません。16Bit(HIGH COLOR)か、32Bit(TRUE COLOR)に設定してください。";
const char16_t* const kStartupTextDirect3D =
    u"Direct3Dの初期化に失敗しました。\nドライバがDirectX9に対応していない可能性があります";
const char16_t* const kStartupTextDirectSound =
    u"DirectSoundの初期化に失敗しました。\n現在の環境ではサウンドは再生されません\nこのまま続けますか？";
const char16_t* const kStartupTextDirectInput = u"DirectInputの初期化に失敗しました。";
const char16_t* const kStartupTextTextureSize =
    u"現在のビデオカードでは、本ソフトを起動できません。\n1024*1024サイズのテクスチャが作成できるビデオカードが必要です";
const char16_t* const kStartupTextFormats = u"使用できるテクスチャフォーマットが見つかりませんでした";
const char16_t* const kDisplayModeCaption = u"画面モード";
const char16_t* const kDisplayModeText =
    u"画面が対応していないモードへ切り替えられました。16Bit(HIGH COLOR)か、32Bit(TRUE COLOR)に変更してください。";

namespace {

constexpr int32_t kOsCodeSupported = 9;
constexpr uint32_t kFrameStyle = kStyleCaption | kStyleSysMenu | kStyleMinimizeBox;

bool IsEnterKey(uint32_t code) { return code == kKeyReturn || code == kKeyNumPadEnter; }

bool Intersects(const ScreenRect& a, const ScreenRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// Every background save writer has finished (a thread that runs is joined).
void WaitForSaveWriters() {
  for (CAsyncFile& writer : SaveWriterPool) writer.Join();
}

}  // namespace

CAppCore::CAppCore(AppEnvironment env) : Window(env.Windows), env_(std::move(env)) {
  parts_ = env_.Parts ? env_.Parts : std::make_shared<IAppParts>();
  InitBaseDirectory();
}

CAppCore::~CAppCore() {
  if (Window.Exists()) {
    Closing = 1;
    Window.PostMessage({MsgKind::Close});
    while (PumpMessages()) {
    }
  }
  Window.RemoveHook(this);
  // Without a Finalize (a run cut short) the objects and the input service still go.
  DeleteOwnedObjects();
  if (direct_input_made_) CDirectInput::GetInstance()->Release();
  // The input method object recorded this run's window: forget it with the window.
  CIMEWindow::GetInstance()->Reset();
  if (TheApp == this) TheApp = nullptr;
}

int32_t CAppCore::StartupBox(int32_t code, const char16_t* text, uint32_t type, bool owned) {
  (void)code;
  int32_t answer = kBoxResultNone;
  void* owner = owned ? Window.Hwnd : nullptr;
  if (env_.MessageBoxes) answer = env_.MessageBoxes->Show(kStartupErrorCaption, text, type, owner);
  if (answer == kBoxResultNone) Log(u"CAppCore::Initialize >> %s", text);
  return answer;
}

int32_t CAppCore::ShowMessageBox(const std::u16string& caption, const std::u16string& text, uint32_t type) {
  int32_t answer = kBoxResultNone;
  if (env_.MessageBoxes) answer = env_.MessageBoxes->Show(caption, text, type, Window.Hwnd);
  // A box that cannot be shown (no display) still leaves its text in the log.
  if (answer == kBoxResultNone) Log(u"ShowMessageBox >> %s: %s", caption, text);
  return answer;
}

int32_t ShowMessageBox(const std::u16string& caption, const std::u16string& text, uint32_t type) {
  if (TheApp) return TheApp->ShowMessageBox(caption, text, type);
  int32_t answer = CreateSdlMessageBoxProvider()->Show(caption, text, type, nullptr);
  if (answer == kBoxResultNone) Log(u"ShowMessageBox >> %s: %s", caption, text);
  return answer;
}

bool CAppCore::MoviePlaying() { return parts_->MoviePlaying(); }

int32_t CAppCore::Initialize() {
  if (const int32_t r = CheckSystem()) return r;
  TurnScreenSaverOff();
  if (const int32_t r = CreateHiddenWindow()) return r;
  if (const int32_t r = InitializeDevices()) return r;
  if (const int32_t r = CheckDeviceCapabilities()) return r;
  if (const int32_t r = CreateOwnedObjects()) return r;
  PlaceAndShowWindow();
  return 0;
}

// The system's version, the start-up folder (never on a CD or DVD) and the desktop depth (more
// than 8 bits and not 24; no display reports 0).
int32_t CAppCore::CheckSystem() {
  const int32_t os = env_.OsCode ? env_.OsCode() : kOsCodeSupported;
  if (os < 5) {
    StartupBox(1, kStartupTextOs, kBoxOk | kBoxIconError, false);
    return 1;
  }
  if (env_.OnOpticalDisc && env_.OnOpticalDisc(GetBaseDirectory())) {
    StartupBox(2, kStartupTextCdRom, kBoxOk | kBoxIconError, false);
    return 2;
  }
  const uint32_t depth = Window.System().DesktopBitsPerPixel();
  if (depth <= 8 || depth == 24) {
    StartupBox(3, kStartupTextDepth, kBoxOk | kBoxIconError, false);
    return 3;
  }
  return 0;
}

// The screen saver stays off while the program runs.
void CAppCore::TurnScreenSaverOff() {
  if (env_.ScreenSaver && env_.ScreenSaver->IsEnabled()) {
    env_.ScreenSaver->SetEnabled(false);
    ScreenSaverWasOn = 1;
  } else {
    ScreenSaverWasOn = 0;
  }
}

// The first hook, before the window exists, so it alone sees the creation messages; then the
// window, hidden.
int32_t CAppCore::CreateHiddenWindow() {
  Window.RemoveHook(this);
  Window.AddHook(this);
  WindowCreateParam param;
  param.ClassName = u"QAV_WINDOW";
  param.Title = WindowTitle;
  param.Icon = u"IDI_GAME";
  param.Width = kLogicalWidth;
  param.Height = kLogicalHeight;
  return Window.Create(param) != 0 ? 4 : 0;
}

// The drawing device, the sound device (the player may go on without sound) and the input
// service.
int32_t CAppCore::InitializeDevices() {
  IAppDevices* devices = env_.Devices.get();
  if (devices) {
    direct3d_made_ = true;
    if (devices->InitializeDirect3D(Window.Hwnd) != 0) {
      StartupBox(6, kStartupTextDirect3D, kBoxOk, true);
      return 6;
    }
    direct_sound_made_ = true;
    if (devices->InitializeDirectSound(Window.Hwnd) != 0 &&
        StartupBox(7, kStartupTextDirectSound, kBoxOkCancel, true) == kBoxResultCancel)
      return 7;
  }
  direct_input_made_ = true;
  if (CDirectInput::GetInstance()->Initialize(env_.Input) != 0) {
    StartupBox(8, kStartupTextDirectInput, kBoxOk, true);
    return 8;
  }
  return 0;
}

// Textures of 1024 x 1024, one usable texture format and one usable surface format.
int32_t CAppCore::CheckDeviceCapabilities() {
  IAppDevices* devices = env_.Devices.get();
  if (!devices) return 0;
  if (devices->MaxTextureWidth() < 1024 || devices->MaxTextureHeight() < 1024) {
    StartupBox(9, kStartupTextTextureSize, kBoxOk, true);
    return 9;
  }
  int32_t textures = 0, surfaces = 0;
  for (int32_t format : kStartupFormats) {
    if (devices->IsFormatSupported(format, false)) ++textures;
    if (devices->IsFormatSupported(format, true)) ++surfaces;
  }
  if (textures == 0 || surfaces == 0) {
    StartupBox(10, kStartupTextFormats, kBoxOk, true);
    return 10;
  }
  return 0;
}

// The owned objects, in order; running out of memory undoes them all. Then the text engine and
// an empty parts table.
int32_t CAppCore::CreateOwnedObjects() {
  try {
    SoundManager = parts_->CreateSoundManager();
    Input = new CInputManager(&Window, CDirectInput::GetInstance()->System());
    Config = new velmora::Config();
    VisualSlots = parts_->CreateVisualSlots();
    TextManager = parts_->CreateTextManager();
    Movie = parts_->CreateMovie();
    FrameTimer = new CFrameTimer();
    FrameTimer->Init();
  } catch (const std::bad_alloc&) {
    Log(u"CAppCore::Initialize >> メモリが確保できません");
    DeleteOwnedObjects();
    return 8;
  }
  parts_->InitializeText(TextManager);
  parts_->ClearPartsTable();
  return 0;
}

// The program folder first (the save folder derives from it), then config.dat; a missing or
// short file leaves the zeroed record: windowed at 0, 0. The window goes where the player left
// it and shows, in full screen when it was.
void CAppCore::PlaceAndShowWindow() {
  const std::u16string program = env_.ProgramPath ? env_.ProgramPath() : std::u16string();
  const size_t cut = program.find_last_of(u"/\\");
  if (cut != std::u16string::npos) SetProgramFolder(program.substr(0, cut));
  ReadDirectorySettings();
  Config::Load(*Config, GetConfigPath(GetSaveDir()));
  int32_t x = Config->WindowX, y = Config->WindowY;
  ScreenRect rect;
  const std::vector<ScreenRect> screens = Window.System().Screens();
  if (Window.GetWindowRect(&rect) && !screens.empty()) {
    const ScreenRect placed{x, y, x + (rect.Right - rect.Left), y + (rect.Bottom - rect.Top)};
    const bool visible =
        std::any_of(screens.begin(), screens.end(), [&](const ScreenRect& s) { return Intersects(placed, s); });
    // A position that lies off every screen (a screen since removed) comes back to the first.
    if (!visible) {
      Log(u"CAppCore::Initialize >> window position %d, %d is off screen", x, y);
      x = screens.front().Left;
      y = screens.front().Top;
    }
  }
  Window.Move(x, y);
  Window.Show();
  if (Config->Fullscreen) ToFullscreen();
}

void CAppCore::DeleteOwnedObjects() {
  if (SoundManager) parts_->DeleteSoundManager(SoundManager);
  SoundManager = nullptr;
  delete Input;  // takes the mouse off the hook list
  Input = nullptr;
  delete Config;
  Config = nullptr;
  if (VisualSlots) parts_->DeleteVisualSlots(VisualSlots);
  VisualSlots = nullptr;
  if (TextManager) parts_->DeleteTextManager(TextManager);
  TextManager = nullptr;
  if (Movie) parts_->DeleteMovie(Movie);
  Movie = nullptr;
  delete FrameTimer;
  FrameTimer = nullptr;
}

void CAppCore::Finalize() {
  if (Config) Config::Save(*Config, GetConfigPath(GetSaveDir()));
  DeleteOwnedObjects();
  // Each device once, then forgotten, so a second Finalize or the destructor releases nothing.
  if (direct_input_made_) CDirectInput::GetInstance()->Release();
  direct_input_made_ = false;
  if (env_.Devices) {
    if (direct_sound_made_) env_.Devices->ReleaseDirectSound();
    if (direct3d_made_) env_.Devices->ReleaseDirect3D();
  }
  direct_sound_made_ = direct3d_made_ = false;
  // Saves handed to the background writers are finished before the process ends.
  WaitForSaveWriters();
  if (ScreenSaverWasOn) {
    if (env_.ScreenSaver) env_.ScreenSaver->SetEnabled(true);
    ScreenSaverWasOn = 0;
  }
  if (!Windowed) {
    Window.System().SetFullscreen(false);
    Windowed = 1;
  }
}

int32_t CAppCore::Run() {
  if (Initialize() != 0) {
    Finalize();
    Log(u"CAppCore::Run >> 初期化に失敗しました");
    return 1;
  }
  if (env_.ChangeWorkingDirectory) {
    std::string folder = Utf16ToUtf8(GetProgramFolder());
    if (!folder.empty() && chdir(folder.c_str()) != 0) Log(u"CAppCore::Run >> cannot enter %s", folder);
  }
  ReadDirectorySettings();
  parts_->RunMainLoop();
  Finalize();
  return 0;
}

void CAppCore::Close() {
  if (!Window.Exists()) return;
  Closing = 1;
  Window.PostMessage({MsgKind::Close});
  while (PumpMessages()) {
  }
}

bool CAppCore::PumpMessages() {
  if (Destroyed) return false;
  IWindowSystem& windows = Window.System();
  for (;;) {
    WindowMessage m;
    while (windows.PeekMessage(&m)) {
      if (m.Kind == MsgKind::Quit) return false;
      Window.WindowProc(m);
    }
    if (Destroyed) return false;
    // Minimised, or in the background with the run-in-background option off: nothing moves
    // until a message comes.
    if (!Window.Minimized && (Window.Active || SystemData.RunInBackground)) return true;
    windows.WaitMessage();
  }
}

bool CAppCore::Update() {
  if (!PumpMessages()) return false;
  if (!Window.Minimized && !Destroyed) {
    if (Input) Input->Poll();
    if (!MoviePlaying()) parts_->RenderFrame();
  }
  ++AppFrameCounter;
  parts_->ScriptFrameTick();
  if (SoundManager) parts_->SoundUpdate(SoundManager);
  if (!Window.CursorShown && Input) {
    const CMouse& mouse = Input->Mouse;
    if (mouse.Moved || mouse.LeftDown || mouse.RightDown || mouse.MiddleDown || mouse.Wheel) Window.ShowCursor();
  }
  if (FrameTimer) FrameTimer->Wait();
  return true;
}

bool UpdateFrame() { return TheApp ? TheApp->Update() : false; }

intptr_t CAppCore::OnMessage(const WindowMessage& m) {
  switch (m.Kind) {
    case MsgKind::Create:
      CIMEWindow::GetInstance()->SetWindow(&Window.System());
      CIMEWindow::GetInstance()->DisableIME();
      return 0;
    case MsgKind::Destroy:
      Destroyed = 1;
      CIMEWindow::GetInstance()->EnableIME();
      Window.PostMessage({MsgKind::Quit});
      return 0;
    case MsgKind::Size:
      if (m.Param == kSizeRestored && !SystemData.SoundInBackground && SoundManager) parts_->RestoreVolumes(SoundManager);
      return 0;
    case MsgKind::Paint:
      if (!MoviePlaying() && !BadDisplayDepth && !ModeSwitching) {
        if (env_.Devices) env_.Devices->RestoreDevice();
        parts_->RedrawFrame();
      }
      return 0;
    case MsgKind::Close:
      return OnCloseRequest();
    case MsgKind::Terminate:
      // A termination signal: the quit is already decided, so neither the farewell voice nor the
      // question; the files are written as after a confirmed quit.
      if (Window.Exists() && !Closing) AcceptClose();
      return 0;
    case MsgKind::ActivateApp:
      if (!m.Param) {
        // Minimised from full screen: back to the window first (Minimized is still the value
        // before this message; the window's own hook runs later).
        if (Window.Minimized) ToWindowed();
        if (!SystemData.SoundInBackground && SoundManager) parts_->SilenceForInactive(SoundManager);
      } else {
        ScreenRect r;
        bool on_screen = Window.GetWindowRect(&r) && r.Right >= 0 && r.Bottom >= 0;
        if (on_screen && !SystemData.SoundInBackground && SoundManager) parts_->RestoreVolumes(SoundManager);
      }
      return 0;
    case MsgKind::DisplayChange:
      OnDisplayChange(m);
      return 0;
    case MsgKind::KeyDown:
      if (m.Param == kKeyF12) Window.PostMessage({MsgKind::Close});
      return 0;
    case MsgKind::SysKeyDown:
      if (IsEnterKey(m.Param)) {
        OnAltEnter(m);
        return 0;
      }
      if (m.Param == kKeyF10) return 1;  // F10 does not open the window menu
      return 0;
    case MsgKind::SysKeyUp:
    case MsgKind::KeyUp:
      // Enter released with or without Alt still held: either ends the press.
      if (IsEnterKey(m.Param) && Input) Input->Keyboard.ReleaseEnter();
      return 0;
    default:
      return 0;
  }
}

void CAppCore::OnAltEnter(const WindowMessage& m) {
  // The keyboard holds the press also while a switch is under way. Without an input manager
  // (not yet made, or deleted at the end) the message's own auto-repeat mark keeps a held
  // Alt+Enter to one switch.
  const bool starts = Input ? Input->Keyboard.PressEnterWithAlt(m.Param) : !m.Repeat;
  if (!starts || ModeSwitching) return;
  if (Windowed) ToFullscreen();
  else ToWindowed();
}

intptr_t CAppCore::OnCloseRequest() {
  if (Closing) {
    Window.Destroy();
    return 0;
  }
  // The question is already open (its own frame loop delivered this request): ignored.
  if (CloseConfirming) return 1;
  CloseConfirming = 1;
  parts_->PlayFarewellVoice();
  bool quit = parts_->ConfirmQuit();
  CloseConfirming = 0;
  if (!quit) return 1;
  if (!Window.Exists()) return 0;
  AcceptClose();
  return 0;
}

void CAppCore::AcceptClose() {
  Closing = 1;
  if (Config) {
    // The position is kept only from the window: full screen keeps the windowed position, so
    // the next switch back to a window returns to where the player left it.
    if (Windowed) {
      int32_t left = 0, top = 0;
      Window.GetWindowRect(&left, &top);
      Config->WindowX = std::max(left, 0);
      Config->WindowY = std::max(top, 0);
    }
    Config->Fullscreen = Windowed ? 0 : 1;
  }
  Window.Destroy();
}

void CAppCore::OnDisplayChange(const WindowMessage& m) {
  if (ModeSwitching) return;
  if (!Windowed) {
    ToWindowed();
    return;
  }
  if (env_.Devices) env_.Devices->GetDesktopMode();
  uint32_t depth = m.Param;
  if (depth > 8 && depth != 24) {
    if (env_.Devices) env_.Devices->RestoreDevice();
    Window.Restore();
    BadDisplayDepth = 0;
  } else {
    BadDisplayDepth = 1;
    Window.Minimize();
    ShowMessageBox(kDisplayModeCaption, kDisplayModeText, kBoxOk | kBoxIconError);
  }
  ScreenRect r;
  if (!Window.GetWindowRect(&r)) return;
  ScreenRect screen = Window.System().PrimaryScreen();
  int32_t x = ((screen.Right - screen.Left) + (r.Left - r.Right)) / 2;
  int32_t y = ((screen.Bottom - screen.Top) + (r.Top - r.Bottom)) / 2;
  Window.Move(std::max(x, 0), std::max(y, 0));
  Window.Show();
}

void CAppCore::ToWindowed() {
  if (Windowed) return;
  ModeSwitching = 1;
  Window.Show();
  if (Window.System().SetFullscreen(false) != 0) {
    ModeSwitching = 0;
    return;
  }
  CTimer::Sleep(200);
  if (env_.Devices && env_.Devices->RestoreDevice() != 0) env_.Devices->SetDeviceLost();
  Window.ModifyStyle(kStylePopup | kFrameStyle, kFrameStyle);
  Window.SetExStyle(Window.ExStyle & ~kExStyleTopmost);
  Window.SetClientSize(kLogicalWidth, kLogicalHeight);
  int32_t x = Config ? std::max(Config->WindowX, 0) : 0;
  int32_t y = Config ? std::max(Config->WindowY, 0) : 0;
  Window.Move(x, y);
  Window.Show();
  if (!MoviePlaying()) parts_->RenderFrame();
  Windowed = 1;
  if (Config) Config->Fullscreen = 0;
  ModeSwitching = 0;
}

void CAppCore::ToFullscreen() {
  if (!Windowed) return;
  ModeSwitching = 1;
  int32_t left = 0, top = 0;
  Window.GetWindowRect(&left, &top);
  if (Config) {
    Config->WindowX = left;
    Config->WindowY = top;
  }
  Window.Show();
  if (env_.Devices && (env_.Devices->GetDesktopMode() != 0 || env_.Devices->FindDisplayMode() != 0)) {
    ModeSwitching = 0;
    return;
  }
  if (Window.System().SetFullscreen(true) != 0) {
    ModeSwitching = 0;
    return;
  }
  CTimer::Sleep(200);
  if (env_.Devices && env_.Devices->RestoreDevice() != 0) env_.Devices->SetDeviceLost();
  Window.ModifyStyle(kFrameStyle, kStylePopup);
  Window.SetExStyle(Window.ExStyle | kExStyleTopmost);
  Window.SetClientSize(kLogicalWidth, kLogicalHeight);
  Window.Move(0, 0);
  Window.Show();
  if (!MoviePlaying()) parts_->RenderFrame();
  Windowed = 0;
  if (Config) Config->Fullscreen = 1;
  ModeSwitching = 0;
}

void RegisterMsgHook(IWinMsgHook* hook) {
  if (TheApp) TheApp->Window.AddHook(hook);
}

void UnregisterMsgHook(IWinMsgHook* hook) {
  if (TheApp) TheApp->Window.RemoveHook(hook);
}

}  // namespace velmora
