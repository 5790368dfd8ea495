// InstallMessageCommands: the handlers of the message display in the interpreter's tables.
#include "messages/message_install.h"

#include "story/history.h"
#include "screens/system_bar.h"
#include "messages/message_commands.h"
#include "messages/message_display.h"
#include "script/opcode_table.h"
#include "script/script_host.h"

namespace velmora {

// Connects the interpreter to the message code by storing plain functions in its tables: block
// handlers go over together in one struct, commands one by one under their opcode number, and the
// backlog receives its height measure last.
void InstallMessageCommands() {
  ScriptBlockHandlers blocks;
  blocks.ShowSpeakerName = ShowSpeakerName;
  blocks.ShowMessageText = ShowMessageText;
  blocks.ShowNvlText = ShowNvlText;
  SetScriptBlockHandlers(blocks);

  // The number is what ties a script command to its function, so a changed number would send that
  // command elsewhere.
  SetOpcodeHandler(1, OpSkipCancel);
  SetOpcodeHandler(37, OpVoiceQueue);
  SetOpcodeHandler(43, OpTextNoWait);
  SetOpcodeHandler(44, OpTextContinue);
  SetOpcodeHandler(70, OpMsgwinFrameClear);
  SetOpcodeHandler(71, OpMsgwinShow);
  SetOpcodeHandler(72, OpTextClear);
  SetOpcodeHandler(73, OpMsgwinPartClear);
  SetOpcodeHandler(84, OpSkipAutoCancel);
  SetOpcodeHandler(105, OpNvlOn);
  SetOpcodeHandler(106, OpNvlOff);
  SetOpcodeHandler(107, OpNvlNewline);
  SetOpcodeHandler(108, OpNvlNewpage);
  SetOpcodeHandler(109, OpNvlWaitClick);
  SetOpcodeHandler(110, OpNvlCenterOn);
  SetOpcodeHandler(111, OpNvlCenterOff);

  // The look-ahead may call this too, so it must keep working from the state passed in.
  SetHistoryMeasure(MeasureTextHeight);
}

}  // namespace velmora
