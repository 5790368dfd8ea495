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

namespace velmora {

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
