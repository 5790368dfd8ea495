// Fetching and dispatching statements: the inner step of the main loop, and a stepper that runs
// scripts headless (tests, tools, benchmarks).
#pragma once
#include <cstdint>

#include "script/operands.h"
#include "script/vm_state.h"

namespace velmora {

// Steps the PC over cells, 4 bytes at a time, to the next statement head (0xA1, 0xA8, 0xAA).
// False, with the fault set and a log line, when the PC is off a cell boundary or the script
// ends first.
bool FetchStatement(ScriptCursor& c);

// The records a statement's head writes before the statement runs, for the interpreter and the
// look-ahead alike: the place a page restarts from (not in full-screen text, nor right after a
// name block), and the head's id as the choice, name block or message id.
void RecordStatementStart(VmStateBlock& state, uint32_t pc, bool afterNameBlock);
void RecordStatementId(VmStateBlock& state, uint8_t kind, uint16_t id);

// One statement of the main interpreter over VmState and ScriptCode. It is fetched from
// VmState.Pc; unless NvlMode is set or `after_name_block` is 1, RestartPc := the statement's
// position. Then by its kind:
//   an instruction: its id into ChoiceId[ChoiceCount] (only while ChoiceCount is below 8), PC
//     past the cell, the OpcodeTable handler (opcodes 159-255 are logged and do nothing);
//     `after_name_block` := 0, JustRestored := 0;
//   a name block: NameBlockId, PC past the head, the name display; `after_name_block` := 1;
//   a message block: MessageId, PC past the head, the message display; `after_name_block` := 0,
//     JustRestored := 0.
// Returns the statement's kind (0xA1, 0xA8, 0xAA), or 0 when the PC was unusable: then the story
// ends (TitleReturnRequest := 1) after a log line.
uint8_t ScriptRunStatement(uint8_t& after_name_block);

// Runs statements until `max_statements` have run or a request flag (TitleReturnRequest,
// SceneRebuildRequest, SkipToChoiceRequest) is set. Returns the number run.
uint32_t ScriptRunStatements(uint32_t max_statements);

}  // namespace velmora
