// The layout environment over the game's own records.
#include "screens/game_layout_env.h"

#include "graphics/parts_table.h"
#include "script/vm_state.h"

namespace velmora {

// Builds layout environments whose parts and glyph counts point into the game's own records, so
// text laid out through one advances VmState's counts in place; ShownAtOnceLayoutEnv starts from
// GameLayoutEnv and sets BacklogOpen.
MessageLayoutEnv GameLayoutEnv(CTextManager* tm) {
  MessageLayoutEnv env;
  env.TextManager = tm;
  env.Parts = PartsTable.data();
  env.MessageGlyphCount = &VmState.MessageGlyphCount;
  env.SystemGlyphCount = &VmState.SystemGlyphCount;
  env.EscapeName1 = VmState.EscapeName1;
  env.EscapeName2 = VmState.EscapeName2;
  return env;
}

MessageLayoutEnv ShownAtOnceLayoutEnv(CTextManager* tm) {
  MessageLayoutEnv env = GameLayoutEnv(tm);
  env.BacklogOpen = true;
  return env;
}

}  // namespace velmora
