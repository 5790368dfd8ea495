// The parts of the program above the application frame, as this executable has them.
#include <new>

#include "app/app_core.h"
#include "base/ustring.h"
#include "main/program.h"
#include "savedata/system_data.h"

#include "sound/sound_manager.h"
#include "sound/voices.h"
#include "app/direct_sound.h"
#include "graphics/visual_slots.h"
#include "graphics/fades_screen.h"
#include "graphics/parts_table.h"
#include "graphics/renderer_frame.h"
#include "text/text_manager.h"
#include "text/glyph_atlas_visual.h"
#include "script/main_loop.h"
#include "script/vm_state.h"
#include "screens/confirm.h"
#include "messages/message_display.h"
#include "messages/message_install.h"
#include "screens/system_bar.h"
#include "app/engine_waits.h"
#include "script/sound_commands.h"

namespace velmora {
namespace {


void LoadRunPictures() {
  vis_read(9, 30001);
  vis_read(16, 30100);
  if (CVisualSlots* slots = CVisualSlots::Current()) slots->Commit(16);
}

void FadeInFromBlack() { FadeScreenIn(30); }

void ClearPartRange(int32_t first, int32_t last) {
  for (int32_t i = first; i <= last; ++i) ClearPart(i);
}

bool PartInUse(int32_t index) {
  const PartRecord* p = GetPart(index);
  return p && p->used;
}

void TitleReturnStage() {
  ClearPartsTable();
  if (TheApp && TheApp->SoundManager) {
    CSound& sound = TheApp->SoundManager->Sound;
    for (int32_t ch = kVoiceChannelFirst; ch < kVoiceChannelFirst + kVoiceSlots; ++ch) sound.Stop(ch);
    sound.Stop(kSeAChannel);
    sound.Stop(kSeBChannel);
    sound.Stop(kBgmChannel);
  }
}

void TitleReturnSlots() {
  if (CVisualSlots* slots = CVisualSlots::Current()) {
    for (int32_t n : {1, 2, 3, 4, 5, 6, 7, 8, 13, 17}) {
      slots->Release(n);
      slots->Release(n + kVisualPendingOffset);
    }
  }
  ClearPartRange(1672, 1687);
}

bool AnyVoicePlaying() { return TheApp && TheApp->SoundManager && TheApp->SoundManager->IsVoicePlaying(-1); }

class ProgramParts final : public IAppParts {
 public:
  CSoundManager* CreateSoundManager() override {
    // The sound code's boxes (an overlong stream, a failed Ogg Vorbis set-up) belong to the window.
    SetSoundMessageHandler([](std::u16string_view text, std::u16string_view caption) {
      ShowMessageBox(std::u16string(caption), std::u16string(text), kBoxOk);
    });
    std::shared_ptr<IAudioDevice> device;
    device = CDirectSound::GetInstance()->GetDevice();
    // The sound manager reads the player's settings, the scene volumes and the window's
    // activation where it uses them.
    auto* manager = new CSoundManager(
        device, std::make_shared<ScriptSoundEnvironment>([] { return TheApp && TheApp->Window.Active != 0; }));
    // A missing or broken voice list is logged by the loader; the game then plays voices on
    // no character's channel rules but still runs.
    manager->Voices.Load();
    return manager;
  }
  void DeleteSoundManager(CSoundManager* m) override { delete m; }
  void SoundUpdate(CSoundManager* m) override { m->Update(); }
  void SilenceForInactive(CSoundManager* m) override { m->SilenceForInactive(); }
  void RestoreVolumes(CSoundManager* m) override { m->RestoreVolumes(); }
  // The farewell voice of the chosen menu character (0-5; 6 has none, 7 is none), on the first
  // free voice channel at the voice volume even while voices are switched off.
  void PlayFarewellVoice() override {
    if (!TheApp || !TheApp->SoundManager) return;
    uint8_t c = CheckedSystemVoiceCharacter(SystemData);
    if (c > 5) return;
    TheApp->SoundManager->StopVoices();
    TheApp->SoundManager->PlayVoice(-1, SystemVoice(9, c), true);
  }
  // The quit question (kind 9), when the player has it switched on.
  bool ConfirmQuit() override { return ConfirmAction(9); }
  CVisualSlots* CreateVisualSlots() override {
    auto* slots = new CVisualSlots();
    CVisualSlots::SetCurrent(slots);
    return slots;
  }
  void DeleteVisualSlots(CVisualSlots* s) override {
    if (CVisualSlots::Current() == s) CVisualSlots::SetCurrent(nullptr);
    delete s;
  }
  CTextManager* CreateTextManager() override {
    return new CTextManager(nullptr, VisualGlyphAtlasFactory());
  }
  void DeleteTextManager(CTextManager* t) override { delete t; }
  void InitializeText(CTextManager* t) override {
    if (!t) return;
    t->Initialize();
    if (t->TextStyle() != 2) t->SetTextStyle(2);
  }
  void ClearPartsTable() override { velmora::ClearPartsTable(); }
  void RenderFrame() override { velmora::RenderFrame(); }
  void RedrawFrame() override { velmora::RedrawFrame(); }
  void ScriptFrameTick() override { velmora::ScriptFrameTick(); }
  bool SkipModeOn() override { return SkipMode != 0; }
  void RunMainLoop() override {
    BindProgramLinks();
    InstallMessageCommands();
    InstallAppMessageServices();
    // The close path asks the quit question itself (after the farewell voice).
    SetCloseQuestionAdapter(false);
    SetScriptSoundManager(TheApp ? TheApp->SoundManager : nullptr);
    ScriptMovieHooks movie;
    movie.ClearPartsTable = [] { velmora::ClearPartsTable(); };
    movie.PlayMovie = [](uint16_t n) { velmora::PlayMovie(n); };
    SetScriptMovieHooks(movie);
    InstallSoundCommands();
    MainLoopHooks hooks;
    hooks.DrawSystemBar = [] { velmora::DrawSystemBar(SystemBarHitTest()); };
    // Skip mode cancelled by a key or click in the frame tick: the mode icon and the bar's
    // skip mirror go with it.
    hooks.SkipModeCancelled = [] {
      SystemBarState.SkipOn = 0;
      ClearPart(kModeIconPart);
    };
    hooks.LoadRunPictures = LoadRunPictures;
    hooks.FadeInFromBlack = FadeInFromBlack;
    hooks.ClearParts = ClearPartRange;
    hooks.PartInUse = PartInUse;
    hooks.TitleReturnStage = TitleReturnStage;
    hooks.TitleReturnSlots = TitleReturnSlots;
    hooks.AnyVoicePlaying = AnyVoicePlaying;
    SetMainLoopHooks(hooks);
    InstallAppScriptHost();
    ScriptMainLoop();
  }
};

}  // namespace

std::shared_ptr<IAppParts> MakeProgramParts() { return std::make_shared<ProgramParts>(); }

}  // namespace velmora
