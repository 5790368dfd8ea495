// The script commands that steer the message display: one-shot flags for the next message, the
// voice queue, the message window, skip and automatic reading, and full-screen text mode.
#pragma once

namespace velmora {

// The handlers, installed into OpcodeTable by InstallMessageCommands (message_install.h).
void OpSkipCancel();        // 1
void OpVoiceQueue();        // 37
void OpTextNoWait();        // 43
void OpTextContinue();      // 44
void OpMsgwinFrameClear();  // 70
void OpMsgwinShow();        // 71
void OpTextClear();         // 72
void OpMsgwinPartClear();   // 73
void OpSkipAutoCancel();    // 84
void OpNvlOn();             // 105
void OpNvlOff();            // 106
void OpNvlNewline();        // 107
void OpNvlNewpage();        // 108
void OpNvlWaitClick();      // 109
void OpNvlCenterOn();       // 110
void OpNvlCenterOff();      // 111

}  // namespace velmora
