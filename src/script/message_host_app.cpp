// The message display's services over the application object.
#include <memory>

#include "app/app_core.h"
#include "app/input_manager.h"
#include "graphics/fades_screen.h"
#include "screens/confirm.h"
#include "screens/message_box.h"
#include "screens/system_bar.h"
#include "script/message_host.h"
#include "script/message_install.h"
#include "sound/sound_manager.h"
#include "sound/voices.h"

namespace velmora {
namespace {

// Connects the message display, the confirmation box and the button bar to the application object.
// The two adapters hold no state of their own and look up TheApp at each call, so they can be
// bound before its parts exist. While the input or sound manager is absent, the mouse and voice
// queries answer false and the sound commands do nothing.
class AppMessageHost final : public IMessageHost {
 public:
  bool IsRightClicked() override { return TheApp && TheApp->Input && TheApp->Input->Mouse.IsRightClicked(); }
  bool IsMiddleClicked() override { return TheApp && TheApp->Input && TheApp->Input->Mouse.IsMiddleClicked(); }
  bool Cursor(int32_t* x, int32_t* y) override {
    // On false neither coordinate is written, so the caller must test the result before using
    // them.
    if (!TheApp || !TheApp->Input) return false;
    *x = TheApp->Input->Mouse.X;
    *y = TheApp->Input->Mouse.Y;
    return true;
  }
  uint32_t FrameCounter() override { return AppFrameCounter; }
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

 private:
  static CSoundManager* Sound() { return TheApp ? TheApp->SoundManager : nullptr; }
};

class AppConfirmHost final : public IConfirmHost {
 public:
  // With no application the cursor counts as shown.
  bool CursorShown() override { return !TheApp || TheApp->Window.CursorShown; }
  void ShowCursor() override {
    if (TheApp) TheApp->Window.ShowCursor();
  }
  int32_t ShowMessageBox(const std::u16string& caption, const std::u16string& text, uint32_t type) override {
    return velmora::ShowMessageBox(caption, text, type);
  }
};

// The hosts are handed out by address, so they are given static storage to outlive the bindings.
AppMessageHost g_message_host;
AppConfirmHost g_confirm_host;

// The button bar takes a plain function, not a host object, hence this forwarder with the same
// result rule.
bool MouseCursor(int32_t* x, int32_t* y) { return g_message_host.Cursor(x, y); }

}  // namespace

void InstallAppMessageServices() {
  SetMessageHost(&g_message_host);
  SetConfirmHost(&g_confirm_host);
  SetSystemBarCursor(MouseCursor);
  // This provider is stored in the application itself, so it needs TheApp; the three bindings
  // above do not.
  if (TheApp)
    TheApp->Environment().MessageBoxes =
        std::make_shared<CGameMessageBox>(CreateAppModalBoxDriver(), CreateSdlMessageBoxProvider());
}

void RemoveAppMessageServices() {
  SetMessageHost(nullptr);
  SetConfirmHost(nullptr);
  SetSystemBarCursor(nullptr);
}

}  // namespace velmora
