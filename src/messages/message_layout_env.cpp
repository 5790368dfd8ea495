// The live layout environment.
#include "messages/message_layout_env.h"

#include "graphics/parts_table.h"
#include "messages/message_host.h"
#include "savedata/system_data.h"
#include "story/history.h"
#include "script/vm_state.h"

namespace velmora {

MessageLayoutEnv LiveLayoutEnv() {
  MessageLayoutEnv env;
  env.TextManager = MessageHost().Text();
  env.Parts = PartsTable.data();
  env.MessageGlyphCount = &VmState.MessageGlyphCount;
  env.SystemGlyphCount = &VmState.SystemGlyphCount;
  env.EscapeName1 = VmState.EscapeName1;
  env.EscapeName2 = VmState.EscapeName2;
  env.NvlMode = VmState.NvlMode;
  env.TextState = VmState.TextState;
  env.TextContinueOnce = TextContinueOnce.load() != 0;
  env.BacklogOpen = TheHistory.BacklogOpen != 0;
  env.PunctuationPause = SystemData.PunctuationPause != 0;
  return env;
}

}  // namespace velmora
