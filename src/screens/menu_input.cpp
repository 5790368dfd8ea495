// The shared highlight moves of the title screen and the system menu.
#include "screens/menu_input.h"

#include "screens/screen_services.h"
#include "script/script_host.h"

namespace velmora {

bool MoveMenuHighlight(int32_t& highlight, int32_t count) {
  IScriptHost& in = ScriptHost();
  if (in.IsPressed(ActionUp)) {
    highlight = highlight <= 0 ? count - 1 : highlight - 1;
  } else if (in.IsPressed(ActionDown)) {
    highlight = highlight < 0 || highlight >= count - 1 ? 0 : highlight + 1;
  } else {
    return false;
  }
  PlayScreenSe(kSeCursor);
  return true;
}

void HoverMenuHighlight(int32_t& highlight, int32_t hovered) {
  if (hovered >= 0 && hovered != highlight) PlayScreenSe(kSeCursor);
  highlight = hovered;
}

}  // namespace velmora
