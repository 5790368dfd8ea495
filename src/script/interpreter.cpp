// Statement fetch and dispatch.
#include "script/interpreter.h"

#include "base/log.h"
#include "script/opcode_table.h"
#include "script/script_file.h"
#include "script/script_host.h"

namespace velmora {

// Turns script cells into actions one statement at a time. The PC is stepped to a statement head,
// the head's position and id are recorded, the PC is moved past the head, and the handler for that
// kind then reads its own operands from there. Fetching and recording work on the state they are
// given, while ScriptRunStatement works on the live VmState.
bool FetchStatement(ScriptCursor& c) {
  uint32_t pc = c.State->Pc;
  if (pc & 3u) {
    Log(u"ScriptMainLoop >> the PC %u is off a cell boundary", pc);
    SetCursorFault(c);
    return false;
  }
  // The order of the tests matters: pc < c.Size keeps the unsigned subtraction from wrapping. With
  // 10 bytes, cells 0 and 4 are looked at and the 2 bytes at 8 are not.
  while (pc < c.Size && c.Size - pc >= kCellSize) {
    if (IsStatementKind(c.Code[pc])) {
      c.State->Pc = pc;
      return true;
    }
    pc += kCellSize;
  }
  Log(u"ScriptMainLoop >> script %u ends at %u without a statement", c.State->ScriptNo, pc);
  SetCursorFault(c);
  return false;
}

void RecordStatementStart(VmStateBlock& state, uint32_t pc, bool afterNameBlock) {
  if (!state.NvlMode && !afterNameBlock) state.RestartPc = pc;
}

void RecordStatementId(VmStateBlock& state, uint8_t kind, uint16_t id) {
  if (kind == InstructionCell) {
    if (state.ChoiceCount < kMaxChoices) state.ChoiceId[state.ChoiceCount] = id;
  } else if (kind == NameBlockHead) {
    state.NameBlockId = id;
  } else {
    state.MessageId = id;
  }
}

uint8_t ScriptRunStatement(uint8_t& after_name_block) {
  ScriptCursor c = LiveCursor();
  if (!FetchStatement(c)) {
    CommitLiveCursor(c);
    return 0;
  }
  // Read again after the fetch, which may have moved the PC over cells that are no statement head.
  uint32_t pc = VmState.Pc;
  RecordStatementStart(VmState, pc, after_name_block == 1);
  uint32_t cell = ReadU32(ScriptCode + pc);
  uint8_t kind = CellKindOf(cell);
  VmState.Pc = pc + kCellSize;
  RecordStatementId(VmState, kind, CellU16(cell));
  const ScriptBlockHandlers& blocks = GetScriptBlockHandlers();
  switch (kind) {
    case InstructionCell: {
      uint32_t opcode = (cell >> 8) & 0xFF;
      if (opcode < kOpcodeCount) {
        OpcodeTable[opcode]();
      } else {
        Log(u"ScriptMainLoop >> unknown opcode %u at %u", opcode, pc);
      }
      after_name_block = 0;
      JustRestored = 0;
      break;
    }
    case NameBlockHead:
      if (VmState.NvlMode) blocks.ShowNvlText(0);
      else blocks.ShowSpeakerName();
      // JustRestored is left as it is, so it still holds when the message block after the name
      // runs.
      after_name_block = 1;
      break;
    default:
      if (VmState.NvlMode) blocks.ShowNvlText(1);
      else blocks.ShowMessageText();
      after_name_block = 0;
      JustRestored = 0;
      break;
  }
  return kind;
}

uint32_t ScriptRunStatements(uint32_t max_statements) {
  uint8_t after_name_block = 0;
  uint32_t n = 0;
  while (n < max_statements && !TitleReturnRequest && !SceneRebuildRequest && !SkipToChoiceRequest) {
    // Counted before it runs, so a statement that could not be fetched is in the result too.
    ++n;
    if (ScriptRunStatement(after_name_block) == 0) break;
  }
  return n;
}

}  // namespace velmora
