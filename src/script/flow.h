// The interpreter's own commands: control flow (jump, call, return, if, else, endif, end), the
// script variables (set, add, subtract, multiply, divide, modulo, random), the plain waits and
// the empty and argument-eating commands.
//
// The cores over a ScriptCursor run the same for the look-ahead: they take a script loader for
// the jumps between scripts and report an unusable PC through the cursor's fault.
#pragma once
#include <cstdint>

#include "script/operands.h"

namespace velmora {

// Loads script n for the run that owns `c` (setting its ScriptNo) and points c.Code and c.Size
// at it. False when it cannot be loaded; the run must not go on over the old bytes.
using ScriptLoader = bool (*)(void* context, uint16_t n, ScriptCursor& c);

// A statement may start at `pc`: on a cell boundary with a whole cell left.
inline bool IsUsablePc(uint32_t pc, uint32_t size) { return (pc & 3u) == 0 && pc < size && size - pc >= 4; }

// Skip scans from the PC (after the command's own cells): `from_else` false for if (ends after
// the matching else or endif), true for else (ends after the matching endif). Text blocks are
// stepped over whole, so their units never pass for commands. False (fault) when the script ends
// first.
bool SkipToMatchingBranch(ScriptCursor& c, bool from_else);

// if v: a zero value skips to the matching else or endif.
void RunIf(ScriptCursor& c);

// jump, call, return over the cursor. A label past the end or off a cell boundary in the current
// script is logged and the command does nothing; a bad target in another script, return on an
// empty stack and call on a full one are logged and set the fault.
void RunJump(ScriptCursor& c, ScriptLoader load, void* context);
void RunCall(ScriptCursor& c, ScriptLoader load, void* context);
void RunReturn(ScriptCursor& c, ScriptLoader load, void* context);

// The variable commands 46-48 and 53-58 on a variable (null: the write is dropped) with the
// command's 16-bit operand. Arithmetic wraps in 32 bits.
void ApplyVariableCommand(uint32_t opcode, int32_t* var, uint16_t operand);
// Reads `var v` at the cursor and applies the command.
void RunVariableCommand(ScriptCursor& c, uint32_t opcode);

// state_bytes_set a, b at the cursor: the two script bytes of the state.
void RunStateBytesSet(ScriptCursor& c);

// After a wait for the player: the state still stands as the wait found it, unless a load, a jump
// back or a title request during the wait replaced it (and with it the drain it holds).
bool ReadOnKeepsState();
// A wait for the player is over: a particle drain still running ends with it, unless the state
// was replaced meanwhile.
void EndDrainOnReadOn();

// Frames of a wait of `ms` milliseconds: ms at least 17, ms x 60 / 1000.
constexpr uint32_t WaitFramesOf(uint16_t ms) { return (ms < 17 ? 17u : ms) * 60u / 1000u; }

// The handlers of the main interpreter (OpcodeTable entries).
void OpCodeError();      // 0
void OpCall();           // 6
void OpElse();           // 19
void OpWait();           // 25
void OpIf();             // 26
void OpJump();           // 28
void OpWaitClick();      // 29
void OpEnd();            // 39, also the look-ahead's
void OpReturn();         // 40
void OpStateBytesSet();  // 45
void OpSet();            // 46, 48
void OpAddSigned();      // 47
void OpNopArg();         // 52
void OpRandom();         // 53
void OpAdd();            // 54
void OpSub();            // 55
void OpMul();            // 56
void OpDiv();            // 57
void OpMod();            // 58
void OpWaitSkippable();  // 69
void OpNopArgs3();       // 126

}  // namespace velmora
