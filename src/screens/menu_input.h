// The menu input the title screen and the system menu share: the highlight moved by the up and
// down keys or by the item under the cursor, and what a pass asked of the menu. Which of decide
// and cancel wins, and which buttons cancel, stay with each menu.
#pragma once
#include <cstdint>

namespace velmora {

// What the player asked of a menu in a pass: the item chosen (-1 none) or a cancel.
struct MenuCommand {
  int32_t chosen = -1;
  bool cancel = false;
};

// Up and down move `highlight` through `count` items with the cursor sound: up from none or the
// first to the last, down from none or the last to the first. False when neither was pressed.
bool MoveMenuHighlight(int32_t& highlight, int32_t count);
// The item under the cursor (-1 none) becomes the highlight, with the cursor sound when it is an
// item other than the one lit.
void HoverMenuHighlight(int32_t& highlight, int32_t hovered);

}  // namespace velmora
