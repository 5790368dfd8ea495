// The operand reader and the expression evaluator.
#include "script/operands.h"

#include <climits>
#include <cstring>

#include "base/log.h"
#include "savedata/system_data.h"
#include "script/script_file.h"

namespace velmora {
namespace {

// Turns the cells at a cursor's PC into operand words, variable pointers, text positions and
// expression results. The core functions work only through the ScriptCursor they are given; the
// Script... and Search... wrappers below build one over the live state or over a caller's state
// block, then pass its fault on. An expression is first measured in the script, then copied to a
// local buffer and folded there, so script bytes are not changed. The PC is moved before a value
// is judged, so a bad variable or expression still leaves it on the next operand. The random seed
// is per thread and stands apart from the cursors.
thread_local uint32_t RandomSeed = 1;

// Subtracting from Size, after pos is known to lie below it, avoids the wrap-around that pos +
// kCellSize could suffer near the top of the 32-bit range.
bool CellAt(const ScriptCursor& c, uint32_t pos) { return pos < c.Size && c.Size - pos >= kCellSize; }

// Precedence classes of the operator passes, in the order they run.
int OperatorClass(uint8_t kind) {
  switch (kind) {
    case ExprMultiply:
    case ExprDivide: return 0;
    case ExprAdd:
    case ExprSubtract: return 1;
    case ExprGreater:
    case ExprGreaterEqual:
    case ExprLess:
    case ExprLessEqual: return 2;
    case ExprEqual:
    case ExprNotEqual: return 3;
    case ExprLogicalAnd: return 4;
    case ExprLogicalOr: return 5;
    default: return -1;
  }
}

// One operator on two cell values. Wider arithmetic, then the caller keeps the low 16 bits.
int32_t Apply(uint8_t op, int32_t a, int32_t b) {
  switch (op) {
    // Multiplied as unsigned because variables bring in full 32-bit values and signed overflow is
    // undefined. The same holds for the addition and subtraction below.
    case ExprMultiply: return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
    case ExprDivide:
      if (b == 0) {
        Log(u"ScriptReduceExpr >> division by zero");
        return 0;
      }
      // The one quotient that does not fit in 32 bits; dividing would be undefined behaviour, so
      // it gives 0 like a zero divisor.
      if (a == INT32_MIN && b == -1) {
        Log(u"ScriptReduceExpr >> division overflow");
        return 0;
      }
      return a / b;
    case ExprAdd: return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
    case ExprSubtract: return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
    case ExprGreater: return a > b;
    case ExprGreaterEqual: return a >= b;
    case ExprLess: return a < b;
    case ExprLessEqual: return a <= b;
    case ExprEqual: return a == b;
    case ExprNotEqual: return a != b;
    case ExprLogicalAnd: return a != 0 && b != 0;
    case ExprLogicalOr: return a != 0 || b != 0;
    default: return 0;
  }
}

// Runs the operator passes over cells[0..count) until no operator is left. Returns the new
// count; sets *failed when an operator lacks a neighbour.
uint32_t ReduceOperators(const ScriptCursor& c, uint32_t* cells, uint32_t count, bool* failed) {
  // One pass per precedence class, tightest first; within a class the leftmost operator folds
  // first. 10 - 4 - 3 becomes 6 - 3, then 3. Values and brackets have class -1 and so match no
  // pass.
  for (int cls = 0; cls <= 5; ++cls) {
    uint32_t i = 0;
    while (i < count) {
      if (OperatorClass(CellKindOf(cells[i])) != cls) {
        ++i;
        continue;
      }
      // A sign in front of a value is no operator here: a run that starts with a minus has no left
      // neighbour and fails.
      if (i == 0 || i + 1 >= count) {
        *failed = true;
        return count;
      }
      int32_t a = CellValue(c, cells[i - 1]);
      int32_t b = CellValue(c, cells[i + 1]);
      // The result replaces the left operand as an immediate, which holds 16 signed bits: 200 *
      // 200 = 40000 is read back as -25536 by the next operator.
      cells[i - 1] = MakeImmediate(Apply(CellKindOf(cells[i]), a, b));
      // Closes the gap over the operator and its right operand. The check above guarantees i + 2
      // <= count, so the length cannot wrap; it is 0 when the right operand was the last cell.
      std::memmove(&cells[i], &cells[i + 2], (count - i - 2) * sizeof(uint32_t));
      count -= 2;
      // The leftmost operator of the class again: start over from the reduced cell.
      i = i - 1;
    }
  }
  return count;
}

// Counts the units of a text starting at `start` and finds its end cell: the first byte after
// the zero unit equal to one of the end kinds. False when either runs past the script.
bool ScanText(const ScriptCursor& c, uint32_t start, uint8_t end_a, uint8_t end_b, uint8_t end_c,
              TextOperand& text) {
  uint32_t pos = start;
  uint32_t units = 0;
  for (;;) {
    // Text advances by two-byte units, so the bound here is two bytes rather than a whole cell.
    if (pos >= c.Size || c.Size - pos < 2) return false;
    if (ReadU16(c.Code + pos) == 0) break;
    pos += 2;
    ++units;
  }
  // Scan from the zero unit (its two bytes are zero and match no end kind).
  uint32_t end = pos;
  // The end kinds are looked for only after the zero unit, since a character's own bytes may equal
  // one of them. The search goes byte by byte because the text's length need not be a multiple of
  // the cell size.
  for (;;) {
    if (end >= c.Size) return false;
    uint8_t b = c.Code[end];
    if (b == end_a || b == end_b || b == end_c) break;
    ++end;
  }
  // The end cell must be there in full: callers step over it by adding kCellSize to End.
  if (c.Size - end < kCellSize) return false;
  text.Start = start;
  text.Units = units;
  text.End = end;
  return true;
}

}  // namespace

void SetCursorFault(ScriptCursor& c) {
  c.Fault = 1;
  // With the PC at Size, each later cell read on this cursor fails its bounds check too, so a
  // caller that has not yet looked at Fault cannot read past the script.
  c.State->Pc = c.Size;
}

int32_t CellValue(const ScriptCursor& c, uint32_t cell) {
  switch (CellKindOf(cell)) {
    case ImmediateCell: return CellI16(cell);
    case LocalVarCell: {
      uint16_t index = CellU16(cell);
      if (index < kLocalCount) return c.State->Locals[index];
      Log(u"ScriptCellValue >> local variable %u out of range", index);
      return 0;
    }
    case GlobalVarCell: {
      uint16_t index = CellU16(cell);
      if (index < kGlobalCount) return c.Globals ? c.Globals[index] : 0;
      Log(u"ScriptCellValue >> global variable %u out of range", index);
      return 0;
    }
    default: Log(u"直値、変数以外の値です"); return 0;
  }
}

uint32_t ReduceExpr(const ScriptCursor& c, uint32_t* cells, uint32_t count, bool* failed) {
  *failed = false;
  // The last opening bracket and the first closing bracket after it.
  uint32_t open = count;
  // Nothing opens after the last opening bracket, so the first closing one behind it is its
  // partner and the pair is innermost.
  for (uint32_t i = count; i-- > 0;) {
    if (CellKindOf(cells[i]) == ExprOpenBracket) {
      open = i;
      break;
    }
  }
  if (open == count) {
    uint32_t n = ReduceOperators(c, cells, count, failed);
    // More than one cell left means values without an operator between them or a stray closing
    // bracket; either makes the run fail.
    if (!*failed && n != 1) *failed = true;
    if (*failed) Log(u"ScriptReduceExpr >> the expression cannot be reduced");
    return n;
  }
  uint32_t close = open + 1;
  while (close < count && CellKindOf(cells[close]) != ExprCloseBracket) ++close;
  if (close == count) {
    Log(u"kakko error");
    *failed = true;
    return count;
  }
  uint32_t inner = close - open - 1;
  // Folding stays inside the bracket, so `close` remains a valid index into the outer run. An
  // empty pair counts as 0 cells and fails below.
  uint32_t n = inner == 0 ? 0 : ReduceOperators(c, cells + open + 1, inner, failed);
  if (*failed || n != 1) {
    *failed = true;
    Log(u"ScriptReduceExpr >> the bracketed expression cannot be reduced");
    return count;
  }
  // The result takes the opening bracket's place and the tail moves up behind it. For 2 * ( 3 + 4
  // ), open is 2 and close is 6, so 7 cells become 7 - 4 = 3: 2 * 7. A lone variable in brackets
  // stays a variable cell and keeps its 32 bits.
  cells[open] = cells[open + 1];
  std::memmove(&cells[open + 1], &cells[close + 1], (count - close - 1) * sizeof(uint32_t));
  return count - (close - open);
}

int32_t EvalExpr(ScriptCursor& c) {
  uint32_t start = c.State->Pc;
  if (!CellAt(c, start)) {
    Log(u"ScriptEvalExpr >> the script ends at %u", start);
    SetCursorFault(c);
    return 0;
  }
  // Measure the run: the first cell whatever its kind, then expression cells, except that a
  // value cell right after a value or a closing bracket starts the next operand.
  uint32_t pos = start;
  uint32_t cells = 0;
  uint8_t prev = 0;
  while (CellAt(c, pos)) {
    uint8_t kind = c.Code[pos];
    if (cells > 0) {
      if (!IsExpressionKind(kind)) break;
      // Operands follow each other without a separator: in 5 7 + 1 the first call takes 5 and the
      // next one 7 + 1.
      if (IsValueKind(kind) && (IsValueKind(prev) || prev == ExprCloseBracket)) break;
    }
    prev = kind;
    ++cells;
    pos += kCellSize;
  }
  // Moved before evaluation, so a run that is too long or malformed yields 0 yet is stepped over
  // whole, without a fault.
  c.State->Pc = pos;
  if (cells == 1) return CellValue(c, ReadU32(c.Code + start));
  if (cells > kExprBufferCells) {
    Log(u"ScriptEvalExpr >> an expression of %u cells does not fit the work buffer", cells);
    return 0;
  }
  uint32_t buffer[kExprBufferCells];
  for (uint32_t i = 0; i < cells; ++i) buffer[i] = ReadU32(c.Code + start + i * kCellSize);
  uint32_t count = cells;
  while (count > 1) {
    bool failed = false;
    uint32_t n = ReduceExpr(c, buffer, count, &failed);
    // Each pass must shorten the run; the second test keeps the loop from spinning if one does
    // not.
    if (failed || n >= count) return 0;
    count = n;
  }
  return CellValue(c, buffer[0]);
}

uint32_t ReadOperand(ScriptCursor& c) {
  uint32_t pc = c.State->Pc;
  if (!CellAt(c, pc)) {
    Log(u"ScriptReadOperand >> the script ends at %u", pc);
    SetCursorFault(c);
    return 0;
  }
  uint8_t kind = c.Code[pc];
  if (IsExpressionKind(kind)) {
    int32_t value = EvalExpr(c);
    // Only the low 16 bits fit the word, even for a lone 32-bit variable: 70000 arrives as 4464.
    // Callers needing the full value use EvalExpr.
    return (static_cast<uint32_t>(static_cast<uint16_t>(value)) << 16) | ImmediateCell;
  }
  if (IsTextHeadKind(kind)) {
    TextOperand text;
    if (!ScanText(c, pc + kCellSize, NameBlockEnd, MessageBlockEnd, StringOperandEnd, text)) {
      Log(u"ScriptReadOperand >> a text at %u has no end", pc);
      SetCursorFault(c);
      return 0;
    }
    // The PC stops at the text itself, so the caller still has to move past it. Two units, a zero
    // unit and two filler bytes put the end cell 8 bytes on; the advance is then 12 and, for kind
    // 0xA8, the word is 0x000C02A8.
    c.State->Pc = pc + kCellSize;
    uint32_t advance = text.End - text.Start + kCellSize;
    if (advance > 0xFFFF) advance = 0xFFFF;
    // The cut keeps the count inside its 8 bits; a larger one would spill into the advance above
    // it.
    uint32_t units = text.Units > kMaxTextOperandUnits ? kMaxTextOperandUnits : text.Units;
    return (advance << 16) | (units << 8) | kind;
  }
  c.State->Pc = pc + kCellSize;
  return ReadU32(c.Code + pc);
}

int32_t* GetVarRef(ScriptCursor& c) {
  uint32_t pc = c.State->Pc;
  if (!CellAt(c, pc)) {
    Log(u"ScriptGetVarRef >> the script ends at %u", pc);
    SetCursorFault(c);
    return nullptr;
  }
  uint32_t cell = ReadU32(c.Code + pc);
  // The cell is consumed before its kind and index are checked, so a refused write does not put
  // the stream out of step. Callers must test for null before storing.
  c.State->Pc = pc + kCellSize;
  uint16_t index = CellU16(cell);
  switch (CellKindOf(cell)) {
    case LocalVarCell:
      if (index < kLocalCount) return &c.State->Locals[index];
      Log(u"ScriptGetVarRef >> local variable %u out of range", index);
      return nullptr;
    case GlobalVarCell:
      if (index < kGlobalCount && c.Globals) return &c.Globals[index];
      Log(u"ScriptGetVarRef >> global variable %u out of range", index);
      return nullptr;
    default: Log(u"代入できるのは変数だけです"); return nullptr;
  }
}

bool ReadTextOperand(ScriptCursor& c, TextOperand& text) {
  uint32_t pc = c.State->Pc;
  uint8_t kind = PeekKind(c);
  bool ok = false;
  // A string operand accepts any of the three end kinds, while a name or message block accepts
  // only the one that belongs to its head. PeekKind gives 0 at the script's end, which matches no
  // head and so ends in the fault below.
  if (kind == StringOperandHead)
    ok = ScanText(c, pc + kCellSize, NameBlockEnd, MessageBlockEnd, StringOperandEnd, text);
  else if (kind == NameBlockHead || kind == MessageBlockHead)
    ok = ScanText(c, pc + kCellSize, TextEndKind(kind), TextEndKind(kind), TextEndKind(kind), text);
  if (!ok) {
    Log(u"ScriptReadText >> no text with an end cell at %u", pc);
    SetCursorFault(c);
    text = TextOperand{};
    return false;
  }
  c.State->Pc = text.End + kCellSize;
  return true;
}

bool ReadTextBody(ScriptCursor& c, uint8_t end_kind, TextOperand& text) {
  uint32_t pc = c.State->Pc;
  if (!ScanText(c, pc, end_kind, end_kind, end_kind, text)) {
    Log(u"ScriptReadText >> the text at %u has no end", pc);
    SetCursorFault(c);
    text = TextOperand{};
    return false;
  }
  c.State->Pc = text.End + kCellSize;
  return true;
}

size_t CopyTextUnits(const ScriptCursor& c, const TextOperand& text, char16_t* dest, size_t capacity) {
  size_t n = text.Units < capacity ? text.Units : capacity;
  // No bounds check here: `text` must come from a successful read over the same script bytes.
  for (size_t i = 0; i < n; ++i) dest[i] = static_cast<char16_t>(ReadU16(c.Code + text.Start + 2 * i));
  return n;
}

uint32_t ScriptRandom() {
  // Unsigned arithmetic wraps at 32 bits, which the sequence relies on. From seed 1 the state
  // becomes 2745024 and the first number is 41.
  RandomSeed = RandomSeed * 214013u + 2531011u;
  return (RandomSeed >> 16) & 0x7FFF;
}

void ResetScriptRandom(uint32_t seed) { RandomSeed = seed; }
uint32_t ScriptRandomState() { return RandomSeed; }

SnapshotContext CaptureSnapshotContext(const int32_t* globals) {
  SnapshotContext c;
  c.RandomState = RandomSeed;
  // Copies the whole array, so `globals` must have kGlobalCount entries; null leaves them 0.
  // Animations and Page keep their defaults here.
  if (globals) std::memcpy(c.Globals, globals, sizeof c.Globals);
  return c;
}

ScriptCursor LiveCursor() {
  ScriptCursor c;
  // The cursor points at VmState itself, so PC moves take effect at once and only the fault is
  // left to commit.
  c.State = &VmState;
  c.Code = ScriptCode;
  c.Size = ScriptCodeSize;
  c.Globals = SystemData.Globals;
  return c;
}

void CommitLiveCursor(const ScriptCursor& c) {
  // Only raises the request; a clean cursor does not withdraw an earlier one.
  if (c.Fault) TitleReturnRequest = 1;
}

uint32_t ScriptReadOperand() {
  ScriptCursor c = LiveCursor();
  uint32_t word = ReadOperand(c);
  CommitLiveCursor(c);
  return word;
}

int32_t* ScriptGetVarRef() {
  ScriptCursor c = LiveCursor();
  int32_t* ref = GetVarRef(c);
  CommitLiveCursor(c);
  return ref;
}

int32_t ScriptEvalExpr() {
  ScriptCursor c = LiveCursor();
  int32_t value = EvalExpr(c);
  CommitLiveCursor(c);
  return value;
}

namespace {
ScriptCursor SearchCursor(VmStateBlock& state, const uint8_t* code, uint32_t size) {
  ScriptCursor c;
  c.State = &state;
  c.Code = code;
  // Null code gets size 0, so a read through it faults instead of touching the pointer.
  c.Size = code ? size : 0;
  c.Globals = SystemData.Globals;
  return c;
}
}  // namespace

uint32_t SearchReadOperand(VmStateBlock& state, const uint8_t* code, uint32_t size, uint8_t* fault) {
  ScriptCursor c = SearchCursor(state, code, size);
  uint32_t word = ReadOperand(c);
  // The flag is set but not cleared, so a caller can start it at 0, make several reads and test it
  // once.
  if (fault && c.Fault) *fault = 1;
  return word;
}

int32_t* SearchGetVarRef(VmStateBlock& state, const uint8_t* code, uint32_t size, uint8_t* fault) {
  ScriptCursor c = SearchCursor(state, code, size);
  // A local's pointer leads into the given state block, a global's into the live SystemData.
  int32_t* ref = GetVarRef(c);
  if (fault && c.Fault) *fault = 1;
  return ref;
}

int32_t SearchEvalExpr(VmStateBlock& state, const uint8_t* code, uint32_t size, uint8_t* fault) {
  ScriptCursor c = SearchCursor(state, code, size);
  int32_t value = EvalExpr(c);
  if (fault && c.Fault) *fault = 1;
  return value;
}

int32_t SearchCellValue(VmStateBlock& state, uint32_t cell) {
  // No script is needed, as the cell is passed in; the state serves only for its local variables
  // and its PC stays put.
  ScriptCursor c = SearchCursor(state, nullptr, 0);
  return CellValue(c, cell);
}

}  // namespace velmora
