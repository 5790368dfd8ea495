// The sound commands' operand readers and record writes.
#include "script/sound_records.h"

#include "script/vm_state.h"
#include "sound/sound_manager.h"

namespace velmora {
namespace {

// Turns the operands of the sound commands into plain structs and writes what they mean into a
// state block, without playing anything. A reader takes its operands in script order from the
// caller's cursor and sets Ok last, from the cursor's fault; the caller checks Ok before
// recording. The record functions touch only the state they are given, so live play and the
// look-ahead can share them. Those for effect plays and repeats also return the action that the
// caller has to carry out.
constexpr uint16_t kMaxPercent = 100;
constexpr uint16_t kModeOnce = 2;

// Volumes and counts above the limit (compared unsigned, so negative values too) become it.
uint16_t Limited(uint16_t v, uint16_t limit) { return v > limit ? limit : v; }
// Limiting comes before the cast: 300 becomes 100, where a bare cast to a byte would give 44.
uint8_t Percent(uint16_t v) { return static_cast<uint8_t>(Limited(v, kMaxPercent)); }

uint16_t Value(ScriptCursor& c) { return CellU16(ReadOperand(c)); }
// An optional value: `given` says whether it was there.
uint16_t OptionalValue(ScriptCursor& c, bool* given, uint16_t absent) {
  *given = HasValueOperand(c);
  return *given ? Value(c) : absent;
}
uint16_t Clause(ScriptCursor& c) { return HasClauseOperand(c) ? Value(c) : kModeOnce; }

// These three helpers return references, so one call serves reading and writing. Any channel other
// than kSeAChannel selects the B fields.
uint8_t& ChannelVolume(VmStateBlock& s, int32_t channel) {
  return channel == kSeAChannel ? s.SceneSeAVolume : s.SceneSeBVolume;
}
uint16_t& ChannelNumber(VmStateBlock& s, int32_t channel) { return channel == kSeAChannel ? s.SeANo : s.SeBNo; }
uint8_t& ChannelLoop(VmStateBlock& s, int32_t channel) { return channel == kSeAChannel ? s.SeALoop : s.SeBLoop; }

// Keeps the count within 1 to 100: absent or 0 gives 1, and 250 gives 100.
uint16_t RepeatTimes(bool given, uint16_t times) {
  if (!given) return 1;
  const uint16_t t = Limited(times, 100);
  return t == 0 ? 1 : t;
}

}  // namespace

BgmPlayOperands ReadBgmPlay(ScriptCursor& c) {
  BgmPlayOperands o;
  o.Number = Value(c);
  o.Ok = c.Fault == 0;
  return o;
}

BgmPlayOperands ReadBgmPlayFade(ScriptCursor& c) {
  BgmPlayOperands o;
  o.Number = Value(c);
  bool given = false;
  const uint16_t ms = OptionalValue(c, &given, 0);
  // 500 ms gives 500 * 60 / 1000 = 30 frames. An absent time and a time of 0 both give 0.
  o.FadeFrames = given ? SoundFramesOf(ms) : 0;
  o.Ok = c.Fault == 0;
  return o;
}

BgmPlayOperands ReadBgmPlayVolume(ScriptCursor& c) {
  BgmPlayOperands o;
  o.Number = Value(c);
  bool given = false;
  o.Volume = Percent(OptionalValue(c, &given, kMaxPercent));
  o.Ok = c.Fault == 0;
  return o;
}

void RecordBgmPlay(VmStateBlock& s, const BgmPlayOperands& o) {
  // Every play sets the scene volume, so a plain bgm_play after one at 40 percent puts it back to
  // 100.
  s.SceneBgmVolume = o.Volume;
  s.BgmNo = o.Number;
}

BgmStopOperands ReadBgmStop(ScriptCursor& c) {
  BgmStopOperands o;
  // HasMs keeps an absent time apart from a given 0, which Ms alone could not show.
  o.Ms = OptionalValue(c, &o.HasMs, 0);
  o.Ok = c.Fault == 0;
  return o;
}

void RecordBgmStop(VmStateBlock& s) { s.BgmNo = 0; }

EffectPlayOperands ReadEffectPlay(ScriptCursor& c) {
  EffectPlayOperands o;
  o.Number = Value(c);
  o.Mode = Clause(c);
  o.Ok = c.Fault == 0;
  return o;
}

EffectPlayOperands ReadEffectPlayFade(ScriptCursor& c) {
  EffectPlayOperands o;
  o.Number = Value(c);
  // The time is required here, so it is read without first asking whether it is there; only the
  // clause may be absent.
  o.FadeFrames = SoundFramesOf(Value(c));
  o.Mode = Clause(c);
  o.Ok = c.Fault == 0;
  return o;
}

EffectPlayOperands ReadEffectPlayVolume(ScriptCursor& c) {
  EffectPlayOperands o;
  o.Number = Value(c);
  if (HasValueOperand(c)) {
    o.Volume = Percent(Value(c));
    o.Mode = Clause(c);
  }
  o.Ok = c.Fault == 0;
  return o;
}

EffectPlayAction RecordEffectPlay(VmStateBlock& state, int32_t channel, uint16_t number, uint16_t mode,
                                  bool skipping) {
  uint16_t& recorded_no = ChannelNumber(state, channel);
  uint8_t& recorded_loop = ChannelLoop(state, channel);
  // The loop flag is tested against 0 later, so "once" has to be stored as 0. Mode 2 becomes 0 and
  // plays once, mode 3 stays 3 and loops, and mode 256 loops and is stored as 255.
  if (!skipping) {
    if (mode == 2) mode = 0;
    recorded_no = number;
    // The mode itself is kept (1 loop, 3 loop too, 0 once); a mode beyond the byte still loops,
    // so it is kept as 255 rather than cut to a value that might read as "once".
    recorded_loop = static_cast<uint8_t>(mode > 255 ? 255 : mode);
    return mode != 0 ? EffectPlayAction::PlayLoop : EffectPlayAction::PlayOnce;
  }
  // A loop starts even while skipping, so it is recorded and playing when the skip ends. Only 1
  // counts: mode 3, which loops in normal play, falls through to the stop below.
  if (mode == 1) {
    recorded_no = number;
    recorded_loop = 1;
    return EffectPlayAction::PlayLoop;
  }
  // The recorded flag decides, not whether the channel still plays: the look-ahead cannot know
  // what plays and must record the same.
  if (recorded_loop == 0) return EffectPlayAction::None;
  // Reached only with a loop recorded. An effect recorded as played once has flag 0, so the return
  // above leaves its number in place.
  recorded_no = 0;
  recorded_loop = 0;
  return EffectPlayAction::Stop;
}

EffectPlayAction RecordEffectPlay(VmStateBlock& state, int32_t channel, const EffectPlayOperands& o, bool skipping) {
  // The volume is written before the decision, so it changes even when a skipped play starts
  // nothing.
  ChannelVolume(state, channel) = o.Volume;
  return RecordEffectPlay(state, channel, o.Number, o.Mode, skipping);
}

EffectRepeatOperands ReadEffectRepeat(ScriptCursor& c) {
  EffectRepeatOperands o;
  o.Number = Value(c);
  bool given = false;
  const uint16_t times = OptionalValue(c, &given, 1);
  o.Times = RepeatTimes(given, times);
  // A volume is looked for only behind a count, since the operands are told apart by position. The
  // second value of `given` is not used.
  if (given) o.Volume = Percent(OptionalValue(c, &given, kMaxPercent));
  o.Ok = c.Fault == 0;
  return o;
}

EffectRepeatOperands ReadEffectRepeatFade(ScriptCursor& c) {
  EffectRepeatOperands o;
  o.Number = Value(c);
  bool given = false;
  const uint16_t times = OptionalValue(c, &given, 1);
  o.Times = RepeatTimes(given, times);
  // From here `given` stands for the time instead of the count. Volume is not read and stays 100.
  if (given) {
    const uint16_t ms = OptionalValue(c, &given, 0);
    o.FadeFrames = given ? SoundFramesOf(ms) : 0;
  }
  o.Ok = c.Fault == 0;
  return o;
}

EffectRepeatAction RecordEffectRepeat(VmStateBlock& state, int32_t channel, const EffectRepeatOperands& o,
                                      bool skipping) {
  ChannelVolume(state, channel) = o.Volume;
  uint16_t& number = ChannelNumber(state, channel);
  uint8_t& loop = ChannelLoop(state, channel);
  // A counted repeat never starts while skipping, and a running one, recorded with flag 0, is left
  // alone. Only a recorded loop is stopped.
  if (skipping) {
    if (loop == 0) return EffectRepeatAction::None;
    number = 0;
    loop = 0;
    return EffectRepeatAction::Stop;
  }
  // Played a number of times, so recorded with its number but not as looping.
  number = o.Number;
  loop = 0;
  return EffectRepeatAction::Start;
}

EffectStopOperands ReadEffectStopFade(ScriptCursor& c) {
  EffectStopOperands o;
  bool given = false;
  const uint16_t ms = OptionalValue(c, &given, 0);
  o.FadeFrames = given ? SoundFramesOf(ms) : 0;
  o.Ok = c.Fault == 0;
  return o;
}

void RecordEffectStop(VmStateBlock& state, int32_t channel, bool fading) {
  ChannelNumber(state, channel) = 0;
  ChannelLoop(state, channel) = 0;
  // ScriptSoundEnvironment passes the scene volumes on to the sound manager, so a reset during a
  // fade could reach the sound still fading. From 40 percent, a direct stop records 100 and a
  // fading one keeps 40.
  if (!fading) ChannelVolume(state, channel) = kMaxPercent;
}

}  // namespace velmora
