// Flow, variables and waits.
#include "script/flow.h"

#include "base/log.h"
#include "graphics/particles.h"
#include "script/opcode_table.h"
#include "script/script_file.h"
#include "script/script_host.h"
#include "script/vm_state.h"

namespace velmora {
namespace {

// Carries out the script's jumps, calls, branches, variable arithmetic and waits. The commands
// with operands take a cursor from LiveCursor, read operands through it, which moves State->Pc,
// and hand it back with CommitLiveCursor. The Run functions hold the logic and take the cursor as
// a parameter, those that change scripts also their loader, so they are not tied to the live
// state. SetCursorFault marks a cursor that cannot go on. The waits run on the host's FrameStep
// and end when it returns false.
int16_t ValueOf(uint32_t word) { return CellI16(word); }

// The cursor holds its own code pointer and size, so both are refreshed after a load; otherwise
// CheckTarget would measure the new target against the old script.
bool LiveLoad(void*, uint16_t n, ScriptCursor& c) {
  bool ok = LoadScriptFile(n) == 0;
  c.Code = ScriptCode;
  c.Size = ScriptCodeSize;
  return ok;
}

// A label in the current script must name a cell of it.
bool CheckLabel(const ScriptCursor& c, uint32_t offset, const char16_t* command) {
  if (IsUsablePc(offset, c.Size)) return true;
  Log(u"%s >> label %u lies outside the script or off a cell boundary", command, offset);
  // Logged but not marked as a fault: the callers leave Pc behind the operand, and the script goes
  // on from there.
  return false;
}

// After a jump into a script: the target must be usable there.
void CheckTarget(ScriptCursor& c, uint32_t offset, const char16_t* command) {
  if (c.Fault) return;
  if (!IsUsablePc(offset, c.Size)) {
    Log(u"%s >> target %u lies outside script %u or off a cell boundary", command, offset, c.State->ScriptNo);
    SetCursorFault(c);
  }
}

void RunLive(void (*core)(ScriptCursor&, ScriptLoader, void*)) {
  ScriptCursor c = LiveCursor();
  core(c, LiveLoad, nullptr);
  CommitLiveCursor(c);
}

void LiveVariable(uint32_t opcode) {
  ScriptCursor c = LiveCursor();
  RunVariableCommand(c, opcode);
  CommitLiveCursor(c);
}

// Without an operand the wait is 500; a given one is taken unsigned, so it is never negative.
uint16_t OptionalMs(ScriptCursor& c) {
  return HasValueOperand(c) ? CellU16(ReadOperand(c)) : static_cast<uint16_t>(500);
}

}  // namespace

// Scans forward and leaves Pc behind the cell that ends the search. Opcode 26 opens a nested block
// and 20 closes one; 19 ends the search only for a false if at depth 0. For the opcodes 26, 19,
// 20, 19 the depth goes to 1, the first 19 is passed over, 20 brings the depth back to 0 and the
// second 19 ends the search.
bool SkipToMatchingBranch(ScriptCursor& c, bool from_else) {
  uint32_t depth = 0;
  for (;;) {
    uint32_t pc = c.State->Pc;
    // Comparing pc with Size first keeps the unsigned subtraction from wrapping.
    if (pc >= c.Size || c.Size - pc < kCellSize) break;
    uint8_t kind = c.Code[pc];
    if (kind == InstructionCell) {
      uint8_t op = c.Code[pc + 1];
      c.State->Pc = pc + kCellSize;
      if (op == 26) {
        ++depth;
      } else if (op == 20) {
        if (depth == 0) return true;
        --depth;
      } else if (op == 19 && !from_else && depth == 0) {
        return true;
      }
    } else if (IsTextHeadKind(kind)) {
      // Text is stepped over as a block, because its bytes could look like an instruction cell.
      TextOperand text;
      if (!ReadTextOperand(c, text)) return false;
    } else {
      c.State->Pc = pc + kCellSize;
    }
  }
  Log(u"%s >> no matching %s before the end of the script", from_else ? u"ScriptElse" : u"ScriptIf",
      from_else ? u"endif" : u"else or endif");
  SetCursorFault(c);
  return false;
}

void RunJump(ScriptCursor& c, ScriptLoader load, void* context) {
  if (HasLabelOperand(c)) {
    uint32_t offset = CellLabel(ReadOperand(c));
    if (CheckLabel(c, offset, u"ScriptJump")) c.State->Pc = offset;
    return;
  }
  uint16_t script = CellU16(ReadOperand(c));
  if (c.Fault) return;
  // The label must be read before the load, which replaces the code the cursor reads from. Without
  // a label the script starts at 0.
  uint32_t offset = HasLabelOperand(c) ? CellLabel(ReadOperand(c)) : 0;
  c.State->Pc = offset;
  // Always loaded, also when it is the current script.
  if (!load(context, script, c)) {
    SetCursorFault(c);
    return;
  }
  CheckTarget(c, offset, u"ScriptJump");
}

void RunCall(ScriptCursor& c, ScriptLoader load, void* context) {
  VmStateBlock& s = *c.State;
  // Tested before anything is read or stored, as the pushes below index the arrays with the depth.
  if (s.ReturnDepth >= kReturnStackDepth) {
    Log(u"ScriptCall >> the return stack is full (%u)", s.ReturnDepth);
    SetCursorFault(c);
    return;
  }
  if (HasLabelOperand(c)) {
    uint32_t offset = CellLabel(ReadOperand(c));
    // Checked before the push, so a bad label leaves the return stack as it was.
    if (!CheckLabel(c, offset, u"ScriptCall")) return;
    s.ReturnScript[s.ReturnDepth] = s.ScriptNo;
    s.ReturnPc[s.ReturnDepth] = s.Pc;
    ++s.ReturnDepth;
    s.Pc = offset;
    return;
  }
  uint16_t script = CellU16(ReadOperand(c));
  if (c.Fault) return;
  // The return point is the cell after the first operand; a label there is stepped over later.
  s.ReturnScript[s.ReturnDepth] = s.ScriptNo;
  s.ReturnPc[s.ReturnDepth] = s.Pc;
  ++s.ReturnDepth;
  uint32_t offset = HasLabelOperand(c) ? CellLabel(ReadOperand(c)) : 0;
  s.Pc = offset;
  // A call within the current script keeps the loaded code, where RunJump loads it again. If the
  // load fails, the return point stays pushed.
  if (script != s.ScriptNo && !load(context, script, c)) {
    SetCursorFault(c);
    return;
  }
  CheckTarget(c, offset, u"ScriptCall");
}

void RunReturn(ScriptCursor& c, ScriptLoader load, void* context) {
  VmStateBlock& s = *c.State;
  // A depth above the limit would still index past the arrays after the decrement.
  if (s.ReturnDepth == 0 || s.ReturnDepth > kReturnStackDepth) {
    Log(u"ScriptReturn >> no return point (depth %u)", s.ReturnDepth);
    SetCursorFault(c);
    return;
  }
  --s.ReturnDepth;
  uint16_t script = s.ReturnScript[s.ReturnDepth];
  uint32_t pc = s.ReturnPc[s.ReturnDepth];
  s.Pc = pc;
  if (script != s.ScriptNo && !load(context, script, c)) {
    SetCursorFault(c);
    return;
  }
  // Only a script number and an offset were saved, so the offset is tested against the script that
  // is loaded now.
  CheckTarget(c, pc, u"ScriptReturn");
}

void ApplyVariableCommand(uint32_t opcode, int32_t* var, uint16_t operand) {
  if (!var) return;
  int32_t v = static_cast<int16_t>(operand);
  // Sums, differences and products are formed unsigned, so an overflow wraps instead of being
  // undefined.
  uint32_t cur = static_cast<uint32_t>(*var);
  switch (opcode) {
    case 46:
    case 48: *var = v; break;
    case 47: *var = static_cast<int32_t>(cur + static_cast<uint32_t>(v)); break;
    case 53: {
      // The operand is taken unsigned here: 0 and 1 become 2, giving 0 or 1, and 65535 becomes
      // 32767, giving 0 to 32766.
      uint32_t m = operand;
      if (m < 2) m = 2;
      if (m > 32767) m = 32767;
      *var = static_cast<int32_t>(ScriptRandom() % m);
      break;
    }
    case 54:
      // Opcodes 54 to 58 ignore a negative operand: with -3 this leaves the variable alone, while
      // 47 subtracts 3.
      if (v >= 0) *var = static_cast<int32_t>(cur + static_cast<uint32_t>(v));
      break;
    case 55:
      if (v >= 0) *var = static_cast<int32_t>(cur - static_cast<uint32_t>(v));
      break;
    case 56:
      if (v >= 0) *var = static_cast<int32_t>(cur * static_cast<uint32_t>(v));
      break;
    case 57:
      // Excludes division by zero, and with it the overflow of the smallest value divided by -1.
      // The quotient truncates toward zero: -7 / 2 is -3.
      if (v > 0) *var = *var / v;
      break;
    case 58:
      if (v > 0) *var = *var % v;
      break;
    default: break;
  }
}

// The variable comes before the value in the script; a fault in either leaves the variable
// unchanged.
void RunVariableCommand(ScriptCursor& c, uint32_t opcode) {
  int32_t* var = GetVarRef(c);
  uint32_t word = ReadOperand(c);
  if (c.Fault) return;
  ApplyVariableCommand(opcode, var, CellU16(word));
}

bool ReadOnKeepsState() { return !SceneRebuildRequest && !TitleReturnRequest; }

void EndDrainOnReadOn() {
  if (ReadOnKeepsState()) EndLiveDrainAtRead();
}

void OpCodeError() { Log(u"コードエラー"); }

void OpCall() { RunLive(RunCall); }
void OpJump() { RunLive(RunJump); }
void OpReturn() { RunLive(RunReturn); }

void RunIf(ScriptCursor& c) {
  const int16_t v = ValueOf(ReadOperand(c));
  if (!c.Fault && v == 0) SkipToMatchingBranch(c, false);
}

void OpIf() {
  ScriptCursor c = LiveCursor();
  RunIf(c);
  CommitLiveCursor(c);
}

// Reached when the if branch has run to its end, since a false if lands behind this cell; what is
// left to skip is the else branch.
void OpElse() {
  ScriptCursor c = LiveCursor();
  SkipToMatchingBranch(c, true);
  CommitLiveCursor(c);
}

// Only raises the request; the cursor stays where it is.
void OpEnd() { TitleReturnRequest = 1; }

// Both operands are read before either byte is stored, so a fault changes neither. Just the low 8
// bits are kept: 300 becomes 44.
void RunStateBytesSet(ScriptCursor& c) {
  const uint32_t a = ReadOperand(c);
  const uint32_t b = ReadOperand(c);
  if (c.Fault) return;
  c.State->ScriptByte0 = static_cast<uint8_t>(CellU16(a));
  c.State->ScriptByte1 = static_cast<uint8_t>(CellU16(b));
}

void OpStateBytesSet() {
  ScriptCursor c = LiveCursor();
  RunStateBytesSet(c);
  CommitLiveCursor(c);
}

void OpSet() { LiveVariable(46); }
void OpAddSigned() { LiveVariable(47); }
void OpRandom() { LiveVariable(53); }
void OpAdd() { LiveVariable(54); }
void OpSub() { LiveVariable(55); }
void OpMul() { LiveVariable(56); }
void OpDiv() { LiveVariable(57); }
void OpMod() { LiveVariable(58); }

// Has no effect of its own, but its operands must be passed over so that Pc reaches the next
// statement.
void OpNopArg() {
  ScriptCursor c = LiveCursor();
  SkipOperandsBySignature(c, "s");
  CommitLiveCursor(c);
}

void OpNopArgs3() {
  ScriptCursor c = LiveCursor();
  SkipOperandsBySignature(c, "[v[v[v]]]");
  CommitLiveCursor(c);
}

void OpWait() {
  ScriptCursor c = LiveCursor();
  uint16_t ms = OptionalMs(c);
  // Committed before the frames run, so the live state already stands behind this command during
  // the wait.
  CommitLiveCursor(c);
  if (c.Fault) return;
  // Input, skip mode and the skip-while-held action are ignored.
  IScriptHost& host = ScriptHost();
  for (uint32_t i = WaitFramesOf(ms); i > 0; --i)
    if (!host.FrameStep()) return;
}

void OpWaitClick() {
  IScriptHost& host = ScriptHost();
  // One frame passes first, so the loop does not look at the input of the frame in which the
  // command began.
  if (!host.FrameStep()) return;
  // Not shortened by skip mode: it waits for an input also while skipping.
  while (!host.IsPressed(ActionAny) && !host.IsAnyButtonDown() && host.Wheel() == 0)
    if (!host.FrameStep()) return;
  // The input that read on is the player's answer to this wait alone: a wait that follows in
  // this frame does not see it again.
  host.ConsumeInputEdges();
  EndDrainOnReadOn();
}

void OpWaitSkippable() {
  ScriptCursor c = LiveCursor();
  uint16_t ms = OptionalMs(c);
  CommitLiveCursor(c);
  if (c.Fault) return;
  IScriptHost& host = ScriptHost();
  if (host.IsDown(ActionSkipHold) || SkipMode) return;
  for (uint32_t i = WaitFramesOf(ms); i > 0; --i) {
    // Tested before each step, so input already present ends the wait without a frame. Unlike
    // OpWaitClick, it accepts only the wheel value 2 and does not consume the input.
    if (host.IsPressed(ActionDecide) || host.IsDown(ActionSkipHold) || SkipMode || host.IsLeftClicked() ||
        host.Wheel() == 2)
      return;
    if (!host.FrameStep()) return;
  }
}

}  // namespace velmora
