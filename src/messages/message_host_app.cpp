// The message display's services over the application object.
#include <algorithm>
#include <memory>

#include "app/app_core.h"
#include "app/input_manager.h"
#include "graphics/fades_screen.h"
#include "lookahead/rewinds.h"
#include "saves/save_slots.h"
#include "screens/confirm.h"
#include "story/history.h"
#include "screens/backlog_screen.h"
#include "screens/message_box.h"
#include "screens/save_load_screen.h"
#include "screens/system_bar.h"
#include "screens/system_menu.h"
#include "messages/message_host.h"
#include "messages/message_install.h"
#include "sound/sound_manager.h"
#include "sound/voices.h"

namespace velmora {
namespace {

void EnsureAppBindings();

class AppMessageHost final : public IMessageHost {
 public:
  // Asked by every wait on the main thread, so the application bindings are made here at the
  // latest.
  bool IsRightClicked() override {
    EnsureAppBindings();
    return TheApp && TheApp->Input && TheApp->Input->Mouse.IsRightClicked();
  }
  bool IsMiddleClicked() override { return TheApp && TheApp->Input && TheApp->Input->Mouse.IsMiddleClicked(); }
  bool Cursor(int32_t* x, int32_t* y) override {
    if (!TheApp || !TheApp->Input) return false;
    *x = TheApp->Input->Mouse.X;
    *y = TheApp->Input->Mouse.Y;
    return true;
  }
  uint32_t FrameCounter() override {
    EnsureAppBindings();
    return AppFrameCounter;
  }
  // Also read by the backlog's measure on the look-ahead thread: binds nothing.
  CTextManager* Text() override { return TheApp ? TheApp->TextManager : nullptr; }
  void PlayVoices(uint8_t count, const uint16_t* voices) override {
    if (Sound() && count) PlayVoiceList(*Sound(), count, voices);
  }
  bool IsVoicePlaying() override { return Sound() && Sound()->IsVoicePlaying(-1); }
  void StopVoices() override {
    if (Sound()) Sound()->StopVoices();
  }
  void StopChannel(int32_t channel) override {
    if (Sound()) Sound()->Stop(channel);
  }
  void FadeScreen(int32_t from, int32_t to, int32_t frames) override { velmora::FadeScreen(from, to, frames); }
  int32_t RunBacklog() override { return RunBacklogScreen(TheHistory); }
  int32_t RunSystemMenu() override { return velmora::RunSystemMenu(); }
  // The hot key of the message, choice and full-screen waits.
  void BackToLastChoice() override { velmora::BackToLastChoice(); }
  // The quick ring, the save and load screen and the automatic save (0: done; a quick load is
  // done only when a save was loaded).
  int32_t QuickSave() override { return velmora::QuickSave(); }
  int32_t QuickLoad() override { return velmora::QuickLoad() == 1 ? 0 : 1; }
  int32_t OpenSaveLoadScreen(int32_t load) override { return velmora::OpenSaveLoadScreen(load); }
  int32_t AutoSave() override { return velmora::AutoSave(); }

 private:
  static CSoundManager* Sound() { return TheApp ? TheApp->SoundManager : nullptr; }
};

// The in-window box, made on first use.
std::shared_ptr<CGameMessageBox> GameBox() {
  static std::shared_ptr<CGameMessageBox> box =
      std::make_shared<CGameMessageBox>(CreateAppModalBoxDriver(), CreateSdlMessageBoxProvider());
  return box;
}

class AppConfirmHost final : public IConfirmHost {
 public:
  bool CursorShown() override { return !TheApp || TheApp->Window.CursorShown; }
  void ShowCursor() override {
    if (TheApp) TheApp->Window.ShowCursor();
  }
  int32_t ShowMessageBox(const std::u16string& caption, const std::u16string& text, uint32_t type) override {
    EnsureAppBindings();
    // The box owned by the main window, drawn in it (the plain box before it exists).
    return GameBox()->Show(caption, text, type, TheApp && TheApp->Window.Exists() ? TheApp->Window.Hwnd : nullptr);
  }
};

// Until the application's close path asks its own question, this hook asks the quit question
// before the application sees the close request; a "no" swallows the request.
class CloseQuestionHook final : public IWinMsgHook {
 public:
  bool enabled = true;
  intptr_t OnMessage(const WindowMessage& m) override {
    if (!enabled || m.Kind != MsgKind::Close || !TheApp || TheApp->Closing || asking_) return asking_ ? 1 : 0;
    asking_ = true;
    const bool quit = ConfirmAction(kConfirmQuit);
    asking_ = false;
    return quit ? 0 : 1;
  }

 private:
  bool asking_ = false;
};

AppMessageHost g_message_host;
AppConfirmHost g_confirm_host;
CloseQuestionHook g_close_hook;
CAppCore* g_bound_app = nullptr;

// Once per application object, on the main thread: the in-window box becomes its message-box
// provider and the close question hook goes in front of its window's hooks.
void EnsureAppBindings() {
  if (!TheApp || g_bound_app == TheApp || !TheApp->Window.Exists()) return;
  g_bound_app = TheApp;
  TheApp->Environment().MessageBoxes = GameBox();
  auto& hooks = TheApp->Window.Hooks;
  hooks.erase(std::remove(hooks.begin(), hooks.end(), &g_close_hook), hooks.end());
  hooks.insert(hooks.begin(), &g_close_hook);
}

bool MouseCursor(int32_t* x, int32_t* y) { return g_message_host.Cursor(x, y); }

}  // namespace

void InstallAppMessageServices() {
  SetMessageHost(&g_message_host);
  SetConfirmHost(&g_confirm_host);
  SetSystemBarCursor(MouseCursor);
  EnsureAppBindings();
}

void SetCloseQuestionAdapter(bool on) { g_close_hook.enabled = on; }

void RemoveAppMessageServices() {
  SetMessageHost(nullptr);
  SetConfirmHost(nullptr);
  SetSystemBarCursor(nullptr);
}

}  // namespace velmora
