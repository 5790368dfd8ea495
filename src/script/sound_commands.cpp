// The interpreter's sound and movie commands.
#include "script/sound_commands.h"

#include "graphics/fades_screen.h"
#include "graphics/part_indices.h"
#include "graphics/parts_table.h"
#include "savedata/system_data.h"
#include "script/opcode_table.h"
#include "script/operands.h"
#include "script/script_host.h"
#include "script/vm_state.h"
#include "sound/sound_manager.h"

namespace velmora {
namespace {

// Carries out the script's movie, music and effect commands. A handler with operands reads them
// through a copy of the live cursor, commits it and returns early if the read failed; the music
// and effect handlers also write their record into VmState beside the sound call. Without a
// manager the records are still written and nothing sounds. The handlers run only once
// InstallSoundCommands has put them into the opcode table. ScriptSoundEnvironment works the other
// way, giving the sound manager the settings and scene volumes to read.
CSoundManager* g_manager = nullptr;
ScriptMovieHooks g_hooks;

bool Skipping() { return ScriptHost().IsDown(ActionSkipHold) || SkipMode.load() != 0; }

void StopChannel(int32_t channel) {
  if (g_manager) g_manager->Stop(channel);
}

}  // namespace

void SetScriptSoundManager(CSoundManager* manager) { g_manager = manager; }
CSoundManager* ScriptSoundManager() { return g_manager; }
bool AnyVoicePlaying() { return g_manager && g_manager->IsVoicePlaying(-1); }
void SetScriptMovieHooks(const ScriptMovieHooks& hooks) { g_hooks = hooks; }
const ScriptMovieHooks& GetScriptMovieHooks() { return g_hooks; }

void OpMoviePlay() {
  ScriptCursor c = LiveCursor();
  const uint16_t number = CellU16(ReadOperand(c));
  CommitLiveCursor(c);
  if (c.Fault) return;
  // The parts and sounds are cleared before the skip test, so a skipped movie leaves the same
  // empty stage and silent channels as one that played.
  ClearPartsTable();
  for (int32_t ch : {0, 2, 3}) StopChannel(ch);
  if (g_manager) g_manager->StopVoices();
  if (Skipping()) return;  // the movie is skipped
  if (g_hooks.HideSystemBar) g_hooks.HideSystemBar();
  SetBlackFader(255);
  // The black fader stays up for 20 frames before the movie starts. If the host reports the end of
  // the program in between, the command returns without playing it.
  IScriptHost& host = ScriptHost();
  for (int i = 0; i < 20; ++i)
    if (!host.FrameStep()) return;
  host.PlayMovie(number);
  StopChannel(0);
  ClearPart(ScreenFaderPart);
  // Reached only after the movie call; the early returns above leave both modes on. The flags and
  // the button bar's mirrors are cleared together so that they agree.
  if (SystemData.StopAutoAtChoice == 1) {
    AutoMode = 0;
    SkipMode = 0;
    if (g_hooks.ClearSystemBarModes) g_hooks.ClearSystemBarModes();
  }
}

void OpBgmPlay() {
  ScriptCursor c = LiveCursor();
  const BgmPlayOperands o = ReadBgmPlay(c);
  CommitLiveCursor(c);
  if (!o.Ok) return;
  RecordBgmPlay(VmState, o);
  if (SystemData.BgmOn) {
    if (g_hooks.ShowBgmCaption) g_hooks.ShowBgmCaption(o.Number);
    // RecordBgmPlay has just set the scene volume, which ReadBgmPlay leaves at 100, so a system
    // volume of 80 gives 100 * 80 / 100 = 80. Multiplying first matters: in integers 80 / 100
    // would be 0.
    if (g_manager) g_manager->Play(0, o.Number, VmState.SceneBgmVolume * SystemData.BgmVolume / 100, -1);
  }
}

void OpSeAPlay() {
  ScriptCursor c = LiveCursor();
  const EffectPlayOperands o = ReadEffectPlay(c);
  CommitLiveCursor(c);
  if (!o.Ok) return;
  PlayEffectByMode(kSeAChannel, o, Skipping());
}

bool ScriptSkipping() { return Skipping(); }

// RecordEffectPlay decides and this carries the decision out. The result follows the decision, not
// the manager, so a play without a manager still returns true. FadeFrames is not used here.
bool PlayEffectByMode(int32_t channel, const EffectPlayOperands& o, bool skipping) {
  const EffectPlayAction action = RecordEffectPlay(VmState, channel, o, skipping);
  if (action == EffectPlayAction::Stop) StopChannel(channel);
  if (action != EffectPlayAction::PlayOnce && action != EffectPlayAction::PlayLoop) return false;
  if (g_manager) {
    const int32_t loop = action == EffectPlayAction::PlayLoop ? 1 : 0;
    if (channel == kSeAChannel) g_manager->PlaySeA(o.Number, loop);
    else g_manager->PlaySeB(o.Number, loop);
  }
  return true;
}

void OpBgmStop() {
  ScriptCursor c = LiveCursor();
  const BgmStopOperands o = ReadBgmStop(c);
  CommitLiveCursor(c);
  if (!o.Ok) return;
  if (!o.HasMs || Skipping()) {
    StopChannel(0);
  } else {
    // Short times round down to no fade: 16 ms is 960 / 1000 = 0 frames and stops at once, 17 ms
    // is 1020 / 1000 = 1 frame.
    const int32_t frames = SoundFramesOf(o.Ms);
    if (frames == 0) StopChannel(0);
    else if (g_manager) g_manager->StartBgmFade(0, frames);
  }
  // Written for a fade as well as for a direct stop, so the music is already forgotten while it
  // still fades.
  RecordBgmStop(VmState);
}

void OpSeAStop() {
  // Takes no operands, so the cursor is not touched. Passing false for fading also puts the
  // channel's scene volume back to 100.
  StopChannel(2);
  RecordEffectStop(VmState, kSeAChannel, false);
}

void InstallSoundCommands() {
  SetOpcodeHandler(34, OpMoviePlay);
  SetOpcodeHandler(35, OpBgmPlay);
  SetOpcodeHandler(36, OpSeAPlay);
  SetOpcodeHandler(64, OpBgmStop);
  SetOpcodeHandler(65, OpSeAStop);
}

void ScriptSoundEnvironment::ReadSoundSettings(SoundSettings& s) const {
  // Stored options are checked where they are used; the stored bytes stay as they are.
  const SystemDataBlock& d = SystemData;
  s.BgmVolume = static_cast<uint16_t>(CheckedVolume(d.BgmVolume));
  s.SeVolume = static_cast<uint16_t>(CheckedVolume(d.SeVolume));
  s.VoiceVolume = static_cast<uint16_t>(CheckedVolume(d.VoiceVolume));
  s.DuckBgm = d.DuckBgm;
  s.DuckSe = d.DuckSe;
  s.BgmOn = d.BgmOn;
  s.SeOn = d.SeOn;
  s.VoiceOn = d.VoiceOn;
  for (int i = 0; i < 8; ++i) {
    s.CharacterVoiceOn[i] = d.CharacterVoiceOn[i];
    s.CharacterVoiceVolume[i] = static_cast<uint16_t>(CheckedVolume(d.CharacterVoiceVolume[i]));
  }
  s.SoundInBackground = d.SoundInBackground;
  s.SystemVoiceCharacter = CheckedSystemVoiceCharacter(d);
}

void ScriptSoundEnvironment::ReadSceneVolumes(SceneVolumes& v) const {
  v.SceneBgmVolume = VmState.SceneBgmVolume;
  v.SceneSeAVolume = VmState.SceneSeAVolume;
  v.SceneSeBVolume = VmState.SceneSeBVolume;
}

uint32_t ScriptSoundEnvironment::NextRandom() {
  // Its own sequence, so system voices never move the script's random numbers.
  seed_ = seed_ * 214013u + 2531011u;
  // Gives bits 16 to 30 of the new seed, so 0 to 32767. From the starting seed 1 the first step
  // makes 2745024, which returns 41; each new object repeats the same sequence.
  return (seed_ >> 16) & 0x7FFF;
}

}  // namespace velmora
