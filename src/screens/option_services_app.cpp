// The option screen's services over the application object: its display mode, the sound
// manager, the font dialog and the event-movie background.
#include "app/app_core.h"
#include "screens/font_dialog.h"
#include "screens/option_screen.h"
#include "script/vm_state.h"
#include "sound/sound_manager.h"
#include "stage/stage_movie.h"

namespace velmora {
namespace {

class AppOptionServices final : public IOptionServices {
 public:
  void ToFullscreen() override {
    if (TheApp) TheApp->ToFullscreen();
  }
  void ToWindowed() override {
    if (TheApp) TheApp->ToWindowed();
  }
  bool ApplyMusicVolume() override {
    CSoundManager* m = Sound();
    return m && m->SetBgmVolume(m->BasePercent(0)) == 0;
  }
  void PlayVoice(int32_t slot, int32_t number) override {
    if (CSoundManager* m = Sound()) m->PlayVoice(slot, number, true);
  }
  int32_t ChooseFontFace(int32_t current) override {
    CFontDialog dialog(FontDialogDriver());
    return dialog.DoModal(current);
  }
  void RebuildBackground() override {
    RebuildBackgroundFromState(VmState.VisualImageNumbers[4], VmState.VisualColorFilters[4]);
  }

 private:
  static CSoundManager* Sound() { return TheApp ? TheApp->SoundManager : nullptr; }
};

}  // namespace

void InstallAppOptionServices() {
  static AppOptionServices services;
  SetOptionServices(&services);
}

}  // namespace velmora
