// The interpreter's whole-screen commands: the two background commands and the event picture
// (front ends of the background routine), the instant screen reset, the blocking shake and flash,
// the colour fades and the screen clear; and the one install function of every picture command.
//
// Binding at start-up (main thread), after InstallStageCommands():
//   InstallStagePictureCommands();   // the handlers into OpcodeTable
// screen_reset and fade_out hide the button bar through ScriptMovieHooks::HideSystemBar (bound
// for the sound commands already); the rule mask loads through IPartsPictures::LoadRuleWork
// (CSlotPictures has it). event_cg_show marks the gallery picture in the live SystemData.
#pragma once
#include <cstdint>

#include "graphics/parts_table.h"
#include "script/operands.h"
#include "script/vm_state.h"
#include "stage/stage_layers.h"

namespace velmora {

// The white picture a clear to white leaves on the background.
constexpr uint32_t kWhiteBackground = 60129;

// screen_clear: [clause kind] [ms]; the time is unsigned, at least a frame.
struct ScreenClearOperands {
  uint16_t Kind = 0;
  int32_t Ms = 500;
};
// Reads them at the cursor; false on a fault.
bool ReadScreenClearOperands(ScriptCursor& c, ScreenClearOperands& out);
// What the clear leaves on the background under its cover: to white, the white picture on the
// background's part in SetPart's colour; else no picture and the part cleared. Neither has a
// filter.
void ClearScreenBackground(VmStateBlock& s, PartRecord& background, uint16_t kind);

// screen_shake's operands as the command takes them ([clause kind [count [amplitude or time]]],
// each default filled in): a flash's count and the frames of its white and of its pause; a
// shake's count and amplitude, three frames a swing. False on a fault.
struct ScreenShakeCommand {
  uint16_t Kind = EffectKindShakeFlash;
  int32_t Count = 1;
  int32_t Amplitude = 0;
  int32_t StepFrames = 3;
};
bool ReadScreenShake(ScriptCursor& c, ScreenShakeCommand& out);

void OpBgShowKeepChara();  // 3
void OpBgShow();           // 4
void OpScreenReset();      // 5
void OpEventCgShow();      // 7
void OpScreenShake();      // 18
void OpFadeIn();           // 22
void OpFadeOut();          // 23
void OpScreenClear();      // 24

// Installs the handlers of opcodes 3, 4, 5, 7, 8, 9, 18, 22-24, 31, 32, 41, 77-83, 85-94, 99-104,
// 123-125, 139-142, 150, 151 and 158.
void InstallStagePictureCommands();

}  // namespace velmora
