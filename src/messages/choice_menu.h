// Choices: the pending items added by choice_add, and the menu of choice_menu that shows them
// in boxes over the message window, lets the player take one and jumps to its target.
#pragma once
#include <cstdint>

#include "graphics/part_indices.h"
#include "script/text_records.h"

namespace velmora {

// The menu's parts are kChoiceMenuPart to kChoiceBoxLast; a box part per visible row.
constexpr int kChoiceRows = 4;
static_assert(kChoiceBoxFirst + kChoiceRows - 1 == kChoiceBoxLast);
// An item text holds at most 19 units and its zero (kChoiceTextUnits).

// Which message glyph parts show each visible row's text: glyphs First to End - 1.
struct ChoiceGlyphRange {
  uint32_t Item;
  uint32_t First;
  uint32_t End;
};
extern ChoiceGlyphRange ChoiceGlyphRanges[kChoiceRows];

// The page's message glyphs, and while a choice is open its items' glyphs, fully shown again
// (alpha 255) in the colours their markup gave them (after the option screen).
void RestoreMessageGlyphs();

void OpChoiceAdd();   // 2
void OpChoiceMenu();  // 42

// Installs both handlers into OpcodeTable. Call once at start-up (tests: after ResetOpcodeTable).
void InstallChoiceCommands();

}  // namespace velmora
