// The character commands: the shows and hides of the three slots (one table of opcodes by slot,
// frame, position and keep) and the group commands that change, slide, exit and swap characters
// and lay the remaining group out anew. Shows and hides return without waiting for their
// transition; the group commands wait for their moves.
#pragma once
#include <cstdint>

namespace velmora {

// How one show opcode reads and places its picture.
struct CharaShowForm {
  uint8_t Opcode;
  int8_t Slot;        // 1 centre, 2 left, 3 right
  int16_t Width;      // 800 or 512
  int16_t X;          // the frame's x when the command gives none
  bool Placed;        // x, y operands follow the picture
  bool Keep;          // a keep operand follows; keep 1 leaves SetPart out
  bool SamePlaces;    // the same picture still moves the part to (x, y)
};

// The form of a single-slot show opcode, or nullptr.
const CharaShowForm* FindCharaShowForm(uint32_t opcode);
// The single-slot hide opcodes' slot (77-79, 85-87), or 0.
int32_t CharaHideSlot(uint32_t opcode);

// Clears one slot as one slot of ClearCharaSlots, whatever its records: records 0, its four parts
// zeroed, visual slots n and n + 32 emptied.
void ClearCharaSlot(int32_t slot);

// The group of the slots that show a picture in screen order (left, centre, right), each
// member's layout x; `extra` slots (0 for none) join the group.
struct CharaGroup {
  int32_t Count = 0;
  int32_t Slots[3] = {0, 0, 0};
  int16_t X[3] = {0, 0, 0};
  int16_t XOf(int32_t slot) const;  // 0 for a slot not in the group
};
CharaGroup MakeCharaGroup(int32_t extraA = 0, int32_t extraB = 0);

void OpCharaHideAll();    // 8
void OpCharaChange();     // 139
void OpCharaSlide();      // 140
void OpCharaExit();       // 141
void OpCharaSwap();       // 142

// Installs the handlers of every character opcode: the shows 9, 31, 41, 80-83, 88-94, 99-104
// (one handler per opcode over CharaShowForm), the hides 8, 77-79, 85-87 and 139-142.
void InstallCharaCommands();

}  // namespace velmora
