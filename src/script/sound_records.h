// What the sound commands write into the state, apart from what they play: the music number and
// scene volume, each effect channel's number, loop flag and scene volume. Live play and the
// look-ahead read a command's operands with the same reader and write its records with the same
// function; live play adds only the sound calls around them.
#pragma once
#include <cstdint>

#include "script/operands.h"

namespace velmora {

struct VmStateBlock;

// Milliseconds (the operand's low 16 bits, unsigned) to frames: ms x 60 / 1000.
constexpr int32_t SoundFramesOf(uint16_t ms) { return static_cast<int32_t>(uint32_t{ms} * 60u / 1000u); }

// The music commands: bgm_play (35) number; bgm_play_fade (112) number [ms]; bgm_play_vol (145)
// number [volume]. Volume is the scene percent the play sets (above 100 becomes 100).
struct BgmPlayOperands {
  uint16_t Number = 0;
  uint8_t Volume = 100;
  int32_t FadeFrames = 0;
  bool Ok = false;
};
BgmPlayOperands ReadBgmPlay(ScriptCursor& c);
BgmPlayOperands ReadBgmPlayFade(ScriptCursor& c);
BgmPlayOperands ReadBgmPlayVolume(ScriptCursor& c);
// Recorded even with music off, so that a rebuild after it is switched on starts it.
void RecordBgmPlay(VmStateBlock& state, const BgmPlayOperands& o);

// bgm_stop (64) [ms]: a fade-out when a non-zero frame count is given.
struct BgmStopOperands {
  bool HasMs = false;
  uint16_t Ms = 0;
  bool Ok = false;
};
BgmStopOperands ReadBgmStop(ScriptCursor& c);
void RecordBgmStop(VmStateBlock& state);

// The effect plays: se_*_play (36, 10) number [clause]; se_*_play_fade (113, 12) number ms
// [clause]; se_*_play_vol (143, 144) number [volume [clause]] (without a volume no clause is
// looked for). Mode is the clause's value, 2 (once) without one.
struct EffectPlayOperands {
  uint16_t Number = 0;
  uint8_t Volume = 100;
  uint16_t Mode = 2;
  int32_t FadeFrames = 0;
  bool Ok = false;
};
EffectPlayOperands ReadEffectPlay(ScriptCursor& c);
EffectPlayOperands ReadEffectPlayFade(ScriptCursor& c);
EffectPlayOperands ReadEffectPlayVolume(ScriptCursor& c);

// An effect play on channel 2 (A) or 3 (B), recorded in the state's number and loop flag of that
// channel. Not skipping: mode 2 becomes 0, the number plays once (0) or looping (any other mode)
// and the number and mode are recorded. Skipping: only mode 1 starts (looping, recorded as 1);
// any other mode stops the channel when its recorded loop flag is set and clears number and flag.
// The recorded flag decides, not whether the channel still plays, so that the look-ahead, which
// plays nothing, records the same.
enum class EffectPlayAction { None, PlayOnce, PlayLoop, Stop };
EffectPlayAction RecordEffectPlay(VmStateBlock& state, int32_t channel, uint16_t number, uint16_t mode,
                                  bool skipping);
// The channel's scene volume, then RecordEffectPlay.
EffectPlayAction RecordEffectPlay(VmStateBlock& state, int32_t channel, const EffectPlayOperands& o, bool skipping);

// The repeats: se_*_play_repeat (152, 153) number [times [volume]]; se_*_play_repeat_fade (154,
// 155) number [times [ms]] at 100 %. Times is 1-100 (0 and absent are 1).
struct EffectRepeatOperands {
  uint16_t Number = 0;
  uint16_t Times = 1;
  uint8_t Volume = 100;
  int32_t FadeFrames = 0;
  bool Ok = false;
};
EffectRepeatOperands ReadEffectRepeat(ScriptCursor& c);
EffectRepeatOperands ReadEffectRepeatFade(ScriptCursor& c);
// The volume, then: not skipping, the number is recorded as played a number of times (not
// looping); skipping, nothing starts and a looping effect (by its recorded flag) is forgotten and
// stopped.
enum class EffectRepeatAction { None, Start, Stop };
EffectRepeatAction RecordEffectRepeat(VmStateBlock& state, int32_t channel, const EffectRepeatOperands& o,
                                      bool skipping);

// The fading stops se_*_stop_fade (114, 13) [ms]: frames 0 stops at once.
struct EffectStopOperands {
  int32_t FadeFrames = 0;
  bool Ok = false;
};
EffectStopOperands ReadEffectStopFade(ScriptCursor& c);
// A stop forgets the effect; one that fades out forgets it at once too (so a save during the
// fade-out restores nothing) but leaves the scene volume as it was.
void RecordEffectStop(VmStateBlock& state, int32_t channel, bool fading);

}  // namespace velmora
