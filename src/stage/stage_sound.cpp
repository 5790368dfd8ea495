// The sound commands of the stage: music, both effect channels, the voices.
#include "stage/stage_sound.h"

#include "savedata/system_data.h"
#include "script/opcode_table.h"
#include "script/operands.h"
#include "script/script_host.h"
#include "script/sound_commands.h"
#include "script/sound_records.h"
#include "script/vm_state.h"
#include "sound/sound_manager.h"

namespace velmora {
namespace {

// Carries out the script's commands for music, the two effect channels and the voices. Handlers
// with operands read them through ReadLive and do nothing if the read failed. The A and B handlers
// share one set of helpers and differ only in the channel they pass. Music, repeats and stops are
// also recorded in VmState, and those records are kept even when there is no sound manager. A play
// has to come before its fade, and the waits finish by stopping what they waited for.
constexpr int32_t kFadeOut = 1;
constexpr int32_t kFadeIn = 2;

// One effect channel; its records are written by the shared record functions.
struct EffectChannel {
  // Serves both as the channel number for the manager's calls and as the index into its Fades.
  int32_t channel;
};
EffectChannel ChannelA() { return {kSeAChannel}; }
EffectChannel ChannelB() { return {kSeBChannel}; }

CSoundManager* Manager() { return ScriptSoundManager(); }

void Stop(int32_t channel) {
  if (CSoundManager* m = Manager()) m->Stop(channel);
}
// Without a manager nothing counts as playing, so the effect waits end instead of hanging.
bool Playing(int32_t channel) {
  const CSoundManager* m = Manager();
  return m && m->IsPlaying(channel);
}

// The live cursor through one of the shared readers.
template <typename Operands>
Operands ReadLive(Operands (*read)(ScriptCursor&)) {
  // The cursor is committed whether or not the read succeeded; callers test Ok afterwards.
  ScriptCursor c = LiveCursor();
  const Operands o = read(c);
  CommitLiveCursor(c);
  return o;
}

void FadeIn(const EffectChannel& e, int32_t frames) {
  CSoundManager* m = Manager();
  if (!m) return;
  // After the play call, which clears the channel's fade.
  m->Fades[e.channel] = SoundFade{kFadeIn, frames, 0};
  // Starts the channel silent, so the effect is not heard at full volume before the fade begins to
  // raise it.
  m->SetVolume(e.channel, 0);
}

// se_b_play and the volume and fade variants: volume first, then the play by the common rules,
// then the fade-in when not skipping.
void PlayWithMode(const EffectChannel& e, const EffectPlayOperands& o) {
  if (!o.Ok) return;
  // Asked once, so the play and the fade-in act on the same answer.
  const bool skipping = ScriptSkipping();
  PlayEffectByMode(e.channel, o, skipping);
  if (!skipping && o.FadeFrames > 0) FadeIn(e, o.FadeFrames);
}

void PlayRepeat(const EffectChannel& e, const EffectRepeatOperands& o) {
  if (!o.Ok) return;
  // The record is updated first and decides what is heard: Stop silences the channel, Start plays
  // the loops, and any other result leaves the channel as it is.
  const EffectRepeatAction action = RecordEffectRepeat(VmState, e.channel, o, ScriptSkipping());
  if (action == EffectRepeatAction::Stop) Stop(e.channel);
  if (action != EffectRepeatAction::Start) return;
  if (CSoundManager* m = Manager()) {
    if (e.channel == kSeAChannel) m->PlaySeALoops(o.Number, o.Times);
    else m->PlaySeBLoops(o.Number, o.Times);
  }
  if (o.FadeFrames > 0) FadeIn(e, o.FadeFrames);
}

void StopEffect(const EffectChannel& e) {
  Stop(e.channel);
  RecordEffectStop(VmState, e.channel, false);
}

// A fading stop forgets the effect at once, so a save during the fade-out restores nothing.
void StopFade(const EffectChannel& e) {
  const EffectStopOperands o = ReadLive(ReadEffectStopFade);
  if (!o.Ok) return;
  // With a fade the channel is not stopped here, only given a fade-out. A time of 0 falls through
  // to the immediate stop.
  if (o.FadeFrames != 0) {
    if (CSoundManager* m = Manager()) m->Fades[e.channel] = SoundFade{kFadeOut, o.FadeFrames, 0};
    RecordEffectStop(VmState, e.channel, true);
    return;
  }
  StopEffect(e);
}

// The common wait ends besides the wanted state and the end of the program.
bool WaitCutShort() {
  IScriptHost& host = ScriptHost();
  return host.IsPressed(ActionDecide) || host.IsDown(ActionSkipHold) || host.IsLeftClicked() || host.Wheel() == 2 ||
         SkipMode.load() == 1;
}

void WaitEffect(const EffectChannel& e) {
  // The loop has to be ended first, otherwise a looping effect would never finish and only input
  // or the end of the program could end the wait.
  if (CSoundManager* m = Manager()) m->EndLoop(e.channel);
  IScriptHost& host = ScriptHost();
  while (Playing(e.channel)) {
    // The frame is stepped before the input is tested, so the input belongs to a frame inside the
    // wait.
    if (!host.FrameStep() || WaitCutShort()) break;
  }
  // Also reached when the wait was cut short, so the effect is silent and forgotten in every case.
  StopEffect(e);
}

void PlayMusic(const BgmPlayOperands& o) {
  // Recorded before BgmOn is looked at, so the state knows the current music even while music is
  // switched off; only the caption and the playback are left out.
  RecordBgmPlay(VmState, o);
  const ScriptMovieHooks& hooks = GetScriptMovieHooks();
  if (SystemData.BgmOn != 0) {
    if (hooks.ShowBgmCaption) hooks.ShowBgmCaption(o.Number);
    // The user's volume is scaled by the scene's percentage: a checked volume of 80 with a scene
    // volume of 50 plays at 40.
    if (CSoundManager* m = Manager())
      m->Play(kBgmChannel, o.Number,
              static_cast<int32_t>(CheckedVolume(SystemData.BgmVolume) * VmState.SceneBgmVolume / 100), -1);
  }
}

}  // namespace

void OpBgmPlayFade() {
  const BgmPlayOperands o = ReadLive(ReadBgmPlayFade);
  if (!o.Ok) return;
  PlayMusic(o);
  // Requested only after PlayMusic has started the track; while skipping, no fade is requested.
  if (o.FadeFrames > 0 && !ScriptSkipping())
    if (CSoundManager* m = Manager()) m->StartBgmFade(1, o.FadeFrames);
}

void OpBgmPlayVol() {
  const BgmPlayOperands o = ReadLive(ReadBgmPlayVolume);
  if (o.Ok) PlayMusic(o);
}

void OpSeBPlay() { PlayWithMode(ChannelB(), ReadLive(ReadEffectPlay)); }
void OpSeAPlayVol() { PlayWithMode(ChannelA(), ReadLive(ReadEffectPlayVolume)); }
void OpSeBPlayVol() { PlayWithMode(ChannelB(), ReadLive(ReadEffectPlayVolume)); }
void OpSeAPlayFade() { PlayWithMode(ChannelA(), ReadLive(ReadEffectPlayFade)); }
void OpSeBPlayFade() { PlayWithMode(ChannelB(), ReadLive(ReadEffectPlayFade)); }
void OpSeAPlayRepeat() { PlayRepeat(ChannelA(), ReadLive(ReadEffectRepeat)); }
void OpSeBPlayRepeat() { PlayRepeat(ChannelB(), ReadLive(ReadEffectRepeat)); }
void OpSeAPlayRepeatFade() { PlayRepeat(ChannelA(), ReadLive(ReadEffectRepeatFade)); }
void OpSeBPlayRepeatFade() { PlayRepeat(ChannelB(), ReadLive(ReadEffectRepeatFade)); }
void OpSeBStop() { StopEffect(ChannelB()); }
void OpSeAStopFade() { StopFade(ChannelA()); }
void OpSeBStopFade() { StopFade(ChannelB()); }

void OpSeStopAll() {
  StopEffect(ChannelA());
  StopEffect(ChannelB());
}

void OpSeAWait() { WaitEffect(ChannelA()); }
void OpSeBWait() { WaitEffect(ChannelB()); }

void OpSeWaitAll() {
  if (CSoundManager* m = Manager()) {
    m->EndLoop(kSeAChannel);
    m->EndLoop(kSeBChannel);
  }
  IScriptHost& host = ScriptHost();
  // One frame is stepped even if neither channel plays, unlike in WaitEffect. If the program ends
  // there, the loop is passed over and both channels are still stopped.
  if (host.FrameStep()) {
    for (;;) {
      // Both states are taken once a round, so the checks below agree with each other. The wait
      // lasts until the longer effect ends.
      const bool a = Playing(kSeAChannel), b = Playing(kSeBChannel);
      if (!a && !b) break;
      // The channel that has finished is closed while the other still plays.
      if (!a) Stop(kSeAChannel);
      else if (!b) Stop(kSeBChannel);
      if (WaitCutShort() || !host.FrameStep()) break;
    }
  }
  OpSeStopAll();
}

void OpVoiceWait() {
  IScriptHost& host = ScriptHost();
  // The first frame comes before the voices and the input are looked at, so this wait takes at
  // least one frame.
  if (host.FrameStep()) {
    while (AnyVoicePlaying() && !WaitCutShort())
      if (!host.FrameStep()) break;
  }
  // Stops the voices after a cut as well, so none runs on into the next command.
  if (CSoundManager* m = Manager()) m->StopVoices();
}

void OpVoiceStopAll() {
  if (CSoundManager* m = Manager()) m->StopVoices();
}

// Each line fills a different opcode, so their order does not matter, but the numbers are what the
// scripts call and must stay with their handlers.
void InstallStageSoundCommands() {
  SetOpcodeHandler(10, OpSeBPlay);
  SetOpcodeHandler(11, OpSeBStop);
  SetOpcodeHandler(12, OpSeBPlayFade);
  SetOpcodeHandler(13, OpSeBStopFade);
  SetOpcodeHandler(14, OpSeStopAll);
  SetOpcodeHandler(15, OpSeAWait);
  SetOpcodeHandler(16, OpSeBWait);
  SetOpcodeHandler(17, OpSeWaitAll);
  SetOpcodeHandler(33, OpVoiceStopAll);
  SetOpcodeHandler(38, OpVoiceWait);
  SetOpcodeHandler(112, OpBgmPlayFade);
  SetOpcodeHandler(113, OpSeAPlayFade);
  SetOpcodeHandler(114, OpSeAStopFade);
  SetOpcodeHandler(143, OpSeAPlayVol);
  SetOpcodeHandler(144, OpSeBPlayVol);
  SetOpcodeHandler(145, OpBgmPlayVol);
  SetOpcodeHandler(152, OpSeAPlayRepeat);
  SetOpcodeHandler(153, OpSeBPlayRepeat);
  SetOpcodeHandler(154, OpSeAPlayRepeatFade);
  SetOpcodeHandler(155, OpSeBPlayRepeatFade);
}

}  // namespace velmora
