// The interpreter's own sound and movie commands (movie_play 34, bgm_play 35, se_a_play 36,
// bgm_stop 64, se_a_stop 65). They keep the numbers in VmState so that a rebuilt stage restarts
// the same sounds; the play mode of an effect is recorded as it was given (3 stays 3).
//
// Binding at start-up (main thread):
//   SetScriptSoundManager(TheApp->SoundManager);   // null: commands record state, play nothing
//   SetScriptMovieHooks({...});                     // system bar, caption
//   InstallSoundCommands();                         // puts the five handlers into OpcodeTable
#pragma once
#include <cstdint>
#include <memory>

#include "script/sound_records.h"
#include "sound/sound_settings.h"

namespace velmora {

class CSoundManager;
struct VmStateBlock;

// The sound manager the commands play through (not owned).
void SetScriptSoundManager(CSoundManager* manager);
CSoundManager* ScriptSoundManager();
// A voice channel (5-12) of that manager is playing; false without one.
bool AnyVoicePlaying();

// What movie_play, bgm_play and the stage's screen and sound commands reach above the
// interpreter: the button bar and the music caption of the screens. Missing hooks are skipped.
// (The parts table, the movie fader and the movie itself are plain calls: graphics and the
// script host, lower down.)
struct ScriptMovieHooks {
  void (*HideSystemBar)() = nullptr;                  // SystemBarState.Visible := 0 and the button-bar parts cleared
  void (*ShowBgmCaption)(uint16_t number) = nullptr;  // the music caption
  void (*ClearSystemBarModes)() = nullptr;            // the button bar's auto and skip mirrors off
};
void SetScriptMovieHooks(const ScriptMovieHooks& hooks);
const ScriptMovieHooks& GetScriptMovieHooks();

// The handlers.
void OpMoviePlay();  // 34
void OpBgmPlay();    // 35
void OpSeAPlay();    // 36
void OpBgmStop();    // 64
void OpSeAStop();    // 65

// Skipping as the sound commands mean it: the held skip action is down or skip mode is on.
bool ScriptSkipping();
// RecordEffectPlay (script/sound_records.h) on VmState, then the sound call it asks for. True when the effect was started.
bool PlayEffectByMode(int32_t channel, const EffectPlayOperands& o, bool skipping);

// Installs the five handlers with SetOpcodeHandler.
void InstallSoundCommands();

// The sound manager's view of the program: the settings of SystemData, the scene volumes of
// VmState and the window's activation from `is_active` (null: always active).
class ScriptSoundEnvironment : public ISoundEnvironment {
 public:
  explicit ScriptSoundEnvironment(bool (*is_active)() = nullptr) : is_active_(is_active) {}
  void ReadSoundSettings(SoundSettings& settings) const override;
  void ReadSceneVolumes(SceneVolumes& volumes) const override;
  bool IsWindowActive() const override { return is_active_ ? is_active_() : true; }
  uint32_t NextRandom() override;

 private:
  bool (*is_active_)();
  uint32_t seed_ = 1;
};

}  // namespace velmora
