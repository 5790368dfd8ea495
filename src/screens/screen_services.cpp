// The screens' services: the binding, the null service, the adapter over the application and the
// helpers the screens share.
#include "screens/screen_services.h"

#include <algorithm>

#include "app/app_core.h"
#include "app/engine_waits.h"
#include "app/input_manager.h"
#include "app/mouse.h"
#include "graphics/fades_screen.h"
#include "graphics/visual_slots.h"
#include "savedata/config.h"
#include "savedata/system_data.h"
#include "lookahead/rewinds.h"
#include "screens/cg_gallery.h"
#include "screens/option_screen.h"
#include "screens/save_load_screen.h"
#include "screens/scene_replay.h"
#include "screens/screen_host.h"
#include "script/script_host.h"
#include "sound/sound_manager.h"
#include "sound/voices.h"

namespace velmora {
namespace {

// Carries the screens' sound, picture, window and movie calls to the application and holds the
// input, sound and quit helpers they share. ScreenServices returns the bound service, or a null
// one that does nothing and answers false or null. The adapter looks up the sound manager and the
// mouse through TheApp at each call, so it can be installed before they exist. A jump back hands
// its picture over through a pointer that is set only while the jump runs.
class NullScreenServices final : public IScreenServices {
 public:
  void PlaySound(int32_t, int32_t, int32_t, int32_t) override {}
  void StopChannel(int32_t) override {}
  void PlayVoices(uint8_t, const uint16_t*) override {}
  bool IsVoicePlaying() override { return false; }
  void StopVoices() override {}
  void PlaySystemVoice(int32_t) override {}
  void LoadPicture(int32_t, int32_t) override {}
  void ReleaseSlot(int32_t) override {}
  bool IsLeftDown() override { return false; }
  void SetDoubleClicks(bool) override {}
  bool DoubleClicked() override { return false; }
  bool WindowPosition(int32_t*, int32_t*) override { return false; }
  bool WindowExists() override { return false; }
  void CloseApplication() override {}
  Config* AppConfig() override { return nullptr; }
  void FadeScreen(int32_t, int32_t, int32_t) override {}
  void PlayMovie(uint16_t) override {}
  void WaitClickOrTimeout() override {}
};

class AppScreenServices final : public IScreenServices {
 public:
  void PlaySound(int32_t channel, int32_t number, int32_t percent, int32_t loops) override {
    if (Sound()) Sound()->Play(channel, number, percent, loops);
  }
  void StopChannel(int32_t channel) override {
    if (Sound()) Sound()->Stop(channel);
  }
  void PlayVoices(uint8_t count, const uint16_t* voices) override {
    if (Sound() && count) PlayVoiceList(*Sound(), count, voices);
  }
  bool IsVoicePlaying() override { return Sound() && Sound()->IsVoicePlaying(-1); }
  void StopVoices() override {
    if (Sound()) Sound()->StopVoices();
  }
  void PlaySystemVoice(int32_t kind) override {
    if (Sound()) velmora::PlaySystemVoice(*Sound(), kind, -1);
  }
  void LoadPicture(int32_t slot, int32_t number) override { vis_read(slot, number); }
  void ReleaseSlot(int32_t slot) override {
    // LoadPicture puts the picture into the pending twin, so both are emptied: slot 6 and slot 38.
    // Releasing the slot alone could leave a picture waiting in the twin.
    if (CVisualSlots* s = CVisualSlots::Current()) {
      s->Release(slot);
      s->Release(slot + kVisualPendingOffset);
    }
  }
  bool IsLeftDown() override { return Mouse() && Mouse()->LeftDown != 0; }
  void SetDoubleClicks(bool on) override {
    if (!Mouse()) return;
    Mouse()->DoubleClickEnabled = on ? 1 : 0;
    // Cleared when switching on as well as off, so a double click from before the switch is not
    // reported afterwards.
    Mouse()->DoubleClicked = 0;
  }
  // Reading takes the flag: a second call for the same double click returns false, so a caller
  // that needs the answer twice must keep it.
  bool DoubleClicked() override {
    if (!Mouse() || !Mouse()->DoubleClicked) return false;
    // The mouse raises the flag once per double click; the screen takes it.
    Mouse()->DoubleClicked = 0;
    return true;
  }
  bool WindowPosition(int32_t* left, int32_t* top) override {
    ScreenRect r;
    // This first read only tests for success; left and top are not written when it fails.
    if (!TheApp || !TheApp->Window.GetWindowRect(&r)) return false;
    TheApp->Window.GetWindowRect(left, top);
    return true;
  }
  bool WindowExists() override { return TheApp && TheApp->Window.Exists(); }
  void CloseApplication() override {
    if (TheApp) TheApp->Close();
  }
  Config* AppConfig() override { return TheApp ? TheApp->Config : nullptr; }
  // The velmora:: prefix is needed: inside the class the plain name finds this member, which would
  // call itself without end.
  void FadeScreen(int32_t from, int32_t to, int32_t frames) override { velmora::FadeScreen(from, to, frames); }
  void PlayMovie(uint16_t number) override { velmora::PlayMovie(number); }
  void WaitClickOrTimeout() override { velmora::WaitClickOrTimeout(); }

 private:
  static CSoundManager* Sound() { return TheApp ? TheApp->SoundManager : nullptr; }
  static CMouse* Mouse() { return TheApp && TheApp->Input ? &TheApp->Input->Mouse : nullptr; }
};

NullScreenServices g_null_services;
IScreenServices* g_services = nullptr;
const PartsTableArray* g_rewind_leaves = nullptr;

}  // namespace

void SetScreenServices(IScreenServices* services) { g_services = services; }
IScreenServices& ScreenServices() { return g_services ? *g_services : g_null_services; }

void InstallAppScreenServices() {
  static AppScreenServices services;
  SetScreenServices(&services);
}

// The table is built on the first call and lives until the program ends, so the reference may be
// kept. The lambda fits BackToLastChoice to the entry's type.
const ScreenDestinations& ProgramScreenDestinations() {
  static const ScreenDestinations destinations{RunSaveLoadScreen, RunOptionScreen, RunCgGallery,
                                               RunSceneReplay,    JumpBackFromScreen, [] { BackToLastChoice(); }};
  return destinations;
}

bool ReplayModeOn() { return SceneReplayArmed(); }

void JumpBackFromScreen(int32_t record, const PartsTableArray* shown) {
  // Set before the jump because the picture is taken while the jump runs. The reset afterwards
  // drops it if nobody took it, so a later rewind cannot meet an old pointer; `shown` need only
  // live until this call returns.
  g_rewind_leaves = shown;
  JumpBackToRecord(record);
  g_rewind_leaves = nullptr;
}

const PartsTableArray* TakeRewindLeavesPicture() {
  const PartsTableArray* shown = g_rewind_leaves;
  g_rewind_leaves = nullptr;
  return shown;
}

void PlayScreenSe(int32_t number) {
  if (SystemData.SeOn) ScreenServices().PlaySound(kScreenSeChannel, number, SystemData.SeVolume, 1);
}

void SpeakMenuVoice(int32_t kind) {
  // Character 6 could speak through PlaySystemVoice, so it is this test that keeps it silent for
  // menu choices.
  if (CheckedSystemVoiceCharacter(SystemData) >= 6) return;
  ScreenServices().PlaySystemVoice(kind);
}

// Movement comes from the screen host, buttons and wheel from the interpreter's host; a wheel turn
// counts in either direction.
bool MouseActive() {
  IScriptHost& in = ScriptHost();
  return ScreenHost().MouseMoved() || in.IsAnyButtonDown() || in.Wheel() != 0;
}

// `keyboard` is the caller's own mode and must be kept between passes. Each mode looks only for
// input that ends it, so one call switches at most once. With `cursor_follows` false the cursor's
// visibility is left alone.
bool UpdateScreenInputMode(bool& keyboard, bool cursor_follows) {
  IScreenHost& host = ScreenHost();
  if (keyboard) {
    if (!MouseActive()) return true;
    // The pass goes on as a mouse pass: a click that comes with the pointer's move acts where it
    // lands, whatever the keys had lit.
    keyboard = false;
    if (cursor_follows && !host.CursorShown()) host.SetCursorShown(true);
    return true;
  }
  if (ScriptHost().IsPressed(ActionAny)) {
    keyboard = true;
    if (cursor_follows && host.CursorShown()) host.SetCursorShown(false);
  }
  return true;
}

void QuitFromScreen() {
  IScreenServices& s = ScreenServices();
  int32_t left = 0, top = 0;
  // A failed read gives (0, 0), and that is stored too, replacing the earlier position.
  if (!s.WindowPosition(&left, &top)) left = top = 0;
  if (Config* c = s.AppConfig()) {
    // A left edge of -8 is stored as 0. The position is stored before the close is requested.
    c->WindowX = std::max(left, 0);
    c->WindowY = std::max(top, 0);
  }
  if (s.WindowExists()) s.CloseApplication();
}

}  // namespace velmora
