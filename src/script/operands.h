// Operands and expressions: the one reader of operand cells and the evaluator of expression runs.
// Everything here works over a ScriptCursor (a state block, script bytes and their size, the
// global variables) and touches no other global, so the look-ahead interpreter on its worker
// thread runs the same code over its private copy. Every read is bounded by the script's size.
#pragma once
#include <cstddef>
#include <cstdint>

#include "script/cells.h"
#include "script/page_log.h"
#include "script/vm_state.h"

namespace velmora {

struct ScriptCursor {
  VmStateBlock* State = nullptr;  // its Pc moves; its Locals are the local variables
  const uint8_t* Code = nullptr;  // the script bytes
  uint32_t Size = 0;              // number of bytes at Code
  int32_t* Globals = nullptr;     // SystemDataBlock.Globals (96 entries); null reads 0, drops writes
  // Set when the PC became unusable: a read past the end, a text without its end cell, a
  // statement fetch off the end or off a cell boundary. The caller ends the run (the main
  // interpreter returns to the title). Once set, the PC stands at Size.
  uint8_t Fault = 0;
};

// The kind of the cell at the PC, or 0 when no whole cell is left.
inline uint8_t PeekKind(const ScriptCursor& c) {
  uint32_t pc = c.State->Pc;
  return (pc < c.Size && c.Size - pc >= kCellSize) ? c.Code[pc] : 0;
}
// Optional operands are present when the next cell has the expected kind.
inline bool HasValueOperand(const ScriptCursor& c) { return IsExpressionKind(PeekKind(c)); }
inline bool HasClauseOperand(const ScriptCursor& c) { return PeekKind(c) == EffectClause; }
inline bool HasLabelOperand(const ScriptCursor& c) { return PeekKind(c) == LabelCell; }
inline bool HasTextOperand(const ScriptCursor& c) { return PeekKind(c) == StringOperandHead; }

// Marks the cursor unusable (logged once by the caller of the failed read).
void SetCursorFault(ScriptCursor& c);

// One operand as a 32-bit operand word; advances the PC:
// - expression cell: (value << 16) | 0xAD, PC past the whole run;
// - text head (0xA8, 0xAA, 0xBE): ((d + 4) << 16) | (n << 8) | kind, PC on the first text unit,
//   n the units before the zero unit (cut to 255), d the distance from the first unit to the
//   end cell (cut to 0xFFFB; ReadTextOperand gives the exact figures);
// - any other cell: its 4 bytes, PC past it.
// Past the end: 0, with the fault set.
uint32_t ReadOperand(ScriptCursor& c);
// The variable of the cell at the PC (LocalVarCell or GlobalVarCell); the PC moves on one cell.
// Null (the write is dropped) for any other cell ("代入できるのは変数だけです") or an index out
// of range.
int32_t* GetVarRef(ScriptCursor& c);
// The value of the expression run at the PC; advances the PC past the run. A lone variable keeps
// its 32 bits; every intermediate result is cut to 16 bits. A malformed run (work buffer
// overflow, unmatched bracket, irreducible cells) logs and gives 0.
int32_t EvalExpr(ScriptCursor& c);
// The value of one cell: an immediate sign-extended, a variable's 32 bits; any other kind logs
// "直値、変数以外の値です" and gives 0, as does a variable index out of range.
int32_t CellValue(const ScriptCursor& c, uint32_t cell);

// One reduction pass over `count` cells of a run in a work buffer: the innermost bracket pair,
// or, without brackets, every operator. Returns the new count; sets `*failed` (and logs) when the
// run cannot be reduced ("kakko error" for an opening bracket without its closing one).
uint32_t ReduceExpr(const ScriptCursor& c, uint32_t* cells, uint32_t count, bool* failed);

// A text operand or block body located in the script bytes.
struct TextOperand {
  uint32_t Start = 0;  // byte offset of the first unit
  uint32_t Units = 0;  // units before the zero unit
  uint32_t End = 0;    // byte offset of the end cell
};
// Reads the text whose head cell is at the PC; the PC ends after the end cell. For a string
// operand the end is the first 0xA9, 0xAB or 0xBF byte after the zero unit. False (fault set,
// logged) when the text or its end cell runs past the script.
bool ReadTextOperand(ScriptCursor& c, TextOperand& text);
// Reads a name or message body with the PC on its first unit (the head already passed); the end
// is the first byte equal to `end_kind` after the zero unit. The PC ends after the end cell.
bool ReadTextBody(ScriptCursor& c, uint8_t end_kind, TextOperand& text);
// Copies up to `capacity` units of the text (no terminator added); returns the units copied.
size_t CopyTextUnits(const ScriptCursor& c, const TextOperand& text, char16_t* dest, size_t capacity);

// The system's random generator: seed := seed * 214013 + 2531011, result (seed >> 16) & 0x7FFF.
// One sequence per thread, each starting from seed 1.
uint32_t ScriptRandom();
void ResetScriptRandom(uint32_t seed = 1);
// The calling thread's generator state (ResetScriptRandom with it continues the sequence).
uint32_t ScriptRandomState();

// The zoom, rotation and move still running on one stage layer's picture part: the frames each
// still runs (0: none) and where each ends. The state keeps none of them (its layer records hold
// their ends), yet a new picture set up on the part while one runs takes that end as well.
struct LayerAnimationsLeft {
  enum Kind { Zoom = 0, Rotate = 1, Move = 2 };
  uint32_t Frames[3] = {};
  float ScaleX = 100.0f, ScaleY = 100.0f;
  uint16_t Angle = 0;
  int16_t X = 0, Y = 0;
};
// The stage layers: 0 the background, 1-3 the character slots, 4 the overlay.
constexpr int kAnimatedLayerCount = 5;

// What live play had besides the interpreter state when a snapshot was taken: its generator
// state, the global variables and the animations still running on the stage layers' parts. A
// replay from the snapshot starts from them, so it draws the numbers and reads the globals that
// live play did, and gives a picture it shows in time the end of an animation that ran on there.
// Saved beside the scene list's states. At a scene title inside a full-screen page, also the page
// as it stood there, which the rebuild of a state restored at the title lays out again.
struct SnapshotContext {
  uint32_t RandomState = 1;
  int32_t Globals[kGlobalCount] = {};
  LayerAnimationsLeft Animations[kAnimatedLayerCount] = {};
  FullScreenPageLog Page;
};
// This thread's generator state and the given globals (kGlobalCount entries).
SnapshotContext CaptureSnapshotContext(const int32_t* globals);

// The main interpreter's forms, over VmState, ScriptCode and SystemData. A fault ends the story:
// TitleReturnRequest := 1.
ScriptCursor LiveCursor();
void CommitLiveCursor(const ScriptCursor& c);
uint32_t ScriptReadOperand();
int32_t* ScriptGetVarRef();
int32_t ScriptEvalExpr();

// The look-ahead's twins, over a given state block and script bytes (globals: the live
// SystemData). They advance state.Pc exactly as the main forms advance VmState.Pc; `fault`, when
// given, is set when the PC became unusable.
uint32_t SearchReadOperand(VmStateBlock& state, const uint8_t* code, uint32_t size, uint8_t* fault = nullptr);
int32_t* SearchGetVarRef(VmStateBlock& state, const uint8_t* code, uint32_t size, uint8_t* fault = nullptr);
int32_t SearchEvalExpr(VmStateBlock& state, const uint8_t* code, uint32_t size, uint8_t* fault = nullptr);
int32_t SearchCellValue(VmStateBlock& state, uint32_t cell);

}  // namespace velmora
