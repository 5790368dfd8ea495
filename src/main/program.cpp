// The composition root of the game: every subsystem the program contains, and every hook and
// host that joins them, bound in one place that reads from the devices up to the main loop.
#include "main/program.h"

#include <memory>
#include <new>

#include "app/app_core.h"
#include "app/direct3d.h"
#include "app/direct_sound.h"
#include "app/engine_waits.h"
#include "app/frame_step.h"
#include "app/frame_timer.h"
#include "base/ustring.h"
#include "files/cfile.h"
#include "files/pack_archive.h"
#include "files/paths.h"
#include "graphics/parts_links.h"
#include "graphics/parts_pictures.h"
#include "graphics/fades_screen.h"
#include "graphics/parts_table.h"
#include "graphics/renderer_frame.h"
#include "graphics/visual_slots.h"
#include "messages/choice_menu.h"
#include "messages/message_display.h"
#include "messages/message_install.h"
#include "messages/scene_marker.h"
#include "screens/history_index.h"
#include "savedata/system_data.h"
#include "screens/confirm.h"
#include "screens/screen_host.h"
#include "screens/screen_services.h"
#include "screens/system_bar.h"
#include "screens/title_screen.h"
#include "script/main_loop.h"
#include "script/script_host.h"
#include "script/sound_commands.h"
#include "script/title_return.h"
#include "script/vm_state.h"
#include "sound/sound_manager.h"
#include "stage/stage_commands.h"
#include "stage/stage_layers.h"
#include "stage/stage_rebuild.h"
#include "messages/message_rebuild.h"
#include "lookahead/rewinds.h"
#include "lookahead/search_script.h"
#include "saves/save_slots.h"
#include "story/history.h"
#include "story/scene_list.h"
#include "story/stage_snapshot.h"
#include "screens/screen_services.h"
#include "stage/stage_screen.h"
#include "stage/stage_particles.h"
#include "stage/stage_sound.h"
#include "graphics/particles.h"
#include "screens/music_room.h"
#include "screens/cg_gallery.h"
#include "screens/font_dialog.h"
#include "screens/message_box.h"
#include "screens/option_screen.h"
#include "screens/save_load_screen.h"
#include "screens/scene_replay.h"
#include "stage/stage_movie.h"
#include "movie/movie.h"
#include "movie/movie_texture.h"
#include "sound/voices.h"
#include "text/glyph_atlas_visual.h"
#include "text/text_manager.h"

namespace velmora {
namespace {

// ---- The drawing and sound devices --------------------------------------------------------

class ProgramDevices final : public IAppDevices {
 public:
  int32_t InitializeDirect3D(void* window) override {
    RenderWindow w;
    w.sdl_window = window;
    return CDirect3D::GetInstance()->Initialize(w);
  }
  uint32_t MaxTextureWidth() override { return CDirect3D::GetInstance()->GetCaps().MaxTextureWidth; }
  uint32_t MaxTextureHeight() override { return CDirect3D::GetInstance()->GetCaps().MaxTextureHeight; }
  // The device object answers for textures; a surface of a format is the same texture memory here.
  bool IsFormatSupported(int32_t format, bool) override { return CDirect3D::GetInstance()->IsTextureFormatSupported(format); }
  int32_t RestoreDevice() override { return CDirect3D::GetInstance()->RestoreDevice(); }
  int32_t GetDesktopMode() override { return CDirect3D::GetInstance()->GetDesktopMode(); }
  int32_t FindDisplayMode() override {
    DesktopModeRecord mode;
    return CDirect3D::GetInstance()->FindDisplayMode(&mode);
  }
  void SetDeviceLost() override { DeviceLostFlag = 1; }
  void ReleaseDirect3D() override { CDirect3D::GetInstance()->Release(); }
  int32_t InitializeDirectSound(void* window) override { return CDirectSound::GetInstance()->Initialize(window); }
  void ReleaseDirectSound() override { CDirectSound::GetInstance()->Release(); }
};

// ---- The objects the application owns, and its frame ---------------------------------------

class ProgramParts final : public IAppParts {
 public:
  CSoundManager* CreateSoundManager() override {
    // The sound code's boxes (an overlong stream, a failed Ogg Vorbis set-up) belong to the window.
    SetSoundMessageHandler([](std::u16string_view text, std::u16string_view caption) {
      ShowMessageBox(std::u16string(caption), std::u16string(text), kBoxOk);
    });
    // The sound manager reads the player's settings, the scene volumes and the window's
    // activation where it uses them.
    auto* manager = new CSoundManager(
        CDirectSound::GetInstance()->GetDevice(),
        std::make_shared<ScriptSoundEnvironment>([] { return TheApp && TheApp->Window.Active != 0; }));
    // A missing or broken voice list is logged by the loader; the game then plays voices on
    // no character's channel rules but still runs.
    manager->Voices.Load();
    return manager;
  }
  void DeleteSoundManager(CSoundManager* m) override { delete m; }
  void SoundUpdate(CSoundManager* m) override { m->Update(); }
  // The movie's sound follows the music's rules: silent while inactive, back at the music volume.
  void SilenceForInactive(CSoundManager* m) override {
    m->SilenceForInactive();
    if (TheApp && TheApp->Movie) TheApp->Movie->SetVolume(0);
  }
  void RestoreVolumes(CSoundManager* m) override {
    m->RestoreVolumes();
    if (TheApp && TheApp->Movie) TheApp->Movie->SetVolume(SystemData.BgmVolume);
  }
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
  bool ConfirmQuit() override { return ConfirmAction(kConfirmQuit); }

  CVisualSlots* CreateVisualSlots() override {
    auto* slots = new CVisualSlots();
    CVisualSlots::SetCurrent(slots);
    return slots;
  }
  void DeleteVisualSlots(CVisualSlots* s) override {
    if (CVisualSlots::Current() == s) CVisualSlots::SetCurrent(nullptr);
    delete s;
  }

  CMovie* CreateMovie() override { return new CMovie(); }
  void DeleteMovie(CMovie* m) override { delete m; }
  // The full-screen movie draws itself while it plays; the engine's movie call drives it.
  bool MoviePlaying() override { return TheApp && TheApp->Movie && TheApp->Movie->State() == CMovie::kPlaying; }
  int32_t MoviePlay(const std::u16string& name) override { return TheApp && TheApp->Movie ? TheApp->Movie->Play(name) : 1; }
  void MovieSetVolume(int32_t percent) override {
    if (TheApp && TheApp->Movie) TheApp->Movie->SetVolume(percent);
  }
  bool MovieIsPlaying() override { return TheApp && TheApp->Movie && TheApp->Movie->IsPlaying(); }
  void MovieStop() override {
    if (TheApp && TheApp->Movie) TheApp->Movie->Stop();
  }

  CTextManager* CreateTextManager() override { return new CTextManager(nullptr, VisualGlyphAtlasFactory()); }
  void DeleteTextManager(CTextManager* t) override { delete t; }
  // Start-up makes the default font in the outline style; the first interpreter reset then
  // applies the player's face, weight and style.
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
    InstallProgramBindings();
    ScriptMainLoop();
  }
};

// ---- The renderer's links ------------------------------------------------------------------

class AppFrameStep final : public IFrameStep {
 public:
  bool Update() override { return UpdateFrame(); }
};

class AppPartsInput final : public IPartsInput {
 public:
  bool IsDown(InputAction action) override { return AppIsDown(action); }
  bool IsPressed(InputAction action) override { return AppIsPressed(action); }
  bool IsLeftClicked() override { return AppIsLeftClicked(); }
  bool IsWheelBackward() override { return AppWheel() == 2; }
};

void BindRenderer() {
  LinkPartsToPlayState();
  PartsStateLinks& links = PartsLinks();
  if (TheApp && TheApp->FrameTimer) links.SkipDraw = &TheApp->FrameTimer->SkipDraw;
  links.TextStyle = &SystemData.TextStyle;
  links.TextGradient = &SystemData.TextGradient;

  PartsServices services;
  services.frameStep = std::make_shared<AppFrameStep>();
  services.input = std::make_shared<AppPartsInput>();
  services.pictures = std::make_shared<CSlotPictures>();
  services.stage = std::make_shared<CStageFrameHooks>();
  if (TheApp && TheApp->TextManager) services.glyphs = std::make_shared<CTextGlyphSource>(*TheApp->TextManager);
  InstallPartsServices(std::move(services));
}

// ---- The interpreter's commands and hosts --------------------------------------------------

void BindMessages() {
  InstallMessageCommands();
  InstallChoiceCommands();
  InstallSceneCommands();
  InstallAppHistoryIndexHost();
  InstallAppMessageServices();
  // The close path asks the quit question itself (after the farewell voice).
  SetCloseQuestionAdapter(false);
  InstallAppScreenHost();      // screens: the cursor, right and middle clicks, the text manager
  InstallAppScreenServices();  // screens: sound, pictures, double clicks, window and movie
  // The option screen, its font dialog drawn in the window, the CG gallery and the scene replay.
  InstallAppOptionServices();
  SetFontDialogDriver(CreateAppModalBoxDriver());
  SetOptionScreenHooks({RestoreMessageGlyphs});
}

void BindSound() {
  SetScriptSoundManager(TheApp ? TheApp->SoundManager : nullptr);
  ScriptMovieHooks movie;
  movie.HideSystemBar = HideSystemBar;
  movie.ClearSystemBarModes = ClearSystemBarModes;
  movie.ShowBgmCaption = ShowBgmCaption;
  SetScriptMovieHooks(movie);
  InstallSoundCommands();
  // The music titles of the caption and the music room (a broken file is logged; no captions).
  LoadBgmTitles();
}

// The stage commands (layers, character slots, filters, quakes, motion paths, layer effects,
// backgrounds, overlays, characters, masks, the screen commands, event movies) and the movie textures their visuals open.
void BindStage() {
  InstallStageCommands();
  InstallStagePictureCommands();
  InstallMovieTextures();
  InstallStageMovieCommands();
  InstallParticleCommands();
  InstallStageSoundCommands();
  // The rebuild's message window lives above the stage.
  SetStageRebuildHooks({RebuildMessageWindow});
}

// The interpreter reset empties the backlog and the scene list, turns the button bar's mode
// mirrors off and gives the player's text settings to the text manager.
void BindReset() {
  ScriptResetHooks hooks;
  hooks.ClearHistory = [] { TheHistory.Clear(); };
  hooks.ClearSceneList = [] { TheSceneList.Clear(); };
  hooks.ClearSystemBarModes = ClearSystemBarModes;
  SetScriptResetHooks(hooks);
  SetScriptTextManager(TheApp ? TheApp->TextManager : nullptr);
}

// The screen made ready for a look-ahead run: the button bar hidden and its parts cleared, the
// 30-frame fade to black, the whole parts table cleared, channels 5-12, 2, 3 and 0 stopped. A
// jump back fades out the screen it leaves.
void PrepareLookaheadRun() {
  if (const PartsTableArray* leaves = TakeRewindLeavesPicture()) PartsTable = *leaves;
  SystemBarState.Visible = 0;
  ClearPartRange(kSystemBarFirst, kSystemBarLast);
  FadeScreen(0, 255, 30);
  ClearPartsTable();
  if (CSoundManager* sound = TheApp ? TheApp->SoundManager : nullptr) sound->StopStoryChannels();
}

// The look-ahead's screen chore.
void BindLookahead() {
  LookaheadHooks lookahead;
  lookahead.PrepareRun = PrepareLookaheadRun;
  SetLookaheadHooks(lookahead);
}

void BindMainLoop() {
  MainLoopHooks hooks;
  hooks.RunTitleMenu = RunTitleMenu;  // the title screen and its menu (screens/title_screen.h)
  hooks.RebuildStage = RebuildStageFromState;
  hooks.RunSkipToChoice = SkipToNextChoiceFromPlay;
  // Particles end before the stage is cleared.
  hooks.BeforeTitleReturnStage = [] {
    ClearPartsSnapshots();  // nothing the interrupted scene's screens kept is put back
    EndParticlesNow();
  };
  hooks.AfterTitleReturnSlots = HideSystemBar;
  hooks.DrawSystemBar = [] { velmora::DrawSystemBar(SystemBarHitTest()); };
  hooks.AutoButtonClick = TakeAutoButtonClick;
  // Skip mode cancelled by a key or click in the frame tick: the mode icon and the bar's skip
  // mirror go with it.
  hooks.SkipModeCancelled = [] {
    SystemBarState.SkipOn = 0;
    ClearPart(kModeIconPart);
  };
  hooks.PartsKeptByScreen = [] { return PartsSnapshotDepth() > 0; };
  hooks.ReplayModeOn = SceneReplayArmed;
  hooks.RingPositionsFromDisk = RingPositionsFromDisk;
  SetMainLoopHooks(hooks);
}

}  // namespace

void CheckGameArchives() {
  const char16_t* const archives[] = {BgmArchiveName,     SeArchiveName,     VoiceArchiveName, MovieArchiveName,
                                      PictureArchiveName, ScriptArchiveName, MaskArchiveName};
  for (const char16_t* name : archives) CheckPackArchive(ResolveOnDisk(GetAbsolutePath(name)));
}

void InstallStoryLoopBindings() {
  BindLookahead();
  BindMainLoop();
}

std::shared_ptr<IAppDevices> MakeProgramDevices() { return std::make_shared<ProgramDevices>(); }
std::shared_ptr<IAppParts> MakeProgramParts() { return std::make_shared<ProgramParts>(); }

void InstallProgramBindings() {
  // Entries come from the archives only when they are needed (the masks and rules of transitions
  // only when one runs): a missing or cut archive is told at the start, not in the middle of a
  // scene, and an entry that a cut archive lacks is then no mystery.
  CheckGameArchives();
  BindRenderer();
  BindMessages();
  BindSound();
  BindStage();
  BindReset();
  InstallStoryLoopBindings();
  InstallAppScriptHost();
}

}  // namespace velmora
