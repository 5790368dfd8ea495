// The character commands: the shows and hides of the three slots (one table of opcodes by slot,
// frame, position and keep) and the group commands that change, slide, exit and swap characters
// and lay the remaining group out anew. Shows and hides return without waiting for their
// transition; the group commands wait for their moves.
#pragma once
#include <cstdint>

#include "graphics/parts_table.h"
#include "script/operands.h"
#include "script/vm_state.h"
#include "stage/stage_layers.h"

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

// The operands of a single-slot show as `form` reads them: the picture, x and y for the placed
// forms (else the form's place), the keep operand, the transition. False on a fault.
struct CharaShowOperands {
  uint16_t Number = 0;
  int16_t X = 0, Y = 0;
  bool Keep = false;
  TransitionClause Clause;
};
bool ReadCharaShowOperands(ScriptCursor& c, const CharaShowForm& form, CharaShowOperands& out);
// The same picture shown again by a placed form moves to the form's place.
void PlaceCharaPicture(PartRecord& picture, int16_t x, int16_t y);

// The operands of the three-slot shows: a value by slot (a picture when positive, taken away
// when negative, left when 0), the narrow form's keep, the transition. False on a fault.
struct CharaShowThreeOperands {
  int16_t Values[4] = {};  // by slot
  bool Keep = false;
  TransitionClause Clause;
};
bool ReadCharaShowThreeOperands(ScriptCursor& c, bool narrow, CharaShowThreeOperands& out);
// The three-slot show's transition runs on the parts (a fade or a wipe, ending in the layer's
// default tint); any other kind shows them at once in SetPart's opaque white.
bool CharaShowThreeAnimated(uint16_t kind);

// The group commands' operands, `count` of them, each read unsigned (chara_change: slot and
// picture; chara_slide: two pairs; chara_exit: a slot; chara_swap: two slots). False on a fault.
bool ReadCharaGroupOperands(ScriptCursor& c, int32_t count, uint16_t* out);
// The slot chara_change brings its picture into: the one given, or for none (0 or above 3) the
// first slot without a picture, 3 when all show one.
int32_t CharaChangeSlot(const VmStateBlock& state, uint16_t operand);
// A slot operand of the group commands within 1-3.
inline bool IsCharaSlot(int32_t slot) { return slot >= 1 && slot <= 3; }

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
// The same over any state (the look-ahead's run).
CharaGroup MakeCharaGroup(const VmStateBlock& state, int32_t extraA = 0, int32_t extraB = 0);

// The group's glide to its layout, a leaving character's fade and a newcomer's fade-in.
constexpr int32_t kCharaGroupMs = 300;
// A member's picture part set gliding to its layout x, keeping its y: a layer move still running
// ends at its place first, so the y does not hang on how far the move had come.
void StartGroupGlide(PartRecord& picture, int16_t x);

void OpCharaHideAll();    // 8
void OpCharaChange();     // 139
void OpCharaSlide();      // 140
void OpCharaExit();       // 141
void OpCharaSwap();       // 142

// Installs the handlers of every character opcode: the shows 9, 31, 41, 80-83, 88-94, 99-104
// (one handler per opcode over CharaShowForm), the hides 8, 77-79, 85-87 and 139-142.
void InstallCharaCommands();

}  // namespace velmora
