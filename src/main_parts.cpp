// The parts of the program above the application frame, as this executable has them.
#include <new>

#include "app/app_core.h"
#include "app/ustring.h"
#include "main_bindings.h"
#include "savedata/system_data.h"

#if VELMORA_HAVE_SOUND
#include "sound/sound_manager.h"
#include "sound/voices.h"
#if VELMORA_HAVE_DIRECT_SOUND
#include "app/direct_sound.h"
#endif
#endif
#if VELMORA_HAVE_GRAPHICS
#include "graphics/visual_slots.h"
#endif
#if VELMORA_HAVE_PARTS
#include "graphics/fades_screen.h"
#include "graphics/parts_table.h"
#include "graphics/renderer_frame.h"
#endif
#if VELMORA_HAVE_TEXT
#include "text/text_manager.h"
#if VELMORA_HAVE_TEXT_VISUAL
#include "text/glyph_atlas_visual.h"
#endif
#endif
#if VELMORA_HAVE_SCRIPT
#include "script/main_loop.h"
#include "script/vm_state.h"
#endif
#if VELMORA_HAVE_CONFIRM
#include "screens/confirm.h"
#endif
#if VELMORA_HAVE_MESSAGES_APP
#include "script/message_display.h"
#include "script/message_install.h"
#endif
#if VELMORA_HAVE_SYSTEM_BAR
#include "screens/system_bar.h"
#endif
#if VELMORA_HAVE_SOUND
#include "app/engine_waits.h"
#include "script/sound_commands.h"
#endif

namespace velmora {
namespace {


#if VELMORA_HAVE_SCRIPT && VELMORA_HAVE_PARTS
void LoadRunPictures() {
#if VELMORA_HAVE_GRAPHICS
  vis_read(9, 30001);
  vis_read(16, 30100);
  if (CVisualSlots* slots = CVisualSlots::Current()) slots->Commit(16);
#endif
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
#if VELMORA_HAVE_SOUND
  if (TheApp && TheApp->SoundManager) {
    CSound& sound = TheApp->SoundManager->Sound;
    for (int32_t ch = kVoiceChannelFirst; ch < kVoiceChannelFirst + kVoiceSlots; ++ch) sound.Stop(ch);
    sound.Stop(kSeAChannel);
    sound.Stop(kSeBChannel);
    sound.Stop(kBgmChannel);
  }
#endif
}

void TitleReturnSlots() {
#if VELMORA_HAVE_GRAPHICS
  if (CVisualSlots* slots = CVisualSlots::Current()) {
    for (int32_t n : {1, 2, 3, 4, 5, 6, 7, 8, 13, 17}) {
      slots->Release(n);
      slots->Release(n + kVisualPendingOffset);
    }
  }
#endif
  ClearPartRange(1672, 1687);
}
#endif

#if VELMORA_HAVE_SCRIPT && VELMORA_HAVE_SOUND
bool AnyVoicePlaying() { return TheApp && TheApp->SoundManager && TheApp->SoundManager->IsVoicePlaying(-1); }
#endif

class ProgramParts final : public IAppParts {
 public:
#if VELMORA_HAVE_SOUND
  CSoundManager* CreateSoundManager() override {
    // The sound code's boxes (an overlong stream, a failed Ogg Vorbis set-up) belong to the window.
    SetSoundMessageHandler([](std::u16string_view text, std::u16string_view caption) {
      ShowMessageBox(std::u16string(caption), std::u16string(text), kBoxOk);
    });
    std::shared_ptr<IAudioDevice> device;
#if VELMORA_HAVE_DIRECT_SOUND
    device = CDirectSound::GetInstance()->GetDevice();
#endif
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
#endif
#if VELMORA_HAVE_CONFIRM
  // The quit question (kind 9), when the player has it switched on.
  bool ConfirmQuit() override { return ConfirmAction(9); }
#endif
#if VELMORA_HAVE_GRAPHICS
  CVisualSlots* CreateVisualSlots() override {
    auto* slots = new CVisualSlots();
    CVisualSlots::SetCurrent(slots);
    return slots;
  }
  void DeleteVisualSlots(CVisualSlots* s) override {
    if (CVisualSlots::Current() == s) CVisualSlots::SetCurrent(nullptr);
    delete s;
  }
#endif
#if VELMORA_HAVE_TEXT
  CTextManager* CreateTextManager() override {
#if VELMORA_HAVE_TEXT_VISUAL
    return new CTextManager(nullptr, VisualGlyphAtlasFactory());
#else
    return new CTextManager();
#endif
  }
  void DeleteTextManager(CTextManager* t) override { delete t; }
  void InitializeText(CTextManager* t) override {
    if (!t) return;
    t->Initialize();
    if (t->TextStyle() != 2) t->SetTextStyle(2);
  }
#endif
#if VELMORA_HAVE_PARTS
  void ClearPartsTable() override { velmora::ClearPartsTable(); }
  void RenderFrame() override { velmora::RenderFrame(); }
  void RedrawFrame() override { velmora::RedrawFrame(); }
#endif
#if VELMORA_HAVE_SCRIPT
  void ScriptFrameTick() override { velmora::ScriptFrameTick(); }
  bool SkipModeOn() override { return SkipMode != 0; }
  void RunMainLoop() override {
    BindProgramLinks();
#if VELMORA_HAVE_MESSAGES_APP
    InstallMessageCommands();
    InstallAppMessageServices();
#endif
#if VELMORA_HAVE_CONFIRM && VELMORA_HAVE_MESSAGES_APP
    // The close path asks the quit question itself (after the farewell voice).
    SetCloseQuestionAdapter(false);
#endif
#if VELMORA_HAVE_SOUND
    SetScriptSoundManager(TheApp ? TheApp->SoundManager : nullptr);
    ScriptMovieHooks movie;
#if VELMORA_HAVE_PARTS
    movie.ClearPartsTable = [] { velmora::ClearPartsTable(); };
#endif
    movie.PlayMovie = [](uint16_t n) { velmora::PlayMovie(n); };
    SetScriptMovieHooks(movie);
    InstallSoundCommands();
#endif
    MainLoopHooks hooks;
#if VELMORA_HAVE_SYSTEM_BAR
    hooks.DrawSystemBar = [] { velmora::DrawSystemBar(SystemBarHitTest()); };
#endif
#if VELMORA_HAVE_SYSTEM_BAR && VELMORA_HAVE_MESSAGES_APP
    // Skip mode cancelled by a key or click in the frame tick: the mode icon and the bar's
    // skip mirror go with it.
    hooks.SkipModeCancelled = [] {
      SystemBarState.SkipOn = 0;
      ClearPart(kModeIconPart);
    };
#endif
#if VELMORA_HAVE_PARTS
    hooks.LoadRunPictures = LoadRunPictures;
    hooks.FadeInFromBlack = FadeInFromBlack;
    hooks.ClearParts = ClearPartRange;
    hooks.PartInUse = PartInUse;
    hooks.TitleReturnStage = TitleReturnStage;
    hooks.TitleReturnSlots = TitleReturnSlots;
#endif
#if VELMORA_HAVE_SOUND
    hooks.AnyVoicePlaying = AnyVoicePlaying;
#endif
    SetMainLoopHooks(hooks);
    InstallAppScriptHost();
    ScriptMainLoop();
  }
#endif
};

}  // namespace

std::shared_ptr<IAppParts> MakeProgramParts() { return std::make_shared<ProgramParts>(); }

}  // namespace velmora
