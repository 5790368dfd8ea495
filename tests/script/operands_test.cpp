// The operand reader and evaluator on malformed input, the look-ahead twins and the random
// generator.
#include <climits>
#include <thread>

#include "script/operands.h"
#include "script/script_fixture.h"

namespace velmora::test {
namespace {

// Gives the operand reader and the expression evaluator malformed, oversized and cut-off cells,
// and checks the value, the log and where the PC stops. Most tests run a script on the shared
// VmState and SystemData, or place VmState.Pc on an operand and read it directly. The look-ahead
// test passes its own state block and bytes from a second thread, though globals still come from
// SystemData. An expression that fails gives zero and is passed over whole, while a read beyond
// the script's end requests the title.
struct BadExpr {
  const char* name;
  std::string text;          // the operand of "set L0, ..."
  const char16_t* log_line;  // a line the evaluation must log
};

// Joins the given number of ones with plus signs, which makes 2n - 1 cells with the sum n: 128
// values take 255 cells and 129 take 257.
std::string LongRun(int values) {
  std::string s = "{ 1";
  for (int i = 1; i < values; ++i) s += " + 1";
  return s + " }";
}

TEST_F(ScriptTest, MalformedExpressionsLogAndGiveZero) {
  const BadExpr cases[] = {
      {"unmatched opening bracket", "{ ( 1 + 2 }", u"kakko error"},
      {"two values inside brackets", "{ 5 * ( 1 ( 2 ) ) }", u"cannot be reduced"},
      {"empty brackets", "{ ( ) }", u"cannot be reduced"},
      {"operator without a right operand", "{ 1 + }", u"cannot be reduced"},
      {"operator without a left operand", "{ * 2 }", u"cannot be reduced"},
      {"stray closing bracket", "{ 1 ) }", u"cannot be reduced"},
      {"division by zero", "7 / 0", u"division by zero"},
      {"division by a zero variable", "7 / L5", u"division by zero"},
      {"257 cells", LongRun(129), u"does not fit the work buffer"},
      {"an operator where a value belongs", "{ 1 + * 2 }", u"直値、変数以外の値です"},
      {"local index out of range", "{ L300 * 5 }", u"local variable 300 out of range"},
      {"global index out of range", "{ G96 }", u"global variable 96 out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Load("set L0, " + c.text + "\nset L1, 7\nend");
    // Starts away from zero, so the 0 expected below must have been written by the failed
    // expression.
    VmState.Locals[0] = 99;
    // Cleared after loading and before the run, so the expected line comes from this case's
    // evaluation.
    log.Clear();
    Run();
    EXPECT_EQ(VmState.Locals[0], 0);
    EXPECT_TRUE(log.Contains(c.log_line)) << log.Dump();
    // The PC went past the whole run: the next statement ran.
    EXPECT_EQ(VmState.Locals[1], 7);
    TitleReturnRequest = 0;
  }
}

// Values and operators alternate, so a run without brackets has an odd number of cells and the
// next longer one, 257, is already refused.
TEST_F(ScriptTest, TheLongestRunThatFitsTheBufferIsEvaluated) {
  Load("set L0, " + LongRun(128) + "\nend");  // 255 cells
  Run();
  EXPECT_EQ(VmState.Locals[0], 128);
}

// The true quotient, 2^31, does not fit in 32 bits, and in C++ that division is undefined, so the
// evaluator has to catch it before dividing.
TEST_F(ScriptTest, DividingTheMostNegativeValueByMinusOneGivesZero) {
  Load("set L0, L1 / -1\nset L2, L1 / 2\nend");
  VmState.Locals[1] = INT32_MIN;
  Run();
  EXPECT_EQ(VmState.Locals[0], 0);
  EXPECT_TRUE(log.Contains(u"division overflow"));
  EXPECT_EQ(VmState.Locals[2], 0);  // -2^30 cut to 16 bits
}

TEST_F(ScriptTest, ComparisonsAndArithmeticUseTheVariablesFullValues) {
  Load("set L0, L1 > L2\nset L3, L1 - L2 == 1\nset L4, L1 * L1\nend");
  VmState.Locals[1] = 70001;
  VmState.Locals[2] = 70000;
  Run();
  EXPECT_EQ(VmState.Locals[0], 1);
  EXPECT_EQ(VmState.Locals[3], 1);
  // 70001^2 wraps in 32 bits; only the low 16 bits are kept.
  uint32_t square = 70001u * 70001u;
  // 70001 squared is 4900140001, which leaves 605172705 in 32 bits and 13281 in the low 16.
  EXPECT_EQ(VmState.Locals[4], static_cast<int16_t>(static_cast<uint16_t>(square)));
}

TEST_F(ScriptTest, WritesToVariablesOutOfRangeOrToNonVariablesAreDropped) {
  // The first two name variables out of range; the others give a number and a label where a
  // variable belongs.
  const char* cases[] = {"op set {L256}, 5", "op set {G96}, 5", "op set 3, 5", "op set @0x10, 5"};
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    Load(std::string(c) + "\nset L1, 7\nend");
    // Copies of both whole blocks, so a stray write is noticed in whatever field it lands, not
    // only in the variable arrays.
    VmStateBlock before = VmState;
    SystemDataBlock system_before = SystemData;
    Run();
    EXPECT_EQ(VmState.Locals[1], 7);
    // L1, RestartPc and Pc change in any successful run, so they are put back before the blocks
    // are compared byte by byte.
    VmState.Locals[1] = 0;
    VmState.RestartPc = before.RestartPc;
    VmState.Pc = before.Pc;
    EXPECT_EQ(std::memcmp(&VmState, &before, sizeof before), 0);
    EXPECT_EQ(std::memcmp(&SystemData, &system_before, sizeof system_before), 0);
    TitleReturnRequest = 0;
  }
  EXPECT_TRUE(log.Contains(u"代入できるのは変数だけです"));
}

TEST_F(ScriptTest, TextOperandsOver255UnitsAreCutWithoutCorruptingTheWord) {
  // A string operand of 300 units, written raw: the word keeps the true distance to the end.
  std::string words;
  for (int i = 0; i < 150; ++i) words += " 0x00420041";
  Load(".cell 0xBE, 0, 0\n.word" + words + " 0\n.cell 0xBF, 0, 0\n");
  // The returned word packs the cell type in its low byte, the length capped at 255 in the next,
  // and the distance in bytes to the operand's end in the upper half. The PC is left just behind
  // the opening cell.
  uint32_t word = ScriptReadOperand();
  EXPECT_EQ(word & 0xFF, 0xBEu);
  EXPECT_EQ((word >> 8) & 0xFF, 255u);
  // 600 bytes of text, 4 for the zero word and 4 for the closing cell make 608; with the 4-byte
  // opening cell that is the whole script.
  EXPECT_EQ(word >> 16, 300u * 2 + 4 + 4);
  EXPECT_EQ(VmState.Pc + (word >> 16), code.size());
  // The full reader reports all of it.
  VmState.Pc = 0;
  ScriptCursor c = LiveCursor();
  TextOperand text;
  ASSERT_TRUE(ReadTextOperand(c, text));
  EXPECT_EQ(text.Units, 300u);
  EXPECT_EQ(VmState.Pc, code.size());
  char16_t buf[20];
  // The copy stops at the buffer's size and fills all 20 places with text, leaving no terminating
  // zero.
  EXPECT_EQ(CopyTextUnits(c, text, buf, 20), 20u);
  EXPECT_EQ(buf[0], u'A');
  EXPECT_EQ(buf[19], u'B');
}

TEST_F(ScriptTest, A255UnitTextOperandIsReadWhole) {
  std::string text(255, 'x');
  Load("save_caption_set \"" + text + "\"\nend");
  // Skips the command's own cell, so the reader starts on the string operand.
  VmState.Pc = 4;
  uint32_t word = ScriptReadOperand();
  EXPECT_EQ((word >> 8) & 0xFF, 255u);
  // The operand ends where the 4-byte end command begins.
  EXPECT_EQ(VmState.Pc + (word >> 16), code.size() - 4);
}

struct TruncatedCase {
  const char* name;
  const char* text;
};

TEST_F(ScriptTest, ReadsPastTheEndOfTheScriptReturnToTheTitle) {
  const TruncatedCase cases[] = {
      {"missing operand", "op set L1"},
      {"missing variable", "op add"},
      {"string without its end", ".cell 0xA1, 51, 0\n.cell 0xBE, 0, 0\n.word 0x00420041"},
      {"string without its zero unit", ".cell 0xA1, 51, 0\n.cell 0xBE, 0, 0\n.word 0x00420041 0x00BF0041"},
      {"message without its end", ".cell 0xAA, 0, 1\n.word 0x00420041 0"},
      {"script without a statement", ".word 0xAD 0xAD"},
      {"partial cell", ".bytes A1 2E 00"},
      {"empty script", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Load(c.text);
    log.Clear();
    // None of these scripts has an end command, so the title request must come from the failed
    // read. The limit of 100 statements stops the test if the interpreter fails to.
    Run(100);
    EXPECT_EQ(TitleReturnRequest.load(), 1);
    EXPECT_LE(VmState.Pc, code.size());
    EXPECT_FALSE(log.Lines().empty());
    TitleReturnRequest = 0;
  }
}

// The two reads must stay in this order, since each moves shadow.Pc on to the next operand. The
// expression gives (5 + 2) * 3 = 21 from the shadow's L1; the live L1 of 1000 would give 3006.
TEST_F(ScriptTest, LookAheadTwinsWorkOnTheirOwnStateOnAnotherThread) {
  std::vector<uint8_t> bytes = Assemble("op set L0, (L1 + 2) * 3, G4\nend");
  // Operands after the set command's cell: L0, then the value.
  VmStateBlock shadow{};
  shadow.Pc = 8;
  shadow.Locals[1] = 5;
  SystemData.Globals[4] = 11;
  VmState.Locals[1] = 1000;
  int32_t value = 0, second = 0;
  uint32_t pc_after = 0;
  std::thread worker([&] {
    value = SearchEvalExpr(shadow, bytes.data(), static_cast<uint32_t>(bytes.size()));
    // A plain operand carries its 16-bit value in the upper half of the word.
    second = static_cast<int16_t>(SearchReadOperand(shadow, bytes.data(), static_cast<uint32_t>(bytes.size())) >> 16);
    pc_after = shadow.Pc;
  });
  worker.join();
  EXPECT_EQ(value, 21);
  EXPECT_EQ(second, 11);
  EXPECT_EQ(pc_after, bytes.size() - 4);
  EXPECT_EQ(VmState.Locals[1], 1000);
  EXPECT_EQ(VmState.Pc, 0u);
  shadow.Pc = 4;
  int32_t* ref = SearchGetVarRef(shadow, bytes.data(), static_cast<uint32_t>(bytes.size()));
  EXPECT_EQ(ref, &shadow.Locals[0]);
  // The upper half of the cell is the index 1, so this reads the shadow's L1.
  EXPECT_EQ(SearchCellValue(shadow, 0x000100AE), 5);
}

// From seed 1 the next seed is 2745024, and its upper half gives 41. The new thread sees the same
// five numbers although this one has already drawn them, so the seed is not shared.
TEST_F(ScriptTest, TheRandomGeneratorIsTheSystemsLcgPerThreadFromSeedOne) {
  // seed := seed * 214013 + 2531011; (seed >> 16) & 0x7FFF.
  const uint32_t first[] = {41, 18467, 6334, 26500, 19169};
  for (uint32_t v : first) EXPECT_EQ(ScriptRandom(), v);
  std::vector<uint32_t> other;
  std::thread t([&] {
    for (int i = 0; i < 5; ++i) other.push_back(ScriptRandom());
  });
  t.join();
  EXPECT_EQ(other, std::vector<uint32_t>(std::begin(first), std::end(first)));
  ResetScriptRandom();
  EXPECT_EQ(ScriptRandom(), 41u);
}

}  // namespace
}  // namespace velmora::test
