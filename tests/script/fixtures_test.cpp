// Hand-written byte fixtures of the cell format and of the expression rules, run through the
// interpreter and compared with what the assembler writes for the same text, so that assembler
// and interpreter cannot agree on a misreading.
#include <sstream>

#include "script/operands.h"
#include "script/script_fixture.h"

namespace velmora::test {
namespace {

std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  std::istringstream in(text);
  std::string byte;
  while (in >> byte) out.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
  return out;
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const char* kSetL0 = "A1 2E 00 00  AE 00 00 00";
const char* kEnd = "A1 27 00 00";

struct ExprCase {
  const char* text;
  const char* cells;
  int32_t value;
};

const ExprCase kExpressions[] = {
    {"(1 + 2) * (3 + 4)", "B0 00 00 00 AD 00 01 00 B2 00 00 00 AD 00 02 00 B1 00 00 00 B4 00 00 00 "
                          "B0 00 00 00 AD 00 03 00 B2 00 00 00 AD 00 04 00 B1 00 00 00", 21},
    {"((2 + 3) * 4) + 1", "B0 00 00 00 B0 00 00 00 AD 00 02 00 B2 00 00 00 AD 00 03 00 B1 00 00 00 "
                          "B4 00 00 00 AD 00 04 00 B1 00 00 00 B2 00 00 00 AD 00 01 00", 21},
    {"2 + 3 * 4", "AD 00 02 00 B2 00 00 00 AD 00 03 00 B4 00 00 00 AD 00 04 00", 14},
    {"10 - 4 - 3", "AD 00 0A 00 B3 00 00 00 AD 00 04 00 B3 00 00 00 AD 00 03 00", 3},
    {"7 / 2", "AD 00 07 00 B5 00 00 00 AD 00 02 00", 3},
    {"-7 / 2", "AD 00 F9 FF B5 00 00 00 AD 00 02 00", -3},
    {"1 < 2 == 1", "AD 00 01 00 BB 00 00 00 AD 00 02 00 BC 00 00 00 AD 00 01 00", 1},
    {"0 && 1 || 1", "AD 00 00 00 B6 00 00 00 AD 00 01 00 B7 00 00 00 AD 00 01 00", 1},
    {"1 || 0 && 0", "AD 00 01 00 B7 00 00 00 AD 00 00 00 B6 00 00 00 AD 00 00 00", 1},
    {"3 >= 3 + 1", "AD 00 03 00 B8 00 00 00 AD 00 03 00 B2 00 00 00 AD 00 01 00", 0},
    {"2 != 2 == 0", "AD 00 02 00 BD 00 00 00 AD 00 02 00 BC 00 00 00 AD 00 00 00", 1},
    // 90000 cut to 16 bits.
    {"300 * 300", "AD 00 2C 01 B4 00 00 00 AD 00 2C 01", 24464},
    // Every intermediate result is cut: 200 * 200 = -25536 as 16 bits, then / 2.
    {"200 * 200 / 2", "AD 00 C8 00 B4 00 00 00 AD 00 C8 00 B5 00 00 00 AD 00 02 00", -12768},
};

TEST_F(ScriptTest, HandWrittenExpressionsEvaluateAndMatchTheAssembler) {
  for (const auto& c : kExpressions) {
    SCOPED_TRACE(c.text);
    std::vector<uint8_t> bytes = Cat({Hex(kSetL0), Hex(c.cells), Hex(kEnd)});
    EXPECT_EQ(Assemble(std::string("set L0, ") + c.text + "\nend"), bytes) << Disasm(bytes);
    UseBytes(bytes);
    VmState.Locals[0] = 12345;
    Run();
    EXPECT_EQ(VmState.Locals[0], c.value);
    EXPECT_EQ(TitleReturnRequest.load(), 1);
    TitleReturnRequest = 0;
  }
}

TEST_F(ScriptTest, OperandWordsByCellKind) {
  struct Case {
    const char* cells;
    uint32_t word;
    uint32_t pc_after;
  } cases[] = {
      {"AD 00 05 00", 0x000500AD, 4},
      {"AD 00 FF FF", 0xFFFF00AD, 4},
      {"AC 40 01 00", 0x000140AC, 4},
      {"A2 00 0C 00", 0x000C00A2, 4},
      {"A7 00 09 00", 0x000900A7, 4},
      // Text operands: PC on the first unit; (d + 4) << 16 | n << 8 | kind.
      {"BE 00 00 00 41 00 42 00 00 00 00 00 BF 00 00 00", (12u << 16) | (2u << 8) | 0xBE, 4},
      {"BE 00 00 00 41 00 42 00 43 00 00 00 BF 00 00 00", (12u << 16) | (3u << 8) | 0xBE, 4},
      // A value run stops where the next operand starts.
      {"AD 00 01 00 AD 00 02 00", 0x000100AD, 4},
      {"B0 00 00 00 AD 00 01 00 B1 00 00 00 AD 00 02 00", 0x000100AD, 12},
      // An opening bracket after a value continues the run.
      {"AD 00 02 00 B4 00 00 00 B0 00 00 00 AD 00 03 00 B1 00 00 00", 0x000600AD, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cells);
    UseBytes(Hex(c.cells));
    EXPECT_EQ(ScriptReadOperand(), c.word);
    EXPECT_EQ(VmState.Pc, c.pc_after);
  }
}

TEST_F(ScriptTest, VariableOperandsKeepTheirLow16BitsInTheWordAndAllBitsAlone) {
  UseBytes(Hex("AE 00 01 00 AF 00 02 00"));
  VmState.Locals[1] = 70000;
  SystemData.Globals[2] = -70000;
  uint32_t word = ScriptReadOperand();
  EXPECT_EQ(word >> 16, 4464u);
  EXPECT_EQ(word & 0xFF, 0xADu);
  EXPECT_EQ(ScriptEvalExpr(), -70000);
  VmState.Pc = 0;
  EXPECT_EQ(ScriptEvalExpr(), 70000);
}

TEST_F(ScriptTest, TextBlocksArePaddedToTheNextCellAndEndAfterTheirEndCell) {
  struct Case {
    const char* text;
    const char* block;
  } cases[] = {
      // Even unit count: two zero bytes between the zero unit and the end cell.
      {"msg #5 \"AB\"", "AA 00 05 00 41 00 42 00 00 00 00 00 AB 00 00 00"},
      // Odd: none.
      {"msg #5 \"ABC\"", "AA 00 05 00 41 00 42 00 43 00 00 00 AB 00 00 00"},
      {"name #0 \"\"", "A8 00 00 00 00 00 00 00 A9 00 00 00"},
      // A unit whose low byte is the end kind does not end the block: the end is searched for
      // only after the zero unit.
      {"msg #7 \"\\u30AB\"", "AA 00 07 00 AB 30 00 00 AB 00 00 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<uint8_t> block = Hex(c.block);
    std::vector<uint8_t> bytes = Cat({block, Hex(kSetL0), Hex("AD 00 01 00"), Hex(kEnd)});
    EXPECT_EQ(Assemble(std::string(c.text) + "\nset L0, 1\nend"), bytes);
    UseBytes(bytes);
    VmState.Locals[0] = 0;
    Run();
    EXPECT_EQ(VmState.Locals[0], 1) << "the statement after the block did not run";
    // The set command right after the block starts 4 bytes after the end cell's first byte.
    EXPECT_EQ(VmState.RestartPc, block.size() + 12) << "the block did not end after its end cell";
    TitleReturnRequest = 0;
  }
}

TEST_F(ScriptTest, ReturnLandsOnTheCallsLabelAndTheFetchStepsOverStrayCells) {
  std::vector<uint8_t> bytes = Hex(
      "A1 06 00 00  AD 00 01 00  AC 20 00 00 "  // 00 call 1, @0x20 (the current script: not reloaded)
      "A1 2E 00 00  AE 00 01 00  AD 00 02 00 "  // 0C set L1, 2
      "AC 00 00 00 "                            // 18 a label no handler reads
      "A1 27 00 00 "                            // 1C end
      "A1 2E 00 00  AE 00 02 00  AD 00 03 00 "  // 20 set L2, 3
      "A1 28 00 00");                           // 2C return
  EXPECT_EQ(Assemble("call 1, @0x20\nset L1, 2\n.word 0xAC\nend\nset L2, 3\nreturn"), bytes);
  UseBytes(bytes);
  Run();
  EXPECT_EQ(VmState.Locals[2], 3);
  EXPECT_EQ(VmState.Locals[1], 2);
  EXPECT_EQ(VmState.ReturnDepth, 0);
  EXPECT_EQ(VmState.RestartPc, 0x1Cu);
  EXPECT_EQ(TitleReturnRequest.load(), 1);
  EXPECT_FALSE(log.Contains(u"ScriptMainLoop")) << log.Dump();
}

TEST_F(ScriptTest, Opcode48IsOpcode46) {
  for (const char* op : {"2E", "30"}) {
    SCOPED_TRACE(op);
    UseBytes(Hex(std::string("A1 ") + op + " 00 00  AE 00 03 00  AD 00 FB FF  A1 27 00 00"));
    VmState.Locals[3] = 9;
    Run();
    EXPECT_EQ(VmState.Locals[3], -5);
    TitleReturnRequest = 0;
  }
}

TEST_F(ScriptTest, TheFetchStoresTheInstructionIdAsThePendingChoiceId) {
  // Every instruction stores its id, whatever the opcode (here an empty command).
  UseBytes(Hex("A1 15 34 12  A1 27 00 00"));
  VmState.ChoiceCount = 3;
  Run(1);
  EXPECT_EQ(VmState.ChoiceId[3], 0x1234);
  // With eight pending items there is no entry left: nothing past the array is touched.
  VmState.ChoiceCount = 8;
  VmState.Pc = 0;
  TitleReturnRequest = 0;
  Run();
  EXPECT_EQ(VmState.VisualImageNumbers[0], 0u);
}

}  // namespace
}  // namespace velmora::test
