// The opcode table: every command that has no handler yet steps over exactly its operands, and
// handlers can be installed and restored.
#include <sstream>

#include "script/flow.h"
#include "script/script_fixture.h"

namespace velmora::test {
namespace {

// Operands for an assembler signature: every optional group present, or none of them. Strings
// hold a unit that reads as a set command on a cell boundary, so a stub that does not step over
// a string lets the fetch run it.
std::string OperandsFor(const std::string& signature, bool all_optional) {
  std::vector<std::string> out;
  std::istringstream in(signature);
  std::string w;
  int depth = 0;
  while (in >> w) {
    size_t a = 0;
    while (a < w.size() && w[a] == '[') {
      ++depth;
      ++a;
    }
    size_t b = w.size();
    int closes = 0;
    while (b > a && w[b - 1] == ']') {
      --b;
      ++closes;
    }
    std::string word = w.substr(a, b - a);
    if (depth == 0 || all_optional) {
      if (word == "v") out.push_back("7");
      else if (word == "var") out.push_back("L2");
      else if (word == "L" || word == "Lv") out.push_back("@0");
      else if (word == "s") out.push_back("\"\\u2EA1x\"");
      else if (word == "fx") out.push_back("fx(3)");
      else if (word == "vlit") out.push_back("lit(4)");
      else if (word == "any") out.push_back("\"\\u2EA1\"");
      else if (word == "pts" && all_optional) out.push_back("1, 2, 3, 4, 5");
    }
    depth -= closes;
  }
  std::string text;
  for (size_t i = 0; i < out.size(); ++i) text += (i ? ", " : " ") + out[i];
  return text;
}

bool HasEffect(uint32_t opcode) {
  // Flow commands that move the PC elsewhere.
  return opcode == 6 || opcode == 19 || opcode == 26 || opcode == 28 || opcode == 40;
}

TEST_F(ScriptTest, EveryCommandStepsOverExactlyItsOperands) {
  host.end_at = 0;  // waits return at once
  for (uint32_t op = 0; op < kOpcodeCount; ++op) {
    if (HasEffect(op)) continue;
    for (bool all : {false, true}) {
      std::string line = std::string(assembler::kCommands[op].Mnemonic) + OperandsFor(assembler::kCommands[op].Signature, all);
      SCOPED_TRACE(line);
      auto r = assembler::AssembleText(line + "\nnext:\nset L1, 1\nend");
      ASSERT_TRUE(r.Ok) << r.ErrorText();
      UseBytes(r.Scripts[0].Bytes);
      VmState.Locals[1] = 0;
      VmState.Locals[2] = 0;
      uint8_t after_name = 0;
      ScriptRunStatement(after_name);
      EXPECT_EQ(VmState.Pc, r.Scripts[0].Labels["next"]) << Disasm(code);
      TitleReturnRequest = 0;
      Run();
      EXPECT_EQ(VmState.Locals[1], 1);
      TitleReturnRequest = 0;
      SkipMode = 0;
    }
  }
}

TEST_F(ScriptTest, IndependentOptionalOperandsAreSteppedOverEachOnItsOwn) {
  const char* lines[] = {"screen_clear", "screen_clear fx(201)", "screen_clear 500", "screen_clear fx(230), 500",
                         "motion_path 1, 100, 10, 20, 30", "op motion_path 1", "op motion_path",
                         "bg_movie 5, 6, fx(1)", "bg_movie 5, lit(6)"};
  for (const char* l : lines) {
    SCOPED_TRACE(l);
    auto r = assembler::AssembleText(std::string(l) + "\nnext:\nset L1, 1\nend");
    ASSERT_TRUE(r.Ok) << r.ErrorText();
    UseBytes(r.Scripts[0].Bytes);
    uint8_t after_name = 0;
    ScriptRunStatement(after_name);
    EXPECT_EQ(VmState.Pc, r.Scripts[0].Labels["next"]);
  }
  // A motion path ends at a label cell.
  auto r = assembler::AssembleText("op motion_path 1, 100, 10, 20, 30, @0, 5\nset L1, 1\nend");
  ASSERT_TRUE(r.Ok) << r.ErrorText();
  UseBytes(r.Scripts[0].Bytes);
  uint8_t after_name = 0;
  ScriptRunStatement(after_name);
  EXPECT_EQ(VmState.Pc, 4u + 5 * 4);
}

TEST_F(ScriptTest, TheInterpretersAndTheAssemblersTablesNameTheSameCommands) {
  for (uint32_t op = 0; op < kOpcodeCount; ++op) EXPECT_STREQ(OpcodeMnemonic(op), assembler::kCommands[op].Mnemonic);
  EXPECT_EQ(OpcodeMnemonic(159), nullptr);
}

int installed_calls = 0;
void CountingHandler() {
  ++installed_calls;
  ScriptReadOperand();
}

TEST_F(ScriptTest, HandlersAreInstalledAndRestoredPerEntry) {
  EXPECT_EQ(DefaultOpcodeHandler(46), &OpSet);
  EXPECT_EQ(DefaultOpcodeHandler(48), &OpSet);
  EXPECT_EQ(DefaultOpcodeHandler(20), &OpNop);
  EXPECT_EQ(DefaultOpcodeHandler(159), nullptr);
  installed_calls = 0;
  SetOpcodeHandler(35, CountingHandler);
  SetOpcodeHandler(400, CountingHandler);  // ignored
  Load("bgm_play 12\nbgm_play 13\nset L1, 1\nend");
  Run();
  EXPECT_EQ(installed_calls, 2);
  EXPECT_EQ(VmState.Locals[1], 1);
  SetOpcodeHandler(35, nullptr);
  EXPECT_EQ(OpcodeTable[35], DefaultOpcodeHandler(35));
  SetOpcodeHandler(46, CountingHandler);
  ResetOpcodeTable();
  EXPECT_EQ(OpcodeTable[46], &OpSet);
}

TEST_F(ScriptTest, NameAndMessageBlocksGoToTheBoundDisplay) {
  static std::vector<std::string> seen;
  seen.clear();
  ScriptBlockHandlers handlers;
  handlers.ShowSpeakerName = [] {
    seen.push_back("name " + std::to_string(VmState.NameBlockId));
    ScriptCursor c = LiveCursor();
    TextOperand t;
    ReadTextBody(c, 0xA9, t);
  };
  handlers.ShowMessageText = [] {
    seen.push_back("msg " + std::to_string(VmState.MessageId) + " at " + std::to_string(VmState.RestartPc));
    ScriptCursor c = LiveCursor();
    TextOperand t;
    ReadTextBody(c, 0xAB, t);
  };
  handlers.ShowNvlText = [](int kind) {
    seen.push_back("nvl " + std::to_string(kind));
    ScriptCursor c = LiveCursor();
    TextOperand t;
    ReadTextBody(c, kind == 0 ? 0xA9 : 0xAB, t);
  };
  SetScriptBlockHandlers(handlers);
  auto r = assembler::AssembleText("name #3 \"A\"\nm1:\nmsg #40 \"Hello\"\nm2:\nmsg #41 \"Again\"\nset L1, 1\nend");
  ASSERT_TRUE(r.Ok);
  UseBytes(r.Scripts[0].Bytes);
  Run();
  uint32_t name_at = 0;
  // After a name block the restart position stays at the name block.
  std::vector<std::string> want = {"name 3", "msg 40 at " + std::to_string(name_at),
                                   "msg 41 at " + std::to_string(r.Scripts[0].Labels["m2"])};
  EXPECT_EQ(seen, want);
  EXPECT_EQ(VmState.Locals[1], 1);
  // In full-screen text mode both kinds go to the full-screen display and the restart position
  // does not move.
  seen.clear();
  UseBytes(r.Scripts[0].Bytes);
  TitleReturnRequest = 0;
  VmState.NvlMode = 1;
  VmState.RestartPc = 777;
  Run();
  EXPECT_EQ(seen, (std::vector<std::string>{"nvl 0", "nvl 1", "nvl 1"}));
  EXPECT_EQ(VmState.RestartPc, 777u);
}

TEST_F(ScriptTest, WithoutADisplayBlocksAreSteppedOverWhole) {
  Load("name \"\\u2EA1\"\nmsg #1 \"\\u2EA1\"\nset L1, 1\nend");
  Run();
  EXPECT_EQ(VmState.Locals[1], 1);
  EXPECT_EQ(VmState.Locals[0], 0);
  EXPECT_TRUE(log.Lines().empty()) << log.Dump();
}

}  // namespace
}  // namespace velmora::test
