// The script assembler and disassembler: a readable text form of compiled scripts (see
// README.md) to bytecode and back. Written on its own, apart from the interpreter's reader, so the
// two cannot share a misreading.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velmora::assembler {

struct SourceFile {
  std::string Name;     // shown in error messages; digits in it give the script number
  std::string Text;     // UTF-8 source
  int ScriptNo = -1;    // -1: from ".script N", else from the digits of Name
  bool Emit = true;     // false: the file only lends its labels to the others
};

struct AssembledScript {
  std::string Name;
  int ScriptNo = -1;
  bool Emit = true;
  std::vector<uint8_t> Bytes;
  std::map<std::string, uint32_t> Labels;  // label name -> byte offset
};

struct AssembleResult {
  bool Ok = false;
  std::vector<AssembledScript> Scripts;  // in the order of the inputs
  std::vector<std::string> Errors;       // "name:line: message"
  std::string ErrorText() const;
};

// Assembles the files together: labels are resolved across all of them (two passes).
AssembleResult Assemble(const std::vector<SourceFile>& files);
// One file on its own; `script_no` as in SourceFile.
AssembleResult AssembleText(const std::string& text, int script_no = -1, const std::string& name = "input");

// The text form of a compiled script; malformed input becomes raw cells, with a line in
// `warnings` for each malformed place. Never fails. `script_no` (or -1) is written as ".script".
std::string Disassemble(const uint8_t* data, size_t size, int script_no = -1,
                        std::vector<std::string>* warnings = nullptr);
inline std::string Disassemble(const std::vector<uint8_t>& bytes, int script_no = -1,
                               std::vector<std::string>* warnings = nullptr) {
  return Disassemble(bytes.data(), bytes.size(), script_no, warnings);
}

// The tool's own command table.
struct CommandInfo {
  const char* Mnemonic;
  // Operand words: v value, var variable, L label, Lv label or value, s string, fx effect
  // clause, vlit value or lit(), target "label, or value [label]", pts values to the end;
  // "[" ... "]" optional groups.
  const char* Signature;
};
extern const CommandInfo kCommands[159];
// The opcode of a mnemonic, or -1.
int FindCommand(const std::string& mnemonic);

// The script number in a file name ("TAK00005.BIN" -> 5), or -1.
int ScriptNoFromName(const std::string& name);

}  // namespace velmora::assembler
