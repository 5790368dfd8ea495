// The live layout environment.
#include "messages/message_layout_env.h"

#include "messages/message_host.h"
#include "savedata/system_data.h"
#include "screens/game_layout_env.h"
#include "story/history.h"
#include "script/vm_state.h"

namespace velmora {

// Takes the game's environment over the bound host's text manager and overwrites its live fields
// from VmState, the backlog and the system data; changes made to those afterwards do not reach the
// returned copy.
MessageLayoutEnv LiveLayoutEnv() {
  MessageLayoutEnv env = GameLayoutEnv(MessageHost().Text());
  env.NvlMode = VmState.NvlMode;
  env.TextState = VmState.TextState;
  env.TextContinueOnce = TextContinueOnce.load() != 0;
  env.BacklogOpen = TheHistory.BacklogOpen != 0;
  env.PunctuationPause = SystemData.PunctuationPause != 0;
  return env;
}

}  // namespace velmora
