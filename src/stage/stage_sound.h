// The script's sound commands beyond the interpreter's own: music with a fade or a volume, both
// effect channels with volumes, fades, repeat counts, fading stops and waits, and the voice wait
// and stop. Each records in VmState what a rebuild restarts (music number, effect numbers with
// their loop flags, the scene volume percents). They play through the sound manager of
// SetScriptSoundManager (script/sound_commands.h) and show the music caption through its movie
// hooks' ShowBgmCaption.
//
// Binding at start-up (main thread): InstallStageSoundCommands().
#pragma once
#include <cstdint>

#include "script/sound_records.h"

namespace velmora {

void OpSeBPlay();              // 10
void OpSeBStop();              // 11
void OpSeBPlayFade();          // 12
void OpSeBStopFade();          // 13
void OpSeStopAll();            // 14
void OpSeAWait();              // 15
void OpSeBWait();              // 16
void OpSeWaitAll();            // 17
void OpVoiceStopAll();         // 33
void OpVoiceWait();            // 38
void OpBgmPlayFade();          // 112
void OpSeAPlayFade();          // 113
void OpSeAStopFade();          // 114
void OpSeAPlayVol();           // 143
void OpSeBPlayVol();           // 144
void OpBgmPlayVol();           // 145
void OpSeAPlayRepeat();        // 152
void OpSeBPlayRepeat();        // 153
void OpSeAPlayRepeatFade();    // 154
void OpSeBPlayRepeatFade();    // 155

void InstallStageSoundCommands();

}  // namespace velmora
