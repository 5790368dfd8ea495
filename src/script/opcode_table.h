// The command table of the interpreter: 159 handlers indexed by the opcode byte.
//
// OpcodeTable is a plain mutable array, constant-initialised at build time. The interpreter's own commands
// (flow, variables, waits) have their handlers here; every other command starts as a stub that
// reads and drops its operands by the signature in OpcodeInfos, so the stream stays in step.
// The code that builds a command installs its handler with SetOpcodeHandler (usually from an
// install function called once at start-up, e.g. InstallSoundCommands()).
#pragma once
#include <array>
#include <cstdint>

#include "script/cells.h"
#include "script/operands.h"

namespace velmora {

// A handler takes no arguments: it reads its operands from VmState.Pc through the live operand
// readers (ScriptReadOperand, ScriptGetVarRef, or LiveCursor/CommitLiveCursor) and leaves the PC
// after the last cell it read, or at a jump target.
using OpcodeHandler = void (*)();

// Operand signature of each command, used by the stubs to step over the operands:
//   v  one operand read with ReadOperand (a value run; also a label where "L or v" is allowed)
//   r  a variable that is written (one cell)
//   L  a label cell            A  an effect clause (0xA2)      s  a string operand (whole text)
//   x  a value, or a LiteralCell (0xA7)
//   j  a jump target: a label, or a value followed by an optional label
//   *  values up to the next statement head or label cell (motion path points)
//   [...]  optional: present when the next cell has the kind its first item expects
struct OpcodeInfo {
  const char* Mnemonic;
  const char* Operands;
};

extern const OpcodeInfo OpcodeInfos[kOpcodeCount];
extern std::array<OpcodeHandler, kOpcodeCount> OpcodeTable;

// Installs `handler` for `opcode`; nullptr puts the built-in default back. Opcodes 159 and up
// are ignored.
void SetOpcodeHandler(uint32_t opcode, OpcodeHandler handler);
// The built-in handler of `opcode` (a flow handler, OpNop or an operand-skipping stub).
OpcodeHandler DefaultOpcodeHandler(uint32_t opcode);
// Every entry back to its default (tests).
void ResetOpcodeTable();
// The mnemonic of an opcode, or nullptr for 159 and up.
const char* OpcodeMnemonic(uint32_t opcode);

// Reads and drops the operands that `signature` describes, starting at the cursor's PC.
void SkipOperandsBySignature(ScriptCursor& c, const char* signature);
// The same with the signature of `opcode` (nothing for opcodes without one).
void SkipOpcodeOperands(ScriptCursor& c, uint32_t opcode);

// The empty handler.
void OpNop();

}  // namespace velmora
