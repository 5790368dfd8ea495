// The script assembler and disassembler: errors, ids, labels across files, round trips, and
// malformed input shown as raw cells.
#include <cstdlib>
#include <fstream>

#include "script/script_fixture.h"
#include "support/test_paths.h"

namespace velmora::test {
namespace {

using assembler::AssembleText;
using assembler::Disassemble;

const char* kRichScript = R"(; every kind of cell
.script 3
.msgbase 100
.choicebase 20
.define PICTURE 120
start:
  set L1, 5
  add G2, L1 * 2 + (3 - 1)
  if L1 >= 3 && G5 == 1 || L0 != -4
    jump done
  else
    call 4, entry
  endif
  bg_show PICTURE, fx(12), 500
  bg_movie 3, lit(7), mode(1)
  chara_show_center_at 5, 10, 20 + 1
  choice_add next, "Go left"
  choice_add #7 @start, "Go right", done
  choice_menu "Which way?"
  name "Alice"
  msg "Hello, world"
  msg #300 "日本語\n\"二\"行目\\ 😀 \uD800"
  motion_path 1, 100, 10, 20, 30, 40
  op 200 1, 2
  op set L1, 2, @0
  .word 0x12345678
  .cell 0xA2, 1, 5
  random L2, 40000u
  wait 0x8000
done:
  end
next:
  jump 4
)";

TEST(AsmTest, RichScriptRoundTripsThroughTheDisassembler) {
  // The -1 gives no script number, so the .script directive sets it. The empty command fills bytes
  // 0-3, which puts entry at offset 4.
  auto four = assembler::SourceFile{"four", ".script 4\nnop_21\nentry:\nreturn\n", -1};
  auto r = assembler::Assemble({{"three", kRichScript, -1}, four});
  ASSERT_TRUE(r.Ok) << r.ErrorText();
  const auto& bytes = r.Scripts[0].Bytes;
  EXPECT_EQ(r.Scripts[0].ScriptNo, 3);
  std::vector<std::string> warnings;
  std::string text = Disassemble(bytes, 3, &warnings);
  // Only script 3 goes in again. That works because the call into script 4 was printed with a
  // numeric label; a name there would be refused, as script 4 is not among the inputs.
  auto again = AssembleText(text, 3);
  ASSERT_TRUE(again.Ok) << again.ErrorText() << text;
  // Bytes are compared rather than text, since names from .define and the original label names are
  // not kept in the cells.
  EXPECT_EQ(again.Scripts[0].Bytes, bytes) << text;
  // Labels in the script come back as names; the label of script 4 stays a number.
  EXPECT_NE(text.find("jump at_"), std::string::npos) << text;
  EXPECT_NE(text.find("call 4, @0x0004"), std::string::npos) << text;
  EXPECT_NE(text.find("msg #300"), std::string::npos) << text;
  // The source gives this item no id. It takes 20 from .choicebase, and the disassembler prints
  // the number so that the id no longer depends on a base.
  EXPECT_NE(text.find("choice_add #20"), std::string::npos) << text;
  EXPECT_NE(text.find("\\uD800"), std::string::npos) << text;
  // The raw pieces of the source are malformed only where the source made them so.
  EXPECT_TRUE(warnings.empty());
}

// An explicit id also moves the automatic counter: after message 10 and an explicit 50 comes 51,
// and after choice 0 and an explicit 9 comes 10.
TEST(AsmTest, IdsOfMessagesAndChoices) {
  auto r = AssembleText(".msgbase 10\nmsg \"a\"\nmsg #50 \"b\"\nmsg \"c\"\nchoice_add @0, \"x\"\nchoice_add #9 @0, \"y\"\n"
                        "choice_add @0, \"z\"\nname \"n\"\nset #77 L1, 1");
  ASSERT_TRUE(r.Ok) << r.ErrorText();
  const auto& b = r.Scripts[0].Bytes;
  // Reads a little-endian 16-bit value. The id sits in bytes 2 and 3 of a cell, hence the + 2 on
  // each start offset. A one-letter message takes 12 bytes (start cell, letter, zero unit, end
  // cell), and a one-letter choice_add takes 20, with its command and label cells.
  auto u16 = [&](size_t at) { return b[at] | (b[at + 1] << 8); };
  EXPECT_EQ(u16(2), 10);
  EXPECT_EQ(u16(12 + 2), 50);
  EXPECT_EQ(u16(24 + 2), 51);
  EXPECT_EQ(u16(36 + 2), 0);   // the first automatic choice id
  EXPECT_EQ(u16(56 + 2), 9);
  EXPECT_EQ(u16(76 + 2), 10);
  EXPECT_EQ(b[96], 0xA8);
  EXPECT_EQ(u16(108 + 2), 77);
}

// The message is a fragment that must occur somewhere in the error text, so the rest of the
// wording is free to change.
struct ErrorCase {
  const char* text;
  const char* message;
};

TEST(AsmTest, MistakesAreRefusedWithTheirLine) {
  // The plain 40000 is refused here, although kRichScript assembles with 40000u and 0x8000 as
  // operands.
  const ErrorCase cases[] = {
      {"set L1, 40000", "outside the 16-bit range"},
      {"set L1, -32769", "outside the 16-bit range"},
      {"set L1, 0x10000", "outside the 16-bit range"},
      {"set L256, 1", "out of range"},
      {"set G96, 1", "out of range"},
      {"set 3, 1", "is not a variable"},
      {"jump nowhere", "unknown label nowhere"},
      {"a:\na:\nend", "label defined twice"},
      {"L5:\nend", "cannot be named like a variable"},
      {"frobnicate 1", "unknown command"},
      {"bg_show", "missing operand"},
      {"if 1, 2", "too many operands"},
      {"bg_show \"x\"", "is not a value"},
      {"set L1, 1 + * 2", "malformed expression"},
      {"set L1, (1 + 2", "malformed expression"},
      {"set L1, -L2", "no unary minus"},
      {"set L1, unknown + 1", "unknown name"},
      {"save_caption_set \"a\\u0000b\"", "zero unit"},
      {"msg \"bad \\q escape\"", "bad escape"},
      {"jump 7, entry", "script 7: that script is not among the inputs"},
      {"jump L1, entry", "must name its script"},
      {"chara_show_center_at 5, (1 + 2) * 3, 4", "starts with '('"},
      {"op 256", "opcode number 0-255"},
      {".script 70000", "expected a number"},
      {".bogus", "unknown directive"},
      {"name #70000 \"x\"", "expected a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = AssembleText(c.text);
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.ErrorText().find(c.message), std::string::npos) << r.ErrorText();
    EXPECT_NE(r.ErrorText().find("input:"), std::string::npos);
  }
  // The string operand limit: 255 units pass, 256 do not.
  EXPECT_TRUE(AssembleText("save_caption_set \"" + std::string(255, 'a') + "\"").Ok);
  // A text operand's word keeps its unit count in bits 8-15, between the kind and the distance to
  // the next operand, so 255 is the largest count that fits.
  EXPECT_FALSE(AssembleText("save_caption_set \"" + std::string(256, 'a') + "\"").Ok);
}

// Operands have no separator in the cells, and an opening bracket after a value continues that
// value's expression. Brackets around a whole operand can be dropped without changing its value;
// those in (1 + 2) * 3 cannot, which is why that form is refused in this position.
TEST(AsmTest, AWhollyBracketedOperandAfterAValueLosesItsBrackets) {
  auto a = AssembleText("chara_show_center_at 5, ((1 + 2)), (L3)");
  auto b = AssembleText("chara_show_center_at 5, 1 + 2, L3");
  ASSERT_TRUE(a.Ok && b.Ok) << a.ErrorText();
  EXPECT_EQ(a.Scripts[0].Bytes, b.Scripts[0].Bytes);
  // The first operand, and one after the variable of set, keep theirs.
  auto c = AssembleText("set L1, (1 + 2) * 3");
  ASSERT_TRUE(c.Ok);
  // The command cell and the L1 cell take bytes 0-7, so byte 8 is the kind of the first expression
  // cell, the opening bracket.
  EXPECT_EQ(c.Scripts[0].Bytes[8], 0xB0);
}

TEST(AsmTest, LabelsResolveAcrossFilesInTwoPasses) {
  // The comma form writes a cell for the script number before the label, which puts the label of
  // jump at byte 8. The colon form writes just the label, so the call starting at 12 has its label
  // at 16. Script one comes first, so its labels are still undefined when it is read.
  auto r = assembler::Assemble({{"one", "jump 2, later\ncall 2:later\nchoice_add 2:later, \"x\"\nend", 1},
                                {"two", "nop_21\nnop_21\nlater:\nreturn", 2}});
  ASSERT_TRUE(r.Ok) << r.ErrorText();
  const auto& b = r.Scripts[0].Bytes;
  EXPECT_EQ(b[8], 0xAC);
  EXPECT_EQ(b[9], 8);  // "later" lies 8 bytes into script 2
  EXPECT_EQ(b[16], 0xAC);
  EXPECT_EQ(b[17], 8);
  EXPECT_EQ(r.Scripts[1].Labels.at("later"), 8u);
  // A forward label in the same file.
  auto f = AssembleText("jump ahead\nnop_21\nahead:\nend");
  ASSERT_TRUE(f.Ok);
  // The jump takes 8 bytes and the empty command 4, so ahead is at 12. A label cell stores its
  // offset from byte 1 on.
  EXPECT_EQ(f.Scripts[0].Bytes[5], 12);
}

TEST(AsmTest, RawFormsWriteMalformedCells) {
  // Braces admit what a normal operand refuses: an expression without its right side, and L300,
  // past the range checked for variables. The .bytes directive may leave the script at a length
  // that is no multiple of four, here 26.
  auto r = AssembleText("op set { 1 + }, { L300 cell(0x00000001) }\n.cell 0xAA, 3, 0x1234\n.bytes 01 ff");
  ASSERT_TRUE(r.Ok) << r.ErrorText();
  std::vector<uint8_t> want = {0xA1, 0x2E, 0, 0, 0xAD, 0, 1, 0, 0xB2, 0, 0, 0, 0xAE, 0, 0x2C, 0x01,
                               1,    0,    0, 0, 0xAA, 3, 0x34, 0x12, 0x01, 0xFF};
  EXPECT_EQ(r.Scripts[0].Bytes, want);
}

// A byte stream made mostly of cell kinds, so that every decoder path is met.
std::vector<uint8_t> BiasedBytes(uint32_t seed, size_t size) {
  // Cells are four bytes long, so a kind goes at each fourth byte. Most other bytes are zero,
  // which gives text blocks a chance to find their zero unit.
  static const uint8_t kinds[] = {0xA1, 0xA2, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE,
                                  0xAF, 0xB0, 0xB1, 0xB2, 0xB4, 0xB6, 0xBC, 0xBE, 0xBF, 0x00};
  std::vector<uint8_t> out(size);
  for (size_t i = 0; i < size; ++i) {
    // A fixed generator makes a failing seed repeatable. The value is taken from the upper half
    // because the low bits of such a generator repeat after short periods.
    seed = seed * 1103515245u + 12345u;
    uint32_t r = seed >> 16;
    if (i % 4 == 0) out[i] = kinds[r % sizeof kinds];
    else out[i] = (r % 3 == 0) ? static_cast<uint8_t>(r >> 3) : 0;
  }
  return out;
}

TEST(AsmTest, AnyInputDisassemblesAndAssemblesBackByteForByte) {
  size_t warned = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    // Sizes run from 8 to 104 bytes, and many are no multiple of four, so streams that end inside
    // a cell are covered too.
    std::vector<uint8_t> bytes = BiasedBytes(seed, 8 + seed % 97);
    std::vector<std::string> warnings;
    std::string text = Disassemble(bytes, -1, &warnings);
    warned += !warnings.empty();
    auto r = AssembleText(text);
    ASSERT_TRUE(r.Ok) << "seed " << seed << "\n" << r.ErrorText() << text;
    ASSERT_EQ(r.Scripts[0].Bytes, bytes) << "seed " << seed << "\n" << text;
  }
  // Without this check the loop could pass on well-formed streams alone, leaving the raw fallback
  // untested.
  EXPECT_GT(warned, 0u);
}

TEST(AsmTest, MalformedInputIsShownAsRawCellsWithAWarning) {
  // In the third case the end cell carries a 1, and in the fourth the padding after the zero unit
  // holds a 7. The assembler writes zeros in both places, so the ordinary text form could not give
  // these bytes back.
  struct Case {
    std::vector<uint8_t> bytes;
    const char* warning;
  } cases[] = {
      {{0xA1, 0x27, 0, 0, 0xA1}, "ends inside a cell"},
      {{0xAA, 0, 1, 0, 0x41, 0, 0x42, 0}, "malformed text block"},
      {{0xAA, 0, 1, 0, 0x41, 0, 0, 0, 0xAB, 1, 0, 0}, "malformed text block"},
      {{0xA1, 0x33, 0, 0, 0xBE, 0, 0, 0, 0x41, 0, 0x42, 0, 0, 0, 7, 0, 0xBF, 0, 0, 0}, "malformed string"},
      // Runs cut by a label: brackets that do not balance inside raw expressions.
      {{0xA1, 0x36, 0, 0, 0xB0, 0, 0, 0, 0xAD, 0, 3, 0, 0xB3, 0, 0, 0, 0xAC, 0, 1, 0, 0xB1, 0, 0, 0, 0xA1}, "ends inside"},
      // A raw script number before the label of a call.
      {{0xA1, 0x06, 0, 0, 0xEF, 0, 2, 0, 0xAC, 0, 0, 0, 0xA1, 0x27, 0, 0, 0xFF}, "ends inside"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> warnings;
    std::string text = Disassemble(c.bytes, -1, &warnings);
    ASSERT_FALSE(warnings.empty()) << text;
    // Just the first warning is compared, so a case with several problems must name the one
    // reported first.
    EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
    auto r = AssembleText(text);
    ASSERT_TRUE(r.Ok) << r.ErrorText();
    EXPECT_EQ(r.Scripts[0].Bytes, c.bytes);
  }
}

std::string Tool(const char* name) { return test::ToolPath(name).string(); }

TEST(AsmTest, TheToolsWriteScriptFilesAndPrintThemBack) {
  TempDir dir;
  {
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before a tool reads them.
    std::ofstream(dir.path() / "main.txt") << ".script 1\ncall 2, sub\nend\n";
    // This source has no .script directive; its number 2 comes from the file name.
    std::ofstream(dir.path() / "TAK00002.txt") << "sub:\nset L1, 1\nreturn\n";
    // The explicit length keeps the bytes after the first zero, where a plain C string would end.
    std::ofstream(dir.path() / "garbage.bin", std::ios::binary) << std::string("\xAA\x00\x01\x00\x41", 5);
  }
  std::string d = dir.str();
  ASSERT_EQ(std::system((Tool("velmora-asm") + " -d " + d + "/out " + d + "/main.txt " + d + "/TAK00002.txt").c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "out/TAK/TAK00001.BIN"));
  // Three cells for set and one for return make 16 bytes.
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "out/TAK/TAK00002.BIN"), 16u);
  // A file given with -I supplies labels for the call but gets no output of its own.
  ASSERT_EQ(std::system((Tool("velmora-asm") + " " + d + "/main.txt " + d + "/one.bin -I " + d + "/TAK00002.txt").c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "TAK00002.bin"));
  ASSERT_EQ(std::system((Tool("velmora-disasm") + " " + d + "/out/TAK/TAK00001.BIN > " + d + "/one.txt").c_str()), 0);
  std::ifstream in(dir.path() / "one.txt");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(".script 1"), std::string::npos);
  // The disassembler sees script 1 alone, so sub appears as its offset, 0.
  EXPECT_NE(text.find("call 2, @0x0000"), std::string::npos) << text;
  // Malformed input: a warning, never a failure.
  EXPECT_EQ(std::system((Tool("velmora-disasm") + " " + d + "/garbage.bin > " + d + "/g.txt 2> " + d + "/g.err").c_str()), 0);
  EXPECT_GT(std::filesystem::file_size(dir.path() / "g.err"), 0u);
  // A mistake: exit code 1 and the line on standard error.
  { std::ofstream(dir.path() / "bad.txt") << "set L1, 99999\n"; }
  EXPECT_NE(std::system((Tool("velmora-asm") + " " + d + "/bad.txt " + d + "/bad.bin 2> " + d + "/bad.err").c_str()), 0);
  // A failed run must not leave an output file that could pass for a finished script.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "bad.bin"));
}

}  // namespace
}  // namespace velmora::test
