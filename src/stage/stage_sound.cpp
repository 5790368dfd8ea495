// The sound commands of the stage: music, both effect channels, the voices.
#include "stage/stage_sound.h"

#include "savedata/system_data.h"
#include "script/opcode_table.h"
#include "script/operands.h"
#include "script/script_host.h"
#include "script/sound_commands.h"
#include "script/vm_state.h"
#include "sound/sound_manager.h"

namespace velmora {
namespace {

constexpr int32_t kFadeOut = 1;
constexpr int32_t kFadeIn = 2;
constexpr uint16_t kModeOnce = 2;
constexpr uint16_t kMaxPercent = 100;

// One effect channel and the VmState fields it records.
struct EffectChannel {
  int32_t channel;
  uint16_t& number;
  uint8_t& loop;
  uint8_t& volume;
};
EffectChannel ChannelA() { return {kSeAChannel, VmState.SeANo, VmState.SeALoop, VmState.SceneSeAVolume}; }
EffectChannel ChannelB() { return {kSeBChannel, VmState.SeBNo, VmState.SeBLoop, VmState.SceneSeBVolume}; }

CSoundManager* Manager() { return ScriptSoundManager(); }

void Stop(int32_t channel) {
  if (CSoundManager* m = Manager()) m->Stop(channel);
}
bool Playing(int32_t channel) {
  const CSoundManager* m = Manager();
  return m && m->IsPlaying(channel);
}
bool AnyVoicePlaying() {
  for (int32_t ch = kVoiceChannelFirst; ch < kVoiceChannelFirst + kVoiceSlots; ++ch)
    if (Playing(ch)) return true;
  return false;
}

// Volumes and counts above the limit (compared unsigned, so negative values too) become it.
uint16_t Limited(uint16_t v, uint16_t limit) { return v > limit ? limit : v; }

// Operands in order: how many were given and their values (high 16 bits of each word).
struct Operands {
  uint16_t value[3] = {0, 0, 0};
  int count = 0;       // value operands read
  bool has_mode = false;
  uint16_t mode = kModeOnce;
  bool ok = false;
};

// `required` values, then up to `optional` more; with `clause`, an effect clause after the values
// (only once the value before it is present when `clause_after_all` is set).
Operands Read(int required, int optional, bool clause, bool clause_needs_all = false) {
  Operands o;
  ScriptCursor c = LiveCursor();
  for (int k = 0; k < required + optional && k < 3; ++k) {
    if (k >= required && !HasValueOperand(c)) break;
    o.value[k] = CellU16(ReadOperand(c));
    ++o.count;
  }
  if (clause && (!clause_needs_all || o.count == required + optional) && HasClauseOperand(c)) {
    o.has_mode = true;
    o.mode = CellU16(ReadOperand(c));
  }
  CommitLiveCursor(c);
  o.ok = c.Fault == 0;
  return o;
}

void FadeIn(const EffectChannel& e, int32_t frames) {
  CSoundManager* m = Manager();
  if (!m) return;
  // After the play call, which clears the channel's fade.
  m->Fades[e.channel] = SoundFade{kFadeIn, frames, 0};
  m->SetVolume(e.channel, 0);
}

// se_b_play and the volume and fade variants: volume first, then the play by the common rules,
// then the fade-in when not skipping.
void PlayWithMode(const EffectChannel& e, uint16_t number, uint16_t volume, uint16_t mode, int32_t fade_frames) {
  e.volume = static_cast<uint8_t>(volume);
  const bool skipping = ScriptSkipping();
  PlayEffectByMode(e.channel, number, mode, skipping);
  if (!skipping && fade_frames > 0) FadeIn(e, fade_frames);
}

void PlayVolume(const EffectChannel& e) {
  const Operands o = Read(1, 1, true, true);
  if (!o.ok) return;
  // Without a volume no clause is looked for: 100 % once.
  const uint16_t volume = o.count >= 2 ? Limited(o.value[1], kMaxPercent) : kMaxPercent;
  PlayWithMode(e, o.value[0], volume, o.mode, 0);
}

void PlayFade(const EffectChannel& e) {
  const Operands o = Read(2, 0, true);
  if (!o.ok) return;
  PlayWithMode(e, o.value[0], kMaxPercent, o.mode, SoundFramesOf(o.value[1]));
}

uint16_t RepeatTimes(const Operands& o) {
  if (o.count < 2) return 1;
  const uint16_t times = Limited(o.value[1], 100);
  return times == 0 ? 1 : times;
}

// Skipping: no repeated effect is started; a looping one (by its recorded flag) is stopped.
void SkipRepeat(const EffectChannel& e) {
  if (e.loop == 0) return;
  Stop(e.channel);
  e.number = 0;
  e.loop = 0;
}

void StartRepeat(const EffectChannel& e, uint16_t number, uint16_t times) {
  if (CSoundManager* m = Manager()) {
    if (e.channel == kSeAChannel) m->PlaySeALoops(number, times);
    else m->PlaySeBLoops(number, times);
  }
  e.number = number;
  e.loop = 0;
}

void PlayRepeat(const EffectChannel& e) {
  const Operands o = Read(1, 2, false);
  if (!o.ok) return;
  e.volume = static_cast<uint8_t>(o.count >= 3 ? Limited(o.value[2], kMaxPercent) : kMaxPercent);
  if (ScriptSkipping()) {
    SkipRepeat(e);
    return;
  }
  StartRepeat(e, o.value[0], RepeatTimes(o));
}

void PlayRepeatFade(const EffectChannel& e) {
  const Operands o = Read(1, 2, false);
  if (!o.ok) return;
  e.volume = kMaxPercent;
  if (ScriptSkipping()) {
    SkipRepeat(e);
    return;
  }
  StartRepeat(e, o.value[0], RepeatTimes(o));
  const int32_t frames = o.count >= 3 ? SoundFramesOf(o.value[2]) : 0;
  if (frames > 0) FadeIn(e, frames);
}

void StopEffect(const EffectChannel& e) {
  Stop(e.channel);
  e.number = 0;
  e.loop = 0;
  e.volume = kMaxPercent;
}

// A fading stop forgets the effect at once, so a save during the fade-out restores nothing.
void StopFade(const EffectChannel& e) {
  const Operands o = Read(0, 1, false);
  if (!o.ok) return;
  const int32_t frames = o.count >= 1 ? SoundFramesOf(o.value[0]) : 0;
  CSoundManager* m = Manager();
  if (frames != 0) {
    if (m) m->Fades[e.channel] = SoundFade{kFadeOut, frames, 0};
    e.number = 0;
    e.loop = 0;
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
  if (CSoundManager* m = Manager()) m->EndLoop(e.channel);
  IScriptHost& host = ScriptHost();
  while (Playing(e.channel)) {
    if (!host.FrameStep() || WaitCutShort()) break;
  }
  StopEffect(e);
}

void PlayMusic(uint16_t number) {
  const ScriptMovieHooks& hooks = GetScriptMovieHooks();
  if (SystemData.BgmOn != 0) {
    if (hooks.ShowBgmCaption) hooks.ShowBgmCaption(number);
    if (CSoundManager* m = Manager())
      m->Play(kBgmChannel, number,
              static_cast<int32_t>(CheckedVolume(SystemData.BgmVolume) * VmState.SceneBgmVolume / 100), -1);
  }
  // Recorded even with music off, so that a rebuild after it is switched on starts it.
  VmState.BgmNo = number;
}

}  // namespace

void OpBgmPlayFade() {
  const Operands o = Read(1, 1, false);
  if (!o.ok) return;
  VmState.SceneBgmVolume = kMaxPercent;
  PlayMusic(o.value[0]);
  const int32_t frames = o.count >= 2 ? SoundFramesOf(o.value[1]) : 0;
  if (frames > 0 && !ScriptSkipping())
    if (CSoundManager* m = Manager()) m->StartBgmFade(1, frames);
}

void OpBgmPlayVol() {
  const Operands o = Read(1, 1, false);
  if (!o.ok) return;
  VmState.SceneBgmVolume = static_cast<uint8_t>(o.count >= 2 ? Limited(o.value[1], kMaxPercent) : kMaxPercent);
  PlayMusic(o.value[0]);
}

void OpSeBPlay() {
  const Operands o = Read(1, 0, true);
  if (!o.ok) return;
  PlayWithMode(ChannelB(), o.value[0], kMaxPercent, o.mode, 0);
}

void OpSeAPlayVol() { PlayVolume(ChannelA()); }
void OpSeBPlayVol() { PlayVolume(ChannelB()); }
void OpSeAPlayFade() { PlayFade(ChannelA()); }
void OpSeBPlayFade() { PlayFade(ChannelB()); }
void OpSeAPlayRepeat() { PlayRepeat(ChannelA()); }
void OpSeBPlayRepeat() { PlayRepeat(ChannelB()); }
void OpSeAPlayRepeatFade() { PlayRepeatFade(ChannelA()); }
void OpSeBPlayRepeatFade() { PlayRepeatFade(ChannelB()); }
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
  if (host.FrameStep()) {
    for (;;) {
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
  if (host.FrameStep()) {
    while (AnyVoicePlaying() && !WaitCutShort())
      if (!host.FrameStep()) break;
  }
  if (CSoundManager* m = Manager()) m->StopVoices();
}

void OpVoiceStopAll() {
  if (CSoundManager* m = Manager()) m->StopVoices();
}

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
